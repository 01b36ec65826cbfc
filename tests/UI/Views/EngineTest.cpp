// The layout formula engine: opcodes, propagation, tolerances, constants, pages, pending
// lists, and the release of variables that others read.
#include "LayoutTestSupport.h"

#include "support/LargeBlockLimit.h"
#include "support/LogCapture.h"

#include <cmath>
#include <limits>
#include <variant>

namespace zel::test {
namespace {

using Word = std::variant<double, ELayoutOp>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSentinel = 777.0;

// Sets a program of constants and operations.
void setProgram(CLayoutFormulaEngine& engine, std::int32_t variable, std::initializer_list<Word> words)
{
    CLayoutFormula f;
    for (const Word& w : words) {
        if (std::holds_alternative<double>(w))
            f.pushConst(engine, std::get<double>(w));
        else
            f.op(std::get<ELayoutOp>(w));
    }
    engine.setFormula(variable, f);
}

struct OpCase {
    const char* name;
    std::initializer_list<Word> words;
    double expected; // kSentinel: the variable keeps its value
};

using Op = ELayoutOp;

const OpCase kOpCases[] = {
    { "Div", { 7.0, 2.0, Op::Div }, 3.5 },
    { "Div by zero keeps the value", { 7.0, 0.0, Op::Div }, kSentinel },
    { "DivOr", { 9.0, 3.0, -1.0, Op::DivOr }, 3.0 },
    { "DivOr by zero", { 9.0, 0.0, -1.0, Op::DivOr }, -1.0 },
    { "DivOr by infinity", { 9.0, kInf, -1.0, Op::DivOr }, -1.0 },
    { "DivOr by NaN", { 9.0, kNaN, -1.0, Op::DivOr }, -1.0 },
    { "Half", { 5.0, Op::Half }, 2.5 },
    { "Floor", { -1.5, Op::Floor }, -2.0 },
    { "Max", { 3.0, 8.0, Op::Max }, 8.0 },
    { "Min", { 3.0, 8.0, Op::Min }, 3.0 },
    { "MaxN", { 4.0, 9.0, 2.0, 3.0, Op::MaxN }, 9.0 },
    { "MaxN of none", { 0.0, Op::MaxN }, 0.0 },
    { "MaxN below the floor", { -3e20, -5e20, 2.0, Op::MaxN }, -1e20 },
    { "MaxN leaves the rest", { 100.0, 2.0, 1.0, Op::MaxN, Op::Sub }, 98.0 },
    { "Clamp inside", { 5.0, 0.0, 10.0, Op::Clamp }, 5.0 },
    { "Clamp below", { -5.0, 0.0, 10.0, Op::Clamp }, 0.0 },
    { "Clamp upper bound wins", { 5.0, 10.0, 0.0, Op::Clamp }, 0.0 },
    { "Sub", { 5.0, 8.0, Op::Sub }, -3.0 },
    { "Mul", { 5.0, 8.0, Op::Mul }, 40.0 },
    { "Add", { 5.0, 8.0, Op::Add }, 13.0 },
    { "Round 2.5", { 2.5, Op::Round }, 3.0 },
    { "Round -2.5", { -2.5, Op::Round }, -3.0 },
    { "Round -0.4", { -0.4, Op::Round }, -0.0 },
    { "unknown words are skipped", { 6.0, ELayoutOp(14), ELayoutOp(99), Op::Half }, 3.0 },
    { "two values left", { 1.0, 2.0 }, kSentinel },
    { "nothing left", { 1.0, 2.0, Op::Add, Op::Add }, kSentinel },
};

TEST(LayoutEngine, OpcodesComputeAsTabled)
{
    for (const OpCase& c : kOpCases) {
        CLayoutFormulaEngine engine;
        const double* value;
        const std::int32_t v = engine.createVariable(nullptr, value);
        engine.setValue(v, kSentinel);
        setProgram(engine, v, c.words);
        EXPECT_EQ(*value, c.expected) << c.name;
        if (c.expected == 0.0) {
            EXPECT_EQ(std::signbit(*value), std::signbit(c.expected)) << c.name << " " << *value;
        }
    }
}

// A source variable and a dependant that doubles it, owned by an area so queuing shows.
struct Pair : ::testing::Test {
    CTestTree tree;
    CViewArea& owner = tree.add("owner", nullptr);
    CLayoutFormulaEngine& engine = owner.getEngine();
    const double* sourceValue = nullptr;
    const double* doubledValue = nullptr;
    std::int32_t source = engine.createVariable(&owner, sourceValue);
    std::int32_t doubled = engine.createVariable(&owner, doubledValue);

