/*
 * Serves the messages that editor clients send to the plug-in instance and sends the answers back.
 * Visualisation listens are counted on the "viz-collector" object and also kept in vizListens,
 * keyed by the client's listen id and guarded by the recursive mutex. Each listen can then be
 * given back in the way it was counted, either on "unlisten-viz" or all together in
 * detachListeners. Counts, sample rate, channel-label import and edit gestures read the atomic
 * dataProvider on each call and fall back to fixed defaults while it is null. init must run before
 * the handlers, because they use vizCollector without checking it.
 */
#include "Other/AudioInterfaceBase.h"

#include "Audio/LinkMessages.h"
#include "Core/ClassInfo.h"
#include "Core/Error.h"
#include "Core/WriteSeqBuffer.h"

#include <cmath>

namespace zel {

namespace {

// The display rates an editor may ask for, in frames per second: the meters' frame rate
// follows it, so a damaged value must not reach them.
constexpr double kMinDisplayRate = 1.0;
// Example: requestVizData raises a request for 0.5 to 1 and lowers one for 240, or for infinity,
// to 144.
constexpr double kMaxDisplayRate = 144.0;

// What the counts and the rate read while no data provider is set.
constexpr std::uint32_t kDefaultCount = 1;
constexpr double kDefaultSampleRate = 44100.0;

} // namespace

// The base class's handlers are registered first. Each handler added here reads its own fields
// from getReader().
void CAudioInterfaceBase::initClassInfo(ClassInfo& info)
{
    CParamInterfaceBase::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "listen-viz", CAudioInterfaceBase, listenViz);
    ZEL_EVENT_HANDLER(info, "unlisten-viz", CAudioInterfaceBase, unlistenViz);
    ZEL_EVENT_HANDLER(info, "request-viz-data", CAudioInterfaceBase, requestVizData);
    ZEL_EVENT_HANDLER(info, "request-export-slot-names", CAudioInterfaceBase, requestExportSlotNames);
    ZEL_EVENT_HANDLER(info, "request-internal-channel-count", CAudioInterfaceBase, requestInternalChannelCount);
    ZEL_EVENT_HANDLER(info, "request-group-count", CAudioInterfaceBase, requestGroupCount);
    ZEL_EVENT_HANDLER(info, "request-io-channel-counts", CAudioInterfaceBase, requestIOChannelCounts);
    ZEL_EVENT_HANDLER(info, "request-sample-rate", CAudioInterfaceBase, requestSampleRate);
    ZEL_EVENT_HANDLER(info, "import-channel-labels", CAudioInterfaceBase, importChannelLabels);
}

// The listener leaves the collector's notifier while the object is still whole.
CAudioInterfaceBase::~CAudioInterfaceBase() { exportSlotNameListener.setNotifier(nullptr); }

// A failing lookup of "viz-collector" makes init fail, which is why the handlers can use
// vizCollector without a check. The listener is attached only after that lookup succeeds.
CError* CAudioInterfaceBase::init()
{
    if (CError* error = CParamInterfaceBase::init())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectByAttr(vizCollector, "viz-collector", true))
        return addError(error, ZEL_HERE, getFullName());
    exportSlotNameListener.setNotifier(vizCollector, 0);
    return nullptr;
}

// All listens are given back under the mutex and the map is then emptied, so the collector loses
// exactly as many listeners as the listens counted. Because the map is empty afterwards, a second
// detach gives nothing back.
void CAudioInterfaceBase::detachListeners()
{
    exportSlotNameListener.setNotifier(nullptr);
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        for (const auto& node : vizListens)
            removeVizListen(node.value);
        vizListens.clear();
    }
    CParamInterfaceBase::detachListeners();
}

// With no provider set, the gesture is dropped.
void CAudioInterfaceBase::beginParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element)
{
    if (CAudioInterfaceDataProvider* provider = dataProvider.load())
        provider->beginParamEdit(param, group, element);
}

void CAudioInterfaceBase::endParamEdit(CAudioParam& param, std::int32_t group, std::int32_t element)
{
    if (CAudioInterfaceDataProvider* provider = dataProvider.load())
        provider->endParamEdit(param, group, element);
}

// --- Visualisation

void CAudioInterfaceBase::removeVizListen(const CVizListen& listen)
{
    // Named listens were counted through their slot record, and numbered listens by number and
    // name, so each one is uncounted the same way.
    if (listen.namedSlot)
        vizCollector->removeNamedSlotListener(*listen.namedSlot);
    else
        vizCollector->removeSlotListener(listen.slot, listen.name);
}

