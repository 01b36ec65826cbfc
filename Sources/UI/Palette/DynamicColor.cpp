/*
 * Keeps the computed colours of a palette entry and the attribute-driven objects that feed them.
 * CDynamicColorData stores the tones, brightness, contrast, opacity and hover brightness. From
 * these it builds one CColor ramp per gradient step plus an optional hover ramp, and it writes and
 * reads the same fields in one fixed order. CDynamicColor reads its defaults and editable features
 * in init, gets its data record from the palette (a copy-parent colour gets none and registers its
 * parent under its own names), and on live attribute changes rebuilds the record and notifies the
 * palette. CColorSwatch maps indexes to colour names taken from its children.
 */
#include "UI/Palette/DynamicColor.h"

#include "Audio/ParamRecordIo.h"
#include "Core/Stream.h"
#include "Core/StringArray.h"
#include "Other/Color.h"
#include "UI/Binding/ValueList.h"
#include "UI/Palette/DynamicPalette.h"

#include <cmath>

namespace zel {

namespace {

// Equal within the relative tolerance the recorded inputs are compared with.
bool nearlyEqual(double a, double b) noexcept
{
    // The tolerance scales with both magnitudes, so equal values, including two zeros, compare
    // equal, and a tiny absolute difference between large values does too.
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

// The byte of a tone at the given shift; mixTones takes shifts 16, 8 and 0 for rgb[0], rgb[1] and
// rgb[2].
std::int32_t channel(std::uint32_t tone, int shift) noexcept { return std::int32_t((tone >> shift) & 0xFF); }

// One channel between two tones; std::round rounds halves away from zero.
std::int32_t mix(std::int32_t start, std::int32_t end, double u) noexcept
{
    // For example, start 0, end 255 and u 0.5 give 127.5, which rounds to 128.
    return std::int32_t(std::round((end - start) * u + start));
}

void mixTones(std::uint32_t from, std::uint32_t to, double u, std::int32_t rgb[3]) noexcept
{
    for (int c = 0; c < 3; ++c)
        rgb[c] = mix(channel(from, 16 - 8 * c), channel(to, 16 - 8 * c), u);
}

} // namespace

// --- CDynamicColorData

CDynamicColorData::CDynamicColorData(std::int32_t gradientSize, bool hoverable) { reset(gradientSize, hoverable); }

// Shrinking to zero deletes every gradient colour, and release then frees the slot array itself.
CDynamicColorData::~CDynamicColorData()
{
    (void)setGradientCount(0); // dropping colours needs no memory
    setHoverColor(nullptr);
    gradientColors.release();
}

// The negative scalars and kNoTone tones mean that a first update with the same values returns
// false and builds nothing.
void CDynamicColorData::reset(std::int32_t gradientSize, bool hoverable)
{
    brightness = -1.0;
    contrast = -1.0;
    hoverBrightness = 0.0;
    opacity = -1.0;
    tone = tone2 = tone3 = kNoTone;
    // Without memory the record has no colours, which its readers take as no colour.
    (void)setGradientCount(0);
    (void)setGradientCount(gradientSize);
    // Only gradientCount slots get colours, so if memory ran out they number zero, never
    // gradientSize.
    for (std::int32_t i = 0; i < gradientCount; ++i)
        gradientColors[i] = new CColor();
    setHoverColor(hoverable ? new CColor() : nullptr);
}

bool CDynamicColorData::setGradientCount(std::int32_t count)
{
    // Memory is only sought when growing; on failure it returns false with count, slots and
    // colours unchanged.
    if (count > gradientCount && !gradientColors.growToHold(count))
        return false;
    // Shrinking deletes the colours past the new count.
    for (std::int32_t i = count; i < gradientCount; ++i) {
        delete gradientColors[i];
        gradientColors[i] = nullptr;
    }
    // New slots start null, so a caller must fill them before update or write dereferences them.
    for (std::int32_t i = gradientCount; i < count; ++i)
        gradientColors[i] = nullptr;
    gradientCount = count;
    return true;
}

void CDynamicColorData::setHoverColor(CColor* color)
{
    delete hoverColor;
    hoverColor = color;
}

bool CDynamicColorData::update(std::uint32_t newTone, std::uint32_t newTone2, std::uint32_t newTone3,
                               double newBrightness, double newContrast, double newOpacity,
                               double newHoverBrightness)
{
    // It returns false when nothing changed beyond the tolerance, so the caller can skip notifying
    // the palette.
    if (nearlyEqual(brightness, newBrightness) && nearlyEqual(contrast, newContrast)
        && nearlyEqual(hoverBrightness, newHoverBrightness) && nearlyEqual(opacity, newOpacity) && tone == newTone
        && tone2 == newTone2 && tone3 == newTone3)
        return false;

    brightness = newBrightness;
    contrast = newContrast;
    hoverBrightness = newHoverBrightness;
    opacity = newOpacity;
    tone = newTone;
    tone2 = newTone2;
    tone3 = newTone3;

    const std::int32_t n = gradientCount;
    // For example, n = 5 gives step 0.25 and t = 0, 0.25, 0.5, 0.75, 1. With tone3 set, these mix
    // tone to tone2 at 0 and 0.5, then tone2 to tone3 at 0, 0.5 and 1. Without tone3 they run tone
    // to tone2 at t, and n = 1 is plain tone.
    const double step = n >= 2 ? 1.0 / (n - 1) : 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t rgb[3];
        const double t = i * step;
        if (n < 2)
            mixTones(tone, tone, 0.0, rgb);
        else if (tone3 == kNoTone)
            mixTones(tone, tone2, t, rgb);
        else if (t < 0.5)
            mixTones(tone, tone2, 2.0 * t, rgb);
        else
            mixTones(tone2, tone3, 2.0 * (t - 0.5), rgb);
        // Every slot up to gradientCount must hold a colour here.
        gradientColors[i]->buildRamp(rgb[0], rgb[1], rgb[2], contrast, opacity, brightness);
    }
    // The hover ramp uses the unmixed first tone, brightened by adding hoverBrightness.
    if (hoverColor)
        hoverColor->buildRamp(channel(tone, 16), channel(tone, 8), channel(tone, 0), contrast, opacity,
                              brightness + hoverBrightness);
    return true;
}

CError* CDynamicColorData::read(CInputStream& stream)
{
    // The fields are assigned as they are read, so a failure leaves the earlier ones already
    // overwritten.
    double* const scalars[] = { &brightness, &contrast, &hoverBrightness, &opacity };
    for (double* scalar : scalars) {
        if (CError* error = readF64(stream, *scalar))
            return addError(error, ZEL_HERE);
    }
    std::uint32_t* const tones[] = { &tone, &tone2, &tone3 };
    for (std::uint32_t* value : tones) {
        if (CError* error = stream.readU32(*value))
            return addError(error, ZEL_HERE);
    }
    std::uint32_t count = 0;
    if (CError* error = stream.readU32(count))
        return addError(error, ZEL_HERE);
    // The count comes from a file: bound it before anything is allocated.
    if (count > std::uint32_t(kMaxGradientSize))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CDynamicColorData_read_BadGradientSize Gradient size %1 out of range.",
                        CString::fromInt(std::int64_t(count)));
    // The room covers count colour records plus the one hover flag byte that follows them.
    if (CError* error = checkRecordRoom(stream, std::uint64_t(count) * CColor::kRecordSize + 1))
        return addError(error, ZEL_HERE);

