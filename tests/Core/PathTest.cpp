// Object paths: resolution to objects, absolute names, and the prefix tests on full names.

#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

// root
//   ui
//     main
//       button
//       panel
//   p, p#1, p#2
// shared root: project > name
class PathTest : public CObjectModelTest {
protected:
    void SetUp() override
    {
        CObjectModelTest::SetUp();
        root = makeRoot();
        ui = add(*root, "core:object", "ui");
        main = add(*ui, "core:object", "main");
        button = add(*main, "core:object", "button");
        panel = add(*main, "core:object", "panel");
        for (int i = 0; i < 3; ++i)
            p[i] = add(*root, "core:object", "p");
        project = add(*getSharedRoot(), "core:object", "project");
        projectName = add(*project, "core:object", "name");
    }

    CObject* root = nullptr;
    CObject* ui = nullptr;
    CObject* main = nullptr;
    CObject* button = nullptr;
    CObject* panel = nullptr;
    CObject* p[3] = {};
    CObject* project = nullptr;
    CObject* projectName = nullptr;
};

TEST_F(PathTest, FindObjectByPath)
{
    struct Case {
        const CObject* from;
        const char* path;
        const CObject* expected;
    };
    const Case cases[] = {
        { main, "", nullptr },
        { main, ".", main },
        { main, "^", ui },
        { root, "^", nullptr },
        { button, "ui", ui },
        { button, "/ui", ui },
        { ui, ".main", main },
        { button, "ui..main", main },
        { button, "ui.main.", main },
        { button, "^^", ui },
        { button, "^panel", panel },
        { panel, "^^main.button", button },
        { button, ".x^panel", panel },
        { main, ".button^", ui },
        { main, "x^y", nullptr },
        { main, "^^^^", nullptr },
        { root, "p", p[0] },
        { root, "p#", p[2] },
        { root, "p#1", p[1] },
        { root, "p#0", p[0] },
        { root, "p#7", nullptr },
        { root, "p#x", nullptr },
        { root, "q", nullptr },
        { button, "shared::", getSharedRoot() },
        { button, "shared::project.name", projectName },
        { button, "ui/main", nullptr },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.from->findObjectByPath(c.path), c.expected) << narrow(c.from->getFullName()) << " : " << c.path;

    EXPECT_EQ(main->findChild("button"), button);
    EXPECT_EQ(main->findChild("button#"), button);
}

TEST_F(PathTest, SharedPathsWithoutSharedRootFindNothing)
{
    releaseSharedObject();
    EXPECT_EQ(button->findObjectByPath("shared::"), nullptr);
    EXPECT_EQ(button->findObjectByPath("shared::project"), nullptr);
    EXPECT_EQ(narrow(button->getAbsolutePath("shared::project")), "");
}

TEST_F(PathTest, AbsolutePath)
{
    struct Case {
        const CObject* from;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        { main, "", "" },
        { main, ".missing", "ui.main.missing" },
        { main, ".missing.child", "ui.main.missing.child" },
        { main, ".", "ui.main" },
        { main, ".button", "ui.main.button" },
        { main, ".button.", "ui.main.button" },
        { main, "^", "ui" },
        { ui, "^", "" },
        { root, "^", "" },
        { root, "^x", "" },
        { panel, "^^main.button", "ui.main.button" },
        { main, "ui.nothing.deeper", "ui.nothing.deeper" },
        { main, "nothing", ".nothing" },
        { button, "shared::project", "project" },
        { button, "shared::project.name", "project.name" },
        { button, "shared::project.missing", "project.missing" },
        { button, "ui/ui.main", "ui.main" },
        { root, "p#2", "p#2" },
        { root, "p#9", ".p#9" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(narrow(c.from->getAbsolutePath(c.path)), c.expected) << narrow(c.from->getFullName()) << " : " << c.path;
}

TEST_F(PathTest, InsideTestsCompareFullNames)
{
    CObject* ab = add(*root, "core:object", "ab");
    CObject* abc = add(*ab, "core:object", "c");
    EXPECT_TRUE(main->isInside("ui"));
    EXPECT_TRUE(main->isInside(""));
    EXPECT_FALSE(ui->isInside("ui"));
    EXPECT_FALSE(abc->isInside("a"));
    EXPECT_FALSE(main->isInside("ui.main"));
    EXPECT_TRUE(ui->isSameOrInside("ui"));
    EXPECT_TRUE(main->isSameOrInside("ui"));
    EXPECT_FALSE(ab->isSameOrInside("a"));

    CString out;
    button->getObjectFullName("^panel", out);
    EXPECT_EQ(narrow(out), "ui.main.panel");
    button->getObjectFullName("^nothing", out);
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(PathTest, RemovedNamesAreFreedForReuse)
{
    p[1]->release();
    EXPECT_EQ(root->findObjectByPath("p#1"), nullptr);
    CObject* again = add(*root, "core:object", "p#1");
    EXPECT_EQ(narrow(again->getFullName()), "p#1");

    p[0]->release();
    p[2]->release();
    again->release();
    EXPECT_EQ(root->findObjectByPath("p#"), nullptr);
    CObject* fresh = add(*root, "core:object", "p");
    EXPECT_EQ(narrow(fresh->getFullName()), "p") << "every p released: the base is free again";

    // Data may overwrite "full-name"; removal still finds the child by the name it was given.
    ASSERT_EQ(fresh->setAttrString("full-name", "something.else", true), nullptr);
    fresh->release();
    EXPECT_EQ(root->findChild("p"), nullptr);
}

} // namespace
} // namespace zel::test
