// The window closer: every root view of a closing window tree is asked, the last
// confirmation closes, a denial or a failing question cancels.

#include "OpenerTestSupport.h"

namespace zel::test {

namespace {

using Journal = std::vector<std::string>;

// Close queues are made for the opener fixture's main window through the shared window closer.
class CloserTest : public COpenerTest {
protected:
    // id is written before startClose, so a test can check the queue even when the questions end
    // it at once; views are asked in the order given.
    CError* queueClose(std::uint32_t& id, std::initializer_list<CPopupView*> views)
    {
        id = closer().createQueue(mainWindow->getFullName());
        for (CPopupView* view : views)
            closer().addToQueue(id, view->getFullName());
        return closer().startClose(id);
    }
    // Simulates a view's answer by running the event on the closer with the queue id and the
    // answering view's full name.
    CError* reply(const char* event, std::uint32_t id, CObject& view)
    {
        CAttrMap params;
        params.getOrAdd("queue-id").setInt(std::int32_t(id));
        params.getOrAdd("window").setString(view.getFullName());
        return closer().runEvent(CString(event), params);
    }
};

TEST_F(CloserTest, QueueIdsStartAtOneAndAreNotReused)
{
    // In a fresh fixture the first queue gets id 1 and the next one 2.
    EXPECT_EQ(closer().createQueue(CString("a")), 1u);
    EXPECT_EQ(closer().createQueue(CString("b")), 2u);
}

TEST_F(CloserTest, ConfirmationsDuringTheQuestionsCloseAtTheLastOne)
{
    // Without a mode both popups confirm while being asked, so the main window closes right after
    // the second question and the queue is gone.
    CPopupView* a = addPopupRoot(*ui, "a");
    CPopupView* b = addPopupRoot(*ui, "b");
    windowJournal().clear();
    std::uint32_t id = 0;
    ASSERT_EQ(queueClose(id, { a, b }), nullptr);
    EXPECT_EQ(windowJournal(), (Journal { "a.pre-close-window", "b.pre-close-window", "main.perform-close-window" }));
    // Each question carries the queue id and the closer's full path to reply to.
    EXPECT_EQ(a->question.getOrAdd("queue-id").getInt(), std::int32_t(id));
    EXPECT_EQ(narrow(a->question.getOrAdd("window-closer").getString()), "ui.window-shared-data.window-closer");
    EXPECT_FALSE(closer().hasQueue(id));
}

TEST_F(CloserTest, LateAnswersCompleteOrCancelTheQueue)
{
    // "later" defers the answers: both questions are asked and the queue stays open.
    CPopupView* a = addPopupRoot(*ui, "a", "later");
    CPopupView* b = addPopupRoot(*ui, "b", "later");
    std::uint32_t id = 0;
    ASSERT_EQ(queueClose(id, { a, b }), nullptr);
    EXPECT_TRUE(closer().hasQueue(id));

    // Answers naming another queue or a view outside the queue change nothing.
    ASSERT_EQ(reply("confirm-close-window", id + 7, *a), nullptr);
    ASSERT_EQ(reply("confirm-close-window", id, *mainRoot), nullptr);
    windowJournal().clear();
    // b confirms first and nothing closes; a holds the last outstanding answer, so its
    // confirmation triggers perform-close-window.
    ASSERT_EQ(b->answer(true), nullptr);
    EXPECT_TRUE(windowJournal().empty());
    ASSERT_EQ(a->answer(true), nullptr);
    EXPECT_EQ(windowJournal(), (Journal { "main.perform-close-window" }));

    // A denial while another answer is outstanding removes the queue; the late confirmation
    // then does nothing.
    CPopupView* c = addPopupRoot(*ui, "c", "later");
    CPopupView* d = addPopupRoot(*ui, "d", "later");
    ASSERT_EQ(queueClose(id, { c, d }), nullptr);
    // c's denial ends the queue while d has not answered yet.
    ASSERT_EQ(c->answer(false), nullptr);
    EXPECT_FALSE(closer().hasQueue(id));
    windowJournal().clear();
    ASSERT_EQ(d->answer(true), nullptr);
    EXPECT_TRUE(windowJournal().empty());
}

TEST_F(CloserTest, SynchronousDenialStopsTheQuestions)
{
    // A synchronous denial from a stops the questions before b is asked.
    CPopupView* a = addPopupRoot(*ui, "a", "deny");
    CPopupView* b = addPopupRoot(*ui, "b");
    windowJournal().clear();
    std::uint32_t id = 0;
    ASSERT_EQ(queueClose(id, { a, b }), nullptr);
    EXPECT_EQ(windowJournal(), (Journal { "a.pre-close-window" }));
    EXPECT_FALSE(closer().hasQueue(id));
}

TEST_F(CloserTest, FailingQuestionCancelsTheCloseAndIsLogged)
{
    // A failing question cancels like a denial; the log gets a summary line followed by the
    // error's text.
    CPopupView* a = addPopupRoot(*ui, "a", "fail");
    CPopupView* b = addPopupRoot(*ui, "b");
    windowJournal().clear();
    log.clear();
    std::uint32_t id = 0;
    ASSERT_EQ(queueClose(id, { a, b }), nullptr);
    EXPECT_EQ(windowJournal(), (Journal { "a.pre-close-window" }));
    EXPECT_FALSE(closer().hasQueue(id));
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "A window could not be asked whether it may close; it stays open.");
    EXPECT_NE(log.lines()[1].find("close refused by failure"), std::string::npos);
}

TEST_F(CloserTest, MissingRootViewOrOwnerIsAnError)
{
    const std::uint32_t id = closer().createQueue(mainWindow->getFullName());
    // An unknown view path makes startClose itself return the lookup error, which the test
    // destroys.
    closer().addToQueue(id, CString("ui.nothing"));
    CError* error = closer().startClose(id);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(narrow(joinErrors(*error)).find("Unable to find object 'ui.nothing'"), std::string::npos);
    destroyError(error);

    // The window to close is looked up once everyone agreed.
    CPopupView* a = addPopupRoot(*ui, "a", "later");
    // The queue names a window that does not exist. startClose still succeeds, because the window
    // is looked up only after the last confirmation, so the error comes back from a's answer.
    const std::uint32_t orphan = closer().createQueue(CString("ui.gone.window"));
    closer().addToQueue(orphan, a->getFullName());
    ASSERT_EQ(closer().startClose(orphan), nullptr);
    error = a->answer(true);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(narrow(joinErrors(*error)).find("Unable to find object 'ui.gone.window'"), std::string::npos);
    destroyError(error);
}

// Closing a window asks the modal windows inside it first, newest first, then the others,
// newest first, the window itself among them; windows outside it are not asked.
TEST_F(CloserTest, ClosingAWindowQueuesTheWindowsInsideIt)
{
    // settings holds plain and the modal dialog (the fourth argument); other sits beside settings
    // and must not be asked.
    CPopupView* settings = addPopupRoot(*ui, "settings");
    addPopupRoot(*settings, "plain");
    addPopupRoot(*settings, "dialog", "confirm", true);
    addPopupRoot(*ui, "other");
    windowJournal().clear();
    auto* window = static_cast<CTestWindow*>(settings->findChild(CString("window")));
    // Closing settings' window asks dialog, then plain, then settings, and ends with settings'
    // perform-close-window.
    ASSERT_EQ(shared().closeWindow(window), nullptr);
    EXPECT_EQ(windowJournal(), (Journal { "dialog.pre-close-window", "plain.pre-close-window",
                                          "settings.pre-close-window", "settings.perform-close-window" }));
}

} // namespace

} // namespace zel::test
