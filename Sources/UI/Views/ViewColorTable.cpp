/*
 * Turns indexed colour names and image-set slot names into rows of colour pointers, one row per
 * colour state, looked up in the root table's dynamic palette. Setters only record names and flag
 * the table dirty. update re-resolves every row when dirty or when the root's palette is another
 * one. getColor and getSlotColor update, then read the current row that selectRow chose.
 * colorInRow and slotColorInRow only read and bounds-check. Problems go to the problem ledger when
 * one is set, otherwise straight to the log.
 */
#include "UI/Views/ViewColorTable.h"

#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/ProblemLedger.h"
#include "UI/Palette/DynamicPalette.h"
#include "UI/Views/LayoutFormulaEngine.h"
#include "UI/Windows/UIClock.h"

#include <climits>

namespace zel {

CViewColorTable::CViewColorTable(const CString& ownerName) : ownerName(ownerName)
{
    // Row 0, state "", is the base row that findOrAddRow falls back to; index 0 of both name lists
    // starts as an empty name.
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

void CViewColorTable::setName(CStringArray& names, std::int32_t i, const CString& name)
{
    if (i < 0)
        return; // no entry can have a negative index
    // Grows with empty names up to i: with 2 names and i = 4, indices 2, 3 and 4 are added. A
    // failed add keeps those already added, leaves the name unset and keeps the table dirty.
    if (names.count() <= i) {
        dirty = true;
        while (names.count() <= i) {
            if (!names.addEmpty()) {
                logOutOfMemory("name", i);
                return;
            }
        }
    }
    if (!(names[i] == name)) {
        names[i] = name;
        dirty = true;
    }
}

void CViewColorTable::setColorName(std::int32_t i, const CString& name) { setName(colorNames, i, name); }

void CViewColorTable::setSlotName(std::int32_t j, const CString& name) { setName(slotNames, j, name); }

void CViewColorTable::setRawColor(std::int32_t i, CColor* color)
{
    if (i < 0)
        return;
    // The "RAW" name makes resolve take rawColors[i] instead of asking the palette.
    setColorName(i, CString("RAW"));
    // rawColorCount, not the array's capacity, marks which entries were written; the gap up to i
    // is filled with null.
    if (rawColorCount <= i) {
        if (!rawColors.growToAtLeast(i + 1)) {
            logOutOfMemory("raw colour", i);
            return;
        }
        while (rawColorCount <= i)
            rawColors[rawColorCount++] = nullptr;
    }
    rawColors[i] = color;
    dirty = true;
}

void CViewColorTable::setDisabledNames(const CString& name)
{
    // Both disabled names take the same value, and the table is flagged dirty even when nothing
    // changed.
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
    // Compared with sameLayoutValue, not ==, before the table is flagged dirty.
    if (sameLayoutValue(value, level))
        return;
    level = value;
    dirty = true;
}

std::int32_t CViewColorTable::findOrAddRow(const CString& colorState)
{
    // Linear search; a state met before keeps its row index, so rows handed to painting threads
    // stay valid.
    for (std::int32_t r = 0; r < colorStates.count(); ++r) {
        if (colorStates[r] == colorState)
            return r;
    }
    // Without room for the row the state is drawn in the base row's colours.
    if (!colorStates.add(colorState)) {
        logOutOfMemory("colour state row", colorStates.count());
        return 0;
    }
    dirty = true;
    return colorStates.count() - 1;
}

CString CViewColorTable::fullName(const CString& name, const CString& colorState) const
{
    // Example: base "Button", name "Text", state "Active" gives "ButtonText_Active"; name "/Text"
    // with state "" gives "Text".
    CString full = name.charAt(0) == '/' ? name.mid(1) : CString::concat(baseName, name);
    if (!colorState.isEmpty())
        full = CString::concat(CString::concat(full, "_"), colorState);
    return full;
}

std::int32_t CViewColorTable::resolve(const CStringArray& names, CArray<CColor*>& out, bool rawNames)
{
    const std::int32_t width = names.count();
    // Row-major layout: entry r * width + i. With 3 names and 2 states there are 6 entries, and
    // row 1, name 2 is entry 5. The product is taken in 64 bits so it cannot wrap before the
    // INT32_MAX check.
    const std::int64_t total = std::int64_t(colorStates.count()) * width;
    if (total > INT32_MAX || !out.growToAtLeast(std::int32_t(total))) {
        logOutOfMemory("colour table entries", total);
        return 0;
    }
    for (std::int32_t r = 0; r < colorStates.count(); ++r) {
        for (std::int32_t i = 0; i < width; ++i) {
            const CString& name = names[i];
            CColor*& entry = out[r * width + i];
            // Only the colour names honour "RAW"; slot names are always looked up in the palette.
            if (rawNames && name == "RAW")
                entry = i < rawColorCount ? rawColors[i] : nullptr;
            else
                entry = palette->getColor(fullName(name, colorStates[r]), level);
        }
    }
    return std::int32_t(total);
}

void CViewColorTable::logOutOfMemory(const char* what, std::int64_t count) const
{
    static constexpr const char* kNoMemory = "A part of the editor is drawn in fallback colours: memory ran out for its colour "
                                             "table (%s %lld).";
    // The kind holds only the format and what, so a ledger groups lines of one kind whatever the
    // count.
    reportProblem(CProblemKind(kNoMemory, what), CProblemLine(kNoMemory, what, static_cast<long long>(count)));
}

void CViewColorTable::reportProblem(CProblemKind kind, const char* message) const
{
    if (problems)
        problems->logObjectProblem(kind, message, ownerName);
    else
        logObjectProblem(message, ownerName);
}

void CViewColorTable::update()
{
    // A table without a root resolves nothing and keeps its previous colours.
    if (!root) {
        logLine("RootColors IS NULL", true);
        return;
    }
    if (dirty)
        updateTime = double(uiClockNanos() - processStartTime) * 1e-9;
    // The table is clean and the palette unchanged, so the resolved rows stay as they are.
    if (!dirty && palette == root->palette)
        return;
    dirty = false;
    palette = root->palette;
    if (!palette) {
        logLine("PALETTE IS NULL", true);
        return;
    }
    colorCount = resolve(colorNames, colors, true);
    slotColorCount = resolve(slotNames, slotColors, false);
    // The disabled colours are taken at level 0, not at the table's level.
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
    // i must lie inside a row, or it would read the next row; k < colorCount rejects rows added
    // since the last update and all rows when resolve returned 0.
    if (i >= 0 && i < colorNames.count() && k >= 0 && k < colorCount)
        return colors[k];
    static constexpr const char* kOutside = "A colour index %i lies outside the colour table; the fallback colour is used.";
    reportProblem(kOutside, CProblemLine(kOutside, int(i)));
    return fallback();
}

CColor* CViewColorTable::slotColorInRow(std::int32_t row, std::int32_t j) const
{
    const std::int32_t k = slotNames.count() * row + j;
    if (j >= 0 && j < slotNames.count() && k >= 0 && k < slotColorCount)
        return slotColors[k];
    static constexpr const char* kOutside =
        "A colour slot %i (state %i) lies outside the colour table; the fallback colour is used.";
    reportProblem(kOutside, CProblemLine(kOutside, int(j), int(row)));
    return fallback();
}

} // namespace zel
