#include "UI/Views/LayoutFormulaEngine.h"

#include "Core/Log.h"
#include "Core/Rounding.h"
#include "UI/Views/ViewArea.h"

#include <cmath>
#include <cstring>
#include <new>

namespace zel {

// --- CLayoutFormula

CLayoutFormula& CLayoutFormula::pushConst(CLayoutFormulaEngine& engine, double value)
{
    const std::int32_t constant = engine.addConstant(value);
    if (constant < 0) {
        complete = false;
        return *this;
    }
    return op(ELayoutOp::PushConst).word(std::uint32_t(constant));
}

CLayoutFormula& CLayoutFormula::maxN(CLayoutFormulaEngine& engine, std::int32_t n)
{
    return pushConst(engine, double(n)).op(ELayoutOp::MaxN);
}

CLayoutFormula& CLayoutFormula::append(const CLayoutFormula& other)
{
    complete = complete && other.complete;
    if (other.count == 0)
        return *this;
    if (!buffer.growToAtLeast(count + other.count)) {
        complete = false;
        return *this;
    }
    std::memcpy(buffer.data() + count, other.buffer.data(), sizeof(std::uint32_t) * std::size_t(other.count));
    count += other.count;
    return *this;
}

// --- CPendingAreaList

bool CPendingAreaList::append(CViewArea* area)
{
    if (!areas.growToHold(count))
        return false;
    areas[count++] = area;
    ++live;
    return true;
}

bool CPendingAreaList::remove(CViewArea* area)
{
    for (std::int32_t i = head; i < count; ++i) {
        if (areas[i] != area)
            continue;
        CViewArea** slots = areas.data();
        std::memmove(static_cast<void*>(slots + i), slots + i + 1, sizeof(CViewArea*) * std::size_t(count - i - 1));
        --count;
        --live;
        return true;
    }
    return false;
}

void CPendingAreaList::clearSlot(std::int32_t i) noexcept
{
    if (areas[i]) {
        areas[i] = nullptr;
        --live;
    }
}

CViewArea* CPendingAreaList::takeLast() noexcept
{
    while (count > head) {
        CViewArea* area = areas[--count];
        if (area) {
            --live;
            return area;
        }
    }
    return nullptr;
}

CViewArea* CPendingAreaList::takeFirst() noexcept
{
    while (head < count) {
        CViewArea* area = areas[head++];
        if (area) {
            --live;
            return area;
        }
    }
    return nullptr;
}

// --- CLayoutFormulaEngine: storage

void* CLayoutFormulaEngine::operator new(std::size_t n) noexcept { return memAlloc(n); }

void CLayoutFormulaEngine::operator delete(void* block) noexcept
{
    if (block)
        memFree(block);
}

CLayoutFormulaEngine::~CLayoutFormulaEngine()
{
    for (std::int32_t i = 0; i < capacity; ++i) {
        freeWords(entry(i).formula);
        freeWords(entry(i).dependants);
    }
    for (std::int32_t p = 0; p < pageCount; ++p)
        memFree(pages[p]);
    auto destroyList = [](CPendingAreaList* list) {
        if (list) {
            list->~CPendingAreaList();
            memFree(list);
        }
    };
    for (CPendingAreaList* list : pending)
        destroyList(list);
    for (std::int32_t i = 0; i < spareCount; ++i)
        destroyList(spareLists[i]);
}

template <std::int32_t N>
bool CLayoutFormulaEngine::reserveWords(CInlineWords<N>& words, std::int32_t n)
{
    if (n <= words.cap)
        return true;
    std::int32_t next = words.cap;
    while (next < n)
        next = CArray<std::uint32_t>::grownCapacity(next);
    auto* block = static_cast<std::uint32_t*>(memAlloc(sizeof(std::uint32_t) * std::size_t(next)));
    if (!block)
        return false;
    std::memcpy(block, words.data(), sizeof(std::uint32_t) * std::size_t(words.count));
    if (words.heap)
        memFree(words.heap);
    words.heap = block;
    words.cap = next;
    noteAllocation();
    return true;
}

template <std::int32_t N>
void CLayoutFormulaEngine::freeWords(CInlineWords<N>& words) noexcept
{
    if (words.heap)
        memFree(words.heap);
    words.heap = nullptr;
    words.cap = N;
    words.count = 0;
}

bool CLayoutFormulaEngine::resizeVariablePages(std::int32_t count)
{
    const std::int32_t needed = (count + kPageSize - 1) / kPageSize;
    const std::int32_t before = pages.capacity();
    if (!pages.growToAtLeast(needed))
        return false;
    if (pages.capacity() != before && !pages.isInline())
        noteAllocation();
    while (pageCount < needed) {
        auto* page = static_cast<CVariable*>(memAlloc(sizeof(CVariable) * kPageSize));
        if (!page)
            return false;
        noteAllocation();
        const std::int32_t first = pageCount * kPageSize;
        for (std::int32_t i = 0; i < kPageSize; ++i) {
            CVariable* v = new (page + i) CVariable;
            v->value = 0.0;
            v->owner = nullptr;
            v->nextFree = i + 1 < kPageSize ? first + i + 1 : -1;
            v->wave = 0;
        }
        pages[pageCount++] = page;
        capacity = pageCount * kPageSize;
    }
    return true;
}

// --- Memory

void CLayoutFormulaEngine::reportShortage(EShortage kind)
{
    // Every view of every window asks again while memory is short, for one thing or another:
    // the user hears of the shortage once, with what ran short first as its detail.
    if (!shortages->isNew(kLayoutShortOfMemory))
        return;
    static constexpr const char* kWhat[] = { "variables", "formula", "formula links", "constants", "pending areas" };
    logProblem(kLayoutShortOfMemory);
    logProblemFormatted("Layout engine: no memory for %s.", kWhat[unsigned(kind)]);
}

// --- Variables

std::int32_t CLayoutFormulaEngine::createVariable(CViewArea* owner, const double*& valueRef)
{
    if (freeHead < 0) {
        const std::int32_t first = capacity;
        if (!resizeVariablePages(capacity + 1)) {
            reportShortage(EShortage::kVariables);
            static constexpr double kNoValue = 0.0;
            valueRef = &kNoValue;
            return -1;
        }
        freeHead = first;
    }
    const std::int32_t index = freeHead;
    CVariable& v = entry(index);
    freeHead = v.nextFree;
    v.value = 0.0;
    v.owner = owner;
    v.formula.count = 0;
    v.dependants.count = 0;
    valueRef = &v.value;
    return index;
}

void CLayoutFormulaEngine::releaseVariable(std::int32_t index)
{
    if (!isValidIndex(index))
        return;
    CVariable& v = entry(index);
    // A dependant's formula reads this variable: remove it from every source it reads, not
    // only from this one, so that no source keeps a link to an index about to be reused.
    // Clearing a dependant takes it off this list, so the list shrinks as it is walked.
    while (v.dependants.count > 0) {
        const std::int32_t before = v.dependants.count;
        const std::int32_t dependant = std::int32_t(v.dependants.data()[0]);
        if (isValidIndex(dependant))
            clearFormula(dependant);
        if (v.dependants.count == before) {
            std::uint32_t* items = v.dependants.data();
            std::memmove(items, items + 1, sizeof(std::uint32_t) * std::size_t(before - 1));
            --v.dependants.count;
        }
    }
    clearFormula(index);
    freeWords(v.formula);
    freeWords(v.dependants);
    v.value = 0.0;
    v.owner = nullptr;
    v.nextFree = freeHead;
    freeHead = index;
}

namespace {

// Calls visit(variable) for each PushVar operand of a program, in order.
template <typename Visit>
void forEachSource(const std::uint32_t* words, std::int32_t count, Visit visit)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const auto op = ELayoutOp(words[i]);
        if (op == ELayoutOp::PushConst)
            ++i;
        else if (op == ELayoutOp::PushVar && i + 1 < count)
            visit(std::int32_t(words[++i]));
    }
}

} // namespace

