// The plug-in instance's set-up and lifecycle: building the instance tree from the shared
// data, start, resume and suspend, the two listeners and the data provider of the link.

#include "Audio/Wrapper/AudioWrapper.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioProcessDef.h"
#include "Audio/Processes/ModNode.h"
#include "Audio/Wrapper/AudioExtParam.h"
#include "Audio/Wrapper/AudioWrapperFpu.h"
#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/ModuleInit.h"
#include "Core/Object.h"
#include "Core/WorkerThreadPool.h"
#include "Other/LinkTransport.h"

namespace zel {

namespace {

// Takes the address of what the collector returns for the full dotted name, so the callers below
// can keep the parameter as a pointer. What the collector gives for a name it does not know is up
// to the collector.
CAudioParam* getParam(CAudioParamCollector& collector, const char* fullName)
{
    return &collector.getParam(CString(fullName));
}

} // namespace

// Construction never fails outright: an error from preparing the application instance is only
// shown, and the instance goes on being built.
CAudioWrapper::CAudioWrapper()
{
    // Each instance's denormal noise starts from a seed of its own.
    noise = seededDenormNoise(takeSeed());
    showErrorMessage("The plug-in's share of the process could not be prepared; the instance is built without it.",
                     initAppInstance());
}

// Teardown order: the program-change listener is detached first, so no message reaches a
// half-destroyed instance. The graphs go before the tree is released, since processEnv points at
// objects found in that tree. finalizeAppInstance pairs with the constructor's initAppInstance.
// The pool set is deleted last because the graphs were created with its pool.
CAudioWrapper::~CAudioWrapper()
{
    programChangeListener.setNotifier(nullptr);
    delete winSizeListener;
    destroyGraphs();
    if (instanceRoot)
        instanceRoot->release();
    finalizeAppInstance();
    releaseIdleThreads();
    delete poolSet;
}

// paramCollector is only set by findInstanceObjects, so this is also callable after an init that
// stopped early.
void CAudioWrapper::stopHostNotifications()
{
    if (paramCollector)
        paramCollector->stopDeliveryWorker();
}

// --- Set-up

CError* CAudioWrapper::init()
{
    // Start time for the log line at the end; the difference in nanoseconds times 1e-9 gives
    // seconds, e.g. 25,000,000 ns prints as 0.0250 s.
    const std::uint64_t started = monotonicNanos();
    // A step below may absorb memory that ran out (a name left empty): the instance is then
    // not what its data describes.
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    // Everything below builds on the application's shared tree, so init refuses to run without an
    // application object.
    if (!theApplication)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapper_init_NoApp No application object created.");
    if (CError* error = CApplication::initRootObject(instanceRoot, emptyString))
        return addError(error, ZEL_HERE);

    CObject* audio = nullptr;
    // The "plugin" child is created from the tag in shared::audio's "plugin-tag" attribute; all
    // the "plugin." paths searched by findInstanceObjects live under it, so it must exist before
    // that call.
    if (CError* error = instanceRoot->findObjectChecked(audio, "shared::audio"))
        return addError(error, ZEL_HERE);
    if (CError* error = instanceRoot->createChild(pluginObject, audio->getAttrString("plugin-tag"), "plugin", true))
        return addError(error, ZEL_HERE);
    if (CError* error = instanceRoot->findObjectChecked(projectObject, "shared::project"))
        return addError(error, ZEL_HERE);
    CObject& project = *projectObject;

    // The order matters: getHostParams needs paramCollector from findInstanceObjects, and
    // createGraphs needs the processEnv and pool that findInstanceObjects fills.
    if (CError* error = readIdentity(project))
        return addError(error, ZEL_HERE);
    if (CError* error = findInstanceObjects())
        return addError(error, ZEL_HERE);
    getHostParams(project);
    if (CError* error = createGraphs())
        return addError(error, ZEL_HERE);

    // The window-size parameter is looked up and the size computed even when resizing is off; only
    // the listener depends on the attribute.
    windowSizeParam = getParam(*paramCollector, "plugin.modMain.main-window-size");
    computeWindowSize();
    useWindowResizing = project.getAttrBool("use-window-resizing");
    if (useWindowResizing) {
        updateWindowSize();
        // Keyed on the window-size parameter alone, so only its changes call updateWindowSize; the
        // destructor deletes this listener.
        winSizeListener = new CWinSizeParamListener(this);
        winSizeListener->setNotifier(paramCollector, CAudioParamUpdate::keyOf(*windowSizeParam));
    }

    useSidechain = project.getAttrBool("use-sidechain");
    // These parameter pointers are only looked up when the project enables the feature; otherwise
    // they are left as they were.
    if (useSidechain) {
        sidechainParam = getParam(*paramCollector, "plugin.modMain.io-params.sidechain");
        sidechainMuteParam = getParam(*paramCollector, "plugin.modMain.io-params.sidechain-mute");
    }
    useRouting = project.getAttrBool("use-routing");
    if (useRouting) {
        // Mid/side is only read when routing is on, so a project with mid/side but no routing gets
        // neither.
        useMidSide = project.getAttrBool("use-mid-side");
        inChannelNamesParam = getParam(*paramCollector, "plugin.modMain.io-params.in-channel-names");
        groupNamesParam = getParam(*paramCollector, "plugin.modMain.io-params.group-names");
        inRoutingParam = getParam(*paramCollector, "plugin.modMain.io-params.in-routing");
        groupingParam = getParam(*paramCollector, "plugin.modMain.io-params.grouping");
        outRoutingParam = getParam(*paramCollector, "plugin.modMain.io-params.out-routing");
        if (useMidSide)
            msPairsParam = getParam(*paramCollector, "plugin.modMain.io-params.ms-pairs");
    }
    useDenorm = project.getAttrBool("use-denorm");
    paramRegistry->setRoutingInfoProvider(this);

    // bindExtParams fails only when the slot array for pending host values cannot be sized.
    if (!bindExtParams())
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapper_init_OutOfMemory No memory for the host parameters.");
    {
        // The channel counts start as one input, one output and no sidechain, written under the
        // env lock that the channel-count getters also take; ioChanged makes the next tick lay
        // them out.
        CSpinLockGuard guard(env->getLock());
        inputCount = 1;
        outputCount = 1;
        sidechainCount = 0;
        ioChanged = true;
    }
    setupOversampling(false);
    // Any allocation that failed since the snapshot at the start fails init, even one a step
    // absorbed silently.
    if (CZelMemAllocator::failedAllocationCount() != failedAllocations)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapper_init_MemoryRanOut Memory ran out while the plug-in was built.");
    logFormatted("CAudioWrapper init time: %.4f s @ %.4f s", double(monotonicNanos() - started) * 1e-9,
                 secondsSinceStart());
    return nullptr;
}

CError* CAudioWrapper::readIdentity(CObject& project)
{
    // Both names must be non-empty, and both channel counts must lie in 1..their maximum; the
    // first failing check is the one reported.
    appName = project.getAttrString("app-name");
    vendorName = project.getAttrString("app-vendor");
    if (appName.isEmpty())
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
    if (vendorName.isEmpty())
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");
    intChannelCount = project.getAttrInt("plugin-intchannel-count");
    if (intChannelCount < 1 || intChannelCount > kMaxChannels)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapper_init_InvalidIntChannelCount Invalid 'plugin-intchannel-count' attribute value.");
    groupCount = project.getAttrInt("plugin-group-count");
    if (groupCount < 1 || groupCount > kMaxGroups)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute value.");
    if (CError* error = acquirePluginCode(project.getAttrString("plugin-code")))
        return addError(error, ZEL_HERE);
    if (CError* error = parseVersion(project.getAttrString("app-version")))
        return addError(error, ZEL_HERE);

    // Tail time rules: an empty attribute gives 0 seconds, text that does not parse gives 0.4
    // seconds, anything else is taken as parsed with no range check.
    const CString& tail = project.getAttrString("plugin-tail");
    tailSeconds = 0.0;
    if (!tail.isEmpty()) {
        bool ok = false;
        tailSeconds = tail.toDouble(&ok);
        if (!ok)
            tailSeconds = 0.4;
    }
    return nullptr;
}

// The code must be exactly four characters long.
CError* CAudioWrapper::acquirePluginCode(const CString& text)
{
    if (text.length() != 4)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string '%1'.",
                        text);
    pluginCode = 0;
    // The characters are packed big-endian, first character in the top byte: "Abcd" becomes
    // 0x41626364. The & 0xFF keeps a sign-extended character from spilling into the higher bytes.
    for (std::int32_t i = 0; i < 4; ++i)
        pluginCode = (pluginCode << 8) | (text.charAt(i) & 0xFF);
    return nullptr;
}

