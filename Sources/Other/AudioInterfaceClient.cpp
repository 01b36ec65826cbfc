/*
 * Editor-side counterpart of the audio interface base: it sends requests carrying this client's id
 * and handles the answers and broadcasts that come back. The counts and the sample rate are stored
 * only after their range or sequence checks pass, and each stored update raises an event named
 * after its message. Visualisation listens use ids this client allocates and are kept in
 * vizListens so that detachListeners can withdraw them. Visualisation messages go to vizProcessor
 * when one is set. An optional group-names parameter supplies the text that labels groups.
 */
#include "Other/AudioInterfaceClient.h"

#include "Audio/AudioParamConverter.h"
#include "Audio/AudioParamInfo.h"
#include "Core/ClassInfo.h"
#include "Core/Error.h"

#include <initializer_list>

namespace zel {

namespace {

// Channel and group counts the editor accepts: far above any bus the plug-in takes (16
// channels), and small enough that views sized by them stay small.
constexpr std::uint32_t kMaxCount = 256;

// Example: 256 is accepted and 257 is refused.
[[nodiscard]] CError* checkCount(std::uint32_t count)
{
    if (count <= kMaxCount)
        return nullptr;
    return addError(nullptr, ZEL_HERE, emptyString,
                    "@zelstr_CAudioInterfaceClient_checkCount_TooLarge Count %1 is out of range.",
                    CString::fromInt(std::int64_t(count)));
}

} // namespace

void CAudioInterfaceClient::initClassInfo(ClassInfo& info)
{
    CParamInterfaceClient::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "start-viz", CAudioInterfaceClient, startViz);
    ZEL_EVENT_HANDLER(info, "stop-viz", CAudioInterfaceClient, stopViz);
    ZEL_EVENT_HANDLER(info, "clear-client", CAudioInterfaceClient, clearClient);
    ZEL_EVENT_HANDLER(info, "update-internal-channel-count", CAudioInterfaceClient, onUpdateInternalChannelCount);
    ZEL_EVENT_HANDLER(info, "update-group-count", CAudioInterfaceClient, onUpdateGroupCount);
    ZEL_EVENT_HANDLER(info, "update-io-channel-counts", CAudioInterfaceClient, onUpdateIOChannelCounts);
    ZEL_EVENT_HANDLER(info, "update-sample-rate", CAudioInterfaceClient, onUpdateSampleRate);
    ZEL_EVENT_HANDLER(info, "viz-data", CAudioInterfaceClient, onVizData);
    ZEL_EVENT_HANDLER(info, "export-slot-names", CAudioInterfaceClient, onExportSlotNames);
    ZEL_EVENT_HANDLER(info, "import-channel-labels", CAudioInterfaceClient, onImportChannelLabels);
}

// groupNamesInfo is owned here; the group-names listener replaces it or deletes it.
CAudioInterfaceClient::~CAudioInterfaceClient() { delete groupNamesInfo; }

// Each request carries getClientId(), so the base answers this client alone.
CError* CAudioInterfaceClient::init()
{
    if (CError* error = CParamInterfaceClient::init())
        return addError(error, ZEL_HERE, getFullName());
    // The start values hold until the answers arrive at the first poll.
    sendFields(linkmsg::kRequestInternalChannelCount, std::uint32_t(getClientId()));
    sendFields(linkmsg::kRequestGroupCount, std::uint32_t(getClientId()));
    sendFields(linkmsg::kRequestIoChannelCounts, std::uint32_t(getClientId()));
    sendFields(linkmsg::kRequestSampleRate, std::uint32_t(getClientId()));
    // The group-names parameter is listened to only when its attribute is set.
    const CString& groupNamesParam = getAttrString("group-names-param");
    if (!groupNamesParam.isEmpty())
        listenParam(groupNamesParam, &groupNamesListener);
    return nullptr;
}

void CAudioInterfaceClient::detachListeners()
{
    // One "unlisten-viz" is sent for each listen still recorded.
    for (const auto& node : vizListens)
        sendFields(linkmsg::kUnlistenViz, std::uint32_t(node.key));
    CParamInterfaceClient::detachListeners();
}

// --- Requests

std::uint32_t CAudioInterfaceClient::listenViz(std::int32_t slot, const CString& sourceName)
{
    // The entry is recorded before the message is sent, so detachListeners covers this listen too.
    // The base ignores any id it already holds.
    const std::uint32_t id = nextId(CLinkIdSource::kVizListen);
    CVizListen& entry = vizListens[std::int32_t(id)];
    entry.slot = slot;
    entry.name = sourceName;
    sendFields(linkmsg::kListenViz, slot, sourceName, id);
    return id;
}

void CAudioInterfaceClient::unlistenViz(std::uint32_t listenId)
{
    auto* node = vizListens.find(std::int32_t(listenId));
    // An unknown id sends nothing, so the base is never asked to give back a listen twice.
    if (!node)
        return;
    sendFields(linkmsg::kUnlistenViz, listenId);
    vizListens.erase(node);
}

void CAudioInterfaceClient::requestVizData(double fps)
{
    sendFields(linkmsg::kRequestVizData, std::uint32_t(getClientId()), fps);
}

void CAudioInterfaceClient::requestExportSlotNames()
{
    sendFields(linkmsg::kRequestExportSlotNames, std::uint32_t(getClientId()));
}

CError* CAudioInterfaceClient::onImportChannelLabels()
{
    // Forwarded to the base with no fields.
    sendFields(linkmsg::kImportChannelLabels);
    return nullptr;
}

