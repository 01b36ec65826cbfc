#pragma once

#include "Audio/CountedArray.h"
#include "Core/Object.h"
#include "UI/Binding/UIParamValues.h"

#include <cstdint>

namespace zel {

class CByteBuffer;
class CParamBridge;
class CParamGroupSelector;
class CSharedAttribute;
class CUIParamUpdateHandler;

// The editor-side proxy of one parameter element (class tag "ui:ui-param"), the only way a
// control reads and writes a parameter. It is a direct child of its owner, which implements
// CUIParamUpdateHandler and hears through it of every value and activity change.
//
// Bridge mode: the element "element" + index of a group of the bridge named by "bridge";
// the group is the caller's, else the proxy's current one, which "group-selector" fixes (an
// integer) or makes follow a parameter group selector. Simple mode: one number kept as text
// in a shared attribute ("shared-attribute") or in the own attribute
// "shared-attribute-value"; with "is-simple-attr" it maps linearly from "simple-min-value"
// .. "simple-max-value" to 0..1.
//
// Gestures: beginChange opens one (nested calls count), the first write creates its undo
// record through the bridge, endChange back to depth 0 submits it. A proxy is active (reads
// and writes anything) when it has a shared attribute, is simple, or has a bridge with its
// description and an element offset of 0 or more. Main thread only.
class CUIParam : public CObject {
public:
    static CObject* create() { return new CUIParam(); }
    static void initClassInfo(ClassInfo& info);

    // Reads the attributes, finds owner, bridge, selector or shared attribute, registers.
    [[nodiscard]] CError* init() override;
    // Follows the bridge, announces the proxy to its owner, raises "ui-param-ready".
    [[nodiscard]] CError* initChilds() override;

    [[nodiscard]] virtual CError* attrBridge(CAttrValue& value);
    [[nodiscard]] virtual CError* attrElement(CAttrValue& value);
    [[nodiscard]] virtual CError* attrSharedAttributeValue(CAttrValue& value);
    [[nodiscard]] virtual CError* onGroupChange(CAttrMap& params);
    [[nodiscard]] virtual CError* onParamChange(CAttrMap& params);

    // --- State

    // Recomputes the activity and tells the owner when it changed.
    bool checkActive();
    bool isActive() const noexcept { return active; }
    CParamBridge* getBridge() const noexcept { return bridge; }
    std::int32_t getGroup() const noexcept { return group; }
    std::int32_t getElementOffset() const noexcept { return elementOffset; }
    bool isSimple() const noexcept { return simple; }

    // --- Reads ("index" is added to the element offset; a group below 0 is the current one)

    CUIParamValues getNormValue(std::int32_t index = 0, std::int32_t group = -1);
    CUIParamValues getValue(std::int32_t index = 0, std::int32_t group = -1);
    void getStringData(std::int32_t index, CString& out, std::int32_t format = 0, std::int32_t group = -1,
                       std::int32_t valueIndex = 0);
    // The raw item of the element in the current group; null when there is none.
    const CByteBuffer* getRawData(std::int32_t index, std::int32_t valueIndex);
    std::int32_t getElementCount(std::int32_t group = -1);
    std::int32_t getValueCount();
    double getRealMin(std::int32_t valueIndex);
    double getRealMax(std::int32_t valueIndex);
    double toDisplayValue(std::int32_t valueIndex, double norm) const;
    double fromDisplayValue(std::int32_t valueIndex, double display) const;
    double getDefaultNormValue(std::int32_t index, std::int32_t valueIndex) const;
    double getDefaultValue(std::int32_t index, std::int32_t valueIndex) const;
    void getDefaultText(CString& out, std::int32_t index, std::int32_t valueIndex, std::int32_t format) const;

    // --- Writes

    void setNormValue(std::int32_t index, std::int32_t group, const CUIParamValues& values);
    void setRealValue(std::int32_t index, std::int32_t group, const CUIParamValues& values);
    void setStringData(std::int32_t index, const CString& text, std::int32_t valueIndex);
    void setRawData(std::int32_t index, std::int32_t valueIndex, CByteBuffer&& block);
    // count elements from the element on, one row of values each.
    void setNormValues(std::int32_t index, std::int32_t count, const CUIParamValues* rows, bool isReplacing,
                       std::int32_t group = -1);
    void resetToDefault(std::int32_t index, bool doCreateUndo, bool useFirstElement, std::int32_t group = -1,
                        std::int32_t undoId = -1);
    [[nodiscard]] CError* setSimpleValue(double value);
    [[nodiscard]] CError* setSharedAttrText(const CString& text, bool apply);
    void copyValuesFromGroup(std::int32_t sourceGroup);
    void copyValuesToGroup(std::int32_t targetGroup);

    // --- Gestures

    // Opens a gesture, or nests in the open one (then the arguments are ignored). groups: the
    // groups the gesture writes, named in its undo record; null for the gesture's group.
    void beginChange(bool mergeWithPrevious, std::int32_t mergeKey, const CCountedArray<std::int32_t>* groups,
                     bool suppressUndo);
    // Closes one level; back at depth 0 a written gesture is submitted unless cancelled.
    void endChange(bool cancel);
    // Creates the pending gesture's undo record now; the first step of every write.
    void createPendingUndo();

private:
    std::int32_t groupOr(std::int32_t wanted) const noexcept { return wanted < 0 ? group : wanted; }
    // The simple-mode number: the shared text read as a number, 0 when it is none.
    double readSharedNumber() const;
    // A number mapped from the simple limits to 0..1 and clamped; 0 for a span of zero.
    double normaliseSimple(double value) const;
    void clearPending();
    // A write of one element's values; simple mode takes the first as its number.
    void writeValues(std::int32_t index, std::int32_t group, const CUIParamValues& values, bool normalised);
    // Groups copies: copies every element of one group into another under one undo record.
    void copyGroup(std::int32_t sourceGroup, std::int32_t targetGroup);
    [[nodiscard]] CError* notifyActivity();

    CParamBridge* bridge = nullptr;
    std::int32_t elementOffset = 0;
    std::int32_t group = 0;
    CParamGroupSelector* groupSelector = nullptr;
    bool active = false;
    bool changeWritten = false;
    bool simple = false;
    bool updateOnAnyGroup = false;
    bool changePending = false;
    bool mergeWithPrevious = false;
    bool suppressUndo = false;
    std::int32_t mergeKey = -1;
    CCountedArray<std::int32_t> changeGroups;
    CUIParamUpdateHandler* handler = nullptr;
    CSharedAttribute* sharedAttribute = nullptr;
    CString sharedText;
    double simpleMin = 0.0;
    double simpleMax = 1.0;
    std::int32_t gestureDepth = 0;
};

} // namespace zel