CError* CAudioWrapper::parseVersion(const CString& text)
{
    CStringArray parts;
    text.split(parts, '.', false, true);
    std::int32_t numbers[3] = { 0, 0, 0 };
    bool valid = parts.count() == 2 || parts.count() == 3;
    for (std::int32_t i = 0; valid && i < parts.count(); ++i) {
        // toInt is given -1 here, and any negative number ends the loop as invalid; the three
        // version fields are only written once every part passed.
        numbers[i] = parts[i].toInt(-1);
        valid = numbers[i] >= 0;
    }
    if (!valid)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version text in string '%1'.",
                        text);
    versionMajor = numbers[0];
    versionMinor = numbers[1];
    versionPatch = numbers[2];
    return nullptr;
}

CError* CAudioWrapper::findInstanceObjects()
{
    CObject& root = *instanceRoot;
    // Each lookup stops init at the first object missing from the plugin subtree.
    if (CError* error = root.findObjectChecked(env, "plugin.audio-env"))
        return addError(error, ZEL_HERE);
    if (CError* error = root.findObjectChecked(paramCollector, "plugin.param-collector"))
        return addError(error, ZEL_HERE);
    if (CError* error = root.findObjectChecked(vizCollector, "plugin.viz-collector"))
        return addError(error, ZEL_HERE);
    if (CError* error = root.findObjectChecked(interfaceBase, "plugin.interface-base"))
        return addError(error, ZEL_HERE);
    if (CError* error = root.findObjectChecked(extParamList, "plugin.ext-param-list"))
        return addError(error, ZEL_HERE);
    if (CError* error = root.findObjectChecked(ccTable, "plugin.cctable"))
        return addError(error, ZEL_HERE);
    if (CError* error = root.findObjectChecked(paramRegistry, "plugin.param-registry"))
        return addError(error, ZEL_HERE);

    // The previous pool set is deleted first, so a repeated call does not leak; the null checks
    // cover both a failed allocation and a set without pool 0.
    delete poolSet;
    poolSet = new CAudioBufferPoolSet();
    pool = poolSet ? poolSet->getPool(0) : nullptr;
    if (!pool)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapper_init_NoPool No memory for the audio buffers.");
    // processEnv ties the env, pools, collectors and buildFaults together for every process the
    // graphs create; it must be filled before createGraphs.
    processEnv = { env, poolSet, paramCollector, vizCollector, &buildFaults };
    // The one-sample tick of resume then fills the lists that the host's blocks take.
    pool->setMinimumBytes(kMaxChunk * sizeof(double));
    return nullptr;
}