    void setDoubling()
    {
        CLayoutFormula f;
        f.pushVar(source).pushConst(engine, 2.0).op(ELayoutOp::Mul);
        engine.setFormula(doubled, f);
    }
    // Drops whatever earlier steps queued.
    void drain()
    {
        engine.freePendingList(engine.takePendingList(CLayoutFormulaEngine::GeometryList));
    }
    bool queued() const
    {
        const CPendingAreaList* list = engine.pendingList(CLayoutFormulaEngine::GeometryList);
        return list && list->hasMembers();
    }
};

TEST_F(Pair, ChangesPropagateAndQueueTheOwnerOnce)
{
    setDoubling();
    drain();
    engine.setValue(source, 21.0);
    EXPECT_EQ(*doubledValue, 42.0);
    ASSERT_TRUE(queued());
    EXPECT_EQ(engine.pendingList(CLayoutFormulaEngine::GeometryList)->memberCount(), 1);
}

TEST_F(Pair, ValuesWithinTheToleranceChangeNothing)
{
    engine.setValue(source, 1.0 + 1e-17);
    setDoubling();
    drain();
    engine.setValue(source, 1.0);
    EXPECT_FALSE(queued());
    engine.setValue(source, kNaN);
    engine.setValue(source, kInf);
    EXPECT_FALSE(queued());
    EXPECT_EQ(*sourceValue, 1.0 + 1e-17);
}

TEST_F(Pair, SameFormulaTwiceComputesOnceAndEmptyFormulaKeepsTheValue)
{
    engine.setValue(source, 5.0);
    setDoubling();
    engine.setValue(doubled, 0.0); // plain value; the formula is gone
    setDoubling();
    EXPECT_EQ(*doubledValue, 10.0);
    engine.setValue(source, 6.0);
    drain();
    // Identical program: not linked again, not computed again.
    setDoubling();
    EXPECT_FALSE(queued());
    EXPECT_EQ(engine.dependantCount(source), 1);
    engine.setFormula(doubled, CLayoutFormula());
    EXPECT_EQ(*doubledValue, 12.0);
    EXPECT_EQ(engine.dependantCount(source), 0);
}

TEST_F(Pair, ClearFormulaUnlinksAndKeepsTheValue)
{
    engine.setValue(source, 3.0);
    setDoubling();
    engine.clearFormula(doubled);
    engine.setValue(source, 4.0);
    EXPECT_EQ(*doubledValue, 6.0);
    EXPECT_EQ(engine.dependantCount(source), 0);
}

TEST(LayoutEngine, ConstantsAreSharedWithinOnePartInTenThousand)
{
    CLayoutFormulaEngine engine;
    EXPECT_EQ(engine.addConstant(100.0), engine.addConstant(100.005));
    EXPECT_NE(engine.addConstant(0.0), engine.addConstant(1e-30));
    EXPECT_EQ(engine.constantCount(), 3);
    // Infinities are within any relative tolerance of everything; they share only with themselves.
    const std::int32_t inf = engine.addConstant(kInf);
    EXPECT_EQ(inf, 3);
    EXPECT_EQ(engine.addConstant(kInf), inf);
    EXPECT_NE(engine.addConstant(-kInf), inf);
}

TEST(LayoutEngine, RecursionStopsAtLevel201)
{
    CLogCapture log;
    CLayoutFormulaEngine engine;
    const double* value;
    std::vector<std::int32_t> chain { engine.createVariable(nullptr, value) };
    std::vector<const double*> values { value };
    for (int i = 0; i < 201; ++i) {
        chain.push_back(engine.createVariable(nullptr, value));
        values.push_back(value);
        CLayoutFormula f;
        f.pushVar(chain[chain.size() - 2]).pushConst(engine, 1.0).op(ELayoutOp::Add);
        engine.setFormula(chain.back(), f);
    }
    log.clear();
    engine.setValue(chain[0], 10.0);
    EXPECT_EQ(*values[200], 210.0);
    EXPECT_EQ(*values[201], 201.0); // the old value stays
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "A part of the editor's layout depends on itself too deeply; it keeps its last place.");
    EXPECT_EQ(lines[1], "Layout engine: a value reached level 201 and was not stored.");
}

TEST(LayoutEngine, FormulasReadingEachOtherStopAtTheRecursionLimit)
{
    CLogCapture log;
    CLayoutFormulaEngine engine;
    const double *aValue, *bValue;
    const std::int32_t a = engine.createVariable(nullptr, aValue);
    const std::int32_t b = engine.createVariable(nullptr, bValue);
    CLayoutFormula f;
    f.pushVar(b).pushConst(engine, 1.0).op(ELayoutOp::Add);
    engine.setFormula(a, f);
    f.clear().pushVar(a).pushConst(engine, 1.0).op(ELayoutOp::Add);
    engine.setFormula(b, f);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "A part of the editor's layout depends on itself too deeply; it keeps its last place.");
    EXPECT_EQ(lines[1], "Layout engine: a value reached level 201 and was not stored.");
    EXPECT_EQ(std::fabs(*aValue - *bValue), 1.0);
}

