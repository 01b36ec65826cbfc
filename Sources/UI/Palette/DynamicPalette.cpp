/*
 * Keeps the computed ramps of every named colour in a map of owned records that survives between
 * runs through the local app data cache, and answers look-ups by plain or hover name from two maps
 * that the colours fill through registerColor. Start-up runs init, which reads the cache and
 * registers the palette slot, then initChilds, which applies the palette parameter and fills the
 * colour editor's list. Afterwards each colour change passes through onColorChanged, which marks
 * the cache and, unless an application is running, writes every editable colour back into the
 * parameter. The cache is written once, when the palette is detached.
 */
#include "UI/Palette/DynamicPalette.h"

#include "Audio/ParamRecordIo.h"
#include "Core/AppData.h"
#include "Core/ByteBuffer.h"
#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/MemoryReader.h"
#include "Core/StringArray.h"
#include "Core/WriteSeqBuffer.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/ValueList.h"
#include "UI/Palette/DynamicColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zel {

namespace {

// A colour asked for before it has ramps draws as an opaque dark grey: a record whose three
// planes are all 0x40 (reading makes every alpha byte 255).
CColor* withRamp(CColor* color)
{
    // Only a colour without ramps is touched; one that already has them is returned as it is.
    if (!color->getRamp()) {
        std::uint8_t record[CColor::kRecordSize];
        const double opacity = color->getOpacity();
        // The first eight bytes carry the colour's own opacity as a double, so the grey keeps
        // whatever opacity the colour already had.
        std::memcpy(record, &opacity, 8);
        std::memset(record + 8, 0x40, CColor::kRecordSize - 8);
        CMemoryReader reader(record, CColor::kRecordSize);
        showErrorMessage("A colour of the editor could not be prepared; it may be drawn in a wrong shade.",
                         color->read(reader));
    }
    return color;
}

// A brightness within the colour's own editable range.
double boundBrightness(const CDynamicColor& color, double brightness)
{
    // The range may be stored either way round: min 0.8 and max 0.2 give the range 0.2..0.8, and a
    // stored 1.0 becomes 0.8.
    const auto [low, high] = std::minmax(color.editableBrightnessMin, color.editableBrightnessMax);
    return std::clamp(brightness, low, high);
}

// Whether every ramp of a cached record has an opacity drawing can use: cached ramps whose
// inputs match are drawn as they are, without being built again.
bool hasDrawableOpacities(const CDynamicColorData& record)
{
    const auto drawable = [](const CColor* color) {
        // An empty slot counts as drawable; only a present colour whose opacity lies outside 0..1
        // fails the check.
        return !color || (color->getOpacity() >= 0.0 && color->getOpacity() <= 1.0);
    };
    for (std::int32_t i = 0; i < record.getGradientSize(); ++i) {
        if (!drawable(record.getGradientColor(i)))
            return false;
    }
    return drawable(record.getHoverColor());
}

constexpr const char* kCacheNotStored =
    "The shades of the editor's colours could not all be stored; they are worked out anew at the next start.";

} // namespace

// The palette owns the records, so they are deleted with it.
CDynamicPalette::~CDynamicPalette() { clearColorData(); }

void CDynamicPalette::clearColorData()
{
    for (const auto& entry : colorData)
        delete entry.value;
    colorData.clear();
}

void CDynamicPalette::logTime(const char* label, double startSeconds) const
{
    char line[1024];
    std::snprintf(line, sizeof line, "Dynamic palette init time %s: %.4f s @ %.4f s", label,
                  secondsSinceStart() - startSeconds, secondsSinceStart());
    logObjectLine(line, getFullName());
}

CError* CDynamicPalette::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    const double start = secondsSinceStart();
    // Both flags start cleared, so no cache write is pending and onColorChanged may write the
    // parameter again.
    cacheModified = false;
    applying = false;
    // The cache is read before the slot is registered and before any child builds, so the colours
    // can find their cached records when they ask for them.
    if (CError* error = readCache())
        return addError(error, ZEL_HERE, getFullName());
    paletteSlot = registerUIParam(CString(".ui-param-palette"), true);
    logTime("1", start);
    defaultColor.buildRamp(69, 69, 69, 0.5, 1.0, 0.0);
    return nullptr;
}

