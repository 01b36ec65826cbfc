// Attribute values: type inference from text, the conversion table and its cache, the set
// sequence with handlers now or queued, and the typed setters.

#include "ObjectTestSupport.h"

#include "Core/Globals.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

// Each text goes through setFromText and is typed only from these cases: a plain decimal that fits
// in 32 bits reads as Int, while a leading zero, a plus sign, "-0", hex, a blank, a fraction or
// 2147483648 keep it String. Only lowercase "true" and "false" read as Bool, and an empty text
// reads as None. Whatever the type, getString returns the text unchanged.
TEST(AttrValueTest, TextInfersOnlyPlainIntsBoolsAndNone)
{
    struct Case {
        const char* text;
        AttributeType type;
    };
    const Case cases[] = {
        { "12", AttributeType::Int },          { "-7", AttributeType::Int },
        { "012", AttributeType::String },      { "+5", AttributeType::String },
        { "-0", AttributeType::String },       { "0x10", AttributeType::String },
        { " 5", AttributeType::String },       { "1.5", AttributeType::String },
        { "2147483648", AttributeType::String }, { "", AttributeType::None },
        { "true", AttributeType::Bool },       { "false", AttributeType::Bool },
        { "True", AttributeType::String },     { "yes", AttributeType::String },
    };
    for (const Case& c : cases) {
        CAttrValue value;
        value.setFromText(c.text);
        EXPECT_EQ(value.getType(), c.type) << c.text;
        EXPECT_EQ(narrow(value.getString()), c.text) << "text reads back unchanged";
    }
}

// Each getter converts from the stored type. A successful conversion is cached by setting that
// getter's valid flag. A failed one returns 0, false or an empty text and sets no flag.
TEST(AttrValueTest, ConversionTable)
{
    CAttrValue text;
    text.setFromText("1.5");
    EXPECT_EQ(text.getDouble(), 1.5);
    EXPECT_TRUE(text.getFlags() & CAttrValue::kDoubleValid) << "cached";
    // "1.5" converts to a double, but as an int it fails, so getInt returns 0 and kIntValid stays
    // clear.
    EXPECT_EQ(text.getInt(), 0) << "1.5 is no int";
    EXPECT_FALSE(text.getFlags() & CAttrValue::kIntValid) << "a failed conversion caches nothing";

    CAttrValue hex;
    hex.setFromText("0x1F");
    // An int read from text accepts a hex prefix: "0x1F" is 1*16+15 = 31, although setFromText
    // typed it String.
    EXPECT_EQ(hex.getInt(), 31);

    CAttrValue flag;
    flag.setFromText("0.7");
    // The text "0.7" reads as true. "yes" reads as false and leaves kBoolValid clear, as a failed
    // conversion.
    EXPECT_TRUE(flag.getBool());
    flag.setFromText("yes");
    EXPECT_FALSE(flag.getBool());
    EXPECT_FALSE(flag.getFlags() & CAttrValue::kBoolValid);

    struct DoubleText {
        double x;
        const char* text;
    };
    // Doubles format with exactly four decimals. 0.12345 rounds up to 0.1235 and -0.00005 to
    // -0.0001, while -0.00004 rounds to zero and prints with no minus sign.
    for (const DoubleText& c : { DoubleText { 0.5, "0.5000" }, DoubleText { 0.12345, "0.1235" },
                                 DoubleText { -0.00005, "-0.0001" }, DoubleText { -0.00004, "0.0000" } }) {
        CAttrValue value;
        value.setDouble(c.x);
        EXPECT_EQ(narrow(value.getString()), c.text) << c.x;
    }

    CAttrValue number;
    number.setDouble(2.5);
    // Double to int rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. -0.4 reads as
    // false although it is nonzero.
    EXPECT_EQ(number.getInt(), 3);
    number.setDouble(-2.5);
    EXPECT_EQ(number.getInt(), -3);
    number.setDouble(-0.4);
    EXPECT_FALSE(number.getBool());
    number.setDouble(1e12);
    // 1e12 is above the int range and clamps to 2147483647.
    EXPECT_EQ(number.getInt(), 2147483647) << "out of range saturates";

    CAttrValue n;
    n.setInt(-3);
    // An int formats in plain decimal and widens exactly to a double; -3 reads as true.
    EXPECT_EQ(narrow(n.getString()), "-3");
    EXPECT_EQ(n.getDouble(), -3.0);
    EXPECT_TRUE(n.getBool());

    CAttrValue b;
    b.setBool(true);
    EXPECT_EQ(narrow(b.getString()), "true");
    EXPECT_EQ(b.getInt(), 1);
    EXPECT_EQ(b.getDouble(), 1.0) << "a flag reads as 1.0, as it reads as 1";

    CAttrValue none;
    // A default-constructed value is None and reads as false, 0, 0.0 and an empty text.
    EXPECT_EQ(none.getType(), AttributeType::None);
    EXPECT_FALSE(none.getBool());
    EXPECT_EQ(none.getInt(), 0);
    EXPECT_EQ(none.getDouble(), 0.0);
    EXPECT_TRUE(none.getString().isEmpty());

    int target = 0;
    CAttrValue pointer;
    // A stored pointer converts to nothing else: bool, int and double read zero. getString hands
    // back the shared emptyString object itself, so the check compares addresses.
    pointer.setPtr(&target);
    EXPECT_EQ(pointer.getPtr(), &target);
    EXPECT_FALSE(pointer.getBool());
    EXPECT_EQ(pointer.getInt(), 0);
    EXPECT_EQ(pointer.getDouble(), 0.0);
    EXPECT_EQ(&pointer.getString(), &emptyString);
    EXPECT_EQ(n.getPtr(), nullptr) << "only a pointer reads as a pointer";
}