void CAudioWrapper::getHostParams(CObject& project)
{
    CAudioParamCollector& collector = *paramCollector;
    // These five host parameters are always looked up.
    oversamplingModeParam = getParam(collector, "plugin.modMain.host-oversampling-mode");
    offlineParam = getParam(collector, "plugin.modMain.host-offline");
    latencyChangeParam = getParam(collector, "plugin.modMain.host-latency-change");
    trackNameParam = getParam(collector, "plugin.modMain.host-track-name");
    bypassParam = getParam(collector, "plugin.modMain.bypass-enable");

    autoOversamplingRtMode = project.getAttrInt("auto-oversampling-rtmode");
    vizAlwaysActive = project.getAttrBool("is-viz-always-active");
    symmetricIO = project.getAttrBool("is-symmetric-io");
    useHostBpm = project.getAttrBool("use-host-bpm");
    // hostTempo starts at -1 and hostRecording at false whenever their features are on.
    if (useHostBpm) {
        hostTempo = -1.0;
        hostBpmParam = getParam(collector, "plugin.modMain.host-bpm");
    }
    useHostRecording = project.getAttrBool("use-host-recording");
    if (useHostRecording) {
        hostRecording = false;
        hostRecParam = getParam(collector, "plugin.modMain.host-rec");
    }
}

