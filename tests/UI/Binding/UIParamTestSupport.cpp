/*
 * Supplies the shared fixture pieces for the binding tests: the "test:..." classes, the editor
 * tree built beside a linked product instance, and decoding of the messages the editor sends.
 * CUIEditor's constructor registers the test classes once, sets up the root, and then builds "ui",
 * the recording connector and the interface client in that order, each later one finding the
 * earlier by path. CRecordingClientConnector decodes the name and selected fields of every block
 * it sends, keeps them in "sent", and then passes the block on so the instance still receives it.
 * The owner classes only write down what their handlers are told, which the tests compare as text.
 */
#include "UIParamTestSupport.h"

#include "Audio/LinkMessages.h"
#include "Core/Application.h"
#include "Core/ClassInfo.h"
#include "Core/MemoryReader.h"
#include "support/ObjectPasses.h"

namespace zel::test {

namespace {

// Each row pairs a tag with its factory and class-info setup, and the table ends at the row with
// an empty name and null pointers; only the event counter brings its own class info, to add its
// handler.
const CCreatorTableRecord testCreators[] = {
    { "test:recording-client-connector", CRecordingClientConnector::create,
      CParamInterfaceClientConnectorUni::initClassInfo },
    { "test:owner", CJournalOwner::create, CObject::initClassInfo },
    { "test:slot-view", CSlotViewOwner::create, CObject::initClassInfo },
    { "test:multi-controller", CMultiController::create, CObject::initClassInfo },
    { "test:event-counter", CEventCounter::create, CEventCounter::initClassInfo },
    { "", nullptr, nullptr },
};

std::string text(std::uint32_t n) { return std::to_string(n); }

std::string shortName(const CObject* object) { return str(object->getShortName()); }

// The fields of the messages the tests look at, as text.
std::vector<std::string> readFields(const std::string& name, CMemoryReader& reader)
{
    // Every `read` is negated, so a falsy return means success; a message gets fields only when it
    // decodes, and an unknown name or a failed read gives an empty list.
    std::uint32_t id = 0, second = 0;
    CString label;
    bool merge = false;
    if (name == "create-undo-data" && !linkmsg::kCreateUndoData.read(reader, id, label, merge, second))
        return { text(id), str(label), merge ? "merge" : "no-merge", std::to_string(std::int32_t(second)) };
    if (name == "change-param" && !linkmsg::kChangeParam.read(reader, id, second))
        return { text(id), std::to_string(std::int32_t(second)) };
    if (name == "submit-undo-data" && !linkmsg::kSubmitUndoData.read(reader, id, label))
        return { text(id) };
    if (name == "remove-undo-data" && !linkmsg::kRemoveUndoData.read(reader, id))
        return { text(id) };
    if (name == "set-undo-history-pos" && !linkmsg::kSetUndoHistoryPos.read(reader, id))
        return { std::to_string(std::int32_t(id)) };
    return {};
}

} // namespace

void ensureTestClasses()
{
    // The static local runs the lambda once per process, so many editors across tests register the
    // creators only once; the product is ensured before its classes can be looked up.
    static const bool registered = [] {
        ensureProduct();
        EXPECT_EQ(messageOf(CApplication::registerCreators(testCreators)), "");
        return true;
    }();
    (void)registered;
}

// --- CRecordingClientConnector

bool CRecordingClientConnector::sendToBase(const CByteBuffer& block)
{
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    CString name;
    // Each block starts with the message name as a string; the reader is left just after it for
    // readFields.
    EXPECT_EQ(messageOf(reader.readString(name)), "");
    sent.push_back({ str(name), readFields(str(name), reader) });
    // Recording does not swallow the block: the base connector still sends it, so the instance
    // acts on every message.
    return CParamInterfaceClientConnectorUni::sendToBase(block);
}

std::vector<std::string> CRecordingClientConnector::take()
{
    // Each message becomes one line, such as a change-param with fields "3" and "-1" giving
    // "change-param 3 -1"; the record is cleared, so a second call returns only newer messages.
    std::vector<std::string> out;
    for (const CSentMessage& message : sent) {
        std::string line = message.name;
        for (const std::string& field : message.fields)
            line += " " + field;
        out.push_back(line);
    }
    sent.clear();
    return out;
}

void CEventCounter::initClassInfo(ClassInfo& info)
{
    // The base class info goes first, and the "count" event is added on top of it, calling
    // onCount.
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "count", CEventCounter, onCount);
}

// --- Owners

void CJournalOwner::onUIParamRegistered(CUIParam* param) { journal.push_back(shortName(param) + " registered"); }

void CJournalOwner::onUIParamActivated(CUIParam* param) { journal.push_back(shortName(param) + " activated"); }

void CJournalOwner::onUIParamDeactivated(CUIParam* param) { journal.push_back(shortName(param) + " deactivated"); }

CError* CJournalOwner::onUIParamValues(CUIParam* param, std::int32_t offset, std::int32_t count)
{
    // Always returns null, so a values notification never fails the proxy that sends it.
    journal.push_back(shortName(param) + " values " + std::to_string(offset) + " " + std::to_string(count));
    return nullptr;
}

CError* CSlotViewOwner::init()
{
    // The base init runs first, so the attributes read below are already in place.
    if (CError* error = CObject::init())
        return error;
    absentAllowed = getAttrBool("absent-allowed");
    trace = getAttrBool("trace");
    // The flag is inverted: a view is disabled when absent unless "keep-enabled-when-absent" is
    // set.
    disableWhenAbsent = !getAttrBool("keep-enabled-when-absent");
    CStringArray names;
    getAttrString("slots").split(names, ',', true, true);
    for (const CString& name : names)
        registerUIParam(name, true);
    return nullptr;
}