    // Every slot holds a colour before any is read, so a record cut short stays usable.
    if (!setGradientCount(std::int32_t(count)))
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CDynamicColorData_read_OutOfMemory No memory for %1 gradient colours.",
                        CString::fromInt(std::int64_t(count)));
    for (std::int32_t i = 0; i < gradientCount; ++i) {
        delete gradientColors[i];
        gradientColors[i] = new CColor();
    }
    for (std::int32_t i = 0; i < gradientCount; ++i) {
        if (CError* error = gradientColors[i]->read(stream))
            return addError(error, ZEL_HERE);
    }
    std::uint8_t hoverFlag = 0;
    if (CError* error = stream.read(&hoverFlag, 1))
        return addError(error, ZEL_HERE);
    // Only a zero flag means no hover colour; any other value reads one.
    if (hoverFlag == 0) {
        setHoverColor(nullptr);
        return nullptr;
    }
    setHoverColor(new CColor());
    if (CError* error = hoverColor->read(stream))
        return addError(error, ZEL_HERE);
    return nullptr;
}

CError* CDynamicColorData::write(COutputStream& stream) const
{
    // The order mirrors read: four doubles, three tones, the count, the colours, the flag byte and
    // then any hover colour.
    for (double scalar : { brightness, contrast, hoverBrightness, opacity }) {
        if (CError* error = writeF64(stream, scalar))
            return addError(error, ZEL_HERE);
    }
    for (std::uint32_t value : { tone, tone2, tone3, std::uint32_t(gradientCount) }) {
        if (CError* error = stream.writeU32(value))
            return addError(error, ZEL_HERE);
    }
    for (std::int32_t i = 0; i < gradientCount; ++i) {
        if (CError* error = gradientColors[i]->write(stream))
            return addError(error, ZEL_HERE);
    }
    const std::uint8_t hoverFlag = hoverColor ? 1 : 0;
    if (CError* error = stream.write(&hoverFlag, 1))
        return addError(error, ZEL_HERE);
    if (hoverColor) {
        if (CError* error = hoverColor->write(stream))
            return addError(error, ZEL_HERE);
    }
    return nullptr;
}