// --- Answers

CError* CAudioInterfaceClient::raise(const char* event)
{
    if (CError* error = broadcastEvent(event, false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CAudioInterfaceClient::startViz()
{
    // Without a vizProcessor, this and the next two notifications are dropped.
    if (vizProcessor)
        vizProcessor->onStartViz();
    return nullptr;
}

CError* CAudioInterfaceClient::stopViz()
{
    if (vizProcessor)
        vizProcessor->onStopViz();
    return nullptr;
}

CError* CAudioInterfaceClient::clearClient()
{
    if (vizProcessor)
        vizProcessor->onClearClient();
    return nullptr;
}

// value changes only when both the read and the range check succeed, and the event is raised after
// the store, so its handlers see the new count.
CError* CAudioInterfaceClient::readCount(std::uint32_t& value, const char* event)
{
    std::uint32_t count = 0;
    CError* error = readLinkField(getReader(), count);
    if (!error)
        error = checkCount(count);
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    value = count;
    return raise(event);
}

CError* CAudioInterfaceClient::onUpdateInternalChannelCount()
{
    return readCount(intChannelCount, linkmsg::kUpdateInternalChannelCount.getName());
}

CError* CAudioInterfaceClient::onUpdateGroupCount()
{
    return readCount(groupCount, linkmsg::kUpdateGroupCount.getName());
}

CError* CAudioInterfaceClient::onUpdateIOChannelCounts()
{
    std::uint32_t inputs = 0, outputs = 0, sidechain = 0;
    CError* error = linkmsg::kUpdateIoChannelCounts.read(getReader(), inputs, outputs, sidechain);
    // Only the first error is kept. The three counts are stored together, or not at all.
    for (std::uint32_t count : { inputs, outputs, sidechain })
        error = error ? error : checkCount(count);
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    inputChannelCount = inputs;
    outputChannelCount = outputs;
    sidechainChannelCount = sidechain;
    return raise(linkmsg::kUpdateIoChannelCounts.getName());
}

CError* CAudioInterfaceClient::onUpdateSampleRate()
{
    std::int32_t sequence = 0;
    double rate = 0.0;
    if (CError* error = linkmsg::kUpdateSampleRate.read(getReader(), sequence, rate))
        return addError(error, ZEL_HERE, getFullName());
    // An answer queued before a newer broadcast must not bring the older rate back.
    if (sequence < sampleRateSequence)
        return nullptr;
    sampleRateSequence = sequence;
    sampleRate = rate;
    return raise(linkmsg::kUpdateSampleRate.getName());
}

CError* CAudioInterfaceClient::onVizData()
{
    // Without a vizProcessor, the data is skipped.
    if (!vizProcessor)
        return nullptr;
    if (CError* error = vizProcessor->processVizData(getReader()))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CAudioInterfaceClient::onExportSlotNames()
{
    if (!vizProcessor)
        return nullptr;
    if (CError* error = vizProcessor->onExportSlotNamesChanged(getReader()))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Group names

CError* CAudioInterfaceClient::CGroupNamesParamListener::onParamInfo(CInputStream& reader)
{
    // A false flag means the parameter has no info. Dropping the info and the values makes
    // getParamElementText fall back to plain numbers.
    bool hasInfo = false;
    if (CError* error = readLinkField(reader, hasInfo))
        return addError(error, ZEL_HERE, owner.getFullName());
    if (hasInfo) {
        if (CError* error = loadParamInfo(owner.groupNamesInfo, reader))
            return addError(error, ZEL_HERE, owner.getFullName());
        return nullptr;
    }
    delete owner.groupNamesInfo;
    owner.groupNamesInfo = nullptr;
    owner.groupNames.clear();
    return nullptr;
}

void CAudioInterfaceClient::CGroupNamesParamListener::onParamUpdate(const CAudioParamChange& change)
{
    // A change is applied only when its layout matches the info that was loaded.
    const CAudioParamInfo* info = owner.groupNamesInfo;
    if (info && info->getLayout() == change.layout)
        owner.groupNames.applyChange(change);
}

// Falls back to the 1-based number. Otherwise it takes, in order, the live value of group 0 at
// index*perElement, then the default at the same offset, then the first default. Example: with
// index 2 and perElement 1, 5 live elements give values[2]; with no live values and 4 defaults it
// uses defaults[2]; with 1 default it uses defaults[0].
CString CAudioInterfaceClient::getParamElementText(std::int32_t index) const
{
    const CString number = CString::fromInt(std::int64_t(index) + 1);
    const CAudioParamConverter* converter = groupNamesInfo ? groupNamesInfo->getConverter(0) : nullptr;
    if (!converter || index < 0)
        return number;

    const std::int64_t perElement = groupNames.getLayout().valuesPerElement();
    const std::int64_t defaults = groupNames.getDefaultCount();
    double value = 0.0;
    if (groupNames.getGroupCount() > 0 && groupNames.getValues(0) && groupNames.getElementCount(0) > index)
        value = groupNames.getValues(0)[index * perElement];
    else if (defaults > index * perElement)
        value = groupNames.getDefaultValues()[index * perElement];
    else if (defaults > 0)
        value = groupNames.getDefaultValues()[0];
    else
        return number; // neither a name nor a default to name the group by
    // Converter 0 turns the chosen value into text using the items of the group names.
    return converter->realToText(*groupNamesInfo, 0, groupNames.getItems(), CAudioParamConverter::kTextNormal, value);
}

} // namespace zel
