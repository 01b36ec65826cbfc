// The window opener: popups made from templates below their owners, requests that wait for
// the previous instance of a popup, and the announcements of what was made.

#include "OpenerTestSupport.h"

namespace zel::test {

namespace {

using Journal = std::vector<std::string>;

TEST_F(COpenerTest, OpensAtOnceWithoutAnythingToWaitFor)
{
    ASSERT_EQ(open(*mainRoot, "test:list-popup", "popup-1"), nullptr);
    CObject* popup = mainRoot->findChild(CString("popup-1"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(narrow(popup->getAttrString("title")), "from the owner");
    EXPECT_EQ(windowJournal(), (Journal { "main.popup-created" }));
    EXPECT_EQ(mainRoot->lastParams.getOrAdd("is-local-popup").getInt(), 1);
    EXPECT_EQ(narrow(mainRoot->lastParams.getOrAdd("window").getString()), ".window");
    EXPECT_EQ(narrow(mainRoot->lastParams.getOrAdd("window-tag").getString()), "test:list-popup");
    EXPECT_EQ(opener().getRequestCount(), 0);
    EXPECT_FALSE(opener().hasRetryTimer());
}

TEST_F(COpenerTest, PopupWindowsAreAnnouncedToTheOwnersWindowFirstAndAlwaysLocal)
{
    ASSERT_EQ(open(*mainRoot, "test:global-popup", "popup-1"), nullptr);
    EXPECT_EQ(mainRoot->lastParams.getOrAdd("is-local-popup").getInt(), 0);
    windowJournal().clear();
    ASSERT_EQ(open(*mainRoot, "test:window-popup", "popup-2"), nullptr);
    EXPECT_EQ(windowJournal(), (Journal { "main.popup-changed ui.main ui.main.popup-2", "main.popup-created" }));
    EXPECT_EQ(mainRoot->lastParams.getOrAdd("is-local-popup").getInt(), 1);
}

TEST_F(COpenerTest, RequestWaitsForThePreviousPopupIsRenewedAndTimesOut)
{
    CPopupView* old = addPopupRoot(*mainRoot, "popup-1");
    const CString oldWindow = old->findChild(CString("window"))->getFullName();
    ASSERT_EQ(open(*mainRoot, "test:list-popup", "popup-2", oldWindow), nullptr);
    EXPECT_EQ(mainRoot->findChild(CString("popup-2")), nullptr);
    EXPECT_EQ(opener().getRequestCount(), 1);
    EXPECT_TRUE(opener().hasRetryTimer());

    // Asking again renews the one request, under the newest name.
    advance(4.0);
    ASSERT_EQ(open(*mainRoot, "test:list-popup", "popup-3", oldWindow), nullptr);
    EXPECT_EQ(opener().getRequestCount(), 1);
    advance(4.0);
    ASSERT_EQ(opener().onUpdateTimer(), nullptr);
    EXPECT_EQ(opener().getRequestCount(), 1);

    // Past the wait timeout the next pass drops it unopened.
    advance(1.5);
    ASSERT_EQ(opener().onUpdateTimer(), nullptr);
    EXPECT_EQ(opener().getRequestCount(), 0);
    EXPECT_FALSE(opener().hasRetryTimer());
    EXPECT_EQ(mainRoot->findChild(CString("popup-3")), nullptr);
}

// A popup that replaces an open one (an error message over another, or a toggle that always
// creates) waits for the old popup's release; it opens as soon as that has run, with no
// further request and no tick of the retry timer.
TEST_F(COpenerTest, ReplacementPopupOpensOnceTheClosedOneIsReleased)
{
    ASSERT_EQ(open(*mainRoot, "test:list-popup", "popup-1"), nullptr);
    auto* oldRoot = static_cast<CObject*>(mainRoot->findChild(CString("popup-1")));
    auto* oldWindow = static_cast<CTestWindow*>(oldRoot->findChild(CString("window")));
    ASSERT_EQ(shared().addWindow(oldWindow), nullptr);
    const CString oldWindowName = oldWindow->getFullName();

    windowJournal().clear();
    ASSERT_EQ(shared().closeWindow(oldWindow), nullptr);
    ASSERT_EQ(open(*mainRoot, "test:list-popup", "popup-2", oldWindowName), nullptr);
    EXPECT_EQ(mainRoot->findChild(CString("popup-2")), nullptr);

    platform.runOnce();
    EXPECT_EQ(root->findObjectByPath(oldWindowName), nullptr);
    EXPECT_NE(mainRoot->findChild(CString("popup-2")), nullptr);
    EXPECT_EQ(opener().getRequestCount(), 0);
    EXPECT_FALSE(opener().hasRetryTimer());
    EXPECT_EQ(windowJournal(), (Journal { "popup-1.pre-close-window", "popup-1.perform-close-window",
                                          "main.popup-created" }));
}

TEST_F(COpenerTest, CreationErrorsAreReturnedOrShownAndEndTheirRequest)
{
    CError* error = open(*mainRoot, "test:no-such-popup", "popup-1");
    ASSERT_NE(error, nullptr);
    EXPECT_NE(narrow(joinErrors(*error)).find("Run-time template 'test:no-such-popup' does not exist."),
              std::string::npos);
    destroyError(error);
    EXPECT_EQ(opener().getRequestCount(), 0);
    // The failed request does not hold up the next one.
    ASSERT_EQ(open(*mainRoot, "test:list-popup", "popup-2"), nullptr);
    EXPECT_NE(mainRoot->findChild(CString("popup-2")), nullptr);

    // Shown: the owner toggles its error popup, which replaces any open one.
    windowJournal().clear();
    ASSERT_EQ(mainRoot->setAttrString(CString("win-error-message-tag"), CString("test:error-popup"), true), nullptr);
    ASSERT_EQ(open(*mainRoot, "test:no-such-popup", "popup-3", CString(), true), nullptr);
    EXPECT_EQ(windowJournal(), (Journal { "main.popup-toggle" }));
    CAttrMap& toggle = mainRoot->lastParams;
    EXPECT_EQ(narrow(toggle.getOrAdd("popup-tag").getString()), "test:error-popup");
    EXPECT_EQ(toggle.getOrAdd("is-popup-toggle-always-create").getInt(), 1);
    EXPECT_EQ(toggle.getOrAdd("do-showerror").getInt(), 0);
    EXPECT_EQ(narrow(toggle.getOrAdd("title-message").getString()),
              "Run-time template 'test:no-such-popup' does not exist.");
    EXPECT_EQ(narrow(toggle.getOrAdd("owner-window").getString()), "ui.main");
}

TEST_F(COpenerTest, OwnerThatIsGoneEndsTheRequestSilently)
{
    CTestView* owner = addView(*mainRoot, "owner");
    const CString ownerName = owner->getFullName();
    owner->release();
    CAttrMap attrs;
    ASSERT_EQ(shared().openWindow(ownerName, CString("test:list-popup"), CString("popup-1"), attrs, CString(), false),
              nullptr);
    EXPECT_EQ(opener().getRequestCount(), 0);
}

TEST_F(COpenerTest, FlipsScreenYAgainstTheMainDisplay)
{
    const double height = CPlatform::get().mainDisplayBounds().height;
    EXPECT_DOUBLE_EQ(CWindowOpener::flipScreenY(100.0), height - 100.0);
}

} // namespace

} // namespace zel::test