CError* CDynamicPalette::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    const double start = secondsSinceStart();
    // The parameter is applied only after all children have registered, so every stored record can
    // reach its colour by name.
    if (CError* error = applyParam())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = buildColorList())
        return addError(error, ZEL_HERE, getFullName());
    logTime("2", start);
    return nullptr;
}

void CDynamicPalette::detachFromParent()
{
    // The cache is stored here rather than in the destructor, while the app data store can still
    // be reached; writeCache does nothing when no record changed.
    writeCache();
    CObject::detachFromParent();
}

// --- The cache

CError* CDynamicPalette::readCache()
{
    CByteBuffer block;
    // A missing cache, or one larger than kMaxCacheBytes, gives an empty block, and the palette
    // starts without cached ramps.
    appDataLocal.readData(CString(kCacheName), block, kAppDataRaw, kMaxCacheBytes, false);
    if (block.isEmpty())
        return nullptr;
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    if (CError* error = readCacheEntries(reader)) {
        // A damaged cache, or one of another build's layout, only costs the ramps: drop it
        // and let every colour build its own, so that the editor always opens.
        showErrorMessage("The stored shades of the editor's colours could not be read; they are worked out anew.",
                         addError(error, ZEL_HERE, getFullName()));
        clearColorData();
    }
    // The records now match the stored cache, so nothing needs writing until a colour changes.
    cacheModified = false;
    return nullptr;
}

CError* CDynamicPalette::readCacheEntries(CInputStream& stream)
{
    std::uint32_t version = 0;
    if (CError* error = stream.readU32(version))
        return addError(error, ZEL_HERE);
    // A cache of another version is skipped without an error, leaving no records, so every colour
    // builds its ramps anew.
    if (version != kCacheVersion)
        return nullptr;
    std::uint32_t count = 0;
    if (CError* error = stream.readU32(count))
        return addError(error, ZEL_HERE);
    if (count > kMaxCacheEntries)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CDynamicPalette_readCache_BadCount Palette cache entry count %1 out of range.",
                        CString::fromInt(std::int64_t(count)));
    // The smallest entry: an empty name and a record without colours.
    constexpr std::uint64_t kMinEntrySize = 4 + 48 + 1;
    // The declared count must fit in the bytes that remain, at 53 bytes per entry at least, before
    // any record is made: 100 entries need 5300 bytes. The product cannot overflow, since count is
    // at most 4096.
    if (CError* error = checkRecordRoom(stream, count * kMinEntrySize))
        return addError(error, ZEL_HERE);
    for (std::uint32_t i = 0; i < count; ++i) {
        CString name;
        if (CError* error = stream.readString(name))
            return addError(error, ZEL_HERE);
        // A fresh record with no colours and no hover colour is made, replacing any earlier record
        // of that name, and is then read from the stream.
        CDynamicColorData* record = getColorData(name, 0, false);
        if (!record)
            return addError(nullptr, ZEL_HERE, name,
                            "@zelstr_CDynamicPalette_readCache_OutOfMemory No memory for a palette colour.");
        if (CError* error = record->read(stream))
            return addError(error, ZEL_HERE, name);
        // A single out-of-range opacity fails the whole read, and readCache then drops every
        // record.
        if (!hasDrawableOpacities(*record))
            return addError(nullptr, ZEL_HERE, name,
                            "@zelstr_CDynamicPalette_readCache_BadOpacity Palette cache opacity out of range.");
    }
    return nullptr;
}

void CDynamicPalette::writeCache()
{
    if (!cacheModified)
        return;
    // The flag is cleared before writing, so a failed write is not tried again until a colour
    // changes once more.
    cacheModified = false;
    CWriteSeqBuffer buffer;
    CError* error = buffer.writeU32(kCacheVersion);
    if (!error)
        error = buffer.writeU32(std::uint32_t(colorData.count()));
    showErrorMessage(kCacheNotStored, error);
    // An entry that fails to serialise is reported and the loop goes on, so the block is still
    // stored with whatever the buffer holds.
    for (const auto& entry : colorData) {
        CError* entryError = buffer.writeString(entry.key);
        if (!entryError)
            entryError = entry.value->write(buffer);
        if (entryError)
            showErrorMessage(kCacheNotStored, addError(entryError, ZEL_HERE, getFullName()));
    }
    CByteBuffer block;
    if (CError* joinError = buffer.moveTo(block)) {
        showErrorMessage(kCacheNotStored, joinError);
        return;
    }
    appDataLocal.writeData(CString(kCacheName), block, this, kAppDataRaw);
}