CError* CAudioWrapper::createGraphs()
{
    CAudioProcessDefBase* mainDef = nullptr;
    CAudioProcessDefBase* outputDef = nullptr;
    if (CError* error = instanceRoot->findObjectChecked(mainDef, "shared::audio.modMain"))
        return addError(error, ZEL_HERE);
    // Both graphs are created from the shared definitions with this instance's processEnv and
    // pool; faults noted during creation land in buildFaults and are taken at the end.
    if (CError* error = mainDef->createProcess(mainGraph, mainGraphName, &processEnv, 0, 0, pool, false, false))
        return addError(error, ZEL_HERE);
    if (CError* error = instanceRoot->findObjectChecked(outputDef, "shared::audio.modOutput"))
        return addError(error, ZEL_HERE);
    if (CError* error = outputDef->createProcess(outputGraph, outputGraphName, &processEnv, 0, 0, pool, false, false))
        return addError(error, ZEL_HERE);
    // When the cast fails, outputGraph stays set, so a later destroyGraphs still deletes it.
    output = dynamic_cast<CModOutput*>(outputGraph);
    if (!output)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CAudioWrapper_init_InvalidOutProcessType Output process object 'shared::audio.modOutput' is not of required 'CModOutput' type.");
    mainPorts = mainGraph->createPortState(0, 0);
    if (mainPorts)
        mainGraph->pushContext(outputGraph, 0, 0);
    // Faults gathered in buildFaults during creation fail the call here. graphsFresh then tells
    // resume that these graphs need not be recreated.
    if (CError* error = buildFaults.take())
        return addError(error, ZEL_HERE);
    graphsFresh = true;
    // The first tick lays out the host's channels on the new graphs.
    CSpinLockGuard guard(env->getLock());
    ioChanged = true;
    return nullptr;
}

void CAudioWrapper::destroyGraphs() noexcept
{
    // graphsBuilt is cleared with release order before anything is deleted. The pointers are
    // nulled afterwards, so reportAudioThreadEvents returns early and resume builds anew.
    graphsBuilt.store(false, std::memory_order_release);
    if (mainGraph && outputGraph)
        mainGraph->popContext(outputGraph, 0, 0);
    delete mainGraph;
    delete outputGraph;
    mainGraph = outputGraph = nullptr;
    output = nullptr;
    mainPorts = nullptr;
    // Each build's faults were reported when it ended; one noted since belongs to the graphs
    // that just went.
    destroyError(buildFaults.take());
}

CError* CAudioWrapper::takeBuildFaults(std::uint64_t failedAllocations)
{
    // Recorded faults take precedence; only without them does a change in the failed-allocation
    // count become the error. Any error clears graphsBuilt, so the graphs stop running; no error
    // returns null.
    CError* error = buildFaults.take();
    if (!error && CZelMemAllocator::failedAllocationCount() != failedAllocations)
        error = addError(nullptr, ZEL_HERE, emptyString,
                         "@zelstr_CAudioWrapper_takeBuildFaults_MemoryRanOut Memory ran out while the audio graph was built.");
    if (!error)
        return nullptr;
    graphsBuilt.store(false, std::memory_order_release);
    return addError(error, ZEL_HERE);
}

bool CAudioWrapper::bindExtParams()
{
    // Each external parameter gets its list position as its index, the same position the list
    // gives as host index.
    const std::int32_t n = extParamList->getCount();
    // The audio thread parks a host value by the parameter's index: every one needs a slot.
    if (!pendingHostValues.setCount(n))
        return false;
    for (std::int32_t i = 0; i < n; ++i)
        extParamList->get(i)->setHostBridge(this, i);
    return true;
}

// --- Lifecycle