// A new store drops every representation cached from the old value. After setDouble, the int
// cached from "7" is gone, and only the double and its freshly formatted text are valid within
// kValueBits.
TEST(AttrValueTest, StoreKeepsOnlyTheNewRepresentation)
{
    CAttrValue value;
    value.setFromText("7");
    EXPECT_EQ(narrow(value.getString()), "7");
    value.setDouble(0.25);
    EXPECT_EQ(narrow(value.getString()), "0.2500") << "text formatted afresh after a store";
    EXPECT_EQ(value.getFlags() & CAttrValue::kValueBits, CAttrValue::kDoubleValid | CAttrValue::kTextValid);
}

class AttrSetTest : public CObjectModelTest {};

// An attribute set on a parent is not seen by its child. The child's getters return 0 and an empty
// text for "size", and reading adds no entry to its map.
TEST_F(AttrSetTest, GettersReadOnlyTheObjectsOwnAttributesAndAddNothing)
{
    CObject* root = makeRoot();
    CObject* parent = add(*root, "core:object", "p");
    CObject* child = add(*parent, "core:object", "c");
    ASSERT_EQ(parent->setAttrString("size", "4", true), nullptr);

    EXPECT_EQ(child->getAttrInt("size"), 0);
    EXPECT_EQ(child->getAttrString("size").length(), 0u);
    EXPECT_EQ(child->getAttrs().count(), 1) << "only full-name; reading created nothing";
    EXPECT_EQ(parent->getAttrInt("size"), 4);
    EXPECT_EQ(narrow(child->getShortName()), "c");
    EXPECT_EQ(narrow(child->getFullName()), "p.c");
}

// With the last argument false, setters only queue handlers. runPendingAttrHandlers runs each
// queued name once, newest first, and reads the value at run time, so alpha, set twice, runs once
// with 2.
TEST_F(AttrSetTest, HandlersRunNowOrQueuedOnceWithTheLatestValue)
{
    CObject* root = makeRoot();
    CObject* rec = add(*root, "test:recorder", "r");

    ASSERT_EQ(rec->setAttrString("alpha", "1", false), nullptr);
    ASSERT_EQ(rec->setAttrString("alpha", "2", false), nullptr);
    ASSERT_EQ(rec->setAttrString("beta", "b", false), nullptr);
    EXPECT_TRUE(handlerJournal().empty()) << "queued, not run";

    ASSERT_EQ(rec->runPendingAttrHandlers(), nullptr);
    EXPECT_EQ(handlerJournal(), (std::vector<std::string> { "r.beta=b", "r.alpha=2" }))
        << "most recently queued first, each once, with its value at run time";

    handlerJournal().clear();
    ASSERT_EQ(rec->setAttrInt("gamma", 5, true), nullptr);
    // An empty name is ignored: nothing is stored, no handler runs, and no error comes back.
    ASSERT_EQ(rec->setAttrString("", "x", true), nullptr);
    EXPECT_EQ(handlerJournal(), std::vector<std::string> { "r.gamma=5" });
    EXPECT_EQ(rec->getAttrs().get(""), nullptr) << "an empty name stores nothing";
}

