// References in braces, live links between attributes, and schemes.

#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

// shared root: project (app-name-title, app-full-name, app-version, app-name)
// root
//   panel (title "T", color "red", width 5, max-paragraph-length 5)
//     view (title "own", ptr)
//     view2
//     cmods (hover-brightness 0.5)
//   ui
//     style
class AttrRefTest : public CObjectModelTest {
protected:
    // Builds the shared project and the tree shown above before each test, expecting every set to
    // succeed.
    void SetUp() override
    {
        CObjectModelTest::SetUp();
        CObject* project = add(*getSharedRoot(), "core:object", "project");
        set(*project, "app-name", "Plinkar");
        set(*project, "app-name-title", "Plinkar");
        set(*project, "app-full-name", "Plinkar Pro");
        set(*project, "app-version", "1.0.0");

        root = makeRoot();
        panel = add(*root, "core:object", "panel");
        set(*panel, "title", "T");
        set(*panel, "color", "red");
        set(*panel, "width", "5");
        set(*panel, "max-paragraph-length", "5");
        view = add(*panel, "core:object", "view");
        set(*view, "title", "own");
        // A pointer-typed attribute. The "{ptr?d}" case shows that a reference to it yields type
        // None and no text, not the default.
        EXPECT_EQ(view->setAttrPtr("ptr", this, true), nullptr);
        view2 = add(*panel, "core:object", "view2");
        cmods = add(*panel, "core:object", "cmods");
        EXPECT_EQ(cmods->setAttrDouble("hover-brightness", 0.5, true), nullptr);
        ui = add(*root, "core:object", "ui");
        style = add(*ui, "core:object", "style");
    }

    static void set(CObject& object, const char* name, const char* text)
    {
        EXPECT_EQ(object.setAttrString(name, text, true), nullptr);
    }

    CObject* root = nullptr;
    CObject* panel = nullptr;
    CObject* view = nullptr;
    CObject* view2 = nullptr;
    CObject* cmods = nullptr;
    CObject* ui = nullptr;
    CObject* style = nullptr;
};

TEST_F(AttrRefTest, ReferencesAreReplacedByTheTextOfTheAttributeTheyName)
{
    struct Case {
        CObject* object;
        const char* attr;
        const char* text;
        AttributeType type;
        const char* expected;
    };
    // "/^" is the parent. view2 gets panel's "red", but ui's parent, the root, has no color, so
    // the default "Panel" is used. With no attribute name, a reference reads the attribute being
    // set. "{}" gives view its own "own", while view2, which has no title, gets panel's "T". Even
    // a default's text is typed: "false" becomes Bool and "0" becomes Int. A missing attribute
    // with no default gives nothing. Any unclosed brace leaves the whole text as written,
    // including the complete "{a}". With "@", view2 falls to the default although panel has a
    // width.
    const Case cases[] = {
        { view2, "do-update-when-focused", "{?false}", AttributeType::Bool, "false" },
        { view2, "color", "{/^?Panel}", AttributeType::String, "red" },
        { ui, "color", "{/^?Panel}", AttributeType::String, "Panel" },
        { view2, "max-paragraph-length", "{/^ max-paragraph-length?0}", AttributeType::Int, "5" },
        { style, "max-paragraph-length", "{/^ max-paragraph-length?0}", AttributeType::Int, "0" },
        { view2, "caption", "{/shared::project app-name-title} Settings", AttributeType::String, "Plinkar Settings" },
        { view2, "about", "{/shared::project app-full-name} v{/shared::project app-version}", AttributeType::String,
          "Plinkar Pro v1.0.0" },
        { view2, "cmods-path", "{full-name}.cmods", AttributeType::String, "panel.view2.cmods" },
        { view2, "a", "{x}tail", AttributeType::String, "tail" },
        { view2, "a", "{x?d}tail", AttributeType::String, "dtail" },
        { view2, "a", "{a} {", AttributeType::String, "{a} {" },
        { view2, "a", "{a} {b", AttributeType::String, "{a} {b" },
        { view2, "w", "{/^ width}", AttributeType::Int, "5" },
        { view, "title", "{} more", AttributeType::String, "own more" },
        { view2, "title", "{}", AttributeType::String, "T" },
        { view2, "t", "{@width?none}", AttributeType::String, "none" },
        { view2, "t", "{@/^ title}", AttributeType::String, "T" },
        { view, "p", "{ptr?d}", AttributeType::None, "" },
        { view2, "n", "{/missing.path name?dflt}", AttributeType::String, "dflt" },
    };
    for (const Case& c : cases) {
        // Each case reads the stored value back to check its type as well as its text.
        ASSERT_EQ(c.object->setAttrString(c.attr, c.text, true), nullptr) << c.text;
        const CAttrValue* value = c.object->getAttrs().get(c.attr);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->getType(), c.type) << c.text;
        EXPECT_EQ(narrow(value->getString()), c.expected) << c.text;
    }

    CAttrValue twelve;
    twelve.setString("12");
    ASSERT_EQ(view2->setAttr("s", twelve, true), nullptr);
    EXPECT_EQ(view2->getAttrs().get("s")->getType(), AttributeType::String) << "nothing replaced: stays a string";
}

