#include "VizTestSupport.h"

#include "Audio/LinkMessages.h"
#include "Core/Application.h"
#include "Core/MemoryReader.h"
#include "Other/LinkCreators.h"

namespace zel::test {

// --- CTestVizParams

bool CTestVizParams::trySetSwitch(const CString& fullName, const CAudioParamDef& definition, double value)
{
    // A refusal happens before the lock is taken, so it records no definition and no switch.
    if (busy)
        return false;
    {
        // The lock's scope ends before notify, so listener callbacks run without it held.
        std::lock_guard<std::recursive_mutex> hold(mutex);
        lastDefinition = &definition;
        // emplace succeeds only for a name neither prepared nor switched before, so a switch
        // counts as a definition only the first time, and never after prepareSwitch.
        if (definitions.emplace(str(fullName), &definition).second)
            ++switchDefinitions;
        // A switch replaces the values of every group with a single value.
        values[str(fullName)] = { value };
        ++switches;
    }
    notify(str(fullName));
    return true;
}

void CTestVizParams::prepareSwitch(const CString& fullName, const CAudioParamDef& definition)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    // emplace keeps an earlier definition; a prepare is counted whether or not it added one.
    definitions.emplace(str(fullName), &definition);
    ++prepares;
}

double CTestVizParams::getFirstValue(const CString& fullName, std::int32_t group)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    const auto found = values.find(str(fullName));
    if (found == values.end() || found->second.empty())
        return 0.0;
    // A group past the stored values, negative ones included through the size_t cast, falls back
    // to group 0; for example, values {1, 2} give 2 for group 1 and 1 for group 5.
    return std::size_t(group) < found->second.size() ? found->second[std::size_t(group)] : found->second[0];
}

CString CTestVizParams::getText(const CString& fullName, std::int32_t group, std::int32_t element)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    const auto found = texts.find({ str(fullName), group, element });
    // A text that was never set reads as an empty CString.
    return found == texts.end() ? CString() : CString(found->second.c_str());
}

std::uint64_t CTestVizParams::getChangeKey(const CString& fullName)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    // Keys are handed out on first request as the map's size plus 1, so the first name gets 1, the
    // second 2, and each key is never 0 and never changes.
    return keys.emplace(str(fullName), keys.size() + 1).first->second;
}

void CTestVizParams::setValues(const std::string& name, std::vector<double> newValues)
{
    {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        values[name] = std::move(newValues);
    }
    notify(name);
}

void CTestVizParams::setText(const std::string& name, std::int32_t group, std::int32_t element, const std::string& text)
{
    {
        std::lock_guard<std::recursive_mutex> hold(mutex);
        texts[{ name, group, element }] = text;
    }
    notify(name);
}

double CTestVizParams::switchValue(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    const auto found = values.find(name);
    // A name that was never set or switched reads as -1.
    return found == values.end() ? -1.0 : found->second[0];
}

int CTestVizParams::switchCount()
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    return switches;
}

int CTestVizParams::definedBySwitch()
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    return switchDefinitions;
}

int CTestVizParams::prepareCount()
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    return prepares;
}

void CTestVizParams::notify(const std::string& name)
{
    // The message carries this notifier and the name's key, the same key getChangeKey gives
    // listeners, so they can match the parameter.
    const CUpdateMessage message { this, std::int64_t(getChangeKey(name.c_str())) };
    notifyListeners(&message);
}

// --- CTestEndpoint

void CTestEndpoint::initClassInfo(ClassInfo& info)
{
    // The base class info is set up first; then the seven message names are bound to their
    // handlers.
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "viz-data", CTestEndpoint, onVizData);
    ZEL_EVENT_HANDLER(info, "export-slot-names", CTestEndpoint, onExportSlotNames);
    ZEL_EVENT_HANDLER(info, "note", CTestEndpoint, onNote);
    ZEL_EVENT_HANDLER(info, "echo", CTestEndpoint, onEcho);
    ZEL_EVENT_HANDLER(info, "request-viz-data", CTestEndpoint, onRequestVizData);
    ZEL_EVENT_HANDLER(info, "listen-viz", CTestEndpoint, onListenViz);
    ZEL_EVENT_HANDLER(info, "unlisten-viz", CTestEndpoint, onUnlistenViz);
}

