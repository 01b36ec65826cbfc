#pragma once

#include "Core/AppData.h"
#include "Core/Object.h"

namespace zel {

// The object of tag "core:shared-attribute": keeps its attribute named by "attribute" equal
// to a string record of an app data store ("storage-type" "local", "group" or "global";
// record "data-name", else the object's own name; "def-value" while there is no record).
// Writers call storeValue; the store then tells every shared attribute of that record in the
// process, and each sets its attribute on its own thread when its "update" arrives, the
// writer included. Updates arrive only below a thread-context owner.
class CSharedAttribute : public CObject {
public:
    CSharedAttribute();
    ~CSharedAttribute() override;

    static CObject* create();
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    // Detaches from the store first.
    void detachListeners() override;

    // Handler of "update": sets the attribute from the record (or the default).
    [[nodiscard]] virtual CError* onUpdate();
    // Writes the text as the record; any thread. Always null.
    [[nodiscard]] CError* storeValue(const CString& text);

private:
    // Hears of writes of the record, on the writing thread, and posts "update" to its owner.
    class CSharedAttributeListener : public CAppDataListener<CSharedAttribute> {
    public:
        using CAppDataListener<CSharedAttribute>::CAppDataListener;
        void update(const CUpdateMessage* message) override;
    };

    CSharedAttributeListener listener;
    CAppData* store = nullptr;
    CString attribute;
    CString dataName;
    CString defaultValue;
};

} // namespace zel