// --- Colours

CDynamicColorData* CDynamicPalette::getColorData(const CString& name, std::int32_t gradientSize, bool hoverable)
{
    // findOrInsert gives null only when it cannot make a new entry; a new entry starts with a null
    // record.
    auto* entry = colorData.findOrInsert(name);
    if (!entry)
        return nullptr;
    CDynamicColorData* record = entry->value;
    // A cached record is reused only when its gradient size and hover presence match what the
    // colour asks for; otherwise its ramps are thrown away and a blank record takes its place.
    if (record && record->getGradientSize() == gradientSize && (record->getHoverColor() != nullptr) == hoverable)
        return record;
    delete record;
    entry->value = new CDynamicColorData(gradientSize, hoverable);
    return entry->value;
}

void CDynamicPalette::registerColor(CDynamicColor* color, const CString& name, const CString& hoverName)
{
    // Without memory the colour is found by no name, as one not registered.
    (void)colors.set(name, color);
    if (!hoverName.isEmpty())
        (void)hoverColors.set(hoverName, color);
}

CDynamicColor* CDynamicPalette::findColor(const CString& name) const
{
    const auto* entry = colors.find(name);
    return entry ? entry->value : nullptr;
}

CColor* CDynamicPalette::getColor(const CString& name, double level)
{
    // An empty name asks for no colour in particular (an unnamed slot of a view without a
    // base colour, or a colour table's fallback): the default colour, and nothing to report.
    if (name.isEmpty())
        return &defaultColor;
    const auto* entry = colors.find(name);
    // A name found only among the hover names asks for the hovered state; when neither map holds
    // it, the default colour is returned below.
    const bool hovered = !entry;
    if (!entry)
        entry = hoverColors.find(name);
    // A copy colour resolves to the colour it stands for, so it draws with that colour's record.
    CDynamicColor* color = entry ? entry->value->resolveCopy() : nullptr;
    CDynamicColorData* record = color ? color->colorData : nullptr;
    if (!record || record->getGradientSize() < 1) {
        static constexpr const char* kNoColour = "Color not found: '%s'; the default colour stands in.";
        // The ledger is given the name, so each missing name is logged once however often it is
        // asked for.
        missingColors.logObjectProblem(CProblemKind(kNoColour, name), CProblemLine(kNoColour, CUtf8Text(name).text()),
                                       getFullName());
        return &defaultColor;
    }
    // A hover name on a record without a hover colour falls through to the gradient, like a plain
    // name.
    if (hovered && record->getHoverColor())
        return withRamp(record->getHoverColor());
    const std::int32_t n = record->getGradientSize();
    // The level picks the nearest step: with 5 steps, level 0.5 gives round(4 × 0.5) = 2. Level
    // 1.3 gives 5, and a negative or NaN level fails the range test, so each of these draws step
    // 0.
    const double index = std::round((n - 1) * level);
    const std::int32_t i = index >= 0.0 && index < double(n) ? std::int32_t(index) : 0;
    return withRamp(record->getGradientColor(i));
}