CError* CTestEndpoint::keepBody(const char* name)
{
    // Reads every remaining byte; the count is updated to what was actually read, the body is
    // trimmed to it and kept even when the read reports an error, which is returned.
    Bytes body(std::size_t(endpoint.getReader().bytesLeft()));
    std::int32_t count = std::int32_t(body.size());
    CError* error = endpoint.getReader().read(body.data(), &count);
    body.resize(std::size_t(count));
    received.emplace_back(name, std::move(body));
    return error;
}

CError* CTestEndpoint::onEcho()
{
    std::uint32_t clientId = 0;
    CString text;
    // A read error is returned before anything is sent.
    if (CError* error = CLinkMessage<std::uint32_t, CString>("echo").read(endpoint.getReader(), clientId, text))
        return error;
    for (const CString& answer : { text, CString("!") }) {
        CByteBuffer block;
        // A build failure returns at once, so a failure on "!" still leaves the first note sent.
        if (CError* error = CLinkMessage<CString>("note").build(block, answer))
            return error;
        connector->sendToClient(std::int32_t(clientId), block);
    }
    return nullptr;
}

CError* CTestEndpoint::onRequestVizData()
{
    std::uint32_t clientId = 0;
    double fps = 0.0;
    if (CError* error = linkmsg::kRequestVizData.read(endpoint.getReader(), clientId, fps))
        return error;
    CWriteSeqBuffer message;
    // The steps chain on `error`, so the first failing step's error is returned and nothing is
    // sent to the client.
    CError* error = linkmsg::kVizData.write(message);
    if (!error)
        error = collector->writeVizData(message, fps);
    CByteBuffer block;
    if (!error)
        error = message.moveTo(block);
    if (error)
        return error;
    connector->sendToClient(std::int32_t(clientId), block);
    return nullptr;
}

CError* CTestEndpoint::onListenViz()
{
    std::int32_t slot = 0;
    CString name;
    std::uint32_t listenId = 0;
    if (CError* error = linkmsg::kListenViz.read(endpoint.getReader(), slot, name, listenId))
        return error;
    // Only listens by name (slot -1) are remembered under listenId; slot listens are added
    // directly and unlisten-viz cannot remove them.
    if (slot != -1) {
        collector->addSlotListener(slot, name);
        return nullptr;
    }
    CAudioVizCollector::CNamedSlot* named = collector->findSlotByName(name);
    collector->addNamedSlotListener(*named);
    // Keeping the named slot lets unlisten-viz remove the same listener later.
    vizListens[listenId] = named;
    return nullptr;
}

CError* CTestEndpoint::onUnlistenViz()
{
    std::uint32_t listenId = 0;
    if (CError* error = linkmsg::kUnlistenViz.read(endpoint.getReader(), listenId))
        return error;
    // An unknown listen id is ignored without error.
    const auto found = vizListens.find(listenId);
    if (found != vizListens.end()) {
        collector->removeNamedSlotListener(*found->second);
        vizListens.erase(found);
    }
    return nullptr;
}

// --- The test tree

namespace {

template <typename T>
CObject* create()
{
    // Serves as the creator function for each test class in the table below.
    return new T();
}

// Only "test:endpoint" uses its own initClassInfo, which binds its message handlers; the other two
// use CObject's.
const CCreatorTableRecord testVizCreators[] = {
    { "test:viz-env", create<CTestVizEnv>, CObject::initClassInfo },
    { "test:viz-params", create<CTestVizParams>, CObject::initClassInfo },
    { "test:endpoint", create<CTestEndpoint>, CTestEndpoint::initClassInfo },
    { "", nullptr, nullptr },
};

template <typename T>
T* childAs(CObject& parent, const char* name)
{
    // Looks up "./name" under the parent; a missing or wrongly typed child fails the test, naming
    // it, and yields null.
    T* typed = dynamic_cast<T*>(parent.findObjectByPath(CString(".") + name));
    EXPECT_NE(typed, nullptr) << name;
    return typed;
}

} // namespace

void ensureVizClasses()
{
    CObject& audio = sharedTestRoot();
    // The collector's creator is registered together with linkCreators, so its presence shows an
    // earlier call did all the registration; later calls return here.
    if (CObject::findCreator("audio:viz-collector"))
        return;
    EXPECT_EQ(messageOf(CApplication::registerCreators(linkCreators)), "");
    EXPECT_EQ(messageOf(CApplication::registerCreators(testVizCreators)), "");
    // The enable parameter is made once in the shared root: one element, range 0 to 1, default 0.
    EXPECT_EQ(messageOf(makeObject(audio, "audio:param", "param-enable-viz",
                                   { { "element-size", "1" }, { "converter", "shared::audio.paramcvt.enum-enable" },
                                     { "min-values", "0" }, { "max-values", "1" }, { "def-values", "0" } })),
              "");
}

