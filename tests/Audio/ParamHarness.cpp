#include "ParamHarness.h"

#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamFilter.h"
#include "Audio/AudioParamRemapDef.h"
#include "Core/Application.h"

namespace zel::test {

namespace {

const CCreatorTableRecord paramRuntimeCreators[] = {
    { "audio:audio-env", CAudioEnv::create, CObject::initClassInfo },
    { "audio:param-alloc", CAudioParamAllocDef::create, CObject::initClassInfo },
    { "audio:param-collector", CAudioParamCollector::create, CObject::initClassInfo },
    { "audio:param-filter-bypass-group-solo", CAudioParamFilterBypassGroupSoloDef::create, CObject::initClassInfo },
    { "audio:param-remap", CAudioParamRemapDef::create, CObject::initClassInfo },
    { "audio:param-shared-storage", CAudioParamSharedStorage::create, CObject::initClassInfo },
    { "test:registry", CFakeRegistry::create, CObject::initClassInfo },
    { "test:undo", CTestUndo::create, CObject::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace

void ensureParamClasses()
{
    static const bool registered = [] {
        sharedTestRoot();
        EXPECT_EQ(messageOf(CApplication::registerCreators(paramRuntimeCreators)), "");
        return true;
    }();
    (void)registered;
}

CParamInstance::CParamInstance()
{
    ensureParamClasses();
    EXPECT_EQ(messageOf(CApplication::initRootObject(root, "")), "");
    CObject* made = nullptr;
    EXPECT_EQ(messageOf(makeObject(*root, "audio:audio-env", "audio-env", {}, &made)), "");
    env = dynamic_cast<CAudioEnv*>(made);
    EXPECT_EQ(messageOf(makeObject(*root, "audio:param-collector", "param-collector", { { "env", "^audio-env" } },
                                   &made)),
              "");
    collector = dynamic_cast<CAudioParamCollector*>(made);
}

CParamInstance::~CParamInstance()
{
    if (root)
        root->release();
}

CAudioParam& CParamInstance::param(const char* name, const CAudioParamInfo* info)
{
    CAudioParam& p = collector->getParam(name);
    if (info) {
        CAudioParamChangeContext direct;
        direct.direct = true;
        p.setInfo(*info, nullptr, &direct);
    }
    return p;
}

void CParamInstance::setProcessing(bool on)
{
    CSpinLockGuard guard(env->getLock());
    env->setActive(on);
}

std::vector<CParamInstance::CNode> CParamInstance::queued()
{
    CAudioParamChangeQueue queue;
    collector->takeQueuedChanges(queue);
    std::vector<CNode> nodes;
    for (const CAudioParamQueuedChange* n = queue.getFirst(); n; n = n->next) {
        const CAudioParamChange& c = n->change;
        const std::int64_t values = std::int64_t(c.layout.valuesPerElement()) * c.count;
        nodes.push_back({ n->param, c.group, c.first, c.count, c.truncate,
                          c.values ? Values(c.values, c.values + values) : Values() });
    }
    // Back in place, so that the test can go on with the same queue.
    collector->requeueChanges(queue);
    return nodes;
}

const CAudioParamInfo* realDef(const char* defValues, const Attrs& extra)
{
    Attrs attrs = { { "element-size", "1" }, { "converter", "shared::audio.paramcvt.real" },
                    { "min-values", "-1000" }, { "max-values", "1000" }, { "def-values", defValues } };
    attrs.insert(attrs.end(), extra.begin(), extra.end());
    return defineParam(attrs);
}

const CAudioParamInfo* stringDef(const char* defValues, const Attrs& extra)
{
    Attrs attrs = { { "element-size", "1" }, { "data-type", "string" }, { "converter", "shared::audio.paramcvt.text" },
                    { "def-values", defValues } };
    attrs.insert(attrs.end(), extra.begin(), extra.end());
    return defineParam(attrs);
}

const CAudioParamInfo* rawDef()
{
    return defineParam({ { "element-size", "1" }, { "data-type", "raw" },
                         { "converter", "shared::audio.paramcvt.real" }, { "def-values", "" } });
}

Values groupOf(const CAudioParamStorage& storage, std::int32_t g)
{
    if (!storage.isInitialised() || g >= storage.getGroupCount() || !storage.getValues(g))
        return {};
    const std::int64_t n = std::int64_t(storage.getLayout().valuesPerElement()) * storage.getElementCount(g);
    return Values(storage.getValues(g), storage.getValues(g) + n);
}

CAudioParamChange doubleChange(std::int32_t group, std::int32_t first, const Values& values, bool truncate,
                               void* source)
{
    CAudioParamChange change;
    change.group = group;
    change.first = first;
    change.count = std::int32_t(values.size());
    change.truncate = truncate;
    change.source = source;
    change.layout = { 1, kParamDouble, false, false };
    change.values = values.empty() ? nullptr : values.data();
    return change;
}

// --- Test doubles

void CRecordingBridge::setHostParamValue(std::uint32_t index, double value)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(mutex);
        received.emplace_back(index, value);
        receivedOn.push_back(std::this_thread::get_id());
        hook.swap(duringDelivery);
    }
    if (hook)
        hook();
}

std::vector<std::pair<std::uint32_t, double>> CRecordingBridge::calls()
{
    std::lock_guard<std::mutex> guard(mutex);
    return received;
}

std::vector<std::thread::id> CRecordingBridge::threads()
{
    std::lock_guard<std::mutex> guard(mutex);
    return receivedOn;
}

CRecordingListener::CRecordingListener(CAudioParamCollector& collector, CAudioParam& param)
{
    setNotifier(&collector, CAudioParamUpdate::keyOf(param));
}

void CRecordingListener::update(const CUpdateMessage* message)
{
    const auto* u = static_cast<const CAudioParamUpdate*>(message);
    seen.push_back({ u->sender, u->change->group, u->change->first, u->change->count });
}

CObject* CTestUndo::create() { return new CTestUndo(); }

CObject* CFakeRegistry::create() { return new CFakeRegistry(); }

CFakeRegistry* CFakeRegistry::make(const char* registryName, std::int32_t prefix, bool isEnumerated, bool accepting)
{
    auto* r = new CFakeRegistry();
    r->name = registryName;
    r->prefixLength = prefix;
    r->enumerated = isEnumerated;
    r->accepts = accepting;
    return r;
}

bool CFakeRegistry::offerParam(const CString& fullName, CAudioParam&)
{
    offered.push_back(str(fullName));
    return accepts;
}

void CFakeRegistry::onSelectorChange(const CAudioParamChange& change, CAudioParamChangeContext*)
{
    selectorGroups.push_back(change.group);
}

} // namespace zel::test