CError* CDynamicPalette::onColorChanged()
{
    // Marked even during an application, so ramps rebuilt from the parameter still reach the
    // cache.
    cacheModified = true;
    // While the parameter is being applied, writing it back would feed its own values into it
    // again; before the palette is built there is no parameter to write.
    if (applying || !isBuilt())
        return nullptr;
    if (CError* error = writeParam())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = broadcastEvent(CString("dynamic-palette-updated"), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CString CDynamicPalette::formatTone(std::uint32_t tone)
{
    if (tone == CDynamicColorData::kNoTone)
        return CString();
    char text[16];
    // Only the low 24 bits are written: 0x12AB34 gives "12ab34", and any upper byte is dropped.
    std::snprintf(text, sizeof text, "%02x%02x%02x", (tone >> 16) & 0xFF, (tone >> 8) & 0xFF, tone & 0xFF);
    return CString(text);
}

// --- The palette parameter

CUIParam* CDynamicPalette::findPaletteParam() const
{
    return isUIParamActive() ? getSlotParam(paletteSlot) : nullptr;
}

CError* CDynamicPalette::onUIParamUpdate(const CUIParamUpdateInfo& info)
{
    // Updates that arrive before the palette is built are ignored; initChilds applies the
    // parameter itself.
    if (!isBuilt())
        return nullptr;
    if (info.slotId == paletteSlot) {
        if (CError* error = applyParam())
            return addError(error, ZEL_HERE, getFullName());
    }
    // The event goes out for any slot, not only the palette's own.
    if (CError* error = broadcastEvent(CString("palette-updated-from-param"), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CDynamicPalette::applyParam()
{
    CUIParam* param = findPaletteParam();
    const CByteBuffer* block = param ? param->getRawData(0, 0) : nullptr;
    if (!block || block->getSize() < 1)
        return nullptr;

    applying = true;
    // Both flags are cleared first, so a colour counts as found only if its record in this block
    // was applied, and as live only once it has been updated below.
    for (const auto& entry : colors)
        entry.value->live = entry.value->found = false;
    CError* error = applyRecords(*block);
    // The first error ends the loop, leaving the colours after it not live.
    for (auto* entry = colors.first(); entry && !error; entry = entry->next()) {
        CDynamicColor& color = *entry->value;
        if (!color.found && color.hasEditableFeature())
            error = applyDefaults(color);
        if (!error) {
            color.live = true;
            error = color.updateColor();
        }
    }
    // Whatever happened, later colour changes must reach the parameter again.
    applying = false;
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    if (CError* eventError = broadcastEvent(CString("dynamic-palette-updated"), false))
        return addError(eventError, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CDynamicPalette::applyRecords(const CByteBuffer& block)
{
    // The whole block is read before anything is applied, so that a damaged one is dropped
    // as a whole and every colour keeps to its defaults.
    std::vector<CParamRecord> records;
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    std::uint32_t version = 0;
    CError* readError = reader.readU32(version);
    // A block of another version gives no records, and every editable colour takes its defaults.
    while (!readError && version == kParamVersion) {
        CParamRecord record;
        std::uint32_t unusedTone = 0;
        readError = reader.readString(record.name);
        // An empty name ends the list, as written by writeParam. A block that ends before that
        // name counts as damaged, and the whole block is dropped.
        if (readError || record.name.isEmpty())
            break;
        for (double* value : { &record.brightness, &record.contrast, &record.opacity }) {
            if (!readError)
                readError = readF64(reader, *value);
        }
        // Three tones are stored, but only the first one is applied.
        for (std::uint32_t* value : { &record.tone, &unusedTone, &unusedTone }) {
            if (!readError)
                readError = reader.readU32(*value);
        }
        if (!readError)
            records.push_back(static_cast<CParamRecord&&>(record));
    }
    if (readError) {
        showErrorMessage("The stored adjustments of the editor's colours are damaged; the colours keep their defaults.",
                         addError(readError, ZEL_HERE, getFullName()));
        // A damaged block is reported, not returned, so the application goes on and every editable
        // colour falls back to its defaults.
        return nullptr;
    }

    for (const CParamRecord& record : records) {
        CDynamicColor* color = findColor(record.name);
        if (!color)
            continue;
        // A colour scheme file or another editor may hold anything: a record that is not a
        // number leaves the colour to its defaults, the others are kept to what the colour
        // editor can set, so that no scheme can black the editor out.
        if (!std::isfinite(record.brightness) || !std::isfinite(record.contrast) || !std::isfinite(record.opacity)) {
            const CString line = CString::concat(CString::concat("The stored adjustments of the colour '", record.name),
                                                 "' are not numbers; the colour keeps its defaults.");
            logObjectProblem(line.toNarrow().text(), getFullName());
            continue;
        }
        // Found is set before the settings are applied, so applyParam does not overwrite them with
        // defaults.
        color->found = true;
        CError* error = nullptr;
        // Only the features the colour allows the user to edit are set; the other attributes keep
        // the values the colour was given.
        if (color->editableBrightness)
            error = color->setAttrDouble(CString("brightness"), boundBrightness(*color, record.brightness), true);
        if (!error && color->editableContrast)
            error = color->setAttrDouble(CString("contrast"), std::clamp(record.contrast, 0.0, 1.0), true);
        if (!error && color->editableOpacity)
            error = color->setAttrDouble(CString("opacity"), std::clamp(record.opacity, 0.0, 1.0), true);
        if (!error && color->editableTone)
            error = color->setAttrStringVerbatim(CString("tone"), formatTone(record.tone), true);
        if (error)
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CDynamicPalette::applyDefaults(CDynamicColor& color)
{
    // A colour named in copyDefaultFrom lends its current values; an unknown name falls back to
    // the colour's own defaults.
    CDynamicColor* source = color.copyDefaultFrom.isEmpty() ? nullptr : findColor(color.copyDefaultFrom);
    const auto number = [&](const char* attr, double own) { return source ? source->getAttrDouble(attr) : own; };
    CError* error = nullptr;
    if (color.editableBrightness)
        error = color.setAttrDouble(CString("brightness"), number("brightness", color.defaultBrightness), true);
    if (!error && color.editableContrast)
        error = color.setAttrDouble(CString("contrast"), number("contrast", color.defaultContrast), true);
    if (!error && color.editableOpacity)
        error = color.setAttrDouble(CString("opacity"), number("opacity", color.defaultOpacity), true);
    if (!error && color.editableTone)
        error = color.setAttrStringVerbatim(
            CString("tone"), source ? source->getAttrString("tone") : formatTone(color.defaultTone), true);
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

CError* CDynamicPalette::writeParam()
{
    CUIParam* param = findPaletteParam();
    if (!param)
        return nullptr;
    CWriteSeqBuffer buffer;
    CError* error = buffer.writeU32(kParamVersion);
    for (auto* entry = colors.first(); entry && !error; entry = entry->next()) {
        const CDynamicColor& color = *entry->value;
        // Only colours the user can edit are written, so the block holds nothing else.
        if (!color.hasEditableFeature())
            continue;
        error = buffer.writeString(entry->key);
        for (const char* attr : { "brightness", "contrast", "opacity" }) {
            if (!error)
                error = writeF64(buffer, color.getAttrDouble(attr));
        }
        for (const char* attr : { "tone", "tone2", "tone3" }) {
            if (!error)
                error = buffer.writeU32(CDynamicColor::parseTone(color.getAttrString(attr)));
        }
    }
    if (!error)
        error = buffer.writeString(CString());
    CByteBuffer block;
    if (!error)
        error = buffer.moveTo(block);
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    // The whole block is set between beginChange and endChange, so each write is one change of the
    // parameter.
    param->beginChange(false, 0, nullptr, false);
    param->setRawData(0, 0, static_cast<CByteBuffer&&>(block));
    param->endChange(false);
    return nullptr;
}

// --- The colour editor's list

CError* CDynamicPalette::buildColorList()
{
    CValueList* list = nullptr;
    if (CError* error = findObjectByAttr(list, CString("color-list"), true))
        return addError(error, ZEL_HERE, getFullName());
    CStringArray items;
    for (std::int32_t i = 0; i < getChildCount(); ++i) {
        CObject* child = getChild(i);
        // Only direct children are listed: each editable colour becomes an item
        // "[IMG=is.button#Color:name] title;name", with the colour's name after the semicolon.
        if (auto* color = dynamic_cast<CDynamicColor*>(child)) {
            if (!color->hasEditableFeature())
                continue;
            CString item("[IMG=is.button#Color:");
            item.append(color->name).append(CString("] ")).append(color->getAttrString("title"));
            item.append(CString(";")).append(color->name);
            items.add(item);
        } else if (child->getTag() == "core:object" && !child->getAttrString("title").isEmpty()) {
            CString header("[IMG=is.button#Color:Invisible] [B]");
            header.append(child->getAttrString("title")).append(CString("[/B][IMG=is.button#IconCMD:Invisible]"));
            items.add(CValueList::setItemAvailable(header, false));
        }
    }
    if (CError* error = list->setValues(items))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
