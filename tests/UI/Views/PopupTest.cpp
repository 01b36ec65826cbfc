// Popups of views through the window opener and closer: toggling local and shared popups,
// where they open and what they are given, their results, and error messages.

#include "PopupTestSupport.h"

#include "Core/Error.h"
#include "UI/Views/ViewArea.h"

namespace zel::test {

namespace {

using Journal = std::vector<std::string>;

class PopupTest : public CPopupTest {
protected:
    void SetUp() override
    {
        CPopupTest::SetUp();
        loadTree();
        button = &object("ui.main.button");
        panel = &object("ui.main.panel");
        // Loading the tree can journal window events; clearing here gives each test an empty
        // journal.
        popupJournal().clear();
    }

    // Builds the popup-toggle event from popup-tag plus any extra name and value strings, and
    // returns the event's error, null on success.
    CError* toggle(CView& view, const char* tag, std::initializer_list<std::pair<const char*, const char*>> extra = {})
    {
        CAttrMap params;
        params.getOrAdd("popup-tag").setString(CString(tag));
        for (const auto& [name, value] : extra)
            params.getOrAdd(name).setString(CString(value));
        return view.runEvent(CString("popup-toggle"), params);
    }
    // Null when no child has that name or it is not a view, which the tests use to check that a
    // popup is gone.
    CView* popup(CView& owner, const char* name) { return dynamic_cast<CView*>(owner.findChild(CString(name))); }
    std::string attr(CObject& object, const char* name) { return narrow(object.getAttrString(CString(name))); }
    // Runs what was posted to the tree's thread (the release of closed popups).
    void pump() { loop.pump(); }

