/*
 * Connects one element of a collector's parameter to a host parameter on the normalised 0..1
 * scale. It also keeps a list of those connections and a table that assigns MIDI controllers to
 * them. CAudioExtParam caches its normalised value in an atomic. Host writes pass through
 * applyNormalized under the parameter lock and reach the parameter through applyChange. Changes
 * from elsewhere arrive in update, refresh the cache, and are queued towards the host once
 * setHostBridge has given a bridge. The converter of component 0 maps between plain and normalised
 * values. CAudioCCTable loads its assignments from stored app data and resolves each by object
 * path.
 */
#include "Audio/Wrapper/AudioExtParam.h"

#include "Audio/AudioHostBridge.h"
#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamConverter.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/AudioProcessBase.h"
#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/SameValue.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// External parameters stand for one double per element; the converter of its first
// component maps it.
bool isScalar(const CAudioParamStorage& values)
{
    // Only an initialised storage of one double per element can take a single converted value.
    return values.isInitialised() && values.getLayout().dataType == kParamDouble
        && values.getLayout().valuesPerElement() == 1;
}

double clampUnit(double value) { return std::clamp(value, 0.0, 1.0); }

} // namespace

// --- CAudioExtParam

CObject* CAudioExtParam::create() { return new CAudioExtParam(); }

CError* CAudioExtParam::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectByAttr(collector, "param-collector", true))
        return addError(error, ZEL_HERE, getFullName());
    extName = getAttrString("ext-name");
    // An empty name fails here as well, with the same message.
    if (extName.isEmpty() || extName.length() > kMaxExtNameLength)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too long",
                        extName);
    elementIndex = getAttrInt("element-index");
    group = getAttrInt("group");
    param = &collector->getParam(getAttrString("param-name"));
    setNotifier(collector, CAudioParamUpdate::keyOf(*param));

    CAudioParamLock lock(*param, nullptr);
    // The cache is filled only when the parameter has its info; readNormalized needs it for the
    // converter.
    if (param->getInfo())
        normalizedValue.store(readNormalized(), std::memory_order_relaxed);
    return nullptr;
}

void CAudioExtParam::detachListeners()
{
    setNotifier(nullptr);
    CObject::detachListeners();
}

void CAudioExtParam::setHostBridge(CAudioExtParamHostBridge* bridge, std::int32_t position) noexcept
{
    index = position;
    // index is stored before the release store of the bridge, so update, which loads the bridge
    // with acquire, also sees the matching index.
    hostBridge.store(bridge, std::memory_order_release);
}

const CAudioParamConverter* CAudioExtParam::getConverter() const
{
    const CAudioParamInfo* info = param ? param->getInfo() : nullptr;
    return info ? info->getConverter(0) : nullptr;
}

double CAudioExtParam::defaultPlain() const
{
    const CAudioParamStorage& values = param->getValues();
    const std::int32_t n = values.getDefaultCount();
    if (n == 0)
        return 0.0;
    // An element beyond the defaults falls back to the first one. Example: with 3 defaults and
    // elementIndex 5, the result is defaults[0]; with none, it is 0.0.
    return values.getDefaultValues()[elementIndex < n ? elementIndex : 0];
}

double CAudioExtParam::readNormalized() const
{
    const CAudioParamConverter* converter = getConverter();
    if (!converter)
        return 0.0;
    const double plain = readParamValue(&param->getValues(), group, elementIndex, 0.0);
    return converter->realToNorm(*param->getInfo(), 0, plain);
}

bool CAudioExtParam::showsValue(double value) const noexcept
{
    // Infinite and NaN values never count as shown. Others are clamped first, so 1.3 compares as
    // 1.0 against the cached value.
    return std::isfinite(value) && isSameHostValue(clampUnit(value), getNormalizedValue());
}

void CAudioExtParam::setNormalizedValue(double value)
{
    if (!param)
        return;
    CAudioParamLock lock(*param, nullptr);
    applyNormalized(value, lock);
}

bool CAudioExtParam::trySetNormalizedValue(double value)
{
    // Without a parameter there is nothing to wait for. The result is false only when the lock is
    // held elsewhere, and then nothing changes.
    if (!param)
        return true;
    CAudioParamLock lock;
    if (!lock.tryAcquire(*param))
        return false;
    applyNormalized(value, lock);
    return true;
}

