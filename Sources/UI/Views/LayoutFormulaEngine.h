#pragma once

#include "Core/Array.h"
#include "Core/ProblemLedger.h"

#include <cstdint>

namespace zel {

class CViewArea;

// Instructions of layout formulas, programs in reverse Polish notation. PushConst and
// PushVar are followed by one operand word (a constant or variable index); the others stand
// alone. Words from 14 on are skipped.
enum class ELayoutOp : std::uint32_t {
    PushConst = 0,
    Div = 1,
    DivOr = 2, // a b c: a / b, or c when b is zero, infinite or NaN
    Half = 3,
    Floor = 4,
    Max = 5,
    MaxN = 6, // x1 ... xn n: the largest of -1e20 and the xs; 0 when n is 0
    Min = 7,
    Clamp = 8, // x lo hi: the upper bound wins when lo > hi
    Sub = 9,
    Mul = 10,
    Add = 11,
    Round = 12, // half away from zero
    PushVar = 13,
};

class CLayoutFormulaEngine;

// A formula program under construction (or a scratch buffer of the layout pass).
class CLayoutFormula {
public:
    CLayoutFormula& clear() noexcept
    {
        count = 0;
        complete = true;
        return *this;
    }
    std::int32_t length() const noexcept { return count; }
    // False once a word could not be added for want of memory (until the next clear): such
    // a program is never run.
    bool isComplete() const noexcept { return complete; }
    const std::uint32_t* words() const noexcept { return buffer.data(); }

    // Appending: each returns the program, so that a formula reads as a chain of calls.
    CLayoutFormula& op(ELayoutOp op) { return word(std::uint32_t(op)); }
    CLayoutFormula& pushVar(std::int32_t variable) { return op(ELayoutOp::PushVar).word(std::uint32_t(variable)); }
    // The value as one of the engine's shared constants (added when new).
    CLayoutFormula& pushConst(CLayoutFormulaEngine& engine, double value);
    // Appends `count` items' MaxN: PushConst(count), MaxN.
    CLayoutFormula& maxN(CLayoutFormulaEngine& engine, std::int32_t count);
    // Appends another program's words.
    CLayoutFormula& append(const CLayoutFormula& other);
    CLayoutFormula& assign(const CLayoutFormula& other) { clear(); return append(other); }

private:
    CLayoutFormula& word(std::uint32_t w)
    {
        if (!buffer.growToHold(count))
            complete = false;
        else
            buffer[count++] = w;
        return *this;
    }

    CArray<std::uint32_t> buffer;
    std::int32_t count = 0;
    bool complete = true;
};

// Areas waiting for one kind of work; also the detached batch that the layout pass works
// through. A batch member that leaves early leaves a hole (null), so that a member can be
// taken out by its slot without moving the others.
class CPendingAreaList {
public:
    // Slots in use, holes included, and the members among them.
    std::int32_t slotCount() const noexcept { return count; }
    std::int32_t memberCount() const noexcept { return live; }
    bool hasMembers() const noexcept { return live > 0; }
    // The member at slot i (0 to slotCount() - 1); null for a hole.
    CViewArea* slot(std::int32_t i) const noexcept { return areas[i]; }

    // False (nothing changed) when the list cannot grow.
    bool append(CViewArea* area);
    std::int32_t capacity() const noexcept { return areas.capacity(); }
    bool isInline() const noexcept { return areas.isInline(); }
    // Removes the first occurrence, keeping the order of the others; false when absent.
    bool remove(CViewArea* area);
    // Leaves a hole at slot i.
    void clearSlot(std::int32_t i) noexcept;
    // The last or first member (holes skipped), taken out; null when there is none.
    CViewArea* takeLast() noexcept;
    CViewArea* takeFirst() noexcept;
    void reset() noexcept { count = live = head = 0; }

private:
    CArray<CViewArea*> areas;
    std::int32_t count = 0; // slots in use, holes included
    std::int32_t live = 0;  // members
    std::int32_t head = 0;  // no member lies before it
};

// What the user reads when memory runs out as the editor is laid out.
inline constexpr const char kLayoutShortOfMemory[] =
    "Parts of the editor keep their last place and size: memory ran out as they were laid out.";

// The numeric engine of a window tree's layout: paged variables whose values are plain or
// computed by formulas, eager depth-first propagation of every change to the formulas that
// read it, and the pending lists of areas that still have work to do. One thread only.
class CLayoutFormulaEngine {
public:
    enum EPendingList : std::int32_t { RebuildList = 0, ContentList = 1, RedrawList = 2, GeometryList = 3 };
    static constexpr std::int32_t kPendingListCount = 4;
    static constexpr std::int32_t kPageSize = 2048;
    static constexpr std::int32_t kStackSize = 256;
    static constexpr std::int32_t kMaxLevel = 201;
    // Relative tolerance under which a value counts as unchanged.
    static constexpr double kChangeTolerance = 2.2204461e-16;
    // Relative tolerance under which two constants are shared.
    static constexpr double kConstantTolerance = 0.0001;