CError* CAudioWrapper::start()
{
    // The data provider, program-change listener and parameter binding are set up once. Later
    // calls only ensure the graphs and enable host edits.
    if (!started) {
        interfaceBase->setDataProvider(this);
        programChangeListener.setNotifier(paramRegistry);
        paramCollector->bindAllParams();
        started = true;
    }
    if (CError* error = ensureGraphsBuilt())
        return addError(error, ZEL_HERE);
    // Host edits are enabled only after the graphs are ready; a failed build returns before this
    // and leaves the flag as it was.
    hostEditsEnabled.store(true, std::memory_order_release);
    return nullptr;
}

// A resume/suspend pair builds the graphs without leaving processing on: a suspended instance ends
// up built but still suspended.
CError* CAudioWrapper::ensureGraphsBuilt()
{
    if (areGraphsBuilt())
        return nullptr;
    // Graphs that stopped on the audio thread are still resumed.
    const bool wasResumed = isResumed();
    if (CError* error = resume())
        return addError(error, ZEL_HERE);
    if (!wasResumed)
        suspend();
    return nullptr;
}

CError* CAudioWrapper::resume()
{
    CFlushDenormalsScope flush;
    // Already active and built: nothing to do. Active but not built means the audio thread stopped
    // the graphs, so they are suspended and rebuilt.
    if (isResumed()) {
        if (areGraphsBuilt())
            return nullptr;
        suspend(); // the graphs stopped on the audio thread: they are built anew
    }
    // What a failed build left is not mended piece by piece: the graphs are made anew.
    if (!graphsFresh && !areGraphsBuilt()) {
        destroyGraphs();
        if (CError* error = createGraphs())
            return addError(error, ZEL_HERE);
    }
    // Clearing graphsFresh means a build that fails later recreates the graphs on the next resume
    // rather than reusing them.
    graphsFresh = false;
    {
        CSpinLockGuard guard(env->getLock());
        env->setActive(true);
    }
    // Offline renders of the same input come out equal bit for bit.
    if (offline)
        noise = seededDenormNoise(kOfflineNoiseSeed);
    silentSamples = 0;
    interfaceBase->sendStartViz(kAllClients);
    if (!vizAlwaysActive)
        interfaceBase->sendClearClient();
    // The tick builds; the graphs run only once it is through (not even when it throws).
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    // The tick runs with the env active; takeBuildFaults compares the failed-allocation count with
    // the snapshot just taken. On any fault the instance is suspended again and graphsBuilt stays
    // false.
    processIdle();
    if (CError* error = takeBuildFaults(failedAllocations)) {
        suspend();
        return addError(error, ZEL_HERE);
    }
    graphsBuilt.store(true, std::memory_order_release);
    return nullptr;
}

void CAudioWrapper::suspend()
{
    CFlushDenormalsScope flush;
    {
        CSpinLockGuard guard(env->getLock());
        // Returns early when not active, so a second suspend does nothing.
        if (!env->isActive())
            return;
        env->setActive(false);
    }
    if (areGraphsBuilt()) {
        const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
        // One more idle tick with the env inactive; its faults are shown to the user, not
        // returned.
        processIdle();
        showErrorMessage("The audio graph could not be built; the plug-in stays silent.",
                         takeBuildFaults(failedAllocations));
    }
    // Checked again because takeBuildFaults may just have cleared graphsBuilt; only built graphs
    // are reset.
    if (areGraphsBuilt()) {
        mainGraph->reset();
        outputGraph->reset();
    }
    // The stop message goes out only when visualisation is not always active. With always-active
    // visualisation the client is cleared instead.
    if (!vizAlwaysActive)
        interfaceBase->sendStopViz(kAllClients);
    vizCollector->reset();
    if (vizAlwaysActive)
        interfaceBase->sendClearClient();
}

bool CAudioWrapper::isResumed()
{
    CSpinLockGuard guard(env->getLock());
    return env->isActive();
}

