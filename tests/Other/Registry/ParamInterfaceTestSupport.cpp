/*
 * The code builds a product instance with its interface base, opens editor trees whose client
 * connector points at that base, and relays messages between them by hand. poll drains what the
 * base queued for one editor's client id, records each message's name and body, then pushes the
 * block into that editor's connector so it runs on the calling thread. The recording listeners
 * keep what those answers deliver: parameter info and values in a local storage, registry lists,
 * copies of presets and banks, and failure tags. CTestChange builds a double change whose values
 * pointer refers into its own vector, which is why it cannot be copied.
 */
#include "ParamInterfaceTestSupport.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/AudioVizData.h"
#include "Core/Application.h"
#include "Core/MemoryReader.h"
#include "Core/SpinLock.h"

namespace zel::test {

namespace {

// Adds a child by tag and name, sets the attributes, then runs init, initPost and initChilds in
// that order; the first error skips the remaining steps, releases the child and leaves made null,
// so a caller gets either a fully initialised object or nothing.
CError* makeChild(CObject& parent, const char* tag, const char* name, const Attrs& attrs, CObject*& made)
{
    made = nullptr;
    CObject* child = nullptr;
    if (CError* error = parent.addChild(child, tag, name, false))
        return error;
    CError* error = nullptr;
    for (const auto& [attr, value] : attrs) {
        // An empty value leaves the attribute unset, so openEditor can pass an empty group-names
        // parameter to leave it out.
        if (!error && *value)
            error = child->setAttrString(attr, CString(value), false);
    }
    if (!error)
        error = child->init();
    if (!error)
        error = child->initPost();
    if (!error)
        error = child->initChilds();
    if (error) {
        child->release();
        return error;
    }
    made = child;
    return nullptr;
}

template <typename T>
T* childOf(CObject& parent, const char* name)
{
    // A missing or wrongly typed object fails the running test but still returns null to the
    // caller.
    T* found = dynamic_cast<T*>(parent.findObjectByPath(CString(".") + name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

} // namespace

// --- CRecordingParamListener

CRecordingParamListener::~CRecordingParamListener() { delete info; }

CError* CRecordingParamListener::onParamInfo(CInputStream& reader)
{
    std::uint32_t hasInfo = 0;
    if (CError* error = reader.readU32(hasInfo))
        return error;
    // A zero flag means the name has no definition: any earlier info is dropped and the answer is
    // counted as empty instead of being read further.
    if (!hasInfo) {
        delete info;
        info = nullptr;
        ++emptyInfos;
        return nullptr;
    }
    if (CError* error = loadParamInfo(info, reader))
        return error;
    ++infos;
    return nullptr;
}

void CRecordingParamListener::onParamUpdate(const CAudioParamChange& change)
{
    ++updates;
    groups.push_back(change.group);
    // Every record, the whole-storage layout one included, is applied in arrival order, so
    // values() shows the state the answers built up.
    storage.applyChange(change);
}

Values CRecordingParamListener::values(std::int32_t group) const
{
    // Empty until something arrived, or for a group past the storage or without values; otherwise
    // elements times values per element, e.g. 2 elements of 1 double give 2 doubles.
    if (!storage.isInitialised() || group >= storage.getGroupCount() || !storage.getValues(group))
        return {};
    const double* first = storage.getValues(group);
    return Values(first, first + storage.getElementCount(group) * storage.getLayout().valuesPerElement());
}

Texts CRecordingParamListener::texts(std::int32_t group) const
{
    Texts out;
    for (double id : values(group))
        out.push_back(str(storage.getItems().getString(std::int32_t(id))));
    return out;
}

// --- CRecordingRegistryListener

void CRecordingRegistryListener::onRegistryUpdate(bool factory, const CString& id, const CStringArray& names,
                                                  std::int32_t current)
{
    CUpdate update { factory, str(id), {}, current };
    for (const CString& name : names)
        update.names.push_back(str(name));
    updates.push_back(std::move(update));
}

CError* CRecordingRegistryListener::onPresetData(std::uint32_t tag, const CAudioPreset& data)
{
    presetTags.push_back(tag);
    // Only the latest preset is kept; the tags accumulate so the order of answers can be checked.
    preset.copyFrom(data);
    return nullptr;
}

CError* CRecordingRegistryListener::onBankData(std::uint32_t tag, const CAudioPresetBank& data)
{
    bankTags.push_back(tag);
    bank.copyFrom(data);
    return nullptr;
}

// Preset and bank failures both land in failedTags; the flag is ignored.
void CRecordingRegistryListener::onRegistryDataFailed(std::uint32_t tag, bool) { failedTags.push_back(tag); }

// --- CRecordingVizProcessor

CError* CRecordingVizProcessor::processVizData(CInputStream& reader)
{
    // The message is an 8-byte time, then blocks each opened by a packet count and a source name,
    // until a count of zero ends it; only meter packets are recorded, and every packet is deleted
    // after reading.
    double time = 0.0;
    if (CError* error = reader.read(&time, 8))
        return error;
    for (;;) {
        std::uint32_t count = 0;
        if (CError* error = reader.readU32(count))
            return error;
        if (count == 0)
            return nullptr;
        CString source;
        if (CError* error = reader.readString(source))
            return error;
        for (std::uint32_t i = 0; i < count; ++i) {
            CAudioVizData* packet = nullptr;
            if (CError* error = CAudioVizData::create(reader, packet))
                return error;
            if (const auto* meter = dynamic_cast<const CAudioVizDataMeter*>(packet))
                meterLevels.emplace_back(str(source), meter->level);
            delete packet;
        }
    }
}

CError* CRecordingVizProcessor::onExportSlotNamesChanged(CInputStream& reader)
{
    std::uint32_t count = 0;
    if (CError* error = reader.readU32(count))
        return error;
    // Only the count is read; what follows it is left unread.
    exportSlotCounts.push_back(count);
    return nullptr;
}

// --- CTestDataProvider

void CTestDataProvider::beginParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element)
{
    edits.push_back("begin " + str(param.getFullName()) + " " + std::to_string(group) + " " + std::to_string(element));
}

void CTestDataProvider::endParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element)
{
    edits.push_back("end " + str(param.getFullName()) + " " + std::to_string(group) + " " + std::to_string(element));
}

// --- CEditor and CLinkedInstance

std::vector<Bytes> CEditor::bodiesOf(const std::string& name) const
{
    std::vector<Bytes> out;
    // poll pushes to received and bodies in step, so index i of one matches index i of the other.
    for (std::size_t i = 0; i < received.size(); ++i) {
        if (received[i] == name)
            out.push_back(bodies[i]);
    }
    return out;
}

CLinkedInstance::CLinkedInstance()
{
    connector = childOf<CParamInterfaceBaseConnectorUni>(*product.plugin, "interface-base-connector");
    base = childOf<CAudioInterfaceBase>(*product.plugin, "interface-base");
    viz = childOf<CAudioVizCollector>(*product.plugin, "viz-collector");
}

CLinkedInstance::~CLinkedInstance()
{
    // Closes the editors in reverse order of opening.
    for (auto it = editors.rbegin(); it != editors.rend(); ++it)
        closeEditor(*it);
}

CEditor& CLinkedInstance::openEditor(const char* groupNamesParam)
{
    CEditor editor;
    EXPECT_EQ(messageOf(CApplication::initRootObject(editor.root, "")), "");
    EXPECT_EQ(messageOf(editor.root->setAttrPtr("BaseConnectorRootPtr", &product.root, false)), "");
    CObject* made = nullptr;
    EXPECT_EQ(messageOf(makeChild(*editor.root, "other:param-interface-client-connector-uni",
                                  "interface-client-connector",
                                  { { "base-connector", "plugin.interface-base-connector" } }, made)),
              "");
    editor.connector = dynamic_cast<CParamInterfaceClientConnectorUni*>(made);
    EXPECT_EQ(messageOf(makeChild(*editor.root, "audio:interface-client", "interface-client",
                                  { { "client-connector", "^interface-client-connector" },
                                    { "group-names-param", groupNamesParam } },
                                  made)),
              "");
    editor.client = dynamic_cast<CAudioInterfaceClient*>(made);
    // A deque keeps references to earlier editors valid on push_back, so a CEditor& from an
    // earlier openEditor survives later calls.
    editors.push_back(editor);
    return editors.back();
}

void CLinkedInstance::closeEditor(CEditor& editor)
{
    // Nulling the root makes a second close, as from the destructor after an explicit close, do
    // nothing.
    if (editor.root)
        editor.root->release();
    editor.root = nullptr;
}

Texts CLinkedInstance::poll(CEditor& editor)
{
    Texts names;
    CByteBuffer block;
    while (connector->takeClientData(editor.connector->getClientId(), block)) {
        CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
        CString name;
        EXPECT_EQ(messageOf(reader.readString(name)), "");
        names.push_back(str(name));
        // The reader's position after the name marks where the body starts.
        std::int64_t position = 0;
        EXPECT_EQ(messageOf(reader.getPosition(&position)), "");
        editor.bodies.emplace_back(block.getData() + position, block.getData() + block.getSize());
        editor.connector->pushBaseData(block); // runs it at once: this is the editor's thread
    }
    editor.received.insert(editor.received.end(), names.begin(), names.end());
    return names;
}

std::string CLinkedInstance::run(const CByteBuffer& block) { return messageOf(connector->processClientData(block)); }

void CLinkedInstance::runVizBlock()
{
    CAudioVizCollector::CBlockChanges changes;
    {
        // The lock is held only while the block changes are taken; the update runs after it is
        // released.
        CSpinLockGuard hold(product.collector->getEnv()->getLock());
        viz->takeBlockChanges(changes);
    }
    viz->update(changes);
}

// --- CTestChange

CTestChange::CTestChange(Values newValues, std::int32_t group, std::int32_t first) : values(std::move(newValues))
{
    change.group = group;
    change.first = first;
    change.count = std::int32_t(values.size());
    change.truncate = true;
    // One double per element with truncate set: values {0.2, 0.3} from first 0 give count 2 and a
    // group ending after element 1.
    change.layout = CAudioParamLayout { 1, kParamDouble, false, false };
    // An empty vector gives a null values pointer with count 0.
    change.values = values.empty() ? nullptr : values.data();
}

} // namespace zel::test