// A variable stands in a source's dependants once while its formula reads the source, and
// every link follows the full unlink of the previous formula: so only a source named twice
// in one program could repeat, and the entry to unlink is found from the end, where the
// latest links are (variables with many readers, like the scale, have thousands).
bool CLayoutFormulaEngine::linkFormula(std::int32_t index, bool unlink)
{
    const CVariable& v = entry(index);
    const std::uint32_t* words = v.formula.data();
    std::int32_t position = 0;
    bool linked = true;
    forEachSource(words, v.formula.count, [&](std::int32_t source) {
        const std::int32_t seen = position++;
        if (!isValidIndex(source) || !linked)
            return;
        auto& list = entry(source).dependants;
        std::uint32_t* items = list.data();
        if (unlink) {
            std::int32_t at = list.count - 1;
            while (at >= 0 && items[at] != std::uint32_t(index))
                --at;
            if (at >= 0) {
                std::memmove(items + at, items + at + 1, sizeof(std::uint32_t) * std::size_t(list.count - at - 1));
                --list.count;
            }
            return;
        }
        bool repeated = false;
        std::int32_t earlier = 0;
        forEachSource(words, v.formula.count, [&](std::int32_t other) {
            repeated = repeated || (earlier++ < seen && other == source);
        });
        if (repeated)
            return;
        linked = reserveWords(list, list.count + 1);
        if (linked)
            list.data()[list.count++] = std::uint32_t(index);
    });
    return linked;
}