void CAudioWrapper::reportAudioThreadEvents()
{
    // Nothing to report before the graphs exist or after they were destroyed.
    if (!mainGraph || !outputGraph)
        return;
    // A rebuild on the audio thread that failed stopped the graphs there.
    if (buildFaults.count() > 0 && !areGraphsBuilt())
        showErrorMessage("The audio graph could not be rebuilt while audio ran; the plug-in stays silent until "
                         "processing restarts.",
                         buildFaults.take());
    // The graphs are walked only when a process counted a fault since the last walk.
    const std::uint64_t faults = CAudioProcessBase::countedFaultSerial();
    if (faults != reportedFaultSerial) {
        reportedFaultSerial = faults;
        mainGraph->reportCountedFaults();
        outputGraph->reportCountedFaults();
    }
    // Unsigned subtraction keeps the count right across wraparound: with 4294967290 reported and
    // the counter wrapped to 5, the log says 11.
    const std::uint32_t dropped = droppedEvents.load(std::memory_order_relaxed);
    if (dropped != reportedDroppedEvents) {
        logProblemFormatted("%u events of the host were dropped: more came at once than the plug-in holds.",
                            unsigned(dropped - reportedDroppedEvents));
        reportedDroppedEvents = dropped;
    }
}

// Even a program change from elsewhere reaches the host only after start has enabled host edits.
void CAudioWrapper::CProgramChangeListener::update(const CUpdateMessage* message)
{
    // A program the host chose itself is not reported back to it.
    if (message && message->sender == owner)
        return;
    if (owner->areHostEditsEnabled())
        owner->notifyProgramChange();
}

// Any message on the window-size key recomputes the window; the message itself is not read.
void CAudioWrapper::CWinSizeParamListener::update(const CUpdateMessage*) { owner->updateWindowSize(); }

// --- The link's data provider

std::uint32_t CAudioWrapper::getIntChannelCount() { return std::uint32_t(intChannelCount); }

// After a successful readIdentity both counts are at least 1, so these casts see no negative
// value.
std::uint32_t CAudioWrapper::getGroupCount() { return std::uint32_t(groupCount); }

// The counts are read under the env lock that init writes them under.
std::uint32_t CAudioWrapper::getInputChannelCount()
{
    CSpinLockGuard guard(env->getLock());
    return std::uint32_t(inputCount);
}

std::uint32_t CAudioWrapper::getOutputChannelCount()
{
    CSpinLockGuard guard(env->getLock());
    return std::uint32_t(outputCount);
}

std::uint32_t CAudioWrapper::getSidechainChannelCount()
{
    CSpinLockGuard guard(env->getLock());
    return std::uint32_t(sidechainCount);
}

double CAudioWrapper::getSampleRate()
{
    CSpinLockGuard guard(env->getLock());
    return env->getSampleRate();
}

// Linear search over the external parameters: the first entry with the same parameter, group and
// element wins. -1 when none matches, so the cost grows with the list.
std::int32_t CAudioWrapper::findExtParamIndex(const CAudioParam& param, std::int32_t group,
                                              std::int32_t element) const
{
    for (std::int32_t i = 0; i < getExtParamCount(); ++i) {
        const CAudioExtParam& extParam = *extParamList->get(i);
        if (extParam.getParam() == &param && extParam.getGroup() == group && extParam.getElementIndex() == element)
            return i;
    }
    return -1;
}

// Edits of parameters the host does not see, or made before start, are dropped without notice.
void CAudioWrapper::beginParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element)
{
    const std::int32_t index = findExtParamIndex(param, group, element);
    if (index >= 0 && areHostEditsEnabled())
        hostBeginEdit(index);
}

void CAudioWrapper::endParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element)
{
    const std::int32_t index = findExtParamIndex(param, group, element);
    if (index >= 0 && areHostEditsEnabled())
        hostEndEdit(index);
}

// --- External parameters

std::int32_t CAudioWrapper::getExtParamCount() const noexcept { return extParamList ? extParamList->getCount() : 0; }

// Null when the list was never found or the index is outside the list, as the list's get checks
// its bounds.
CAudioExtParam* CAudioWrapper::getExtParam(std::int32_t index) const noexcept
{
    return extParamList ? extParamList->get(index) : nullptr;
}

} // namespace zel
