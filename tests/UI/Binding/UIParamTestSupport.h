#pragma once

// What the parameter binding tests share: a product instance with its real interface base,
// an editor tree ("ui") whose client talks to it through a client connector that records
// every message it sends, owners of proxies that journal what their handler hears, and a
// builder of small trees.

#include "Core/RunLoop.h"
#include "Other/AudioInterfaceBase.h"
#include "Other/AudioInterfaceClient.h"
#include "Other/LinkTransportUni.h"
#include "Other/Registry/ParamInterfaceTestSupport.h"
#include "UI/Binding/ParamBridge.h"
#include "UI/Binding/ParamGroupSelector.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/UIParamUndoGroup.h"
#include "UI/Binding/UIParamUpdateHandler.h"
#include "UI/Binding/ValueList.h"
#include "support/ObjectPasses.h"

#include <string>
#include <vector>

namespace zel::test {

constexpr const char* kHardnessParam = "plugin.modMain.modPlinkar.hardness";
constexpr const char* kIngainParam = "plugin.modMain.modPlinkar.ingain";
constexpr const char* kBypassParam = "plugin.modMain.bypass-enable";
constexpr const char* kGroupSelParam = "plugin.modMain.groupsel";
constexpr const char* kInstanceNameParam = "plugin.modMain.instance-name";

// One message the editor sent: its name and its fields as text ("create-undo-data" gives
// id, name, merge flag, merge key; "change-param" listen id and undo id; "submit-undo-data"
// and "remove-undo-data" the undo id; "set-undo-history-pos" the position, -1 for all bits
// set).
struct CSentMessage {
    std::string name;
    std::vector<std::string> fields;
};

// "test:recording-client-connector": the same-process client connector, recording.
class CRecordingClientConnector final : public CParamInterfaceClientConnectorUni {
public:
    static CObject* create() { return new CRecordingClientConnector(); }
    bool sendToBase(const CByteBuffer& block) override;

    std::vector<CSentMessage> sent;
    // The names sent since the last call, as "name field field ...", and forgets them.
    std::vector<std::string> take();
};

// "test:owner": an owner without slots; journals "registered", "activated", "deactivated"
// and "values <offset> <count>", each after the proxy's short name.
class CJournalOwner : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CJournalOwner(); }

    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    CError* onUIParamValues(CUIParam* param, std::int32_t offset, std::int32_t count) override;

    std::vector<std::string> journal;
};

// "test:slot-view": a view owner with the slots named in "slots" (comma separated, each
// counting for activity) and the flags "absent-allowed", "keep-enabled-when-absent" and
// "trace";
// journals "update <slot> <offset> <count>", "activity <0|1>" and the disabled states it is
// given ("disabled <0|1>").
class CSlotViewOwner : public CObject, public CUIParamUpdateHandler, public CUIParamOwnerView {
public:
    static CObject* create() { return new CSlotViewOwner(); }

    CError* init() override;
    CError* onUIParamUpdate(const CUIParamUpdateInfo& info) override;
    CError* onUIParamActivityChanged(bool isActive) override;
    CError* setDisabledState(bool disabled) override;

    std::vector<std::string> journal;
    bool disabled = false;
};

// "test:multi-controller": an owner without slots whose undo group ("interface-client")
// joins the edits of its proxies, as the parameter controller of the controls does.
class CMultiController : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CMultiController(); }

    CError* initChilds() override;
    void detachListeners() override;
    void onUIParamRegistered(CUIParam* param) override { params.push_back(param); }

    // One edit: every proxy moves to its value, then the group commits.
    void edit(const std::vector<double>& norms);

    CUIParamUndoGroup undoGroup;
    std::vector<CUIParam*> params;
};

// "test:event-counter": counts its event "count".
class CEventCounter : public CObject {
public:
    static CObject* create() { return new CEventCounter(); }
    static void initClassInfo(ClassInfo& info);
    CError* onCount()
    {
        ++count;
        return nullptr;
    }

    int count = 0;
};

// An editor: the tree "ui" (the user-interface event bridge) with the recording connector and the audio interface client,
// beside a product instance.
class CUIEditor {
public:
    explicit CUIEditor(CLinkedInstance& instance);
    ~CUIEditor();
    CUIEditor(const CUIEditor&) = delete;
    CUIEditor& operator=(const CUIEditor&) = delete;

    // Builds a node below "ui"; expects it to succeed.
    CObject* add(const CNode& node);
    template <typename T>
    T* find(const char* path)
    {
        return dynamic_cast<T*>(ui->findObjectByPath(CString(path)));
    }
    // A bridge "<name>" on the parameter; its description has arrived on return.
    CParamBridge* addBridge(const char* name, const char* param);
    // Runs what the processor has queued for this editor.
    void poll();
    // The instance's history names, after "Undo history start".
    Texts history();
    void close();

    CLinkedInstance& instance;
    // The editor thread's loop: "ui" is the owner of the thread context of the tree.
    CManualClock clock;
    CRunLoop loop { &clock };
    CObject* root = nullptr;
    CObject* ui = nullptr;
    CRecordingClientConnector* connector = nullptr;
    CAudioInterfaceClient* client = nullptr;
};

// Registers the classes "test:..." above (the editor does it when it is made).
void ensureTestClasses();

// Four values with the first given.
CUIParamValues valuesOf(double first);

// The items of a list as text.
Texts textsOf(const CStringArray& list);

// The channel and group counts an instance reports, as the plug-in wrapper gives them.
class CCountsProvider final : public CAudioInterfaceDataProvider {
public:
    std::uint32_t getIntChannelCount() override { return intChannels; }
    std::uint32_t getGroupCount() override { return groups; }
    std::uint32_t getInputChannelCount() override { return inputs; }
    std::uint32_t getOutputChannelCount() override { return outputs; }
    std::uint32_t getSidechainChannelCount() override { return sidechains; }
    double getSampleRate() override { return 48000.0; }
    void beginParamEdit(CAudioParam&, std::int32_t, std::int32_t) override {}
    void endParamEdit(CAudioParam&, std::int32_t, std::int32_t) override {}
    void importChannelLabels() override {}

    std::uint32_t intChannels = 2;
    std::uint32_t groups = 8;
    std::uint32_t inputs = 2;
    std::uint32_t outputs = 2;
    std::uint32_t sidechains = 0;
};

// Has the instance report the provider's counts to the editor, and the editor take them.
void reportCounts(CUIEditor& editor, CCountsProvider& counts);

} // namespace zel::test
