/*
 * Base of the level meter views: init reads its flags and checks "out-format", initChilds collects
 * the CLevelMeterListener children and fails without one, and registered UI params pass channel or
 * band counts to them. updateMeter reads the first listener only, writing per-channel texts to the
 * optional "out-value-list" and combined values to "sum-peak" and "sum-value". "freeze" events
 * freeze or release every listener and remember a source that a group change or leaving the parent
 * switches off.
 */
#include "UI/Meters/LevelMeterBase.h"

#include "Core/ClassInfo.h"
#include "UI/Binding/ParamGroupSelector.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/ValueList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zel {

namespace {

// Used when "out-format" is empty or rejected; parsePlainFixed accepts it as width 1, precision 2,
// so such meters format without snprintf.
constexpr const char* kDefaultFormat = "%1.2f";

// The description's format goes to snprintf with one double: it must hold exactly one
// conversion, a floating one with flags, width and precision only ("%%" aside).
bool isSingleFloatFormat(const char* format)
{
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        // A second '%' is a literal; a '%' ending the text reaches the check below at the
        // terminator and fails.
        if (*++p == '%')
            continue;
        // Flags, width and precision are skipped; '*' and length modifiers are not, so "%*f" and
        // "%lf" fail below.
        p += std::strspn(p, "-+ #0");
        p += std::strspn(p, "0123456789");
        if (*p == '.') {
            ++p;
            p += std::strspn(p, "0123456789");
        }
        if (!*p || !std::strchr("fFeEgGaA", *p))
            return false;
        ++conversions;
    }
    // No conversion fails just as two do: "%6.1f dB" passes, "dB" and "%f/%f" do not.
    return conversions == 1;
}

// Width and precision of a format that is one plain "%W.Pf" and nothing else; false for any
// other. Such a format is written without printf, whose floating conversion is slow.
bool parsePlainFixed(const char* format, std::int32_t& width, std::int32_t& precision)
{
    if (format[0] != '%')
        return false;
    const char* p = format + 1;
    // A sign or space flag leaves p on that character, so "%-8.2f" and "%+5f" fail the final test.
    width = std::atoi(p);
    p += std::strspn(p, "0123456789");
    // A leading zero is a flag.
    if (format[1] == '0')
        return false;
    precision = 6;
    if (*p == '.') {
        precision = std::atoi(++p);
        p += std::strspn(p, "0123456789");
    }
    // Anything after the 'f' fails, so "%5.1f dB" still uses snprintf, as widths or precisions
    // above 15 do.
    return p[0] == 'f' && p[1] == 0 && width < 16 && precision < 16;
}

// "sum", "max", "min", "avg", "rms" exactly; -1 for any other text.
std::int32_t comboModeOf(const CString& text)
{
    const char* names[] = { "sum", "max", "min", "avg", "rms" };
    for (std::int32_t i = 0; i < 5; ++i) {
        if (text == names[i])
            return i;
    }
    return -1;
}

} // namespace

void CLevelMeterBase::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "accept-single-band", CLevelMeterBase, attrAcceptSingleBand);
    ZEL_EVENT_HANDLER_PARAMS(info, "freeze", CLevelMeterBase, onFreeze);
    ZEL_EVENT_HANDLER(info, "group-change", CLevelMeterBase, onGroupChange);
}

CError* CLevelMeterBase::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    // A required target whose "group-change" is listened for under the name initClassInfo routes
    // to onGroupChange.
    groupSelector.init(this, emptyString, emptyString, nullptr, CString("group-selector"));
    groupSelector.isRequired = true;
    groupSelector.listen(CString("group-change"), CString("group-change"));
    singleBand = getAttrInt("accept-single-band");
    inverted = getAttrBool("is-inverted");
    multibandDisplay = getAttrBool("is-multiband-display");
    zeroBase = getAttrBool("is-zerobase");
    rawData = getAttrBool("is-raw-data");
    exportPeaks = getAttrBool("is-export-peaks");
    surroundCombo = getAttrBool("is-surround-combo");
    alwaysShowAllChannels = getAttrBool("is-always-show-all-channels");
    hasThresholdBridge = !getAttrString("threshold-bridge").isEmpty();
    // Starts at the always flag; the show-all-channels param may change it only while that flag is
    // off.
    showAllChannels = alwaysShowAllChannels;
    CString outFormat = getAttrString("out-format");
    // An empty format falls back silently; a rejected one, say "%d dB", is logged first.
    if (!isSingleFloatFormat(outFormat.toNarrow().text())) {
        if (!outFormat.isEmpty())
            logObjectProblem("The \"out-format\" takes one floating-point value: \"%1.2f\" is used instead.",
                          getFullName());
        outFormat = kDefaultFormat;
    }
    narrowFormat = outFormat.toNarrow().text();
    plainFixed = parsePlainFixed(narrowFormat.c_str(), fixedWidth, fixedPrecision);
    // Not required: per-channel texts are written only while this target resolves.
    outValueList.init(this, emptyString, emptyString, nullptr, CString("out-value-list"));
    return nullptr;
}

