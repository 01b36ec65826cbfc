// Channel routing that follows the host's layout, channel labels and track name, the editor
// window's size and the user's UI scale, and the oversampling mode.

#include "Audio/Wrapper/AudioWrapper.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioParam.h"
#include "Audio/AudioParamUndoRecord.h"
#include "Audio/AudioProcessBase.h"
#include "Core/AppData.h"
#include "Core/Object.h"
#include "Core/Rounding.h"
#include "Core/UIScale.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Element i of group 0 (its default when the group is shorter), to the nearest integer.
std::int32_t readInt(const CAudioParam* param, std::int32_t i)
{
    // roundHalfAway takes halves away from zero, so a stored 2.5 reads as 3 and -2.5 as -3.
    return roundHalfAway(readParamValue(&param->getValues(), 0, i, 0.0));
}

// True only for storage that has been set up and whose layout carries the given data type;
// updateChannelNames gives up on any parameter that fails this, before it writes anything.
bool holds(const CAudioParam* param, AudioParamDataType type)
{
    const CAudioParamStorage& values = param->getValues();
    return values.isInitialised() && values.getLayout().dataType == type;
}

// Accepts the three spellings of group number k; for k = 3 these are "3", "G3" and "G-3".
bool isNumber(const CString& text, std::int32_t k)
{
    return text == CString::fromInt(k) || text == CString::concat("G", CString::fromInt(k))
        || text == CString::concat("G-", CString::fromInt(k));
}

// Includes "MONO", "STEREO" and "MULTI", which updateChannelNames itself writes, so a later call
// still sees its own names as defaults.
bool isDefaultFirstGroupName(const CString& text)
{
    for (const char* name : { "1", "G1", "G-1", "MONO", "STEREO", "ALL CH", "MULTI" }) {
        if (text == name)
            return true;
    }
    return false;
}

// Group 0 of a parameter becomes `values`, as one change.
void writeNumbers(CAudioParam* param, CAudioParamLock& lock, const std::int32_t* values, std::int32_t n,
                  void* source, CAudioParamChangeContext& context)
{
    // Room for kMaxChannels values only: n must not exceed kMaxChannels.
    double doubles[CAudioWrapper::kMaxChannels];
    for (std::int32_t i = 0; i < n; ++i)
        doubles[i] = values[i];
    CAudioParamChange change;
    change.count = n;
    change.truncate = true;
    change.source = source;
    change.layout = param->getValues().getLayout();
    change.values = doubles;
    param->applyChange(change, &lock, &context);
}

// Group 0 of a string parameter becomes the texts, as one change.
void writeTexts(CAudioParam* param, CAudioParamLock& lock, const CString* const* texts, std::int32_t n,
                void* source, CAudioParamChangeContext& context)
{
    // Each text goes into items, and the id that addString returns is stored as a double in ids;
    // the change carries both the ids and the items they refer to.
    CAudioParamData items;
    CCountedArray<double> ids;
    // Without memory the labels stay as they were.
    if (!ids.reserve(n))
        return;
    for (std::int32_t i = 0; i < n; ++i)
        (void)ids.add(double(items.addString(*texts[i]))); // room reserved
    CAudioParamChange change;
    change.count = n;
    change.truncate = true;
    change.source = source;
    change.layout = param->getValues().getLayout();
    change.values = ids.data();
    change.items = &items;
    param->applyChange(change, &lock, &context);
}

} // namespace

// --- Routing

void CAudioWrapper::updateRouting(CAudioParamUndoRecord* undo, CAudioParamChangeQueue& changes)
{
    // The mutex is recursive, so updateChannelNames can take it again on this thread.
    std::lock_guard<std::recursive_mutex> guard(wrapperMutex);
    updateChannelNames(false, undo, &changes);
}

void CAudioWrapper::setHostSpeakerNames(const CStringArray& mainLabels, const CStringArray& sidechainLabels)
{
    std::lock_guard<std::recursive_mutex> guard(wrapperMutex);
    // Lists cut short for lack of memory leave the later channels unnamed, as a host that
    // names fewer does.
    (void)hostMainLabels.assign(mainLabels);
    (void)hostSidechainLabels.assign(sidechainLabels);
    hostLabelsSet = true;
    // changed is true here, so this call also marks the host's layout as described; no undo record
    // or change queue is passed.
    updateChannelNames(true, nullptr, nullptr);
}

