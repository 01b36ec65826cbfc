#include "Audio/AudioProcessMB.h"

#include "Audio/AudioParamStorage.h"
#include "Audio/AudioProcessDef.h"
#include "Audio/AudioProcessEnv.h"
#include "Core/Error.h"
#include "Core/Rounding.h"
#include "Core/StringArray.h"

#include <algorithm>
#include <cmath>

namespace zel {

CAudioProcessMB::CBand::~CBand()
{
    delete bandProcess;
    for (std::int32_t p = portCount - 1; p >= 0; --p) {
        delete highPass[p];
        delete lowPass[p];
        delete pre[p];
    }
}

CAudioProcessMB::CAudioProcessMB()
{
    clearLeaf();
}

CAudioProcessMB::~CAudioProcessMB()
{
    bands.destroyOwned();
}

CError* CAudioProcessMB::init()
{
    const CAudioProcessDefBase& definition = *getDefinition();
    if (definition.getMultibandFreqParam().isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' attribute defined.");
    if (definition.getMultibandCountParam().isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcessMB_init_NoMBCountParamDefined No 'multiband-count-param' attribute defined.");
    listenParam(CAudioProcessDefBase::resolveName(definition.getMultibandFreqParam(), getFullName()), &freqParam,
                &freqMask, false, true);
    listenParam(CAudioProcessDefBase::resolveName(definition.getMultibandCountParam(), getFullName()), &countParam,
                &countMask, false, false);
    processList.growToHold(0);
    processList[0] = nullptr;

    preDef = dynamic_cast<const CAudioProcessDefBase*>(definition.findObjectByPath(definition.getAttrString("multiband-pre")));
    highPassDef = dynamic_cast<const CAudioProcessDefBase*>(definition.findObjectByPath(definition.getAttrString("multiband-hp")));
    // The lookup reads the definition only; it reports what is wrong with the attribute.
    CAudioProcessDefBase* lowPass = nullptr;
    if (CError* error = const_cast<CAudioProcessDefBase&>(definition).findObjectByAttr(lowPass, "multiband-lp", true))
        return addError(error, ZEL_HERE, getFullName());
    lowPassDef = lowPass;

    lowPassName = CString::concat(getFullName(), ".lp");
    highPassName = CString::concat(getFullName(), ".hp");
    preName = CString::concat(getFullName(), ".pre");
    bandName = CString::concat(getFullName(), ".mod");

    CStringArray parts;
    definition.getAttrString("multiband-pt-ports").split(parts, ',', false, true);
    for (const CString& part : parts) {
        bool ok = false;
        const std::int32_t port = part.toInt(-1, &ok);
        if (!ok || port < 0)
            continue;
        if (!passThroughPorts.append(passThroughCount, port))
            return addError(CAudioBuildFaults::outOfMemoryError(getFullName()), ZEL_HERE, getFullName());
    }
    return nullptr;
}

void CAudioProcessMB::reset()
{
    CAudioProcessBase::reset();
    for (std::int32_t i = 0; i < processCount; ++i)
        processList[i]->reset();
}

void CAudioProcessMB::process()
{
    gatherInputs();
    releaseInputs();
    for (std::int32_t i = 0; i < processCount; ++i)
        processList[i]->process();
}

void CAudioProcessMB::prepareChildren()
{
    for (std::int32_t i = 0; i < processCount; ++i)
        processList[i]->prepareLayout();
}

void CAudioProcessMB::disconnect()
{
    for (std::int32_t i = 0; i < processCount; ++i)
        processList[i]->disconnect();
    CAudioProcessBase::disconnect();
}

bool CAudioProcessMB::isPassThrough(std::int32_t port) const noexcept
{
    for (std::int32_t i = 0; i < passThroughCount; ++i) {
        if (passThroughPorts[i] == port)
            return true;
    }
    return false;
}

std::int32_t CAudioProcessMB::wantedBandCount() const
{
    const std::int32_t wanted = roundHalfAway(readParamValue(countParam, groupIndex, 0, 1.0));

    // The crossover frequencies of the group, or the defaults when the group holds none.
    const double* values = nullptr;
    std::int32_t count = 0;
    std::int32_t stride = 1;
    if (freqParam && freqParam->isInitialised()) {
        stride = std::int32_t(freqParam->getLayout().valuesPerElement());
        const std::int32_t group = freqParam->getLayout().isSingleGroup ? 0 : groupIndex;
        if (group >= 0 && group < freqParam->getGroupCount() && freqParam->getElementCount(group) > 0
            && freqParam->getValues(group)) {
            values = freqParam->getValues(group);
            count = freqParam->getElementCount(group);
        } else {
            values = freqParam->getDefaultValues();
            count = freqParam->getDefaultCount() / stride;
        }
    }
    std::int32_t bandCount = 1;
    double previous = 0.0;
    for (std::int32_t e = 0; e < count; ++e) {
        const double frequency = values[e * stride];
        if (!(frequency >= previous && frequency < inputSampleRate / 2.0))
            break;
        previous = frequency;
        ++bandCount;
    }
    return std::max(1, std::min(bandCount, wanted));
}

void CAudioProcessMB::update()
{
    if (broken || (!layoutChanged && !freqMask && !countMask))
        return;
    // Bands are made here, on the audio thread when the count or frequency parameters change;
    // safe for the product, whose data has no multiband process.
    const std::int32_t wanted = wantedBandCount();

    std::int32_t ports = 0;
    for (std::int32_t i = 0; i < getPortCount(); ++i)
        ports = std::max(ports, std::int32_t(getPortAt(i)->index) + 1);
    if (!portUsed.growToAtLeast(ports))
        return breakDown();
    portUsedCount = ports;
    for (std::int32_t p = 0; p < portUsedCount; ++p)
        portUsed[p] = 0;
    for (std::int32_t i = 0; i < getPortCount(); ++i)
        portUsed[std::int32_t(getPortAt(i)->index)] = 1;

    // Removals from the last band down, additions from band 0 up: a band's wiring takes the
    // high-pass of the band before it, which must exist when it is wired and still exist
    // when it is unwired.
    const std::int32_t count = bands.count();
    for (std::int32_t i = count - 1; i >= 0 && !broken; --i)
        rewire(bands[i], portUsed, portUsedCount, i == count - 1, count == 1, false);
    for (std::int32_t i = 0; i < count && !broken; ++i)
        rewire(bands[i], portUsed, portUsedCount, i == count - 1, count == 1, true);
    if (!broken)
        setBandCount(wanted);
    if (!broken)
        rebuildProcessList();
}

void CAudioProcessMB::breakDown() noexcept
{
    broken = true;
    processCount = 0;
    processList[0] = nullptr;
    noteOutOfMemory();
}

void CAudioProcessMB::setBandCount(std::int32_t wanted)
{
    const std::int32_t current = bands.count();
    if (wanted == current)
        return;
    if (wanted > current) {
        // A last band is wired differently from the others.
        if (current == 1 || (current >= 1 && highPassDef))
            takeDownLastBand();
        while (bands.count() < wanted && !broken)
            appendBand(bands.count() == wanted - 1, wanted == 1);
        return;
    }
    const std::int32_t keep = wanted < 2 || highPassDef ? wanted - 1 : wanted;
    while (bands.count() > keep)
        takeDownLastBand();
    if (wanted == 1 || highPassDef)
        appendBand(true, wanted == 1);
}

void CAudioProcessMB::appendBand(bool last, bool only)
{
    CBand* added = bands.add();
    if (!added)
        return breakDown();
    CBand& band = *added;
    band.index = bands.count() - 1;
    CError* error = getDefinition()->createProcess(band.bandProcess, bandName, getEnvironment(), groupIndex,
                                                   band.index, pool, true, true);
    if (error) {
        noteBuildFault(addError(error, ZEL_HERE, getFullName()));
        delete band.bandProcess;
        band.bandProcess = nullptr;
        return;
    }
    rewire(band, portUsed, portUsedCount, last, only, true);
    if (!broken)
        addOutputChild(band.bandProcess);
}

void CAudioProcessMB::takeDownLastBand()
{
    CBand& band = bands[bands.count() - 1];
    for (std::int32_t p = band.portCount - 1; p >= 0; --p) {
        if (band.portUsed[p])
            unwirePort(band, p);
    }
    if (band.bandProcess) {
        removeOutputChild(band.bandProcess);
        band.bandProcess->disconnect();
    }
    bands.removeAt(bands.count() - 1);
}

bool CAudioProcessMB::sizeBandPorts(CBand& band, std::int32_t count)
{
    if (!band.portUsed.growToAtLeast(count) || !band.pre.growToAtLeast(count) || !band.lowPass.growToAtLeast(count)
        || !band.highPass.growToAtLeast(count))
        return false;
    for (std::int32_t p = band.portCount; p < count; ++p) {
        band.portUsed[p] = 0;
        band.pre[p] = band.lowPass[p] = band.highPass[p] = nullptr;
    }
    band.portCount = std::max(band.portCount, count);
    return true;
}

void CAudioProcessMB::rewire(CBand& band, const CArray<std::uint8_t>& table, std::int32_t tableCount, bool last,
                             bool only, bool adding)
{
    if (!band.bandProcess)
        return;
    const std::int32_t span = std::max(tableCount, band.portCount);
    if (!sizeBandPorts(band, span))
        return breakDown();
    for (std::int32_t p = 0; p < span; ++p) {
        const bool want = p < tableCount && table[p];
        if (adding && want && !band.portUsed[p]) {
            wirePort(band, p, last, only);
            band.portUsed[p] = 1;
        } else if (!adding && !want && band.portUsed[p]) {
            unwirePort(band, p);
            band.portUsed[p] = 0;
        }
    }
    // The band's arrays end after its highest used port.
    while (band.portCount > 0 && !band.portUsed[band.portCount - 1])
        --band.portCount;
}

CAudioProcessBase* CAudioProcessMB::createFilter(const CAudioProcessDefBase* definition, const CString& name,
                                                 std::int32_t band)
{
    CAudioProcessBase* filter = nullptr;
    CError* error = definition->createProcess(filter, name, getEnvironment(), groupIndex, band, pool, true, true);
    if (!error)
        return filter;
    noteBuildFault(addError(error, ZEL_HERE, getFullName()));
    delete filter;
    return nullptr;
}

void CAudioProcessMB::wirePort(CBand& band, std::int32_t port, bool last, bool only)
{
    CAudioProcessBase* target = band.bandProcess;
    const auto toPort = std::uint32_t(port);
    if (isPassThrough(port)) {
        addPortLink(port, target, toPort);
        return;
    }
    const CBand* previous = band.index > 0 ? &bands[band.index - 1] : nullptr;
    CAudioProcessBase* previousHighPass =
        previous && port < previous->portCount ? previous->highPass[port] : nullptr;

    if ((last && highPassDef) || only) {
        if (band.index == 0)
            addPortLink(port, target, toPort);
        else if (previousHighPass)
            previousHighPass->pushContext(target, toPort, 0);
        return;
    }
    // A band fed from a missing high-pass would have no input: it stays unwired.
    if (band.index > 0 && highPassDef && !previousHighPass)
        return;
    CAudioProcessBase* lowPass = band.lowPass[port] = createFilter(lowPassDef, lowPassName, band.index);
    if (!lowPass)
        return;
    if (!highPassDef) {
        addPortLink(port, lowPass, 0);
        lowPass->pushContext(target, toPort, 0);
        return;
    }
    CAudioProcessBase* highPass = band.highPass[port] = createFilter(highPassDef, highPassName, band.index);
    if (band.index == 0) {
        addPortLink(port, lowPass, 0);
        if (highPass)
            addPortLink(port, highPass, 0);
    } else {
        previousHighPass->pushContext(lowPass, 0, 0);
        if (highPass)
            previousHighPass->pushContext(highPass, 0, 0);
    }
    CAudioProcessBase* pre = preDef ? (band.pre[port] = createFilter(preDef, preName, band.index)) : nullptr;
    if (pre) {
        lowPass->pushContext(pre, 0, 0);
        pre->pushContext(target, toPort, 0);
    } else {
        lowPass->pushContext(target, toPort, 0);
    }
}

void CAudioProcessMB::unwirePort(CBand& band, std::int32_t port)
{
    // Undoes every connection the wiring of this port may have made; undoing one that was
    // never made changes nothing.
    const CBand* previous = band.index > 0 ? &bands[band.index - 1] : nullptr;
    CAudioProcessBase* previousHighPass =
        previous && port < previous->portCount ? previous->highPass[port] : nullptr;
    if (band.bandProcess) {
        removePortLink(port, band.bandProcess, std::uint32_t(port));
        if (previousHighPass)
            previousHighPass->popContext(band.bandProcess, std::uint32_t(port), 0);
    }
    // The filters feed one another: all are disconnected before any goes.
    CAudioProcessBase** filters[] = { &band.lowPass[port], &band.pre[port], &band.highPass[port] };
    for (CAudioProcessBase** slot : filters) {
        if (CAudioProcessBase* filter = *slot) {
            removePortLink(port, filter, 0);
            if (previousHighPass)
                previousHighPass->popContext(filter, 0, 0);
            filter->disconnect();
        }
    }
    for (CAudioProcessBase** slot : filters) {
        delete *slot;
        *slot = nullptr;
    }
}

void CAudioProcessMB::rebuildProcessList()
{
    processCount = 0;
    const auto append = [&](CAudioProcessBase* process) {
        // A process without a feed (its source could not be made) is not run.
        if (broken || !process || !process->hasFeed())
            return;
        // Room for the entry and the terminator.
        if (!processList.growToHold(processCount + 1))
            return breakDown();
        processList[processCount++] = process;
    };
    for (CBand& band : bands) {
        for (std::int32_t p = 0; p < band.portCount; ++p)
            append(band.lowPass[p]);
        for (std::int32_t p = 0; p < band.portCount; ++p)
            append(band.pre[p]);
        for (std::int32_t p = 0; p < band.portCount; ++p)
            append(band.highPass[p]);
        append(band.bandProcess);
    }
    processList[processCount] = nullptr;
}

} // namespace zel