// Every formula of a wave runs after the formulas it reads: a sum of two doubled copies of a
// source is right at once, and the level counts the longest path.
TEST(LayoutEngine, AWaveComputesInDependencyOrder)
{
    CLayoutFormulaEngine engine;
    const double *sourceValue, *leftValue, *rightValue, *sumValue;
    const std::int32_t source = engine.createVariable(nullptr, sourceValue);
    const std::int32_t left = engine.createVariable(nullptr, leftValue);
    const std::int32_t right = engine.createVariable(nullptr, rightValue);
    const std::int32_t sum = engine.createVariable(nullptr, sumValue);
    CLayoutFormula f;
    engine.setFormula(sum, f.pushVar(left).pushVar(right).op(ELayoutOp::Add));
    engine.setFormula(left, f.clear().pushVar(source).pushConst(engine, 2.0).op(ELayoutOp::Mul));
    engine.setFormula(right, f.clear().pushVar(left).pushVar(source).op(ELayoutOp::Add));
    engine.setValue(source, 5.0);
    EXPECT_EQ(*leftValue, 10.0);
    EXPECT_EQ(*rightValue, 15.0);
    EXPECT_EQ(*sumValue, 25.0);
}

TEST(LayoutEngine, SecondPageKeepsEarlierReferences)
{
    CLayoutFormulaEngine engine;
    const double* first;
    const std::int32_t v0 = engine.createVariable(nullptr, first);
    engine.setValue(v0, 3.5);
    const double* value;
    std::int32_t last = v0;
    for (int i = 1; i <= 2048; ++i)
        last = engine.createVariable(nullptr, value);
    EXPECT_EQ(last, 2048);
    EXPECT_EQ(engine.variableCapacity(), 4096);
    EXPECT_EQ(*first, 3.5);
    engine.setValue(last, 1.25);
    EXPECT_EQ(*value, 1.25);
}

TEST(LayoutEngine, ReleasedVariablesAreReusedMostRecentFirst)
{
    CLayoutFormulaEngine engine;
    const double* value;
    const std::int32_t a = engine.createVariable(nullptr, value);
    const std::int32_t b = engine.createVariable(nullptr, value);
    engine.setValue(b, 9.0);
    engine.releaseVariable(a);
    engine.releaseVariable(b);
    EXPECT_EQ(engine.createVariable(nullptr, value), b);
    EXPECT_EQ(*value, 0.0);
    EXPECT_EQ(engine.createVariable(nullptr, value), a);
}