TEST_F(AttrRefTest, TextFromStoredDataIsNeverSubstitutedAgain)
{
    // Values that came from data (a settings file, another attribute) keep their braces.
    ASSERT_EQ(panel->setAttrStringVerbatim("stored", "{/shared::project app-name}", true), nullptr);
    ASSERT_EQ(panel->setAttrStringVerbatim("recursive", "{recursive}{recursive}", true), nullptr);
    ASSERT_EQ(panel->setAttrStringVerbatim("odd", "title?x}", true), nullptr);

    struct Case {
        const char* text;
        const char* expected;
    };
    // Inserted text is not expanded again, so "{recursive}{recursive}" comes back as stored
    // instead of referring to itself. In the last case the inner reference is replaced first, and
    // its default "title" becomes the name the outer reference reads on panel, giving "T".
    const Case cases[] = {
        { "{/^ stored}", "{/shared::project app-name}" },
        { "{/^ recursive}", "{recursive}{recursive}" },
        { "<{/^ recursive}>", "<{recursive}{recursive}>" },
        // Inserted text ends no reference and starts no default: the outer reference names
        // the attribute "title?x}", which does not exist.
        { "{{/^ odd}?dflt}", "dflt" },
        { "{/^ {missing?title}}", "T" },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(view2->setAttrString("r", c.text, true), nullptr);
        EXPECT_EQ(narrow(view2->getAttrString("r")), c.expected) << c.text;
    }
}

TEST_F(AttrRefTest, LinksCopyTheSourceAndFollowItsLaterSets)
{
    // As the expected journal below shows, this class's handler records each set as
    // "name.attribute=value".
    CObject* follower = add(*panel, "test:recorder", "f");
    // "{*" makes a link. The first value is the text with the source substituted, "x T y".
    ASSERT_EQ(follower->setAttrString("alpha", "x {*/^ title} y", true), nullptr);
    EXPECT_EQ(narrow(follower->getAttrString("alpha")), "x T y");
    ASSERT_EQ(follower->setAttrString("beta", "{*/^}", true), nullptr);
    EXPECT_EQ(follower->getAttrs().get("beta")->getType(), AttributeType::None) << "one word links nothing";
    // style has no is-shadow-hidden yet, so gamma starts empty and is filled in when that
    // attribute is set.
    ASSERT_EQ(follower->setAttrString("gamma", "{*/ui.style is-shadow-hidden}", true), nullptr);
    EXPECT_TRUE(follower->getAttrString("gamma").isEmpty());
    // Cleared so that only the handler calls caused by the two sets below are compared.
    handlerJournal().clear();

    set(*panel, "title", "New");
    set(*style, "is-shadow-hidden", "true");
    EXPECT_EQ(handlerJournal(), (std::vector<std::string> { "f.alpha=New", "f.gamma=true" }))
        << "a later value replaces the whole attribute and runs its handler at once";
    EXPECT_EQ(follower->getAttrs().get("gamma")->getType(), AttributeType::Bool) << "the typed value is copied";
    EXPECT_TRUE(follower->getAttrString("beta").isEmpty());

    // A stored text with braces arrives as it is.
    ASSERT_EQ(panel->setAttrStringVerbatim("title", "{color}", true), nullptr);
    EXPECT_EQ(narrow(follower->getAttrString("alpha")), "{color}");

    // Nested: the inner reference gives the path, the link then follows that object.
    ASSERT_EQ(view->setAttrString("cmods-path", "panel.cmods", true), nullptr);
    // The inner "{cmods-path}" is substituted first, giving "panel.cmods" as the path the link
    // follows. The double 0.5 reads back as "0.5000".
    ASSERT_EQ(view->setAttrString("hover", "{*/{cmods-path} hover-brightness}", true), nullptr);
    EXPECT_EQ(narrow(view->getAttrString("hover")), "0.5000") << "the first value is the substituted text";
    ASSERT_EQ(cmods->setAttrDouble("hover-brightness", 0.25, true), nullptr);
    EXPECT_EQ(view->getAttrDouble("hover"), 0.25);

    // A source named by a child's base name: the nearest ancestor holding a child "cmods".
    ASSERT_EQ(view2->setAttrString("hb", "{*cmods hover-brightness}", true), nullptr);
    EXPECT_EQ(narrow(view2->getAttrString("hb")), "0.2500");

    // Releasing either side undoes the link in both directions.
    follower->release();
    set(*panel, "title", "After");
    cmods->release();
    // The follower is already gone when title is set again. view keeps its last copied value after
    // cmods, its source, is released.
    EXPECT_EQ(narrow(view->getAttrString("hover")), "0.2500");
}

