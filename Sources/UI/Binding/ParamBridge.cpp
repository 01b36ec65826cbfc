/*
 * Binds the editor to one audio parameter: attrParam starts listening through the interface
 * client, onParamInfo replaces the parameter's description, and onParamUpdate applies each change
 * to the local value copy and broadcasts "param-change" to the proxies. Reads look an element up
 * in that copy, fall back to the parameter's defaults, and copy out at most
 * CUIParamValues::kMaxValues values. Conversions between normalised, plain, display and text forms
 * go through the converter that the description gives for a value index. The description is owned;
 * it is freed on destruction or when the processor withdraws it.
 */
#include "UI/Binding/ParamBridge.h"

#include "Audio/AudioParamConverter.h"
#include "Audio/AudioParamInfo.h"
#include "Audio/ParamRounding.h"
#include "Core/ClassInfo.h"
#include "Core/Stream.h"
#include "Other/AudioInterfaceClient.h"
#include "UI/Windows/UIEventParams.h"

namespace zel {

void CParamBridge::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    // Setting "param" binds the bridge to a parameter by name; "reset" arrives as an event with
    // parameters.
    ZEL_ATTR_HANDLER(info, "param", CParamBridge, attrParam);
    ZEL_EVENT_HANDLER_PARAMS(info, "reset", CParamBridge, onReset);
}

// The description is the only owned object; the value copy and the client reference clean up
// themselves.
CParamBridge::~CParamBridge() { delete info; }

CError* CParamBridge::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    client.init(this, emptyString, emptyString, nullptr, "interface-client");
    // Marks the interface client as a reference that must be found for this object.
    client.isRequired = true;
    return nullptr;
}

void CParamBridge::detachListeners()
{
    // The listen and the open undo record are given up only while the client still resolves; the
    // ids and the reference are cleared in every case.
    if (CAudioInterfaceClient* link = client.resolve()) {
        if (listenId >= 0)
            link->unlistenParam(std::uint32_t(listenId));
        removeOwnRecord();
    }
    listenId = -1;
    undoId = -1;
    client.clear();
    CObject::detachListeners();
}

CAudioInterfaceClient* CParamBridge::getClient() { return client.get(); }

// --- Listening

CError* CParamBridge::attrParam(CAttrValue& value)
{
    // Rebinding first drops the previous listen and its description, so values of two parameters
    // never mix.
    if (listenId >= 0) {
        if (CAudioInterfaceClient* link = client.resolve())
            link->unlistenParam(std::uint32_t(listenId));
        listenId = -1;
        delete info;
        info = nullptr;
    }
    const CString& name = value.getString();
    // An empty name leaves the bridge unbound: it has no listen id, so writes are not sent.
    if (name.isEmpty())
        return nullptr;
    if (CAudioInterfaceClient* link = getClient())
        listenId = std::int32_t(link->listenParam(name, this));
    return nullptr;
}