void CTestInstance::runBlock()
{
    CAudioVizCollector::CBlockChanges changes;
    {
        // Only the hand-over happens under the environment's spin lock; the update itself runs
        // after the lock is released.
        CSpinLockGuard hold(env->lock);
        collector->takeBlockChanges(changes);
    }
    collector->update(changes);
}

void CTestInstance::release()
{
    if (root)
        root->release();
    // Clearing root makes a second release do nothing.
    root = nullptr;
}

CTestInstance makeInstance(const Attrs& collectorAttrs,
                           const std::vector<std::pair<std::string, std::vector<double>>>& values)
{
    ensureVizClasses();
    CTestInstance instance;
    // Each step's failure is recorded with EXPECT, not ASSERT, so later steps still run and may
    // leave members null.
    EXPECT_EQ(messageOf(CApplication::initRootObject(instance.root, "")), "");
    CObject* made = nullptr;
    EXPECT_EQ(messageOf(makeObject(*instance.root, "core:object", "plugin", {}, &instance.plugin)), "");
    EXPECT_EQ(messageOf(makeObject(*instance.plugin, "test:viz-env", "audio-env", {}, &made)), "");
    EXPECT_EQ(messageOf(makeObject(*instance.plugin, "test:viz-params", "param-collector", {}, &made)), "");
    instance.env = childAs<CTestVizEnv>(*instance.plugin, "audio-env");
    instance.params = childAs<CTestVizParams>(*instance.plugin, "param-collector");
    // The values are in place before the collector exists, so it sees them when it is created.
    for (const auto& [name, groupValues] : values)
        instance.params->setValues(name, groupValues);

    Attrs attrs = { { "env", "^audio-env" }, { "param-collector", "^param-collector" } };
    // The environment and parameter attributes come first, followed by the caller's extra
    // attributes.
    attrs.insert(attrs.end(), collectorAttrs.begin(), collectorAttrs.end());
    EXPECT_EQ(messageOf(makeObject(*instance.plugin, "audio:viz-collector", "viz-collector", attrs, &made)), "");
    instance.collector = childAs<CAudioVizCollector>(*instance.plugin, "viz-collector");
    return instance;
}

CAudioVizDataMeter* meter(double level, std::uint32_t group)
{
    auto* packet = new CAudioVizDataMeter();
    packet->level = level;
    // The peak equals the level, so either field identifies the packet.
    packet->peak = level;
    packet->group = group;
    return packet;
}

CParsedVizData parseVizData(const Bytes& body)
{
    CParsedVizData parsed;
    CMemoryReader reader(body.data(), std::int32_t(body.size()));
    // The body starts with the 8-byte time.
    EXPECT_EQ(messageOf(reader.read(&parsed.time, 8)), "");
    for (;;) {
        std::uint32_t count = 0;
        // Each group starts with a u32 packet count; a count of 0 ends the body, and running out
        // of bytes before that fails the test.
        if (!messageOf(reader.readU32(count)).empty()) {
            ADD_FAILURE() << "no end marker";
            return parsed;
        }
        if (count == 0)
            break;
        CParsedGroup group;
        CString name;
        EXPECT_EQ(messageOf(reader.readString(name)), "");
        group.name = str(name);
        for (std::uint32_t i = 0; i < count; ++i) {
            CAudioVizData* packet = nullptr;
            const std::string error = messageOf(CAudioVizData::create(reader, packet));
            // A failed read or a missing packet stops parsing, and the groups parsed so far are
            // returned.
            if (!error.empty() || !packet) {
                ADD_FAILURE() << "bad packet: " << error;
                delete packet;
                return parsed;
            }
            const auto* asMeter = dynamic_cast<CAudioVizDataMeter*>(packet);
            // Packets that are not meters record a level of 0.
            group.packets.push_back({ packet->getKind(), packet->group, packet->time, packet->exportSlot,
                                      asMeter ? asMeter->level : 0.0 });
            delete packet;
        }
        parsed.groups.push_back(std::move(group));
    }
    std::int64_t position = 0;
    destroyError(reader.getPosition(&position));
    // Bytes left after the end marker fail the test.
    EXPECT_EQ(std::size_t(position), body.size()) << "bytes after the end marker";
    return parsed;
}

} // namespace zel::test