// --- CDynamicColor

void CDynamicColor::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    // All six colour attributes share one handler, which rebuilds from every attribute at once.
    for (const char* name : { "brightness", "contrast", "opacity", "tone", "tone2", "tone3" })
        ZEL_ATTR_HANDLER(info, name, CDynamicColor, attrColorValue);
    ZEL_ATTR_HANDLER(info, "hover-brightness", CDynamicColor, attrHoverBrightness);
}

std::uint32_t CDynamicColor::parseTone(const CString& text)
{
    // -1, the value of an unreadable text, is kNoTone.
    return std::uint32_t(textToInt(text));
}

// A name without underscores gets "_Hover", e.g. "Background" becomes "Background_Hover", while
// "Meter_Fill" becomes "Meter_FillHover".
CString CDynamicColor::hoverNameOf(const CString& name)
{
    CStringArray pieces;
    name.split(pieces, '_', true, true);
    return CString::concat(name, pieces.count() == 1 ? "_Hover" : "Hover");
}

bool CDynamicColor::isHoverName(const CString& text)
{
    return CValueList::isItemAvailable(text);
}

// It walks up past copy-parent colours to the first one that owns its record; the result is null
// if a parent on the way is not a CDynamicColor.
CDynamicColor* CDynamicColor::resolveCopy()
{
    CDynamicColor* color = this;
    while (color && color->copyParent)
        color = dynamic_cast<CDynamicColor*>(color->getParent());
    return color;
}

CError* CDynamicColor::parseEditableFeatures(const CString& text)
{
    // The sign holds until changed and starts as enable, so "bc-o" turns brightness and contrast
    // on and opacity off.
    bool sign = true;
    for (std::uint32_t i = 0; i < text.length(); ++i) {
        switch (text.charAt(std::int32_t(i))) {
        case '+': sign = true; break;
        case '-': sign = false; break;
        case 'b': editableBrightness = sign; break;
        case 'c': editableContrast = sign; break;
        case 'e': editableEnabled = sign; break;
        case 'o': editableOpacity = sign; break;
        case 't': editableTone = sign; break;
        // Any other character, including a space, fails the whole attribute; empty text leaves
        // every feature off.
        default:
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CDynamicColor_init_BadEditableFeatures Invalid characters in "
                            "editable-features attribute.");
        }
    }
    return nullptr;
}