CError* CSlotViewOwner::onUIParamUpdate(const CUIParamUpdateInfo& info)
{
    journal.push_back("update " + std::to_string(info.slotId) + " " + std::to_string(info.elementOffset) + " "
                      + std::to_string(info.elementCount));
    return nullptr;
}

CError* CSlotViewOwner::onUIParamActivityChanged(bool isActive)
{
    journal.push_back(std::string("activity ") + (isActive ? "1" : "0"));
    return nullptr;
}

CError* CSlotViewOwner::setDisabledState(bool isDisabled)
{
    // A line is added only when the state changes, so repeated calls with the same state leave one
    // entry, while the field is stored every time.
    if (isDisabled != disabled)
        journal.push_back(std::string("disabled ") + (isDisabled ? "1" : "0"));
    disabled = isDisabled;
    return nullptr;
}

CError* CMultiController::initChilds()
{
    // Children are built first, so the client named by "interface-client" can be found; a failure
    // to find it aborts init with that error.
    if (CError* error = CObject::initChilds())
        return error;
    CAudioInterfaceClient* client = nullptr;
    if (CError* error = findObjectByAttr(client, "interface-client", true))
        return error;
    undoGroup.init(client);
    return nullptr;
}

void CMultiController::detachListeners()
{
    // The undo group is detached before the base listeners, while the proxies it refers to are
    // still attached.
    undoGroup.detach();
    CObject::detachListeners();
}

void CMultiController::edit(const std::vector<double>& norms)
{
    // Every proxy joins the group and begins its change before any value moves, so all the writes
    // fall into one edit.
    for (CUIParam* param : params) {
        undoGroup.addParam(param);
        param->beginChange(false, -1, nullptr, true);
    }
    // Values are paired by index up to the shorter list; proxies beyond the given norms begin and
    // end a change without a write.
    for (std::size_t i = 0; i < norms.size() && i < params.size(); ++i)
        params[i]->setNormValue(0, -1, valuesOf(norms[i]));
    for (CUIParam* param : params)
        param->endChange(true);
    // Every change is ended before the commit; the commit is given an empty name.
    undoGroup.commit(CString());
}

CUIEditor::CUIEditor(CLinkedInstance& linked) : instance(linked)
{
    ensureTestClasses();
    // The root is made and given the product root before anything under it is built.
    EXPECT_EQ(messageOf(CApplication::initRootObject(root, "")), "");
    EXPECT_EQ(messageOf(root->setAttrPtr("BaseConnectorRootPtr", &instance.product.root, false)), "");
    ui = add({ "ui:ui-event-bridge", "ui", {}, {} });
    connector = dynamic_cast<CRecordingClientConnector*>(
        add({ "test:recording-client-connector",
              "interface-client-connector",
              { { "base-connector", "plugin.interface-base-connector" } },
              {} }));
    // The client refers to the connector as "^interface-client-connector", so the connector must
    // be built first.
    client = dynamic_cast<CAudioInterfaceClient*>(add({ "audio:interface-client", "interface-client",
                                                        { { "client-connector", "^interface-client-connector" },
                                                          { "group-names-param",
                                                            "plugin.modMain.io-params.group-names" } },
                                                        {} }));
    // Polling lets the set-up exchange finish; clearing afterwards means each test's record starts
    // empty.
    poll();
    connector->sent.clear();
}

CUIEditor::~CUIEditor() { close(); }

void CUIEditor::close()
{
    // close may run twice, once from a test and again from the destructor, because the pointers
    // are nulled after the release.
    if (root)
        root->release();
    root = nullptr;
    ui = nullptr;
}

CObject* CUIEditor::add(const CNode& node)
{
    CObject* made = nullptr;
    // Builds under "ui" once it exists, and under the root for the call that makes "ui" itself; it
    // returns null when the build fails.
    EXPECT_EQ(messageOf(buildNode(ui ? *ui : *root, node, &made)), "") << node.name;
    return made;
}

CParamBridge* CUIEditor::addBridge(const char* name, const char* param)
{
    auto* bridge = dynamic_cast<CParamBridge*>(
        add({ "ui:param-bridge", name, { { "interface-client", "ui.interface-client" }, { "param", param } }, {} }));
    // The poll brings in the parameter description, which the check just below requires.
    poll();
    EXPECT_TRUE(bridge && bridge->hasParamInfo()) << name;
    return bridge;
}

void CUIEditor::poll() { EXPECT_EQ(messageOf(connector->poll()), ""); }

Texts CUIEditor::history() { return instance.product.history(); }

CUIParamValues valuesOf(double first)
{
    CUIParamValues values;
    // Only the first entry is set, and the other three keep their default construction.
    values[0] = first;
    return values;
}

Texts textsOf(const CStringArray& list)
{
    Texts out;
    for (const CString& item : list)
        out.push_back(str(item));
    return out;
}

void reportCounts(CUIEditor& editor, CCountsProvider& counts)
{
    CAudioInterfaceBase& base = *editor.instance.base;
    // The provider's counts are sent to every client, and the poll lets the editor take them
    // before the call returns.
    base.setDataProvider(&counts);
    base.sendInternalChannelCount(kAllClients);
    base.sendGroupCount(kAllClients);
    base.sendIOChannelCounts(kAllClients);
    editor.poll();
}

} // namespace zel::test