void CLayoutFormulaEngine::setFormula(std::int32_t index, const CLayoutFormula& formula)
{
    if (formula.isComplete()) {
        setFormula(index, formula.words(), formula.length());
        return;
    }
    reportShortage(EShortage::kFormula);
    clearFormula(index);
}

void CLayoutFormulaEngine::setFormula(std::int32_t index, const std::uint32_t* program, std::int32_t length)
{
    if (!isValidIndex(index))
        return;
    CVariable& v = entry(index);
    if (v.formula.count != 0) {
        if (v.formula.count == length
            && std::memcmp(v.formula.data(), program, sizeof(std::uint32_t) * std::size_t(length)) == 0)
            return;
        linkFormula(index, true);
        v.formula.count = 0;
    }
    if (!reserveWords(v.formula, length)) {
        reportShortage(EShortage::kFormula);
        return;
    }
    if (length > 0)
        std::memcpy(v.formula.data(), program, sizeof(std::uint32_t) * std::size_t(length));
    v.formula.count = length;
    // A formula that its sources cannot name as their dependant would never be recomputed.
    if (!linkFormula(index, false)) {
        reportShortage(EShortage::kFormulaLinks);
        clearFormula(index);
        return;
    }
    double result;
    if (length > 0 && run(v, result) && store(index, 1, result))
        propagate(index, 1);
}

void CLayoutFormulaEngine::setValue(std::int32_t index, double value)
{
    if (!isValidIndex(index))
        return;
    clearFormula(index);
    CVariable& v = entry(index);
    if (sameLayoutValue(v.value, value))
        return;
    v.value = value;
    addPendingArea(GeometryList, v.owner);
    propagate(index, 0);
}

void CLayoutFormulaEngine::clearFormula(std::int32_t index)
{
    if (!isValidIndex(index))
        return;
    CVariable& v = entry(index);
    if (v.formula.count == 0)
        return;
    linkFormula(index, true);
    v.formula.count = 0;
}

std::int32_t CLayoutFormulaEngine::addConstant(double value)
{
    // An infinity is "within tolerance" of every finite value: non-finite values and
    // constants share only with their own kind.
    const bool finite = std::isfinite(value);
    for (std::int32_t i = 0; i < constantsCount; ++i) {
        const double c = constants[i];
        const bool shared = finite && std::isfinite(c)
            ? std::fabs(c - value) <= (std::fabs(c) + std::fabs(value)) * kConstantTolerance
            : std::memcmp(&c, &value, sizeof c) == 0;
        if (shared)
            return i;
    }
    const std::int32_t before = constants.capacity();
    if (!constants.growToHold(constantsCount)) {
        reportShortage(EShortage::kConstants);
        return -1;
    }
    if (constants.capacity() != before && !constants.isInline())
        noteAllocation();
    constants[constantsCount] = value;
    return constantsCount++;
}

// --- Evaluation