// Releasing a source empties the formulas that read it, and takes them off their other
// sources too: a stale link would later empty whatever live formula reuses the index.
TEST(LayoutEngine, ReleaseUnlinksDependantsFromAllTheirSources)
{
    CLayoutFormulaEngine engine;
    const double *aValue, *bValue, *sumValue;
    const std::int32_t a = engine.createVariable(nullptr, aValue);
    const std::int32_t b = engine.createVariable(nullptr, bValue);
    const std::int32_t sum = engine.createVariable(nullptr, sumValue);
    engine.setValue(a, 1.0);
    engine.setValue(b, 2.0);
    CLayoutFormula f;
    f.pushVar(a).pushVar(b).op(ELayoutOp::Add);
    engine.setFormula(sum, f);
    EXPECT_EQ(*sumValue, 3.0);

    engine.releaseVariable(a);
    EXPECT_EQ(engine.formulaLength(sum), 0);
    EXPECT_EQ(*sumValue, 3.0); // the last value stays
    EXPECT_EQ(engine.dependantCount(b), 0);

    // The dependant goes too, and its index comes back for an unrelated live formula.
    engine.releaseVariable(sum);
    const double* liveValue;
    const std::int32_t live = engine.createVariable(nullptr, liveValue);
    EXPECT_EQ(live, sum);
    const double* otherValue;
    const std::int32_t other = engine.createVariable(nullptr, otherValue);
    engine.setValue(other, 5.0);
    CLayoutFormula g;
    g.pushVar(other).pushConst(engine, 10.0).op(ELayoutOp::Mul);
    engine.setFormula(live, g);

    engine.releaseVariable(b); // its old dependant was `sum`, whose index `live` now holds
    EXPECT_EQ(engine.formulaLength(live), g.length());
    engine.setValue(other, 6.0);
    EXPECT_EQ(*liveValue, 60.0);
}

TEST(LayoutEngine, ProgramsThatWouldOverrunTheStackAreIgnored)
{
    CLayoutFormulaEngine engine;
    const double* value;
    const std::int32_t v = engine.createVariable(nullptr, value);
    engine.setValue(v, kSentinel);
    CLayoutFormula deep;
    for (int i = 0; i < CLayoutFormulaEngine::kStackSize + 1; ++i)
        deep.pushConst(engine, 1.0);
    deep.maxN(engine, CLayoutFormulaEngine::kStackSize + 1);
    engine.setFormula(v, deep);
    EXPECT_EQ(*value, kSentinel);
    setProgram(engine, v, { Op::Add });
    EXPECT_EQ(*value, kSentinel);
    setProgram(engine, v, { 1.0, 5.0, Op::MaxN });
    EXPECT_EQ(*value, kSentinel);
}

TEST(LayoutEngine, PendingListsHoldEachAreaOnce)
{
    CTestTree tree;
    CViewArea& a = tree.add("a", nullptr);
    CViewArea& b = tree.add("b", &a);
    CLayoutFormulaEngine& engine = a.getEngine();
    for (std::int32_t list = 0; list < CLayoutFormulaEngine::kPendingListCount; ++list)
        engine.freePendingList(engine.takePendingList(list));
    engine.addPendingArea(CLayoutFormulaEngine::RedrawList, &b);
    engine.addPendingArea(CLayoutFormulaEngine::RedrawList, &b);
    engine.addPendingArea(CLayoutFormulaEngine::RedrawList, &a);
    engine.addPendingArea(CLayoutFormulaEngine::ContentList, &b);
    const CPendingAreaList* redraw = engine.pendingList(CLayoutFormulaEngine::RedrawList);
    ASSERT_EQ(redraw->memberCount(), 2);
    EXPECT_EQ(redraw->slot(0), &b);

    engine.removePendingArea(&b);
    EXPECT_EQ(redraw->memberCount(), 1);
    EXPECT_EQ(redraw->slot(0), &a);
    EXPECT_FALSE(engine.pendingList(CLayoutFormulaEngine::ContentList)->hasMembers());

    // A drained list starts afresh: the area can be queued again.
    CPendingAreaList* taken = engine.takePendingList(CLayoutFormulaEngine::RedrawList);
    EXPECT_EQ(engine.pendingList(CLayoutFormulaEngine::RedrawList), nullptr);
    engine.addPendingArea(CLayoutFormulaEngine::RedrawList, &a);
    EXPECT_EQ(engine.pendingList(CLayoutFormulaEngine::RedrawList)->memberCount(), 1);
    engine.freePendingList(taken);
}