void CAudioWrapper::updateChannelNames(bool changed, CAudioParamUndoRecord* undo, CAudioParamChangeQueue* changes)
{
    std::lock_guard<std::recursive_mutex> guard(wrapperMutex);
    // Until a call with changed set has come, updateRouting calls return here and write nothing.
    if (changed)
        hostLayoutDescribed = true;
    else if (!hostLayoutDescribed)
        return;
    if (!useRouting)
        return;

    // Every parameter that is used, in the fixed lock order.
    CAudioParam* const ordered[] = { inChannelNamesParam, groupNamesParam, inRoutingParam, groupingParam,
                                     outRoutingParam, msPairsParam, sidechainParam, sidechainMuteParam };
    // Locks are taken in the order of ordered, and a null parameter gets no lock. The first two
    // parameters must hold strings and the rest doubles. One that does not makes the method return
    // before any write.
    CAudioParamLock locks[std::size(ordered)];
    for (std::size_t i = 0; i < std::size(ordered); ++i) {
        if (!ordered[i])
            continue;
        locks[i].acquire(*ordered[i]);
        if (!holds(ordered[i], i < 2 ? kParamString : kParamDouble))
            return;
    }

    // Routing values are 1-based channel numbers, and 0 means not routed.
    const std::int32_t n = intChannelCount;
    std::int32_t inRouting[kMaxChannels], outRouting[kMaxChannels], grouping[kMaxChannels];
    // Zero unless the sidechain is used, so the checks below see no muted channel.
    std::int32_t chain[kMaxChannels] = {}, mute[kMaxChannels] = {};
    for (std::int32_t i = 0; i < n; ++i) {
        inRouting[i] = readInt(inRoutingParam, i);
        outRouting[i] = readInt(outRoutingParam, i);
        grouping[i] = readInt(groupingParam, i);
        if (useSidechain) {
            chain[i] = readInt(sidechainParam, i);
            mute[i] = readInt(sidechainMuteParam, i);
        }
        // Mid-side pairs are a customisation of their own.
        if (useMidSide && readInt(msPairsParam, i) != 0)
            return;
    }

    // A routing that the user changed is left as it is.
    if (!isDefaultFirstGroupName(groupNamesParam->getString(0, 0)))
        return;
    // The names of groups 2 to kMaxGroups must still be their numbers. For example, the group at
    // index 1 must be named "2", "G2" or "G-2".
    for (std::int32_t k = 2; k <= kMaxGroups; ++k) {
        if (!isNumber(groupNamesParam->getString(0, k - 1), k))
            return;
    }
    // The muted sidechain channels must form one run. With mute 0,0,1,1 the run is first = 2, last
    // = 3. With 0,1,0,1 the method returns at i = 3, because last is 1 and not 2.
    std::int32_t first = -1, last = -1;
    if (useSidechain) {
        for (std::int32_t i = 0; i < n; ++i) {
            if (mute[i] == 0)
                continue;
            if (first >= 0 && last != i - 1)
                return; // not one run
            if (first < 0)
                first = i;
            last = i;
        }
        // A muted run with no host labels to explain it counts as the user's own routing.
        if (first >= 0 && !hostLabelsSet)
            return;
        // With no muted channel, every channel's sidechain value must be its own index.
        for (std::int32_t i = 0; first < 0 && i < n; ++i) {
            if (chain[i] != i)
                return;
        }
    }
    const std::int32_t c = first >= 0 ? last - first + 1 : 0;
    const auto isChainChannel = [&](std::int32_t i) { return c > 0 && i >= first && i <= last; };
    // k is the length of the leading identity input routing. Input 1,2,3,0 gives k = 3.
    std::int32_t k = 0;
    while (k < n && inRouting[k] == k + 1)
        ++k;
    for (std::int32_t i = 0; i < n; ++i) {
        // Past k every input must be unrouted. Each output must equal its input, except that a
        // sidechain channel may have output 0. Routed channels are in group 0, and the others are
        // grouped in pairs by i / 2.
        if (i >= k && inRouting[i] != 0)
            return;
        if (outRouting[i] != inRouting[i] && !(isChainChannel(i) && outRouting[i] == 0))
            return;
        if (grouping[i] != (i < k ? 0 : i / 2))
            return;
    }
    if (c > 0) {
        // The sidechain run must end at the last routed channel, k - 1.
        if (first != k - c)
            return;
        for (std::int32_t i = 0; i <= last; ++i) {
            // Channels in the run map to themselves. Earlier channels map to first when c is 1,
            // and otherwise to first + i while i < c. With first = 2 and c = 2, the values for
            // channels 0 to 3 are 2,3,2,3.
            const std::int32_t expected = i >= first ? i : (c == 1 ? first : (i < c ? first + i : i));
            if (chain[i] != expected)
                return;
        }
    }

    // The defaults for the host's layout.
    const std::int32_t mainLabels = hostMainLabels.count();
    const std::int32_t chainLabels = hostSidechainLabels.count();
    // Without main labels from the host nothing is written, even though every check passed.
    if (mainLabels == 0)
        return;
    CAudioParamChangeContext context;
    context.undo = undo;
    context.changes = changes;
    // Channels past used have no host label and get no input.
    const std::int32_t used = mainLabels + chainLabels;

    // At most 2 * kMaxChannels names are passed on, main labels first and then sidechain labels.
    const CString* names[2 * kMaxChannels];
    std::int32_t nameCount = 0;
    for (std::int32_t i = 0; i < mainLabels && nameCount < 2 * kMaxChannels; ++i)
        names[nameCount++] = &hostMainLabels[i];
    for (std::int32_t i = 0; i < chainLabels && nameCount < 2 * kMaxChannels; ++i)
        names[nameCount++] = &hostSidechainLabels[i];
    writeTexts(inChannelNamesParam, locks[0], names, nameCount, this, context);

    CString groupNames[kMaxGroups];
    // Group 1 is named after the main label count: 2 gives "STEREO", 1 gives "MONO" and any other
    // count gives "MULTI". The rest get "G-k", which isNumber accepts on the next call.
    groupNames[0] = mainLabels == 2 ? "STEREO" : (mainLabels == 1 ? "MONO" : "MULTI");
    const CString* groupNamePtrs[kMaxGroups] = { &groupNames[0] };
    for (std::int32_t g = 1; g < kMaxGroups; ++g) {
        groupNames[g] = CString::concat("G-", CString::fromInt(g + 1));
        groupNamePtrs[g] = &groupNames[g];
    }
    writeTexts(groupNamesParam, locks[1], groupNamePtrs, kMaxGroups, this, context);

    // With 2 main labels, 2 sidechain labels and n = 6, the input routing becomes 1,2,3,4,0,0.
    for (std::int32_t i = 0; i < n; ++i)
        inRouting[i] = i < used ? i + 1 : 0;
    writeNumbers(inRoutingParam, locks[2], inRouting, n, this, context);

    first = last = -1;
    if (useSidechain) {
        // The sidechain run sits right after the main channels and is cut at n. In the same
        // example first = 2 and last = 3, so chain becomes 2,3,2,3,0,0 and mute becomes
        // 0,0,1,1,0,0. The checks above then find k = 4 and first = k - c.
        if (hostLabelsSet && chainLabels > 0 && mainLabels < n) {
            first = mainLabels;
            last = std::min(mainLabels + chainLabels, n) - 1;
        }
        const std::int32_t count = first >= 0 ? last - first + 1 : 0;
        for (std::int32_t i = 0; i < n; ++i) {
            mute[i] = count > 0 && i >= first && i <= last;
            if (count == 0)
                chain[i] = i;
            else if (i < first)
                chain[i] = count == 1 ? first : (i < count ? first + i : i);
            else
                chain[i] = i <= last ? i : 0;
        }
        writeNumbers(sidechainParam, locks[6], chain, n, this, context);
        writeNumbers(sidechainMuteParam, locks[7], mute, n, this, context);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const bool chainChannel = first >= 0 && i >= first && i <= last;
        // Sidechain channels get no output. In the example the output routing is 1,2,0,0,0,0 and
        // the grouping is 0,0,0,0,2,2.
        outRouting[i] = i < used && !chainChannel ? i + 1 : 0;
        grouping[i] = i < used ? 0 : i / 2;
    }
    writeNumbers(outRoutingParam, locks[4], outRouting, n, this, context);
    writeNumbers(groupingParam, locks[3], grouping, n, this, context);
}

