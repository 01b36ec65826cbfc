#pragma once

#include "Audio/CountedArray.h"
#include "Core/Object.h"
#include "Core/Target.h"
#include "UI/Binding/UIParamUpdateHandler.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CValueList;

// Decides which channel group the editor shows (class tag "ui:param-group-selector"): the
// value of its proxy ".ui-param-group" (a parameter of the processor) while that is active,
// else "group-index"; restricted to the groups that the items of "active-groups-list" name
// ("label;N", N the 1-based group number) when that list has items. Raises "group-change"
// ("index") whenever the announced group really changes. Main thread only.
class CParamGroupSelector : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CParamGroupSelector(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    // Resolves the active groups list, then raises "group-selector-ready".
    [[nodiscard]] CError* initChilds() override;

    [[nodiscard]] virtual CError* attrGroupIndex(CAttrValue& value);
    // Event "update-group-count": the processor's group count or the active list changed.
    [[nodiscard]] virtual CError* onUpdateGroupCount();
    [[nodiscard]] CError* onUIParamUpdate(const CUIParamUpdateInfo& info) override;

    std::int32_t getGroup();
    // The distinct group indices that the active list names, in list order.
    void getActiveGroups(CCountedArray<std::int32_t>& out);
    // Writes the group proxy when it is active (no undo entry), else selects the group here.
    [[nodiscard]] CError* setGroup(std::int32_t group);
    [[nodiscard]] CError* updateGroup();

    // The 0-based group index of a list item; -1 when its number does not convert.
    static std::int32_t parseGroupIndex(const CString& item);
    // The item's label: the text before the last ';'.
    static CString getGroupLabel(const CString& item);

private:
    CTarget<CValueList*> activeGroupsList;
    CTarget<CAudioInterfaceClient*> client;
    std::int32_t lastGroup = -1;
    std::int32_t fixedGroup = -1;
    std::int32_t groupSlotId = -1;
};

} // namespace zel