CError* CAudioInterfaceBase::vizOutOfMemory(const CString& name)
{
    return addError(nullptr, ZEL_HERE, getFullName(),
                    "@zelstr_CAudioInterfaceBase_listenViz_OutOfMemory No memory to listen to the display data %1.", name);
}

// Reads the slot, the name and the client's listen id. A slot of -1 selects an instance source by
// name; any other value selects a numbered export slot.
CError* CAudioInterfaceBase::listenViz()
{
    std::int32_t slot = 0;
    CString name;
    std::uint32_t listenId = 0;
    if (CError* error = linkmsg::kListenViz.read(getReader(), slot, name, listenId))
        return addError(error, ZEL_HERE, getFullName());

    std::lock_guard<std::recursive_mutex> guard(mutex);
    const std::int32_t id = std::int32_t(listenId);
    // A repeated id returns without counting a second time, so one unlisten always balances one
    // listen.
    if (vizListens.find(id))
        return nullptr;
    CVizListen listen;
    listen.slot = slot;
    if (slot == -1) {
        // A null slot record is reported as out of memory. Only the numbered branch stores name,
        // because a named listen is identified by its record.
        listen.namedSlot = vizCollector->findSlotByName(name);
        if (!listen.namedSlot)
            return vizOutOfMemory(name);
        vizCollector->addNamedSlotListener(*listen.namedSlot);
    } else if (vizCollector->addSlotListener(slot, name)) {
        listen.name = name;
    } else {
        return nullptr; // no such export slot: nothing counted, nothing to give back
    }
    // The collector has already counted the listen at this point. If the map entry cannot be made,
    // the count is undone so that the collector and the map stay in step.
    auto* node = vizListens.findOrInsert(id);
    if (!node) {
        removeVizListen(listen);
        return vizOutOfMemory(name);
    }
    CVizListen& entry = node->value;
    entry.slot = listen.slot;
    entry.name = listen.name;
    entry.namedSlot = listen.namedSlot;
    return nullptr;
}

CError* CAudioInterfaceBase::unlistenViz()
{
    std::uint32_t listenId = 0;
    if (CError* error = linkmsg::kUnlistenViz.read(getReader(), listenId))
        return addError(error, ZEL_HERE, getFullName());
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // An unknown id is ignored, so a repeated unlisten does not remove a listener twice.
    if (auto* node = vizListens.find(std::int32_t(listenId))) {
        removeVizListen(node->value);
        vizListens.erase(node);
    }
    return nullptr;
}

CError* CAudioInterfaceBase::requestVizData()
{
    std::uint32_t clientId = 0;
    double fps = 0.0;
    if (CError* error = linkmsg::kRequestVizData.read(getReader(), clientId, fps))
        return addError(error, ZEL_HERE, getFullName());
    // A NaN rate is refused with an error instead of being clamped like the other values.
    if (std::isnan(fps))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioInterfaceBase_requestVizData_BadRate Display rate is not a number.");
    fps = std::fmin(std::fmax(fps, kMinDisplayRate), kMaxDisplayRate);

    // The collector guards its own slots: no map mutex here.
    CWriteSeqBuffer message;
    CError* error = linkmsg::kVizData.write(message);
    if (!error)
        error = vizCollector->writeVizData(message, fps);
    // The requesting client receives the message, with any error from writing it passed along
    // instead of being returned. The handler itself reports success.
    sendMessage(std::int32_t(clientId), message, error);
    return nullptr;
}

CError* CAudioInterfaceBase::requestExportSlotNames()
{
    std::uint32_t clientId = 0;
    if (CError* error = linkmsg::kRequestExportSlotNames.read(getReader(), clientId))
        return addError(error, ZEL_HERE, getFullName());
    // The answer goes only to the requesting client; the listener's update goes to all clients.
    sendExportSlotNames(std::int32_t(clientId));
    return nullptr;
}

// --- Counts, rate and labels

CError* CAudioInterfaceBase::requestInternalChannelCount()
{
    std::uint32_t clientId = 0;
    if (CError* error = linkmsg::kRequestInternalChannelCount.read(getReader(), clientId))
        return addError(error, ZEL_HERE, getFullName());
    sendInternalChannelCount(std::int32_t(clientId));
    return nullptr;
}