    CView* button = nullptr;
    CView* panel = nullptr;
};

TEST_F(PopupTest, ALocalPopupOpensUnderTheViewWithTheToggleParametersTakenOut)
{
    // With the window at (100, 50), the popup adds the button's corner and the shifts: x = 100 +
    // 40 + 2 = 142, y = 50 + 10 + 40 + 3 = 103.
    ASSERT_EQ(object<CObject>("ui.main.window").setAttrString(CString("actual-x"), CString("100"), true), nullptr);
    ASSERT_EQ(object<CObject>("ui.main.window").setAttrString(CString("actual-y"), CString("50"), true), nullptr);
    ASSERT_EQ(toggle(*button, "test:menu-popup",
                     { { "shift-x", "2" }, { "shift-y", "3" }, { "tag", "t" }, { "width-modif", "5" },
                       { "is-same-width", "0" }, { "do-showerror", "0" }, { "title", "Presets" } }),
              nullptr);
    CView* opened = popup(*button, "popup-1");
    ASSERT_NE(opened, nullptr);
    // The button lies at (40, 10, 40, 40): the popup opens at its bottom-left corner.
    EXPECT_EQ(opened->getAttrDouble("window-x"), 142.0);
    EXPECT_EQ(opened->getAttrDouble("window-y"), 103.0);
    // With is-same-width 0 the popup sizes itself compactly rather than to the button.
    EXPECT_EQ(attr(*opened, "popup-width"), "compact");
    // As wide as its screen at most, less room for its frame.
    EXPECT_EQ(opened->getAttrDouble("popup-max-width"), 1920.0 - 32.0);
    EXPECT_EQ(attr(*opened, "opener"), "ui.main.button");
    EXPECT_EQ(attr(*opened, "window-tag"), "test:menu-popup");
    EXPECT_EQ(attr(*opened, "title"), "Presets");
    // Toggle-only parameters are stripped from the popup; is-manual-coords was not passed, so it
    // must be absent too.
    for (const char* gone : { "shift-x", "shift-y", "tag", "width-modif", "is-same-width", "do-showerror",
                              "is-manual-coords" })
        EXPECT_EQ(opened->getAttrs().get(gone), nullptr) << gone;
    EXPECT_TRUE(button->popupOpen);
    EXPECT_EQ(narrow(button->getLocalPopupPath()), "ui.main.button.popup-1.window");
}

TEST_F(PopupTest, ManualCoordinatesAndTheViewsWidthFollowTheTotalScale)
{
    // A total scale of 2 makes the button's 40 units 80 wide.
    CViewArea& rootArea = *object("ui.main").area;
    rootArea.getScale().totalScale = 2.0;
    rootArea.getScale().invTotalScale = 0.5;
    rootArea.setScaleVariables(2.0, 1.0);
    ASSERT_EQ(object("ui.main").updateViewArea(), nullptr);
    ASSERT_EQ(button->getLastTotal().width, 80.0);
    ASSERT_EQ(toggle(*button, "test:menu-popup",
                     { { "is-manual-coords", "1" }, { "shift-x", "10" }, { "shift-y", "20" }, { "is-same-width", "1" },
                       { "width-modif", "10" } }),
              nullptr);
    CView* opened = popup(*button, "popup-1");
    ASSERT_NE(opened, nullptr);
    // Manual coordinates are the scaled shifts alone, 10 × 2 = 20 and 20 × 2 = 40, with no window
    // or button origin.
    EXPECT_EQ(opened->getAttrDouble("window-x"), 20.0);
    EXPECT_EQ(opened->getAttrDouble("window-y"), 40.0);
    // Unlike the stripped parameters, is-manual-coords stays on the popup when it was set.
    EXPECT_EQ(attr(*opened, "is-manual-coords"), "1");
    // 40 units wide plus 10.
    EXPECT_EQ(opened->getAttrDouble("popup-width"), 50.0);
    // The screen's 1920 points are 960 units.
    EXPECT_EQ(opened->getAttrDouble("popup-max-width"), 960.0 - 32.0);
}

TEST_F(PopupTest, ToggleClosesTheOpenPopupAndTheNextToggleOpensANewOne)
{
    ASSERT_EQ(toggle(*button, "test:menu-popup"), nullptr);
    ASSERT_NE(popup(*button, "popup-1"), nullptr);
    popupJournal().clear();

    ASSERT_EQ(toggle(*button, "test:menu-popup"), nullptr);
    // Closing runs in two steps on popup-1's window, close-window and then perform-close-window.
    EXPECT_EQ(popupJournal(), (Journal { "popup-1.close-window", "popup-1.perform-close-window" }));
    EXPECT_FALSE(button->popupOpen);
    EXPECT_EQ(narrow(button->getLocalPopupPath()), "");
    // The popup's root view is released by the loop, so it exists until this pump.
    pump();
    EXPECT_EQ(popup(*button, "popup-1"), nullptr);
    EXPECT_EQ(popup(*button, "popup-2"), nullptr);

    ASSERT_EQ(toggle(*button, "test:menu-popup"), nullptr);
    // Names are not reused: the next popup is popup-2 although popup-1 is gone.
    EXPECT_NE(popup(*button, "popup-2"), nullptr);
    EXPECT_TRUE(button->popupOpen);
}

TEST_F(PopupTest, AlwaysCreateReplacesTheOpenPopupOnceItIsReleased)
{
    ASSERT_EQ(toggle(*button, "test:menu-popup"), nullptr);
    ASSERT_EQ(toggle(*button, "test:menu-popup", { { "is-popup-toggle-always-create", "1" } }), nullptr);
    // The new popup waits for the old one, which is released on the next pass of the loop.
    EXPECT_EQ(popup(*button, "popup-2"), nullptr);
    pump();
    EXPECT_EQ(popup(*button, "popup-1"), nullptr);
    // Once popup-1 is released the waiting open goes ahead, and the button's path and flag move to
    // popup-2.
    ASSERT_NE(popup(*button, "popup-2"), nullptr);
    EXPECT_EQ(narrow(button->getLocalPopupPath()), "ui.main.button.popup-2.window");
    EXPECT_TRUE(button->popupOpen);

    // With always-close as well it only closes.
    ASSERT_EQ(toggle(*button, "test:menu-popup",
                     { { "is-popup-toggle-always-create", "1" }, { "is-popup-toggle-always-close", "1" } }),
              nullptr);
    pump();
    EXPECT_EQ(popup(*button, "popup-2"), nullptr);
    EXPECT_EQ(popup(*button, "popup-3"), nullptr);
    EXPECT_FALSE(button->popupOpen);
}

TEST_F(PopupTest, APopupDestroyedElsewhereIsForgottenAndReopenedUnlessAlwaysClose)
{
    ASSERT_EQ(toggle(*button, "test:menu-popup"), nullptr);
    // Releasing the popup outside the toggle leaves the button with a path to a window that is
    // gone, which the next toggle must notice.
    popup(*button, "popup-1")->release();
    ASSERT_EQ(toggle(*button, "test:menu-popup", { { "is-popup-toggle-always-close", "1" } }), nullptr);
    // With always-close, a toggle that finds its popup gone opens nothing and clears the flag.
    EXPECT_FALSE(button->popupOpen);
    EXPECT_EQ(popup(*button, "popup-2"), nullptr);

    ASSERT_EQ(toggle(*button, "test:menu-popup"), nullptr);
    popup(*button, "popup-2")->release();
    ASSERT_EQ(toggle(*button, "test:menu-popup"), nullptr);
    // Without always-close, the same situation opens a new popup.
    EXPECT_NE(popup(*button, "popup-3"), nullptr);
    EXPECT_TRUE(button->popupOpen);
}

TEST_F(PopupTest, ASharedPopupIsFoundAndClosedByAToggleFromAnotherView)
{
    ASSERT_EQ(toggle(*button, "test:shared-menu"), nullptr);
    ASSERT_NE(popup(*button, "popup-1"), nullptr);
    // A shared popup is recorded in ui.main's popup map under its tag, not in the button's
    // popupOpen flag.
    EXPECT_FALSE(button->popupOpen);
    const auto* entry = object("ui.main").getPopupMap().find(CString("test:shared-menu"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(narrow(entry->value), "ui.main.button.popup-1.window");

    popupJournal().clear();
    // The panel reaches the popup through the map entry and closes it, though it lives under the
    // button.
    ASSERT_EQ(toggle(*panel, "test:shared-menu"), nullptr);
    EXPECT_EQ(popupJournal(), (Journal { "popup-1.close-window", "popup-1.perform-close-window" }));
    // A toggle that closes does not also open.
    EXPECT_EQ(popup(*panel, "popup-2"), nullptr);
    pump();

    // The entry now names a window that is gone: the next toggle opens a new popup.
    ASSERT_EQ(toggle(*panel, "test:shared-menu"), nullptr);
    // The panel's first popup is popup-2, so numbering runs across views rather than per view.
    EXPECT_NE(popup(*panel, "popup-2"), nullptr);
}

TEST_F(PopupTest, AnEmptyTagOrAViewWithoutWindowOpensNothing)
{
    // An empty tag opens nothing and is not an error.
    ASSERT_EQ(toggle(*button, ""), nullptr);
    // Pointing ui.main's window at a path with no object leaves its views without a window.
    ASSERT_EQ(object("ui.main").setAttrString(CString("window"), CString("ui.nothing"), true), nullptr);
    ASSERT_EQ(toggle(*button, "test:menu-popup"), nullptr);
    EXPECT_EQ(popup(*button, "popup-1"), nullptr);
    // The shared counter at 0 shows that no popup was even numbered.
    EXPECT_EQ(shared().popupCounter, 0);
}

TEST_F(PopupTest, AResultRunsTheCommandsGoesToItsTargetAndClosesThePopupWindow)
{
    // The panel forwards its results to the button.
    ASSERT_EQ(panel->setAttrString(CString("popup-result-target"), CString("ui.main.button"), true), nullptr);
    CAttrMap result;
    result.getOrAdd("value").setInt(3);
    ASSERT_EQ(panel->runEvent(CString("popup-result"), result), nullptr);
    // The hover state comes from the button's commands, so it shows they ran on the button.
    EXPECT_TRUE(button->isStateActive(CString("hover")));
    // The button closes its window's popup first, then the panel.
    EXPECT_EQ(popupJournal(), (Journal { "main.popup-close", "main.popup-close" }));
}

TEST_F(PopupTest, AResultThatComesBackToItsSenderIsLoggedAndDropped)
{
    CAttrMap result;
    // The source names the receiving view itself, so the result is refused.
    result.getOrAdd("source").setString(CString("ui.main.button"));
    ASSERT_EQ(button->runEvent(CString("popup-result"), result), nullptr);
    EXPECT_TRUE(log.contains("A popup's result came back to the view that sent it; no command runs. // ui.main.button"));
    EXPECT_FALSE(button->isStateActive(CString("hover")));
    // Nothing is closed either: the journal stays empty.
    EXPECT_TRUE(popupJournal().empty());

    // Two views that name each other: the result stops when it reaches the first again.
    ASSERT_EQ(panel->setAttrString(CString("popup-result-target"), CString("ui.main.button"), true), nullptr);
    ASSERT_EQ(button->setAttrString(CString("popup-result-target"), CString("ui.main.panel"), true), nullptr);
    log.clear();
    CAttrMap fresh;
    // An empty result goes from the panel to the button and back to the panel, where it stops: one
    // log line, after the button's commands ran.
    ASSERT_EQ(panel->runEvent(CString("popup-result"), fresh), nullptr);
    EXPECT_EQ(log.count("A popup's result came back to the view that sent it; no command runs. // ui.main.panel"), 1);
    EXPECT_TRUE(button->isStateActive(CString("hover")));
}

TEST_F(PopupTest, ErrorMessagesOpenTheErrorPopupAndReplaceAnOpenOne)
{
    // With no error nothing is shown, and showError returns false.
    EXPECT_FALSE(panel->showError(nullptr, CString("Title"), true));
    EXPECT_EQ(popup(*panel, "popup-1"), nullptr);

    CError* error = addError(nullptr, "UI/Test", 1, CString("ui.main.panel"), "  Disk full.  ");
    // Message and title are trimmed; a false last argument gives is-copy-to-clipboard-hidden 1,
    // while showErrorPopup with true below gives 0.
    EXPECT_TRUE(panel->showError(error, CString("  Saving  "), false));
    CView* first = popup(*panel, "popup-1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(attr(*first, "title-message"), "Disk full.");
    EXPECT_EQ(attr(*first, "title"), "Saving");
    EXPECT_EQ(attr(*first, "is-copy-to-clipboard-hidden"), "1");
    EXPECT_EQ(attr(*first, "owner-window"), "ui.main");
    EXPECT_EQ(attr(*first, "window-tag"), "test:error-popup");
    // The window is told of the new popup with the full paths of its opener and of the popup.
    EXPECT_EQ(popupJournal(), (Journal { "main.popup-changed ui.main.panel ui.main.panel.popup-1" }));
    EXPECT_TRUE(panel->popupOpen);

    // A second message replaces the first.
    panel->showErrorPopup(CString("Second."), CString(), true);
    // The first popup is released on this loop pass, after which popup-2 carries the new message.
    pump();
    EXPECT_EQ(popup(*panel, "popup-1"), nullptr);
    CView* second = popup(*panel, "popup-2");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(attr(*second, "title-message"), "Second.");
    // An empty title leaves no title attribute at all.
    EXPECT_EQ(second->getAttrs().get("title"), nullptr);
    EXPECT_EQ(attr(*second, "is-copy-to-clipboard-hidden"), "0");
}

TEST_F(PopupTest, AnErrorMessageThatNoPopupCanShowIsLogged)
{
    // Three ways showing can fail: no tag, a tag that names no popup, and a window path with no
    // object.
    struct Case {
        const char* tag;
        const char* window;
    } cases[] = { { "", "ui.main.window" }, { "test:no-such-popup", "ui.main.window" },
                  { "test:error-popup", "ui.nothing" } };
    for (const Case& c : cases) {
        ASSERT_EQ(button->setAttrString(CString("win-error-message-tag"), CString(c.tag), true), nullptr);
        ASSERT_EQ(object("ui.main").setAttrString(CString("window"), CString(c.window), true), nullptr);
        log.clear();
        button->showErrorPopup(CString(" Preset file is damaged. "), CString(), true);
        ASSERT_FALSE(log.lines().empty()) << c.tag;
        const std::string said = "An error window could not be shown. It was to say: Preset file is damaged.";
        // rfind at position 0 checks that the first log line starts with the sentence, with the
        // message's spaces trimmed.
        EXPECT_EQ(log.lines().front().rfind(said, 0), 0u) << c.tag;
        EXPECT_EQ(popup(*button, "popup-1"), nullptr);
    }
}

} // namespace

} // namespace zel::test