void CAudioWrapper::importChannelLabels()
{
    if (!inChannelNamesParam)
        return;
    // The labels are copied first: the wrapper mutex is taken before parameter locks
    // (updateChannelNames), never under one.
    CStringArray hostLabels;
    {
        std::lock_guard<std::recursive_mutex> guard(wrapperMutex);
        // As in setHostSpeakerNames, a list cut short leaves channels unnamed.
        (void)hostLabels.assign(hostMainLabels);
        for (std::int32_t i = 0; i < hostSidechainLabels.count(); ++i)
            hostLabels.add(hostSidechainLabels[i]);
    }
    // The record is created under the parameter lock but submitted only after that lock's scope
    // has ended.
    CAudioParamUndoRecord* record = nullptr;
    {
        CAudioParamLock lock(*inChannelNamesParam, nullptr);
        if (!holds(inChannelNamesParam, kParamString))
            return;
        const CString* labels[2 * kMaxChannels];
        std::int32_t count = 0;
        for (std::int32_t i = 0; i < hostLabels.count() && count < 2 * kMaxChannels; ++i)
            labels[count++] = &hostLabels[i];
        bool differs = false;
        // Only the first count stored names are compared. When they already match, no undo record
        // is made.
        for (std::int32_t i = 0; i < count && !differs; ++i)
            differs = inChannelNamesParam->getString(0, i) != *labels[i];
        if (!differs)
            return;
        record = new CAudioParamUndoRecord(CString("Channel label import"), false, CAudioParamUndoRecord::kNoMergeId);
        CAudioParamChangeContext context;
        context.undo = record;
        writeTexts(inChannelNamesParam, lock, labels, count, this, context);
    }
    // record is not null here, because every path that leaves it null has already returned.
    interfaceBase->submitUndoData(record);
}