void CAudioExtParam::applyNormalized(double value, CAudioParamLock& lock)
{
    // A host value that is not a number is no value: clamping would keep it.
    if (!std::isfinite(value))
        return;
    // The comparison must use the cached value before it is overwritten below.
    const bool shown = showsValue(value);
    const double normalized = clampUnit(value);
    const CAudioParamConverter* converter = getConverter();
    const CAudioParamStorage& values = param->getValues();
    // Without a converter or a scalar storage, only the cached value moves; the parameter itself
    // is left as it is.
    if (!converter || !isScalar(values)) {
        normalizedValue.store(normalized, std::memory_order_relaxed);
        return;
    }
    const double plain = converter->normToReal(*param->getInfo(), 0, normalized);

    // A group outside the storage counts as empty, so it takes the growing path below from element
    // 0.
    const std::int32_t held = group < values.getGroupCount() ? values.getElementCount(group) : 0;
    // Hosts send the value in force again and again while they play automation: a value that
    // leaves the element where it is changes nothing, so that no crossfade starts, no listener
    // hears of it and a real change that follows need not wait. A value the host sees already
    // compares on the host's scale, at the host's precision; any other by the value it sets,
    // as a round trip through the normalised scale may leave a rounding behind. The value in
    // force stays on the host's scale too, so that later values compare with it and not with
    // one that changed nothing.
    if (elementIndex < held
        && (shown || isSameValue(plain, readParamValue(&values, group, elementIndex, 0.0))))
        return;
    // The cache is updated before the change is applied, so update, which skips changes whose
    // source is this object, has nothing to correct.
    normalizedValue.store(normalized, std::memory_order_relaxed);
    CAudioParamChange change;
    change.group = group;
    change.source = this;
    change.layout = values.getLayout();
    if (elementIndex < held) {
        change.first = elementIndex;
        change.count = 1;
        change.values = &plain;
        param->applyChange(change, &lock, nullptr);
        return;
    }
    // The group is too short: the elements up to this one come into being with their
    // defaults, in one change.
    CCountedArray<double> filled;
    // Without memory the value is not set.
    if (!filled.reserve(elementIndex - held + 1))
        return;
    // Example: held 2 and elementIndex 4 reserve 3 values, add defaults for elements 2 and 3, then
    // plain. The change starts at 2 with a count of 3.
    for (std::int32_t e = held; e < elementIndex; ++e) {
        const std::int32_t n = values.getDefaultCount();
        (void)filled.add(n == 0 ? 0.0 : values.getDefaultValues()[e < n ? e : 0]); // room reserved
    }
    (void)filled.add(plain);
    change.first = held;
    change.count = filled.count();
    change.values = filled.data();
    param->applyChange(change, &lock, nullptr);
}

void CAudioExtParam::update(const CUpdateMessage* message)
{
    const auto* update = static_cast<const CAudioParamUpdate*>(message);
    if (!update || !update->change || !param)
        return;
    const CAudioParamChange& change = *update->change;
    // A change to the whole storage always refreshes. Any other is skipped when it comes from this
    // object, names another group, or misses the element. Example: first 3 and count 2 cover
    // elements 3 and 4 only.
    if (change.group != CAudioParamChange::kWholeStorage) {
        if (change.source == this || change.group != group)
            return;
        if (elementIndex < change.first || elementIndex >= change.first + change.count)
            return;
    }
    CAudioParamLock lock(*param, update->lock);
    const double normalized = readNormalized();
    normalizedValue.store(normalized, std::memory_order_relaxed);
    // A change is queued towards the host only after setHostBridge has given a bridge, using the
    // position it gave.
    if (CAudioExtParamHostBridge* bridge = hostBridge.load(std::memory_order_acquire))
        collector->queueExtParamChange(bridge, std::uint32_t(index), normalized);
}

double CAudioExtParam::getDefaultNormalized() const
{
    const CAudioParamConverter* converter = getConverter();
    // Without a converter, the default is the middle of the scale.
    if (!converter)
        return 0.5;
    CAudioParamLock lock(*param, nullptr);
    return converter->realToNorm(*param->getInfo(), 0, defaultPlain());
}

CString CAudioExtParam::getUnitLabel() const
{
    const CAudioParamConverter* converter = getConverter();
    return converter ? converter->getLabel() : CString();
}

CString CAudioExtParam::getCurrentText() const { return getValueText(getNormalizedValue()); }

