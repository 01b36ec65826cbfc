/*
 * Maps a view's colour and slot indices to palette colours, one row per colour state. The setters
 * record names, raw colours, palette, level and states, and mark the table dirty. update then
 * resolves every name of every state row into flat arrays, using the root table's palette.
 * getColor and getSlotColor update first and then read the current row. Bad indices are logged and
 * answered by the palette's colour for an empty name.
 */
#include "UI/ViewColorTable.h"

#include "Core/Globals.h"
#include "Core/Log.h"
#include "UI/DynamicPalette.h"
#include "UI/LayoutFormulaEngine.h"
#include "UI/UIClock.h"

#include <cstdio>

namespace zel {

CViewColorTable::CViewColorTable(const CString& ownerName) : ownerName(ownerName)
{
    // Index 0 of both name arrays and state row 0 exist from the start, as empty strings.
    colorNames.addEmpty();
    slotNames.addEmpty();
    colorStates.addEmpty();
}

void CViewColorTable::setBaseName(const CString& name)
{
    if (baseName == name)
        return;
    baseName = name;
    dirty = true;
}

void CViewColorTable::setName(CStringArray& names, std::int32_t i, const CString& name, bool& dirty)
{
    if (i < 0)
        return; // no entry can have a negative index
    // Growing pads with empty names up to i. Setting index 3 on a one-entry array adds three
    // entries and marks the table dirty even when the name stays empty.
    if (names.count() <= i) {
        while (names.count() <= i)
            names.addEmpty();
        dirty = true;
    }
    if (!(names[i] == name)) {
        names[i] = name;
        dirty = true;
    }
}

void CViewColorTable::setColorName(std::int32_t i, const CString& name) { setName(colorNames, i, name, dirty); }

void CViewColorTable::setSlotName(std::int32_t j, const CString& name) { setName(slotNames, j, name, dirty); }

void CViewColorTable::setRawColor(std::int32_t i, CColor* color)
{
    if (i < 0)
        return;
    // The name "RAW" makes resolve take rawColors[i] instead of asking the palette.
    setColorName(i, CString("RAW"));
    // rawColorCount counts the entries filled so far; new entries up to i start as null.
    if (rawColorCount <= i) {
        rawColors.growToAtLeast(i + 1);
        while (rawColorCount <= i)
            rawColors[rawColorCount++] = nullptr;
    }
    rawColors[i] = color;
    dirty = true;
}

void CViewColorTable::setDisabledNames(const CString& name)
{
    disabledName = name;
    disabledTextName = name;
    dirty = true;
}

void CViewColorTable::setPalette(CDynamicPalette* newPalette)
{
    if (palette == newPalette)
        return;
    palette = newPalette;
    dirty = true;
}

void CViewColorTable::setLevel(double value)
{
    if (sameLayoutValue(value, level))
        return;
    level = value;
    dirty = true;
}

std::int32_t CViewColorTable::findOrAddRow(const CString& colorState)
{
    // A colour state already seen reuses its row. A new state appends a row and forces the table
    // to be resolved again.
    for (std::int32_t r = 0; r < colorStates.count(); ++r) {
        if (colorStates[r] == colorState)
            return r;
    }
    colorStates.add(colorState);
    dirty = true;
    return colorStates.count() - 1;
}

CString CViewColorTable::fullName(const CString& name, const CString& colorState) const
{
    // A leading '/' skips the base name. Otherwise the base name is prepended, and a non-empty
    // state is appended after '_': base "btn", name "Fill" and state "hover" give "btnFill_hover".
    CString full = name.charAt(0) == '/' ? name.mid(1) : CString::concat(baseName, name);
    if (!colorState.isEmpty())
        full = CString::concat(CString::concat(full, "_"), colorState);
    return full;
}

void CViewColorTable::resolve(const CStringArray& names, CArray<CColor*>& out, bool rawNames)
{
    const std::int32_t width = names.count();
    // The layout is row-major: the entry for row r and index i sits at r*width+i.
    out.growToAtLeast(colorStates.count() * width);
    for (std::int32_t r = 0; r < colorStates.count(); ++r) {
        for (std::int32_t i = 0; i < width; ++i) {
            const CString& name = names[i];
            CColor*& entry = out[r * width + i];
            // Only colour names honour "RAW"; slot names always go to the palette.
            if (rawNames && name == "RAW")
                entry = i < rawColorCount ? rawColors[i] : nullptr;
            else
                entry = palette->getColor(fullName(name, colorStates[r]), level);
        }
    }
}

void CViewColorTable::update()
{
    if (!root) {
        logLine("RootColors IS NULL", true);
        return;
    }
    // Stamps, in seconds since process start, each update that finds the table dirty.
    if (dirty)
        updateTime = double(uiClockNanos() - processStartTime) * 1e-9;
    // A clean table is left alone unless the root's palette changed, which forces resolution.
    if (!dirty && palette == root->palette)
        return;
    dirty = false;
    // The root table's palette replaces any palette set through setPalette.
    palette = root->palette;
    // dirty is already cleared, so a null palette is retried only after a setter marks the table
    // dirty or the root palette changes.
    if (!palette) {
        logLine("PALETTE IS NULL", true);
        return;
    }
    resolve(colorNames, colors, true);
    colorCount = colorStates.count() * colorNames.count();
    resolve(slotNames, slotColors, false);
    slotColorCount = colorStates.count() * slotNames.count();
    // Disabled colours are looked up by their plain name at level 0, without base name or state.
    disabledColor = palette->getColor(disabledName, 0.0);
    disabledTextColor = palette->getColor(disabledTextName, 0.0);
}

CColor* CViewColorTable::fallback() const
{
    return palette ? palette->getColor(CString(), 0.0) : nullptr;
}

CColor* CViewColorTable::getColor(std::int32_t i)
{
    update();
    return colorInRow(currentRow, i);
}

CColor* CViewColorTable::getSlotColor(std::int32_t j)
{
    update();
    return slotColorInRow(currentRow, j);
}

CColor* CViewColorTable::colorInRow(std::int32_t row, std::int32_t i) const
{
    // An index beyond the row would read another row's colour.
    const std::int32_t k = colorNames.count() * row + i;
    // k must also lie below the resolved count, which stays as it was until the next update. With
    // 3 names and 2 rows the count is 6: row 1 and index 2 give k 5, while row 2 gives k 8, which
    // is rejected.
    if (i >= 0 && i < colorNames.count() && k >= 0 && k < colorCount)
        return colors[k];
    char line[64];
    std::snprintf(line, sizeof line, "WRONG COLOR INDEX %i", int(i));
    logLine(line, true);
    return fallback();
}

CColor* CViewColorTable::slotColorInRow(std::int32_t row, std::int32_t j) const
{
    // Applies the same row and count bounds as colorInRow, using the slot names and
    // slotColorCount.
    const std::int32_t k = slotNames.count() * row + j;
    if (j >= 0 && j < slotNames.count() && k >= 0 && k < slotColorCount)
        return slotColors[k];
    char line[96];
    std::snprintf(line, sizeof line, "WRONG SLOT INDEX %i (state %i) // %p", int(j), int(row),
                  static_cast<const void*>(this));
    logLine(line, true);
    return fallback();
}

} // namespace zel