// applyAttrs with true runs the handlers of the map's entries in descending name order: gamma,
// beta, then alpha.
TEST_F(AttrSetTest, AppliedTogetherHandlersRunInDescendingNameOrder)
{
    CObject* rec = add(*makeRoot(), "test:recorder", "r");
    CAttrMap map;
    map.getOrAdd("alpha").setFromText("a");
    map.getOrAdd("beta").setFromText("b");
    map.getOrAdd("gamma").setFromText("c");
    ASSERT_EQ(rec->applyAttrs(map, true), nullptr);
    EXPECT_EQ(handlerJournal(), (std::vector<std::string> { "r.gamma=c", "r.beta=b", "r.alpha=a" }));
}

// Typed setters keep the type given. "n", set as an Int and then as a Double, becomes Double 2.5,
// and getInt rounds it to 3. The string setter resolves "{n}" to the double's text.
TEST_F(AttrSetTest, TypedSettersStoreWithoutSubstitutionAndReportHandlerErrorsWithTheirLocations)
{
    CObject* root = makeRoot();
    CObject* failing = add(*root, "test:failing", "f");

    int target = 0;
    ASSERT_EQ(failing->setAttrPtr("ptr", &target, true), nullptr);
    EXPECT_EQ(failing->getAttrPtr("ptr"), &target);
    ASSERT_EQ(failing->setAttrInt("n", 3, true), nullptr);
    ASSERT_EQ(failing->setAttrDouble("n", 2.5, true), nullptr);
    EXPECT_EQ(failing->getAttrs().get("n")->getType(), AttributeType::Double) << "an int set again as double";
    EXPECT_EQ(failing->getAttrInt("n"), 3);
    ASSERT_EQ(failing->setAttrString("t", "{n}", true), nullptr);
    EXPECT_EQ(narrow(failing->getAttrString("t")), "2.5000") << "a reference in a string setter is resolved";

    CError* error = failing->setAttrInt("boom", 1, true);
    ASSERT_NE(error, nullptr);
    const CStringArray& lines = error->getLines();
    // One message line, then five locations from the innermost handler out to the public setter;
    // the last line carries the object's full name after " // ".
    ASSERT_EQ(lines.count(), 6);
    EXPECT_EQ(narrow(lines[0]), "boom failed");
    EXPECT_NE(narrow(lines[1]).find("ObjectTestSupport.h"), std::string::npos) << "the handler";
    EXPECT_NE(narrow(lines[2]).find("ObjectTestSupport.h"), std::string::npos) << "its thunk";
    EXPECT_NE(narrow(lines[3]).find("Core/ObjectAttrs.cpp"), std::string::npos) << "invokeAttrHandler";
    EXPECT_NE(narrow(lines[4]).find("Core/Object.h"), std::string::npos) << "the store step";
    EXPECT_NE(narrow(lines[5]).find("Core/Object.h"), std::string::npos) << "the public setter";
    EXPECT_NE(narrow(lines[5]).find(" // f"), std::string::npos) << "the object's full name as context";
    destroyError(error);
    // The handler failed after the store, so "boom" still holds 1.
    EXPECT_EQ(failing->getAttrInt("boom"), 1) << "the value stays stored";
}

// The "boom" handler queued before init runs only in initPost, whose error comes back while the
// state stays kInitDone. A failing event and an unknown event name each return their own message.
TEST_F(AttrSetTest, FailedHandlerStopsTheQueueAndInitPost)
{
    CObject* root = makeRoot();
    CObject* failing = add(*root, "test:failing", "f");
    ASSERT_EQ(failing->setAttrString("boom", "1", false), nullptr);
    ASSERT_EQ(failing->init(), nullptr);
    EXPECT_EQ(takeMessage(failing->initPost()), "boom failed");
    EXPECT_EQ(failing->getState(), CObject::kInitDone) << "a failed pass keeps the state of the last one";
    EXPECT_EQ(takeMessage(failing->runEvent("explode")), "explode failed");
    EXPECT_EQ(takeMessage(failing->runEvent("no-such-event")), "Unknown event 'no-such-event'.");
}

} // namespace
} // namespace zel::test