    CLayoutFormulaEngine() = default;
    ~CLayoutFormulaEngine();
    CLayoutFormulaEngine(const CLayoutFormulaEngine&) = delete;
    CLayoutFormulaEngine& operator=(const CLayoutFormulaEngine&) = delete;

    static void* operator new(std::size_t n) noexcept;
    static void operator delete(void* block) noexcept;

    // A new variable owned by `owner`, value 0, no formula; valueRef points at its value for
    // as long as the variable lives (pages never move). When memory runs out: -1 (logged), a
    // valueRef that reads 0, and every operation given that index does nothing.
    std::int32_t createVariable(CViewArea* owner, const double*& valueRef);
    // Gives the variable back. Formulas that read it are removed (they keep their values).
    void releaseVariable(std::int32_t index);
    // Gives the variable the formula (copied) and computes it; an identical formula is a no-op.
    // A formula that cannot be stored or linked for want of memory (logged) leaves the variable
    // a plain value.
    void setFormula(std::int32_t index, const std::uint32_t* program, std::int32_t length);
    void setFormula(std::int32_t index, const CLayoutFormula& formula);
    // Makes the variable a plain value.
    void setValue(std::int32_t index, double value);
    // Removes the formula and keeps the value.
    void clearFormula(std::int32_t index);
    // The index of a constant shared within tolerance, added when new; -1 when memory runs out.
    std::int32_t addConstant(double value);

    // Queues the area for the work of a list (EPendingList), once however often it is asked;
    // without memory the area is left out (logged).
    void addPendingArea(std::int32_t list, CViewArea* area);
    // Takes the area off every list it waits in (an area that goes).
    void removePendingArea(CViewArea* area);
    // The list itself, or null while it is absent.
    const CPendingAreaList* pendingList(std::int32_t list) const noexcept { return pending[list]; }
    // Detaches a list for a drainer: the engine starts a fresh one with the next area added.
    // Null when the list is absent or empty.
    CPendingAreaList* takePendingList(std::int32_t list) noexcept;
    // Ends a drained list; it is kept for reuse, so steady-state passes allocate nothing.
    void freePendingList(CPendingAreaList* list) noexcept;

    // A variable's current value; 0 for -1 (a variable that could not be made).
    double value(std::int32_t index) const noexcept { return isValidIndex(index) ? entry(index).value : 0.0; }
    // For tests: the words of the variable's formula (0 for a plain value), the variables whose
    // formulas read it, the pages' room and the shared constants.
    std::int32_t formulaLength(std::int32_t index) const noexcept { return entry(index).formula.count; }
    std::int32_t dependantCount(std::int32_t index) const noexcept { return entry(index).dependants.count; }
    std::int32_t dependant(std::int32_t index, std::int32_t i) const noexcept
    {
        return std::int32_t(entry(index).dependants.data()[i]);
    }
    std::int32_t variableCapacity() const noexcept { return capacity; }
    std::int32_t constantCount() const noexcept { return constantsCount; }
    // Blocks this engine has taken from the allocator so far (pages, lists, grown arrays):
    // tests and benchmarks check that evaluation takes none.
    std::uint64_t allocationCount() const noexcept { return allocations; }