void CAudioWrapper::setHostTrackName(const CString& name)
{
    // The string is set only when it differs from the stored one, so repeating the same name makes
    // no change.
    CAudioParamLock lock(*trackNameParam, nullptr);
    if (trackNameParam->getString(0, 0) != name)
        trackNameParam->setString(0, 0, name, this, &lock, nullptr);
}

// --- Window size and UI scale

namespace {

// The unscaled width and height: the first two values of group 0, else of the defaults;
// false when the parameter holds no values at all.
bool readWindowSize(const CAudioParam& param, double& width, double& height)
{
    const CAudioParamStorage& values = param.getValues();
    if (!values.isInitialised())
        return false;
    const std::int32_t perElement = std::int32_t(values.getLayout().valuesPerElement());
    // The element count times the values per element gives the number of doubles. One element of
    // two values, or two elements of one, both give the width and the height.
    if (values.getGroupCount() > 0 && values.getElementCount(0) * perElement >= 2) {
        width = values.getValues(0)[0];
        height = values.getValues(0)[1];
        return true;
    }
    if (values.getDefaultCount() >= 2) {
        width = values.getDefaultValues()[0];
        height = values.getDefaultValues()[1];
        return true;
    }
    return false;
}

} // namespace

bool CAudioWrapper::getMinWindowSize(std::int32_t& width, std::int32_t& height) const
{
    const std::int32_t minWidth = projectObject->getAttrInt("min-window-width");
    const std::int32_t minHeight = projectObject->getAttrInt("min-window-height");
    // A minimum below 1 in either direction means there is no minimum, and the caller keeps its
    // own size.
    if (minWidth < 1 || minHeight < 1)
        return false;
    // The minimum is scaled like the window. For example, 300 at a scale of 1.5 becomes 450.
    width = roundHalfAway(minWidth * uiScale);
    height = roundHalfAway(minHeight * uiScale);
    return true;
}