bool CLayoutFormulaEngine::run(const CVariable& variable, double& result) const noexcept
{
    // Programs come from the area's builders; the bounds are checked all the same, so that a
    // malformed program leaves its variable alone instead of running off the stack.
    double stack[kStackSize];
    std::int32_t sp = 0;
    const std::uint32_t* words = variable.formula.data();
    const std::int32_t n = variable.formula.count;
    for (std::int32_t i = 0; i < n; ++i) {
        switch (ELayoutOp(words[i])) {
        case ELayoutOp::PushConst:
        case ELayoutOp::PushVar: {
            if (i + 1 >= n || sp == kStackSize)
                return false;
            const std::int32_t operand = std::int32_t(words[++i]);
            if (ELayoutOp(words[i - 1]) == ELayoutOp::PushConst) {
                if (operand < 0 || operand >= constantsCount)
                    return false;
                stack[sp++] = constants[operand];
            } else {
                if (!isValidIndex(operand))
                    return false;
                stack[sp++] = entry(operand).value;
            }
            break;
        }
        case ELayoutOp::Div:
            if (sp < 2)
                return false;
            stack[sp - 2] = stack[sp - 2] / stack[sp - 1];
            --sp;
            break;
        case ELayoutOp::DivOr: {
            if (sp < 3)
                return false;
            const double a = stack[sp - 3];
            const double b = stack[sp - 2];
            const double c = stack[sp - 1];
            stack[sp - 3] = std::fabs(b) > std::fabs(b) * 0.0001 ? a / b : c;
            sp -= 2;
            break;
        }
        case ELayoutOp::Half:
            if (sp < 1)
                return false;
            stack[sp - 1] *= 0.5;
            break;
        case ELayoutOp::Floor:
            if (sp < 1)
                return false;
            stack[sp - 1] = std::floor(stack[sp - 1]);
            break;
        case ELayoutOp::Max:
            if (sp < 2)
                return false;
            stack[sp - 2] = stack[sp - 2] > stack[sp - 1] ? stack[sp - 2] : stack[sp - 1];
            --sp;
            break;
        case ELayoutOp::MaxN: {
            if (sp < 1)
                return false;
            const double count = roundToWhole(stack[sp - 1]);
            if (!(count >= 0) || count > double(sp - 1))
                return false;
            const std::int32_t k = std::int32_t(count);
            --sp;
            if (k == 0) {
                stack[sp++] = 0.0;
                break;
            }
            double largest = -1e20;
            for (std::int32_t j = sp - k; j < sp; ++j)
                largest = stack[j] > largest ? stack[j] : largest;
            sp -= k;
            stack[sp++] = largest;
            break;
        }
        case ELayoutOp::Min:
            if (sp < 2)
                return false;
            stack[sp - 2] = stack[sp - 2] < stack[sp - 1] ? stack[sp - 2] : stack[sp - 1];
            --sp;
            break;
        case ELayoutOp::Clamp: {
            if (sp < 3)
                return false;
            const double x = stack[sp - 3];
            const double lo = stack[sp - 2];
            const double hi = stack[sp - 1];
            const double m = lo > x ? lo : x;
            stack[sp - 3] = m < hi ? m : hi;
            sp -= 2;
            break;
        }
        case ELayoutOp::Sub:
            if (sp < 2)
                return false;
            stack[sp - 2] = stack[sp - 2] - stack[sp - 1];
            --sp;
            break;
        case ELayoutOp::Mul:
            if (sp < 2)
                return false;
            stack[sp - 2] = stack[sp - 2] * stack[sp - 1];
            --sp;
            break;
        case ELayoutOp::Add:
            if (sp < 2)
                return false;
            stack[sp - 2] = stack[sp - 2] + stack[sp - 1];
            --sp;
            break;
        case ELayoutOp::Round:
            if (sp < 1)
                return false;
            stack[sp - 1] = roundToWhole(stack[sp - 1]);
            break;
        default:
            break;
        }
    }
    if (sp != 1)
        return false;
    result = stack[0];
    return true;
}

bool CLayoutFormulaEngine::store(std::int32_t index, std::int32_t level, double v)
{
    CVariable& variable = entry(index);
    if (sameLayoutValue(variable.value, v))
        return false;
    if (level >= kMaxLevel) {
        static constexpr const char* kTooDeep = "A part of the editor's layout depends on itself too deeply; it keeps its "
                                                "last place.";
        if (problemLedger.isNew(kTooDeep)) {
            logProblem(kTooDeep);
            logProblemFormatted("Layout engine: a value reached level %i and was not stored.", level);
        }
        return false;
    }
    variable.value = v;
    addPendingArea(GeometryList, variable.owner);
    return true;
}

// Recomputes everything that depends on a changed variable, each formula once and after all
// the formulas it reads: the variables reached are counted first, then computed in
// dependency order. A formula whose inputs kept their values is not run at all. Formulas
// that read each other in a cycle never become ready; they are left to depth-first
// recomputation, which ends at the recursion limit.
void CLayoutFormulaEngine::propagate(std::int32_t origin, std::int32_t level)
{
    const std::uint32_t current = ++wave;
    CVariable& start = entry(origin);
    start.wave = current;
    start.pendingInputs = 0;
    start.level = level;
    start.inputChanged = false;
    start.settled = true;

    std::int32_t reached = -1;
    std::int32_t work = origin;
    start.nextWork = -1;
    while (work >= 0) {
        const CVariable& v = entry(work);
        work = v.nextWork;
        const std::uint32_t* dependants = v.dependants.data();
        for (std::int32_t i = 0; i < v.dependants.count; ++i) {
            const std::int32_t d = std::int32_t(dependants[i]);
            CVariable& reader = entry(d);
            if (reader.wave != current) {
                reader.wave = current;
                reader.pendingInputs = 0;
                reader.level = 0;
                reader.inputChanged = false;
                reader.settled = false;
                reader.nextWork = work;
                work = d;
                reader.nextReached = reached;
                reached = d;
            }
            ++reader.pendingInputs;
        }
    }

    std::int32_t ready = -1;
    settle(start, true, ready);
    while (ready >= 0) {
        const std::int32_t index = ready;
        CVariable& v = entry(index);
        ready = v.nextWork;
        double result;
        const bool changed = v.inputChanged && run(v, result) && store(index, v.level, result);
        settle(v, changed, ready);
    }

    if (start.inputChanged)
        evaluate(origin, start.level - 1);
    for (std::int32_t i = reached; i >= 0; i = entry(i).nextReached) {
        if (!entry(i).settled && entry(i).inputChanged)
            evaluate(i, entry(i).level - 1);
    }
}