    // What the window has written to the user's log. The engine is the one object that every
    // area of a window's tree shares: the tree's layout, painting and pointer handling write
    // a problem that they meet again and again through it, once for the window.
    CProblemLedger& problems() noexcept { return problemLedger; }
    // Where a shortage of memory is said, once: the window's ledger, unless the windows of an
    // editor share the editor's, as each of them meets a shortage when one does.
    void shareShortages(CProblemLedger& ledger) noexcept { shortages = &ledger; }

private:
    // A small array of u32 stored inline up to N entries, then in an allocator block.
    template <std::int32_t N>
    struct CInlineWords {
        std::uint32_t* heap = nullptr;
        std::int32_t count = 0;
        std::int32_t cap = N;
        std::uint32_t local[N];

        std::uint32_t* data() noexcept { return heap ? heap : local; }
        const std::uint32_t* data() const noexcept { return heap ? heap : local; }
    };

    struct CVariable {
        double value;
        CViewArea* owner;
        CInlineWords<12> formula;
        std::int32_t nextFree;
        CInlineWords<3> dependants;
        // Scratch of the propagation wave that last reached the variable.
        std::uint32_t wave;
        std::int32_t pendingInputs; // inputs in the wave not yet settled
        std::int32_t level;         // recursion level at which it is assigned
        std::int32_t nextWork;
        std::int32_t nextReached;
        bool inputChanged;
        bool settled;
    };

    CVariable& entry(std::int32_t index) noexcept { return pages[index >> 11][index & (kPageSize - 1)]; }
    const CVariable& entry(std::int32_t index) const noexcept { return pages[index >> 11][index & (kPageSize - 1)]; }
    bool isValidIndex(std::int32_t index) const noexcept { return index >= 0 && index < capacity; }

    enum class EShortage : std::uint8_t { kVariables, kFormula, kFormulaLinks, kConstants, kPendingAreas };

    template <std::int32_t N>
    bool reserveWords(CInlineWords<N>& words, std::int32_t n);
    template <std::int32_t N>
    void freeWords(CInlineWords<N>& words) noexcept;

    bool resizeVariablePages(std::int32_t count);
    // Enters the variable among the dependants of every variable its formula reads (or takes
    // it out); false when a list could not grow.
    bool linkFormula(std::int32_t index, bool unlink);
    // Runs the formula; false when it leaves no single value.
    [[gnu::noinline]] bool run(const CVariable& variable, double& result) const noexcept;
    // Stores a computed value and queues the owner; false when unchanged or too deep.
    bool store(std::int32_t index, std::int32_t level, double v);
    void propagate(std::int32_t origin, std::int32_t level);
    void settle(CVariable& variable, bool changed, std::int32_t& ready);
    // Depth-first recomputation, for formulas that read each other in a cycle.
    void evaluate(std::int32_t index, std::int32_t level);
    void assignComputed(std::int32_t index, std::int32_t level, double v);
    CPendingAreaList* newPendingList() noexcept;
    // Counts a block taken from the allocator.
    void noteAllocation() noexcept { ++allocations; }
    // Logs that memory ran out, with this kind of thing as the detail, once for the ledger of
    // shortages.
    void reportShortage(EShortage kind);

    CArray<double> constants;
    std::int32_t constantsCount = 0;
    std::int32_t freeHead = -1;
    CPendingAreaList* pending[kPendingListCount] = {};
    CPendingAreaList* spareLists[kPendingListCount] = {};
    std::int32_t spareCount = 0;
    std::int32_t capacity = 0;
    std::int32_t pageCount = 0;
    CArray<CVariable*> pages;
    std::uint64_t allocations = 0;
    std::uint32_t wave = 0;
    CProblemLedger problemLedger;
    CProblemLedger* shortages = &problemLedger;
};

// Two values are equal within the engine's relative tolerance.
inline bool sameLayoutValue(double a, double b) noexcept
{
    const double d = a - b;
    const double limit = ((a < 0 ? -a : a) + (b < 0 ? -b : b)) * CLayoutFormulaEngine::kChangeTolerance;
    return !((d < 0 ? -d : d) > limit);
}

} // namespace zel
