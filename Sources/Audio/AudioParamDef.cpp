/*
 * Turns the attributes of a parameter definition into its CAudioParamInfo during init, after the
 * base object has initialised. readAttributes checks in a fixed order and returns at the first
 * error: element size and data type first, then flags, names and converters, then ranges, state
 * names and switch values, and the default values last. The default-value parse receives the info
 * as filled so far.
 */
#include "Audio/AudioParamDef.h"

#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/StringArray.h"

namespace zel {

CError* CAudioParamDef::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = readAttributes())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CAudioParamDef::readAttributes()
{
    info.elementSize = getAttrInt("element-size");
    // Sizes outside 1..kMaxElementSize are refused before anything else is read, because the
    // converter loop below runs once per element.
    if (info.elementSize < 1 || std::uint32_t(info.elementSize) > CAudioParamLayout::kMaxElementSize)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                        getAttrString("element-size"));
    const CString& dataType = getAttrString("data-type");
    // Any data-type other than "string" or "raw", including a missing one, means double.
    info.dataType = dataType == "string" ? kParamString : dataType == "raw" ? kParamRaw : kParamDouble;
    // String and raw parameters hold a single element, the id of their data item, so only size 1
    // is accepted for them.
    if (info.dataType != kParamDouble && info.elementSize >= 2)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data specified.",
                        CString::fromInt(info.elementSize));

    // Persistent values are never storable; whatever is persistent or storable is global.
    info.isSingleGroup = getAttrBool("is-single-group");
    info.isSingleElement = getAttrBool("is-single-element");
    info.isPersistent = getAttrBool("is-persistent");
    info.isStorable = !info.isPersistent && getAttrBool("is-storable");
    info.isGlobal = info.isPersistent || info.isStorable || getAttrBool("is-global");

    info.visualName = getAttrString("visual-name");
    info.name = getFullName();
    info.registryName = getAttrString("param-registry");

    info.converterNames.add(getAttrString("converter"));
    // The attribute "converter" names element 1 and "converterN" names element N. For example,
    // element size 3 reads converter, converter2 and converter3.
    for (std::int32_t i = 2; i <= info.elementSize; ++i)
        info.converterNames.add(getAttrString(CString::concat("converter", CString::fromInt(i))));
    if (CError* error = info.parseConverterNames())
        return error;
    if (CError* error = info.parseMinMaxValues(getAttrString("min-values"), getAttrString("max-values")))
        return error;
    if (CError* error = info.parseStateNames(*this, getAttrString("state-names")))
        return error;

    // One part that is no number discards every switch value.
    const CString& switchText = getAttrString("switch-values");
    if (!switchText.isEmpty()) {
        CStringArray parts;
        switchText.split(parts, ',', true, true);
        for (const CString& part : parts) {
            bool ok = false;
            const double value = part.toDouble(&ok);
            // Without memory the parameter has no switch values, as with a value that does
            // not parse.
            if (!ok || !info.switchValues.add(value)) {
                info.switchValues.clear();
                break;
            }
        }
        // Names are read only when values survived. They are padded with empty names so that each
        // switch value has one; surplus names are kept.
        if (!info.switchValues.isEmpty()) {
            getAttrString("switch-names").split(info.switchNames, ',', true, true);
            while (info.switchNames.count() < info.switchValues.count())
                info.switchNames.addEmpty();
        }
    }

    if (CError* error = info.defaultValues.parseDefValues(getAttrString("def-values"), info))
        return error;
    // A parse that succeeds but yields no group still makes the definition fail.
    if (info.defaultValues.getGroupCount() == 0)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioParamDef_init_NoDefValues No default values specified.");
    return nullptr;
}

} // namespace zel