// Marks the variable settled and hands its change on to the formulas that read it.
void CLayoutFormulaEngine::settle(CVariable& variable, bool changed, std::int32_t& ready)
{
    variable.settled = true;
    variable.inputChanged = false;
    const std::uint32_t* dependants = variable.dependants.data();
    for (std::int32_t i = 0; i < variable.dependants.count; ++i) {
        const std::int32_t d = std::int32_t(dependants[i]);
        CVariable& reader = entry(d);
        if (changed) {
            reader.inputChanged = true;
            if (reader.level < variable.level + 1)
                reader.level = variable.level + 1;
        }
        if (--reader.pendingInputs == 0 && !reader.settled) {
            reader.nextWork = ready;
            ready = d;
        }
    }
}

void CLayoutFormulaEngine::evaluate(std::int32_t index, std::int32_t level)
{
    const CVariable& v = entry(index);
    if (v.formula.count == 0)
        return;
    double result;
    if (run(v, result))
        assignComputed(index, level + 1, result);
}

void CLayoutFormulaEngine::assignComputed(std::int32_t index, std::int32_t level, double v)
{
    if (!store(index, level, v))
        return;
    const CVariable& variable = entry(index);
    const std::uint32_t* dependants = variable.dependants.data();
    for (std::int32_t i = 0; i < variable.dependants.count; ++i)
        evaluate(std::int32_t(dependants[i]), level);
}

// --- Pending lists

CPendingAreaList* CLayoutFormulaEngine::newPendingList() noexcept
{
    if (spareCount > 0)
        return spareLists[--spareCount];
    void* block = memAlloc(sizeof(CPendingAreaList));
    if (!block)
        return nullptr;
    noteAllocation();
    return new (block) CPendingAreaList;
}

void CLayoutFormulaEngine::addPendingArea(std::int32_t list, CViewArea* area)
{
    const std::uint8_t bit = std::uint8_t(1u << list);
    if (!area || (area->pendingLists & bit))
        return;
    if (!pending[list] && !(pending[list] = newPendingList())) {
        reportShortage(EShortage::kPendingAreas);
        return;
    }
    CPendingAreaList& areas = *pending[list];
    const std::int32_t before = areas.capacity();
    if (!areas.append(area)) {
        reportShortage(EShortage::kPendingAreas);
        return;
    }
    if (areas.capacity() != before && !areas.isInline())
        noteAllocation();
    area->pendingLists |= bit;
}

void CLayoutFormulaEngine::removePendingArea(CViewArea* area)
{
    for (std::int32_t list = 0; list < kPendingListCount; ++list) {
        const std::uint8_t bit = std::uint8_t(1u << list);
        if (!(area->pendingLists & bit))
            continue;
        pending[list]->remove(area);
        area->pendingLists &= std::uint8_t(~bit);
    }
}

CPendingAreaList* CLayoutFormulaEngine::takePendingList(std::int32_t list) noexcept
{
    CPendingAreaList* taken = pending[list];
    if (!taken || !taken->hasMembers())
        return nullptr;
    pending[list] = nullptr;
    const std::uint8_t keep = std::uint8_t(~(1u << list));
    for (std::int32_t i = 0; i < taken->slotCount(); ++i)
        taken->slot(i)->pendingLists &= keep;
    return taken;
}

void CLayoutFormulaEngine::freePendingList(CPendingAreaList* list) noexcept
{
    if (!list)
        return;
    if (spareCount == kPendingListCount) {
        list->~CPendingAreaList();
        memFree(list);
        return;
    }
    list->reset();
    spareLists[spareCount++] = list;
}

} // namespace zel