void CAudioWrapper::computeWindowSize()
{
    // The scale is read first, because both the size and the minimum use it. When the parameter
    // holds nothing, 400 × 300 is used. A stored 640 × 480 at a scale of 1.25 becomes 800 × 600
    // and is then raised to the minimum.
    uiScale = readUIScale();
    double width = 400.0, height = 300.0;
    {
        CAudioParamLock lock(*windowSizeParam, nullptr);
        readWindowSize(*windowSizeParam, width, height);
    }
    windowWidth = roundHalfAway(width * uiScale);
    windowHeight = roundHalfAway(height * uiScale);
    std::int32_t minWidth = 0, minHeight = 0;
    if (getMinWindowSize(minWidth, minHeight)) {
        windowWidth = std::max(windowWidth, minWidth);
        windowHeight = std::max(windowHeight, minHeight);
    }
}

bool CAudioWrapper::updateWindowSize()
{
    if (!useWindowResizing)
        return false;
    double width = 0.0, height = 0.0;
    {
        CAudioParamLock lock(*windowSizeParam, nullptr);
        if (!readWindowSize(*windowSizeParam, width, height))
            return false;
    }
    std::int32_t pixelWidth = roundHalfAway(width * uiScale), pixelHeight = roundHalfAway(height * uiScale);
    std::int32_t minWidth = 0, minHeight = 0;
    if (getMinWindowSize(minWidth, minHeight)) {
        pixelWidth = std::max(pixelWidth, minWidth);
        pixelHeight = std::max(pixelHeight, minHeight);
    }
    // An unchanged pixel size counts as success and is not sent to the host.
    if (pixelWidth == windowWidth && pixelHeight == windowHeight)
        return true;
    windowWidth = pixelWidth;
    windowHeight = pixelHeight;
    // The host is asked to resize only when host edits are enabled; otherwise the new size is only
    // recorded.
    return areHostEditsEnabled() ? resizeHostWindow() : true;
}

// The base class has no host window to resize and returns false.
bool CAudioWrapper::resizeHostWindow() { return false; }

void CAudioWrapper::setWindowSize(std::int32_t width, std::int32_t height)
{
    if (!useWindowResizing)
        return;
    CAudioParamLock lock(*windowSizeParam, nullptr);
    const CAudioParamStorage& values = windowSizeParam->getValues();
    const std::int32_t perElement = std::int32_t(values.getLayout().valuesPerElement());
    if (!holds(windowSizeParam, kParamDouble) || (perElement != 1 && perElement != 2))
        return;
    // The pixel size is turned back into unscaled units. For example, 900 pixels at a scale of 1.5
    // is stored as 600.
    const double size[2] = { double(roundHalfAway(width / uiScale)), double(roundHalfAway(height / uiScale)) };
    CAudioParamChange change;
    // With two values per element one element is written, and with one value per element two
    // elements are written.
    change.count = 2 / perElement;
    change.source = this;
    change.layout = values.getLayout();
    change.values = size;
    windowSizeParam->applyChange(change, &lock, nullptr);
}

// --- Oversampling

void CAudioWrapper::setupOversampling(bool isOffline)
{
    // This is the mode used unless rendering is offline.
    std::int32_t mode = autoOversamplingRtMode - 1;
    if (isOffline) {
        // The stored level defaults to 1. A sample rate below 72000 adds one and a rate of 144000
        // or more takes one away, and the result is clamped to 0..3. For example, level 1 gives 2
        // at 44100 and 0 at 192000.
        std::int32_t level = readAppDataString(appDataGroup, CString("oversampling-level"), CString("1")).toInt(1);
        const double sampleRate = getSampleRate();
        if (sampleRate < 72000.0)
            ++level;
        else if (sampleRate >= 144000.0)
            --level;
        level = std::clamp(level, 0, 3);
        const bool forceAuto =
            readAppDataString(appDataLocal, CString("force-auto-oversampling"), CString("0")).parseBool(false);
        // When forced automatic oversampling is set, the level is negated, so level 2 becomes mode
        // -2.
        mode = forceAuto ? -level : level;
    }
    // An unchanged mode leaves the parameter alone.
    if (mode == oversamplingMode)
        return;
    oversamplingMode = mode;
    setParamValue(oversamplingModeParam, double(mode));
}

} // namespace zel