CError* CAudioInterfaceBase::requestGroupCount()
{
    std::uint32_t clientId = 0;
    if (CError* error = linkmsg::kRequestGroupCount.read(getReader(), clientId))
        return addError(error, ZEL_HERE, getFullName());
    sendGroupCount(std::int32_t(clientId));
    return nullptr;
}

CError* CAudioInterfaceBase::requestIOChannelCounts()
{
    std::uint32_t clientId = 0;
    if (CError* error = linkmsg::kRequestIoChannelCounts.read(getReader(), clientId))
        return addError(error, ZEL_HERE, getFullName());
    sendIOChannelCounts(std::int32_t(clientId));
    return nullptr;
}

CError* CAudioInterfaceBase::requestSampleRate()
{
    std::uint32_t clientId = 0;
    if (CError* error = linkmsg::kRequestSampleRate.read(getReader(), clientId))
        return addError(error, ZEL_HERE, getFullName());
    sendSampleRate(std::int32_t(clientId));
    return nullptr;
}

// With no provider set, the request is ignored.
CError* CAudioInterfaceBase::importChannelLabels()
{
    if (CAudioInterfaceDataProvider* provider = dataProvider.load())
        provider->importChannelLabels();
    return nullptr;
}

// Any error from writing the fields travels to sendMessage along with the message.
template <typename Message, typename... Fields>
void CAudioInterfaceBase::sendFields(std::int32_t clientId, const Message& kind, const Fields&... fields)
{
    CWriteSeqBuffer message;
    CError* error = kind.write(message, fields...);
    sendMessage(clientId, message, error);
}

void CAudioInterfaceBase::sendClearClient() { sendFields(kAllClients, linkmsg::kClearClient); }

void CAudioInterfaceBase::sendStartViz(std::int32_t clientId) { sendFields(clientId, linkmsg::kStartViz); }

void CAudioInterfaceBase::sendStopViz(std::int32_t clientId) { sendFields(clientId, linkmsg::kStopViz); }

void CAudioInterfaceBase::sendInternalChannelCount(std::int32_t clientId)
{
    CAudioInterfaceDataProvider* provider = dataProvider.load();
    // The fallback, kDefaultCount, is 1.
    sendFields(clientId, linkmsg::kUpdateInternalChannelCount,
               provider ? provider->getIntChannelCount() : kDefaultCount);
}

void CAudioInterfaceBase::sendGroupCount(std::int32_t clientId)
{
    CAudioInterfaceDataProvider* provider = dataProvider.load();
    sendFields(clientId, linkmsg::kUpdateGroupCount, provider ? provider->getGroupCount() : kDefaultCount);
}

void CAudioInterfaceBase::sendIOChannelCounts(std::int32_t clientId)
{
    CAudioInterfaceDataProvider* provider = dataProvider.load();
    if (!provider) {
        // The sidechain zero is written as std::uint32_t, so these fields have the same types as
        // the provider's getters in the other branch.
        sendFields(clientId, linkmsg::kUpdateIoChannelCounts, kDefaultCount, kDefaultCount, std::uint32_t(0));
        return;
    }
    sendFields(clientId, linkmsg::kUpdateIoChannelCounts, provider->getInputChannelCount(),
               provider->getOutputChannelCount(), provider->getSidechainChannelCount());
}

void CAudioInterfaceBase::sendSampleRate(std::int32_t clientId)
{
    // Numbering and queueing under one mutex, so that the numbers reach the queues in order.
    std::lock_guard<std::recursive_mutex> guard(getMessageMutex());
    CAudioInterfaceDataProvider* provider = dataProvider.load();
    const double rate = provider ? provider->getSampleRate() : kDefaultSampleRate;
    // The counter is increased before each send, so the first message carries 1. Example: a
    // broadcast carrying 5 followed by a queued answer carrying 4 lets a client drop the 4.
    sendFields(clientId, linkmsg::kUpdateSampleRate, std::int32_t(++sampleRateCounter), rate);
}

void CAudioInterfaceBase::sendExportSlotNames(std::int32_t clientId)
{
    CWriteSeqBuffer message;
    CError* error = linkmsg::kExportSlotNames.write(message);
    // Without a collector, the message carries only its header.
    if (!error && vizCollector)
        error = vizCollector->writeExportSlotNames(message);
    sendMessage(clientId, message, error);
}

} // namespace zel