// Listeners are collected after CView's child pass and before the correlation frequencies are
// applied, since that step hands its count to them.
CError* CLevelMeterBase::initChilds()
{
    if (CError* error = CView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = initListeners())
        return addError(error, ZEL_HERE, getFullName());
    if (getAttrBool("use-channel-routing")) {
        if (CError* error = findObjectByAttr(channelNames, CString("audio-channels-names"), false))
            return addError(error, ZEL_HERE, getFullName());
    }
    onChannelGroupsChanged();
    // A meter with no CLevelMeterListener child fails initialisation here.
    if (meterListeners.empty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CLevelMeterBase_init_NoListeners At least one listener object is required.");
    // A registered corr-freqs param hands its current element count to the listeners now, as a
    // later change of its values would.
    if (corrFreqsParam) {
        if (CError* error = onUIParamValues(corrFreqsParam, 0, 0))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CLevelMeterBase::initListeners()
{
    // An empty or unknown combo mode text fails initialisation.
    comboMode = comboModeOf(getAttrString("combo-mode"));
    if (comboMode < 0)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CLevelMeterBase_init_InvalidComboMode Invalid combo mode.");
    comboModePeak = comboModeOf(getAttrString("combo-mode-peak"));
    if (comboModePeak < 0)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CLevelMeterBase_init_InvalidComboModePeak Invalid peak combo mode.");
    CValueList* channels = nullptr;
    CValueList* inputLabels = nullptr;
    if (getAttrBool("use-channel-routing")) {
        if (CError* error = findObjectByAttr(channels, CString("audio-channels-list"), false))
            return addError(error, ZEL_HERE, getFullName());
        if (CError* error = findObjectByAttr(inputLabels, CString("audio-in-channel-labels"), false))
            return addError(error, ZEL_HERE, getFullName());
    }
    meterListeners.clear();
    for (std::int32_t i = 0; i < getChildCount(); ++i) {
        if (auto* listener = dynamic_cast<CLevelMeterListener*>(getChild(i))) {
            meterListeners.push_back(listener);
            // The index counts listener children only: children frame, listener, label, listener
            // give the listeners 0 and 1.
            listener->attachOwner(std::int32_t(meterListeners.size()) - 1, channels, inputLabels);
        }
    }
    return nullptr;
}

void CLevelMeterBase::detachFromParent()
{
    // A failure to switch the freeze source off is shown to the user; the detach still goes on.
    if (CObject* source = freezeSource.resolve()) {
        showErrorMessage("A meter could not stop its source as it went; the source goes on measuring.",
                         source->setAttrInt(CString("is-active"), 0, true));
    }
    CView::detachFromParent();
}

void CLevelMeterBase::onUIParamRegistered(CUIParam* param)
{
    const CString name = param->getShortName();
    if (name == "ui-param-corr-freqs")
        corrFreqsParam = param;
    else if (name == "ui-param-show-all-channels")
        showAllChannelsParam = param;
    else if (name == "ui-param-threshold")
        thresholdParam = param;
    else if (name == "ui-param-threshold-enabled")
        thresholdEnabledParam = param;
}

CError* CLevelMeterBase::onUIParamValues(CUIParam* param, std::int32_t, std::int32_t)
{
    if (param == corrFreqsParam) {
        // Band count on a multiband display, else channel count, for every listener.
        const std::int32_t count = param->getElementCount();
        for (CLevelMeterListener* listener : meterListeners) {
            if (multibandDisplay)
                listener->setBandCount(count, true);
            else
                listener->setChannelCount(count);
        }
        onChannelGroupsChanged();
    } else if (param == showAllChannelsParam) {
        if (!alwaysShowAllChannels)
            showAllChannels = param->getValue()[0] >= 0.5;
    } else if (param == thresholdParam || param == thresholdEnabledParam) {
        onChannelGroupsChanged();
    }
    return nullptr;
}

void CLevelMeterBase::onChannelGroupsChanged()
{
    // Group and threshold changes only redraw, and only with a threshold bridge and at least one
    // listener.
    if (hasThresholdBridge && !meterListeners.empty())
        invalidate();
}

CError* CLevelMeterBase::attrAcceptSingleBand(CAttrValue& value)
{
    singleBand = value.getInt();
    onChannelGroupsChanged();
    return nullptr;
}

CError* CLevelMeterBase::onFreeze(CAttrMap& params)
{
    const CAttrValue* source = params.get("source");
    freezeSource.init(this, source ? source->getString() : emptyString, emptyString, nullptr, emptyString);
    const CAttrValue* state = params.get("state");
    // Only "state" true releases; a missing or false state freezes.
    const bool unfreeze = state && state->getBool();
    for (CLevelMeterListener* listener : meterListeners)
        listener->setFrozen(!unfreeze);
    return nullptr;
}

CError* CLevelMeterBase::onGroupChange()
{
    // An error from the source returns before any listener is released.
    if (CObject* source = freezeSource.resolve()) {
        if (CError* error = source->setAttrInt(CString("is-active"), 0, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    for (CLevelMeterListener* listener : meterListeners)
        listener->setFrozen(false);
    onChannelGroupsChanged();
    return nullptr;
}

CString CLevelMeterBase::formatDb(double value) const
{
    if (value < -222.1)
        return CString("-inf");
    char text[32];
    // One byte is kept back for the terminator; a format not plain fixed, a non-finite value or a
    // number too long for 31 characters goes to snprintf, which cuts at 31.
    const std::to_chars_result fixed = plainFixed && std::isfinite(value)
        ? std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, fixedPrecision)
        : std::to_chars_result { nullptr, std::errc::value_too_large };
    if (fixed.ec == std::errc()) {
        // Right-aligned in the width, as printf does.
        const std::ptrdiff_t length = fixed.ptr - text;
        // Width 8 and "-12.50" (length 6) give a pad of 2 and "  -12.50"; the width is capped at
        // 31.
        const std::ptrdiff_t pad = std::max<std::ptrdiff_t>(0, std::min<std::ptrdiff_t>(fixedWidth, 31) - length);
        std::memmove(text + pad, text, std::size_t(length));
        std::memset(text, ' ', std::size_t(pad));
        text[length + pad] = 0;
    } else {
        std::snprintf(text, sizeof text, narrowFormat.c_str(), value);
    }
    // A value that rounds to zero shows no sign.
    if (text[0] == '-' && text[1] && std::strspn(text + 1, "0.") == std::strlen(text + 1))
        return CString(text + 1);
    // With "%1.2f", -0.004 gave "-0.00", which returned above as "0.00".
    return CString(text);
}

CError* CLevelMeterBase::updateMeter()
{
    // Only the first listener's channels are read, both for the texts and the sums.
    if (meterListeners.empty())
        return nullptr;
    const CLevelMeterListener& first = *meterListeners.front();
    const std::int32_t n = first.getChannelCount();

    if (CValueList* list = outValueList.resolve()) {
        const std::vector<std::int32_t>& groups = first.getGroupPerChannel();
        CStringArray texts;
        for (std::int32_t c = 0; c < n; ++c) {
            double value = 0.0;
            bool shown = first.getChannelValue(c, exportPeaks, value);
            // An inactive channel shows an active one of its group.
            const auto grouped = std::int32_t(groups.size());
            // Only channels with a group entry are searched, stopping at the first with a value:
            // groups 0, 0, 1 with channel 1 inactive show channel 0's value.
            for (std::int32_t other = 0; !shown && c < grouped && other < std::min(n, grouped); ++other) {
                if (other != c && groups[std::size_t(other)] == groups[std::size_t(c)])
                    shown = first.getChannelValue(other, exportPeaks, value);
            }
            // A channel with no value in itself or its group gets an empty text.
            texts.add(shown ? formatDb(value) : CString());
        }
        if (CError* error = list->setValues(texts))
            return addError(error, ZEL_HERE, getFullName());
    }

    double peak = 0.0;
    double level = 0.0;
    std::int32_t counted = 0;
    for (std::int32_t c = 0; c < n; ++c) {
        double weight = 1.0;
        // "lfe" is left out; "ls" and "rs" get weight 1.41, which only the RMS sum uses.
        if (surroundCombo && channelNames) {
            const CString name = c < channelNames->getCount() ? channelNames->getValues()[c] : CString();
            if (name == "lfe")
                continue;
            if (name == "ls" || name == "rs")
                weight = 1.41;
        }
        double channelPeak = 0.0;
        double channelLevel = 0.0;
        // A channel without values is neither combined nor counted.
        if (!first.computeChannelValues(c, channelPeak, channelLevel))
            continue;
        // Only the min peak mode keeps the smallest peak; every other mode keeps the largest.
        if (counted == 0)
            peak = channelPeak;
        else if (comboModePeak == kComboMin)
            peak = std::min(peak, channelPeak);
        else
            peak = std::max(peak, channelPeak);
        level += comboMode == kComboRms ? weight * channelLevel * channelLevel : channelLevel;
        ++counted;
    }
    if (counted > 0) {
        // Divided by channels, not weights: levels 0.2 and 0.6 give 0.4 in any mode but RMS and
        // sqrt((0.04 + 0.36) / 2) ≈ 0.447 in RMS.
        level /= counted;
        if (comboMode == kComboRms)
            level = std::sqrt(level);
    }
    // Raw data skips the dB conversion for both sums.
    sumPeak = rawData ? peak : levelToDb(peak);
    sumValue = rawData ? level : levelToDb(level);
    if (CError* error = publishText(CString("sum-peak"), formatDb(sumPeak)))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = publishText(CString("sum-value"), formatDb(sumValue)))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CLevelMeterBase::publishText(const CString& name, const CString& text)
{
    // The texts' readers hear only of changes.
    if (getAttrString(name) == text)
        return nullptr;
    return setAttrString(name, text, true);
}

} // namespace zel
