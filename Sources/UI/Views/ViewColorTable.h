#pragma once

#include "Core/Array.h"
#include "Core/StringArray.h"

#include <cstdint>

namespace zel {

class CColor;
class CDynamicPalette;
class CProblemKind;
class CProblemLedger;

// A view's colours by index, resolved by name against the tree's dynamic palette. A name is
// base name + colour name + "_" + colour state ("ButtonText_Active"); a name starting with "/"
// ignores the base name and "RAW" stands for a colour the view supplies. One row of resolved
// colours per colour state met; everything is resolved again only when something changed or
// the root's palette did.
//
// Rows are chosen and colours resolved on the main thread (initialisation, attributes, drawing
// preparation); painting threads only read a row they were handed (colorInRow, slotColorInRow).
class CViewColorTable {
public:
    explicit CViewColorTable(const CString& ownerName);
    CViewColorTable(const CViewColorTable&) = delete;
    CViewColorTable& operator=(const CViewColorTable&) = delete;

    // Each setter flags the table for the next update when it changes anything; an index
    // beyond the names grows them (logged and left out without memory), a negative one is
    // ignored.
    void setBaseName(const CString& name);
    const CString& getBaseName() const noexcept { return baseName; }
    // The name of colour i (getColor) and of image-set slot j (getSlotColor).
    void setColorName(std::int32_t i, const CString& name);
    // Colour i becomes one the view supplies ("RAW"); the view keeps it alive.
    void setRawColor(std::int32_t i, CColor* color);
    void setSlotName(std::int32_t j, const CString& name);
    // The palette name of the disabled colour and of the disabled text colour, taken whole.
    void setDisabledNames(const CString& name);
    void setPalette(CDynamicPalette* newPalette);
    // The root view's table, whose palette every update takes.
    void setRoot(CViewColorTable* rootTable) noexcept { root = rootTable; }
    // The gradient position (0 to 1) at which the colours are taken from their ramps.
    void setLevel(double value);
    double getLevel() const noexcept { return level; }
    void markDirty() noexcept { dirty = true; }
    // Where the table writes what it meets while the window paints (an index beyond the names,
    // memory that ran out): the window's ledger, so that a line comes once, not with each
    // frame. Without one the lines go to the log as they come.
    void setProblems(CProblemLedger* ledger) noexcept { problems = ledger; }

    // The row of a colour state, appended (and the table flagged dirty) when new.
    std::int32_t findOrAddRow(const CString& colorState);
    // Makes the row of the colour state the current row.
    void selectRow(const CString& colorState) { currentRow = findOrAddRow(colorState); }
    std::int32_t getCurrentRow() const noexcept { return currentRow; }

    // Resolves the names when something changed or the root's palette is another one.
    void update();
    // Main thread: update, then the colour of the current row.
    CColor* getColor(std::int32_t i);
    CColor* getSlotColor(std::int32_t j);
    // Any thread, after the main thread's update: the colour of a given row; reads only.
    CColor* colorInRow(std::int32_t row, std::int32_t i) const;
    CColor* slotColorInRow(std::int32_t row, std::int32_t j) const;
    // The palette of the last update (the root's).
    CDynamicPalette* getPalette() const noexcept { return palette; }
    CColor* getDisabledColor() const noexcept { return disabledColor; }
    CColor* getDisabledTextColor() const noexcept { return disabledTextColor; }

    std::int32_t getRowCount() const noexcept { return colorStates.count(); }
    std::int32_t getSlotCount() const noexcept { return slotNames.count(); }
    std::int32_t getColorNameCount() const noexcept { return colorNames.count(); }
    const CString& getSlotName(std::int32_t j) const { return slotNames[j]; }
    // Seconds from the process's start to the last update that found a change.
    double getUpdateTime() const noexcept { return updateTime; }
    bool isDirty() const noexcept { return dirty; }

private:
    void setName(CStringArray& names, std::int32_t i, const CString& name);
    CString fullName(const CString& name, const CString& colorState) const;
    // Resolves one colour per name and colour state into out; the count of entries filled,
    // 0 when out cannot hold them (every colour then falls back).
    std::int32_t resolve(const CStringArray& names, CArray<CColor*>& out, bool rawNames);
    void logOutOfMemory(const char* what, std::int64_t count) const;
    void reportProblem(CProblemKind kind, const char* message) const;
    CColor* fallback() const;

    CString baseName;
    CArray<CColor*> colors;
    CStringArray colorNames;
    CStringArray slotNames;
    CStringArray colorStates;
    std::int32_t currentRow = 0;
    CColor* disabledColor = nullptr;
    CString disabledName { "Disabled" };
    CColor* disabledTextColor = nullptr;
    CString disabledTextName { "DisabledText" };
    CDynamicPalette* palette = nullptr;
    double level = 0.0;
    double updateTime = 0.0;
    bool dirty = true;
    CArray<CColor*> rawColors;
    std::int32_t rawColorCount = 0;
    CViewColorTable* root = nullptr;
    CArray<CColor*> slotColors;
    std::int32_t colorCount = 0;
    std::int32_t slotColorCount = 0;
    CString ownerName;
    CProblemLedger* problems = nullptr;
};

} // namespace zel