TEST_F(AttrRefTest, LinkCyclesEndWhereTheyStarted)
{
    CObject* a = add(*root, "core:object", "a");
    CObject* b = add(*root, "core:object", "b");
    CObject* c = add(*root, "core:object", "c");
    // a.x follows b.x, b.x follows c.x, and c.x follows a.x. y links a and b in both directions.
    ASSERT_EQ(a->setAttrString("x", "{*/b x}", true), nullptr);
    ASSERT_EQ(b->setAttrString("x", "{*/c x}", true), nullptr);
    ASSERT_EQ(c->setAttrString("x", "{*/a x}", true), nullptr);
    ASSERT_EQ(a->setAttrString("y", "{*/b y}", true), nullptr);
    ASSERT_EQ(b->setAttrString("y", "{*/a y}", true), nullptr);

    // Setting a.x reaches c, which follows a, then b, which follows c. It stops where it would
    // come back to a.
    ASSERT_EQ(a->setAttrString("x", "v", true), nullptr);
    EXPECT_EQ(narrow(b->getAttrString("x")), "v");
    EXPECT_EQ(narrow(c->getAttrString("x")), "v");
    // A typed int set on b is copied to a as an int.
    ASSERT_EQ(b->setAttrInt("y", 7, true), nullptr);
    EXPECT_EQ(a->getAttrInt("y"), 7);
    EXPECT_EQ(b->getAttrInt("y"), 7);
}

TEST_F(AttrRefTest, Schemes)
{
    CObject* scheme = add(*root, "core:object", "scheme1");
    set(*scheme, "color", "{/panel color}");
    set(*scheme, "size", "3");

    EXPECT_EQ(view->processSchemeAttribute("missing", true), nullptr);
    EXPECT_EQ(view->getAttrs().get("color"), nullptr) << "no scheme found: nothing happens";
    // Naming the object itself as its own scheme is refused as circular.
    EXPECT_EQ(takeMessage(view->processSchemeAttribute("/panel.view", true)), "Circular scheme '/panel.view' reference.");

    // References in the scheme's text are resolved on copying, so "{/panel color}" gives "red".
    ASSERT_EQ(view->processSchemeAttribute("scheme1", true), nullptr);
    EXPECT_EQ(narrow(view->getAttrString("color")), "red");
    EXPECT_EQ(view->getAttrInt("size"), 3);
    EXPECT_EQ(narrow(view->getFullName()), "panel.view") << "the scheme's name is not copied";
    set(*scheme, "size", "4");
    EXPECT_EQ(view->getAttrInt("size"), 4) << "every scheme attribute is followed";

    // After the scheme name, "color=tint" copies color under the name tint, and "size" copies size
    // as it is. The double space between entries is accepted, and color is not copied under its
    // own name.
    ASSERT_EQ(view2->processSchemeAttribute("scheme1 color=tint  size", true), nullptr);
    EXPECT_EQ(narrow(view2->getAttrString("tint")), "red");
    EXPECT_EQ(view2->getAttrInt("size"), 4);
    EXPECT_EQ(view2->getAttrs().get("color"), nullptr);
    set(*scheme, "color", "blue");
    // The renamed copy on view2 and the plain copy on view both follow the new value.
    EXPECT_EQ(narrow(view2->getAttrString("tint")), "blue");
    EXPECT_EQ(narrow(view->getAttrString("color")), "blue");
}

} // namespace
} // namespace zel::test