CError* CDynamicColor::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectByAttr(palette, "palette", true))
        return addError(error, ZEL_HERE, getFullName());
    copyDefaultFrom = getAttrString("copy-default-from");
    // With live false, the attribute handlers rebuild nothing during init.
    live = false;
    copyParent = getAttrBool("is-copy-parent-color");
    // A copy-parent colour needs a CDynamicColor parent, whose record it shares.
    if (copyParent && !dynamic_cast<CDynamicColor*>(getParent()))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CDynamicColor_init_NoParentColor Parent dynamic color not found.");

    defaultBrightness = getAttrDouble("brightness");
    defaultContrast = getAttrDouble("contrast");
    defaultOpacity = getAttrDouble("opacity");
    defaultTone = parseTone(getAttrString("tone"));
    defaultTone2 = parseTone(getAttrString("tone2"));
    defaultTone3 = parseTone(getAttrString("tone3"));
    editableBrightness = editableContrast = editableEnabled = editableOpacity = editableTone = false;
    bright = false;
    if (CError* error = parseEditableFeatures(getAttrString("editable-features")))
        return error;
    editableBrightnessMin = getAttrDouble("editable-brightness-min");
    editableBrightnessMax = getAttrDouble("editable-brightness-max");

    name = getShortName();
    hoverName = hoverNameOf(name);
    // Only colours that own a record need a gradient size of at least 1.
    if (!copyParent) {
        const std::int32_t gradientSize = getAttrInt("gradient-size");
        if (gradientSize < 1)
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CDynamicColor_init_BadGradientSize Gradient size not defined.");
        colorData = palette->getColorData(name, gradientSize, getAttrBool("is-hoverable"));
        if (!colorData)
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CDynamicColor_init_OutOfMemory No memory for the colour's record.");
    }
    // A copy registers its parent under its own name and hover name, so both names resolve to the
    // parent.
    palette->registerColor(copyParent ? static_cast<CDynamicColor*>(getParent()) : this, name, hoverName);
    return nullptr;
}

CError* CDynamicColor::updateColor()
{
    // bright is kept current even for copies and colours without a record, which return next.
    bright = getAttrDouble("brightness") > 0.0;
    if (copyParent || !colorData)
        return nullptr;
    const bool changed = colorData->update(parseTone(getAttrString("tone")), parseTone(getAttrString("tone2")),
                                           parseTone(getAttrString("tone3")), getAttrDouble("brightness"),
                                           getAttrDouble("contrast"), getAttrDouble("opacity"),
                                           getAttrDouble("hover-brightness"));
    // The palette is told only when update reports a change, so setting equal values causes no
    // redraw.
    if (changed && palette) {
        if (CError* error = palette->onColorChanged())
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CDynamicColor::attrColorValue(CAttrValue&)
{
    // Before the colour is live, attribute changes are only stored.
    return live ? updateColor() : nullptr;
}

CError* CDynamicColor::attrHoverBrightness(CAttrValue&)
{
    // Hover brightness rebuilds only for hoverable colours, the only ones with a hover ramp.
    return live && getAttrBool("is-hoverable") ? updateColor() : nullptr;
}

// --- CColorSwatch

CError* CColorSwatch::initChilds()
{
    // Children are initialised first, so their attributes can be read below.
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    for (std::int32_t i = 0; i < getChildCount(); ++i) {
        const CObject* child = getChild(i);
        if (child->getAttrBool("is-color"))
            (void)colors.set(child->getAttrInt("index"), child->getAttrString("color")); // without memory left out
    }
    return nullptr;
}

const CString& CColorSwatch::getColorName(std::int32_t index) const
{
    const auto* entry = colors.find(index);
    // An unknown index yields the empty string, not an error.
    return entry ? entry->value : emptyString;
}

} // namespace zel