CString CAudioExtParam::getValueText(double value) const
{
    const CAudioParamConverter* converter = getConverter();
    if (!converter)
        return CString();
    CAudioParamLock lock(*param, nullptr);
    const CAudioParamInfo& info = *param->getInfo();
    // The host's value is clamped to 0..1 before conversion, as in applyNormalized.
    const double plain = converter->normToReal(info, 0, clampUnit(value));
    return converter->realToText(info, 0, param->getValues().getItems(), CAudioParamConverter::kTextHost, plain);
}

double CAudioExtParam::parseValueText(const CString& text, bool* parsed) const
{
    const CAudioParamConverter* converter = getConverter();
    if (parsed)
        *parsed = false;
    if (!converter)
        return 0.5;
    CAudioParamLock lock(*param, nullptr);
    const CAudioParamInfo& info = *param->getInfo();
    bool ok = false;
    double plain = converter->textToReal(info, 0, text, &ok);
    // Unreadable text yields the normalised default, with *parsed left false.
    if (!ok)
        plain = defaultPlain();
    if (parsed)
        *parsed = ok;
    return converter->realToNorm(info, 0, plain);
}

// --- CAudioExtParamList

CObject* CAudioExtParamList::create() { return new CAudioExtParamList(); }

CError* CAudioExtParamList::onChildAdded(CObject* child)
{
    // Children that are not external parameters are only passed on. An external parameter that
    // cannot be listed fails the addition.
    if (auto* extParam = dynamic_cast<CAudioExtParam*>(child); extParam && !entries.add(extParam))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioExtParamList_onChildAdded_OutOfMemory No memory to list the host parameter %1.",
                        extParam->getFullName());
    return CObject::onChildAdded(child);
}

void CAudioExtParamList::removeChild(CObject* child)
{
    for (std::int32_t i = 0; i < entries.count(); ++i) {
        if (entries[i] != child)
            continue;
        // Later entries move down one place, keeping their order; only the first match is removed.
        for (std::int32_t j = i + 1; j < entries.count(); ++j)
            entries[j - 1] = entries[j];
        entries.truncate(entries.count() - 1);
        break;
    }
    CObject::removeChild(child);
}

// --- CAudioCCTable

CObject* CAudioCCTable::create() { return new CAudioCCTable(); }

CAudioCCTable::CAudioCCTable() = default;

CAudioCCTable::~CAudioCCTable() { dataListener.setNotifier(nullptr); }

CError* CAudioCCTable::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // The store must be set before load, which reads from appDataLocal.
    dataListener.setStore(&appDataLocal, CString(kDataName));
    // The table is optional: a damaged record leaves it empty or partly filled.
    if (CError* error = load())
        showErrorMessage("The stored assignments of MIDI controllers could not all be read; those that could not are "
                         "left unassigned.",
                         addError(error, ZEL_HERE, getFullName()));
    return nullptr;
}

void CAudioCCTable::detachListeners()
{
    dataListener.setNotifier(nullptr);
    CObject::detachListeners();
}

CError* CAudioCCTable::load()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // All slots are cleared first, so a read that fails part-way leaves the assignments read
    // before it and nothing else.
    std::fill(std::begin(slots), std::end(slots), nullptr);
    CByteBuffer block;
    appDataLocal.readData(CString(kDataName), block, kAppDataRaw, kMaxStoredBytes, false);
    // Nothing stored, or nothing read within kMaxStoredBytes, gives an empty table and no error.
    if (block.getSize() == 0)
        return nullptr;
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    // The record is a U32 count followed by that many pairs of a U32 controller number and an
    // object path.
    std::uint32_t count = 0;
    if (CError* error = reader.readU32(count))
        return addError(error, ZEL_HERE);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t controller = 0;
        CString path;
        if (CError* error = reader.readU32(controller))
            return addError(error, ZEL_HERE);
        if (CError* error = reader.readString(path))
            return addError(error, ZEL_HERE);
        // Controller numbers outside the table are read and then dropped. A path that does not
        // lead to an external parameter leaves a null slot. When a number appears twice, the later
        // entry wins.
        if (controller < std::uint32_t(kControllerCount))
            slots[controller] = dynamic_cast<CAudioExtParam*>(findObjectByPath(path));
    }
    return nullptr;
}

CAudioExtParam* CAudioCCTable::getSlot(std::int32_t controller)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // A controller outside 0..kControllerCount - 1 gives nullptr rather than reading past the
    // table.
    return controller >= 0 && controller < kControllerCount ? slots[controller] : nullptr;
}

} // namespace zel