// The two lines of a shortage: what the user sees of it, then what ran short.
std::vector<std::string> shortage(const std::string& what)
{
    return { "Parts of the editor keep their last place and size: memory ran out as they were laid out.",
             "Layout engine: no memory for " + what + "." };
}

TEST(LayoutEngine, GrowthWithoutMemoryLeavesPlainValues)
{
    CLogCapture log;
    {
        // The first page of variables is a large block.
        CLayoutFormulaEngine engine;
        CLargeBlockLimit limit(4096);
        const double* value = nullptr;
        // Every view asks again while memory is short, and the small blocks of others are
        // granted meanwhile: the log says so once.
        for (int view = 0; view < 3; ++view) {
            EXPECT_EQ(engine.createVariable(nullptr, value), -1);
            EXPECT_GE(engine.addConstant(double(view)), 0);
        }
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, 0.0);
        engine.setValue(-1, 5.0);
        engine.setFormula(-1, CLayoutFormula().pushConst(engine, 1.0));
        engine.releaseVariable(-1);
        EXPECT_EQ(engine.value(-1), 0.0);
    }
    EXPECT_EQ(log.lines(), shortage("variables"));

    CLayoutFormulaEngine engine;
    const double* unused;
    const std::int32_t source = engine.createVariable(nullptr, unused);
    engine.setValue(source, 3.0);
    std::vector<std::int32_t> readers(1100);
    for (std::int32_t& reader : readers) {
        reader = engine.createVariable(nullptr, unused);
        engine.setValue(reader, kSentinel);
    }
    log.clear();
    CLargeBlockLimit limit(4096);
    // A program longer than the formula's block can grow to is never run.
    CLayoutFormula longSum;
    longSum.pushVar(source);
    for (int i = 0; i < 600; ++i)
        longSum.pushVar(source).op(ELayoutOp::Add);
    EXPECT_FALSE(longSum.isComplete());
    engine.setFormula(readers[0], longSum);
    EXPECT_EQ(engine.value(readers[0]), kSentinel);
    EXPECT_EQ(engine.formulaLength(readers[0]), 0);
    EXPECT_EQ(log.lines(), shortage("formula"));
    // Readers beyond what the source's list of dependants can hold stay plain values, so a
    // change of the source never misses a formula that reads it.
    for (std::int32_t reader : readers)
        engine.setFormula(reader, CLayoutFormula().pushVar(source));
    const std::int32_t linked = engine.dependantCount(source);
    EXPECT_GT(linked, 0);
    EXPECT_LT(linked, 1100);
    EXPECT_EQ(engine.formulaLength(readers.back()), 0);
    engine.setValue(source, 4.0);
    EXPECT_EQ(engine.value(readers.front()), 4.0);
    EXPECT_EQ(engine.value(readers.back()), kSentinel);
    // Constants beyond the list's block are refused, and a formula with one is never run.
    std::int32_t refused = 0;
    for (int i = 0; i < 600; ++i)
        refused += engine.addConstant(1000.0 + i) < 0;
    EXPECT_GT(refused, 1);
    CLayoutFormula withConstant;
    withConstant.pushConst(engine, 5000.0);
    EXPECT_FALSE(withConstant.isComplete());
    // One shortage, whatever ran short in it: said once, with what ran short first.
    EXPECT_EQ(log.lines(), shortage("formula"));
}

} // namespace
} // namespace zel::test