CError* CParamBridge::onParamInfo(CInputStream& reader)
{
    // The stream opens with a 32-bit flag; zero means the parameter has no description.
    std::uint32_t hasInfo = 0;
    if (CError* error = reader.readU32(hasInfo))
        return addError(error, ZEL_HERE, getFullName());
    if (!hasInfo) {
        // Without a description the values are dropped too, since their layout is no longer known.
        delete info;
        info = nullptr;
        values.clear();
        return nullptr;
    }
    // The description is loaded through the owned pointer; a read failure is returned with this
    // object's name added.
    if (CError* error = loadParamInfo(info, reader))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CParamBridge::onParamUpdate(const CAudioParamChange& change)
{
    // A change is dropped without a broadcast when there is no description or when its layout does
    // not match the description.
    if (!info || !(change.layout == info->getLayout()))
        return;
    values.applyChange(change);
    CAttrMap params;
    setEventParam(params, "group", change.group);
    setEventParam(params, "element-offset", change.first);
    setEventParam(params, "element-count", change.count);
    // The proxies receive the changed span; "is-replacing" tells them whether the group was cut to
    // that span.
    setEventParam(params, "is-replacing", change.truncate ? 1 : 0);
    showErrorMessage("The editor's controls could not all follow a change of a parameter; some show an earlier value.",
                     broadcastEvent("param-change", params, false));
}

CError* CParamBridge::onReset(CAttrMap& params)
{
    // Without a description the reset event is ignored.
    if (!info)
        return nullptr;
    // Missing event parameters default to group 0, element 0 and undo id -1, meaning no given
    // record.
    resetToDefault(getEventParamInt(params, "group", 0), getEventParamInt(params, "element", 0),
                   getEventParamInt(params, "undo-id", -1), getEventParamBool(params, "do-create-undo"),
                   getEventParamBool(params, "use-first-element"));
    return nullptr;
}

// --- Reads

bool CParamBridge::isSingleGroup() const noexcept { return info && info->isSingleGroup; }

std::int32_t CParamBridge::getElementSize() const noexcept
{
    return info ? std::int32_t(info->getLayout().valuesPerElement()) : 0;
}

std::int32_t CParamBridge::stride() const noexcept
{
    // One value per element before any values arrive, so the division in lookupDefault never
    // divides by zero.
    return values.isInitialised() ? std::int32_t(values.getLayout().valuesPerElement()) : 1;
}

std::int32_t CParamBridge::getElementCount(std::int32_t group) const
{
    const std::int32_t g = forceGroup(group);
    if (g < 0 || !values.isInitialised() || g >= values.getGroupCount())
        return 0;
    return values.getElementCount(g);
}

const double* CParamBridge::lookupDefault(std::int32_t element) const
{
    // Example: 6 default values at a stride of 2 give 3 default elements; asking for element 5
    // falls back to element 0.
    const std::int32_t defaultElements = values.getDefaultCount() / stride();
    if (defaultElements <= 0)
        return nullptr;
    const std::int32_t e = element >= 0 && element < defaultElements ? element : 0;
    return values.getDefaultValues() + std::int64_t(e) * stride();
}

const double* CParamBridge::lookup(std::int32_t group, std::int32_t element) const
{
    const std::int32_t g = forceGroup(group);
    // Negative groups, elements outside the group and groups without values all read the defaults.
    if (g >= 0 && element >= 0 && element < getElementCount(g) && values.getValues(g))
        return values.getValues(g) + std::int64_t(element) * stride();
    return lookupDefault(element);
}

std::int32_t CParamBridge::getValues(std::int32_t group, std::int32_t element, CUIParamValues& out) const
{
    // The output is cleared first, so values past the element size, or a failed lookup, read as
    // default-constructed.
    out = CUIParamValues();
    const std::int32_t size = getElementSize();
    if (const double* found = size > 0 ? lookup(group, element) : nullptr) {
        // At most kMaxValues are copied, but the full element size is returned, so callers can see
        // that values were cut off.
        for (std::int32_t i = 0; i < size && i < CUIParamValues::kMaxValues; ++i)
            out[i] = found[i];
    }
    return size;
}

std::int32_t CParamBridge::getNormValues(std::int32_t group, std::int32_t element, CUIParamValues& out) const
{
    const std::int32_t size = getValues(group, element, out);
    for (std::int32_t i = 0; i < size && i < CUIParamValues::kMaxValues; ++i)
        out[i] = realToNorm(i, out[i]);
    return size;
}

void CParamBridge::getStringData(std::int32_t group, std::int32_t element, std::int32_t valueIndex, CString& out,
                                 std::int32_t format) const
{
    out = emptyString;
    if (valueIndex < 0 || valueIndex >= getElementSize())
        return;
    const double* found = lookup(group, element);
    // A missing element is formatted as the text of 0.0 rather than left empty.
    realToText(out, valueIndex, format, found ? found[valueIndex] : 0.0);
}

const CByteBuffer& CParamBridge::getRawData(std::int32_t group, std::int32_t element, std::int32_t valueIndex) const
{
    // A static empty block keeps the returned reference valid when nothing is found.
    static const CByteBuffer none {};
    const double* found = valueIndex >= 0 && valueIndex < getElementSize() ? lookup(group, element) : nullptr;
    if (!found)
        return none;
    // Raw values are stored as item ids held in doubles; the id selects the block in the item
    // store.
    return values.getItems().getRaw(itemIdOf(found[valueIndex]));
}

double CParamBridge::getDefaultValue(std::int32_t element, std::int32_t valueIndex) const
{
    if (valueIndex < 0 || valueIndex >= getElementSize())
        return 0.0;
    const double* found = lookupDefault(element);
    return found ? found[valueIndex] : 0.0;
}

double CParamBridge::getDefaultNormValue(std::int32_t element, std::int32_t valueIndex) const
{
    // Without a description the middle of the normalised range is reported.
    return info ? realToNorm(valueIndex, getDefaultValue(element, valueIndex)) : 0.5;
}

// --- Conversions

const CAudioParamConverter* CParamBridge::converterOf(std::int32_t valueIndex) const
{
    return info ? info->getConverter(valueIndex) : nullptr;
}

double CParamBridge::map(Mapping mapping, std::int32_t valueIndex, double value) const
{
    const CAudioParamConverter* converter = converterOf(valueIndex);
    // The converter is called through a member pointer, so the four mappings share one null check.
    return converter ? (converter->*mapping)(*info, valueIndex, value) : 0.0;
}

double CParamBridge::normToReal(std::int32_t valueIndex, double value) const
{
    return map(&CAudioParamConverter::normToReal, valueIndex, value);
}

double CParamBridge::realToNorm(std::int32_t valueIndex, double value) const
{
    return map(&CAudioParamConverter::realToNorm, valueIndex, value);
}

double CParamBridge::normToDisplay(std::int32_t valueIndex, double value) const
{
    return map(&CAudioParamConverter::normToDisplay, valueIndex, value);
}

double CParamBridge::displayToNorm(std::int32_t valueIndex, double value) const
{
    return map(&CAudioParamConverter::displayToNorm, valueIndex, value);
}

void CParamBridge::normToText(CString& out, std::int32_t valueIndex, std::int32_t format, double value) const
{
    realToText(out, valueIndex, format, normToReal(valueIndex, value));
}

void CParamBridge::realToText(CString& out, std::int32_t valueIndex, std::int32_t format, double value) const
{
    const CAudioParamConverter* converter = converterOf(valueIndex);
    // Formats below 1 are passed on as 0.
    out = converter ? converter->realToText(*info, valueIndex, values.getItems(), format < 1 ? 0 : format, value)
                    : emptyString;
}

double CParamBridge::textToReal(const CString& text, std::int32_t valueIndex, bool* ok) const
{
    const CAudioParamConverter* converter = converterOf(valueIndex);
    if (!converter) {
        // Without a converter the text is reported as not parsed.
        if (ok)
            *ok = false;
        return 0.0;
    }
    return converter->textToReal(*info, valueIndex, text, ok);
}

} // namespace zel
