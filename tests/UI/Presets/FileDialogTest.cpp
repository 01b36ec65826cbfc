// The file dialog: what a requester receives for each outcome of the panel, the folder memory,
// and the dialog program on Linux, played by a stand-in "zenity" on PATH that notes its
// arguments and answers as each test says.

#include "PresetTestSupport.h"

#include "Core/AppData.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"
#include "Platform/ChildProcess.h"
#include "UI/Presets/FileDialogProgram.h"
#include "support/StandInProgram.h"
#include "support/Waiting.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zel::test {

namespace {

class FileDialogTest : public CPresetWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CPresetWindowTest::SetUp());
        requester = dynamic_cast<CDialogRequester*>(
            buildAt("ui", { "test:dialog-requester", "requester", {}, {} }));
        ASSERT_NE(requester, nullptr);
        requester->listenObject(requester->getFullName(), CString("on-result"), CString("result"));
    }
    CObject* buildAt(const char* parent, const CNode& node)
    {
        CObject* made = nullptr;
        EXPECT_EQ(messageOf(buildNode(*editor->root->findObjectByPath(CString(parent)), node, &made)), "");
        return made;
    }
    CFileDialog::CRequest request(std::uint32_t mode, const char* folderKey = "")
    {
        CFileDialog::CRequest r;
        r.mode = mode;
        r.resultEvent = "on-result";
        r.folderKey = folderKey;
        r.fileTypes.findOrInsert(CString("ccf"))->value = CString("Colour files");
        return r;
    }
    // Opens the request and runs the loop until its close.
    std::string ask(const CFileDialog::CRequest& r)
    {
        const std::string error = messageOf(CFileDialog::open(*requester, r));
        settle();
        return error;
    }
    std::string memory(CAppData& store, const char* name)
    {
        CByteBuffer block;
        store.readData(CString(name), block, kAppDataRaw, kAppDataStringLimit, false);
        if (block.isEmpty())
            return "(none)";
        CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
        CString text;
        EXPECT_EQ(messageOf(reader.readString(text)), "");
        return str(text);
    }
    void setMemory(CAppData& store, const char* name, const char* text)
    {
        CWriteSeqBuffer buffer;
        ASSERT_EQ(buffer.writeString(CString(text)), nullptr);
        CByteBuffer block;
        EXPECT_EQ(messageOf(buffer.moveTo(block)), "");
        store.writeData(CString(name), block, nullptr, kAppDataRaw);
    }

    CDialogRequester* requester = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(FileDialogTest, TheRequesterReceivesTheChosenNamesAsItsOwnEvent)
{
    struct Case {
        const char* what;
        std::uint32_t mode;
        bool multi;
        std::vector<std::string> answer;
        Lines received; // in key order
    } cases[] = {
        { "one file, the default extension added", 0, false, { "/a/b/Warm" }, { "filename=Warm.ccf", "path=/a/b/", "x=1" } },
        { "an extension of its own stays", 1, false, { "/a/b/Warm.txt" }, { "filename=Warm.txt", "path=/a/b/", "x=1" } },
        { "one of a multiple choice", 0, true, { "/a/b/Warm.ccf" }, { "0=Warm.ccf", "count=1", "path=/a/b/", "x=1" } },
        { "three files", 0, true, { "/a/b", "One.ccf", "", "Two", "Three.ccf" },
          { "0=One.ccf", "1=Two.ccf", "2=Three.ccf", "count=3", "path=/a/b/", "x=1" } },
        { "a folder", 2, false, { "/a/b" }, { "filename=", "path=/a/b", "x=1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        requester->results.clear();
        CFileDialog::CRequest r = request(c.mode, "defpath-test");
        r.isMultiSelect = c.multi;
        r.resultParams.getOrAdd("x").setInt(1);
        panel.answers.push_back(c.answer);
        ASSERT_EQ(messageOf(CFileDialog::open(*requester, r)), "");
        EXPECT_TRUE(requester->results.empty()) << "the panel shows on a later turn";
        settle();
        ASSERT_EQ(requester->results.size(), 1u);
        EXPECT_EQ(requester->results[0], c.received);
        const std::string path = c.received[c.received.size() - 2].substr(5);
        EXPECT_EQ(memory(appDataLocal, "defpath-test"), path) << "the folder memory holds the path";
    }

    // Cancelling raises nothing and keeps the memory.
    requester->results.clear();
    panel.answers.push_back({});
    EXPECT_EQ(ask(request(0, "defpath-test")), "");
    EXPECT_TRUE(requester->results.empty());
    EXPECT_EQ(memory(appDataLocal, "defpath-test"), "/a/b");
}

TEST_F(FileDialogTest, RequestsAreNumberedSanitisedAndStartInTheRememberedFolder)
{
    setMemory(appDataGlobal, "defpath-colors", "/colours/");
    CFileDialog::CRequest r = request(1, "/defpath-colors");
    r.fileName = "a|b\\c/d*e\"f>g<h?i:j";
    EXPECT_EQ(ask(r), "");
    EXPECT_EQ(ask(request(0)), "");
    ASSERT_EQ(panel.shown.size(), 2u);
    EXPECT_EQ(str(panel.shown[0].fileName), "a b c d e f g h i:j");
    EXPECT_EQ(str(panel.shown[0].folder), "/colours/");
    EXPECT_EQ(str(panel.shown[0].defaultExt), "ccf") << "the first file type";
    EXPECT_EQ(str(panel.shown[1].folder), ".");

    // Each request gets the next id, and is gone once closed.
    CFileDialogRegistry& registry = CFileDialogRegistry::get();
    const std::uint32_t next = registry.addRequest({});
    registry.removeRequest(next);
    ASSERT_EQ(messageOf(CFileDialog::open(*requester, request(0))), "");
    EXPECT_TRUE(registry.hasRequest(next + 1));
    settle();
    EXPECT_FALSE(registry.hasRequest(next + 1));

    // A stored folder that is no string, or one far too long, still opens the dialog, in the
    // request's own folder.
    CByteBuffer bad;
    const std::uint8_t bytes[] = { 0xFF, 0xFF, 0xFF, 0x7F };
    bad.assign(bytes, sizeof bytes);
    appDataLocal.writeData(CString("defpath-bad"), bad, nullptr, kAppDataRaw);
    // Written as its record: writeString refuses a string the reader would refuse.
    const std::string longFolder = "/" + std::string(70000, 'x');
    CWriteSeqBuffer longRecord;
    ASSERT_EQ(longRecord.writeU32(std::uint32_t(longFolder.size())), nullptr);
    ASSERT_EQ(longRecord.write(longFolder.data(), std::int32_t(longFolder.size())), nullptr);
    CByteBuffer tooLong;
    ASSERT_EQ(longRecord.moveTo(tooLong), nullptr);
    appDataLocal.writeData(CString("defpath-long"), tooLong, nullptr, kAppDataRaw);
    for (const char* key : { "defpath-bad", "defpath-long" }) {
        SCOPED_TRACE(key);
        panel.shown.clear();
        EXPECT_EQ(ask(request(0, key)), "");
        ASSERT_EQ(panel.shown.size(), 1u);
        EXPECT_EQ(str(panel.shown[0].folder), ".");
    }

    // An invalid mode makes open fail and registers nothing.
    EXPECT_EQ(ask(request(7)), "Invalid file dialog mode.");
    EXPECT_FALSE(registry.hasRequest(next + 4));
    EXPECT_TRUE(requester->results.empty());
}

// A stand-in "zenity" first on PATH.
class FileDialogProgramTest : public FileDialogTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FileDialogTest::SetUp());
        CFileDialogRegistry::get().setPanel(nullptr);
    }
    // The answers of the next runs, in turn; the runs so far are forgotten.
    void answer(std::vector<CStandInProgram::CAnswer> inTurn)
    {
        zenity.answer(inTurn);
        zenity.forgetRuns();
    }
    // Pumps until the condition holds; the programs answer on their own time, which on a busy
    // machine may be seconds. The loop's clock keeps pace, for the panel's timers (the reaping
    // of a program that closed its output a moment before it ended). False when it never did.
    template <typename Condition>
    bool pumpUntil(Condition condition)
    {
        constexpr auto kPause = std::chrono::milliseconds(5);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            settle();
            std::this_thread::sleep_for(kPause);
            editor->clock.advance(std::chrono::duration<double>(kPause).count());
        }
        return true;
    }
    // Pumps until the request closes.
    void waitForClose()
    {
        const std::uint32_t id = lastId();
        EXPECT_TRUE(pumpUntil([id] { return !CFileDialogRegistry::get().hasRequest(id); })) << "the request stayed";
        settle();
    }
    // Opens a dialog that the user leaves open, and finds its program and the process of ours
    // that waits for it.
    void openLeftOpen(bool ignoringTerm, pid_t& dialog, pid_t& waiter)
    {
        answer({ CStandInProgram::leftOpen(ignoringTerm) });
        const std::size_t openBefore = zenity.openRuns().size();
        ASSERT_EQ(messageOf(CFileDialog::open(*requester, request(0))), "");
        ASSERT_TRUE(pumpUntil([&] { return zenity.openRuns().size() > openBefore; })) << "the dialog did not open";
        dialog = zenity.openRuns().back();
        waiter = parentProcessOf(dialog);
        ASSERT_GT(waiter, 0);
    }
    std::uint32_t lastId()
    {
        const std::uint32_t next = CFileDialogRegistry::get().addRequest({});
        CFileDialogRegistry::get().removeRequest(next);
        return next - 1;
    }

    CStandInProgram zenity { "zenity" };
    const std::string& dir = zenity.folder();
};

TEST_F(FileDialogProgramTest, TheProgramIsAskedWithoutAShellAndItsAnswerRead)
{
    answer({ { dir + "Chosen Name; $(rm -rf x)\n", 0 } });
    CFileDialog::CRequest r = request(1);
    r.folder = CString(dir.c_str());
    r.fileName = "Plinkar_Warm";
    ASSERT_EQ(messageOf(CFileDialog::open(*requester, r)), "");
    waitForClose();
    ASSERT_EQ(zenity.runs().size(), 1u);
    EXPECT_EQ(zenity.runs()[0], (Lines { "--file-selection", "--title=Save file", "--save", "--filename=" + dir + "Plinkar_Warm",
                                  "--file-filter=Colour files | *.ccf" }));
    ASSERT_EQ(requester->results.size(), 1u);
    EXPECT_EQ(requester->results[0], (Lines { "filename=Chosen Name; $(rm -rf x).ccf", "path=" + dir }));

    // Cancelled: no event.
    requester->results.clear();
    answer({ CStandInProgram::cancelled() });
    ASSERT_EQ(messageOf(CFileDialog::open(*requester, request(0))), "");
    waitForClose();
    EXPECT_EQ(zenity.runs()[0][1], "--title=Load file");
    EXPECT_TRUE(requester->results.empty());

    // Several files come joined by "/", which no path holds twice in a row; a name may hold a
    // newline.
    answer({ { dir + "a\n.ccf/" + dir + "b.ccf\n", 0 } });
    CFileDialog::CRequest multi = request(0);
    multi.isMultiSelect = true;
    ASSERT_EQ(messageOf(CFileDialog::open(*requester, multi)), "");
    waitForClose();
    EXPECT_EQ(zenity.runs()[0][2], "--multiple");
    EXPECT_EQ(zenity.runs()[0][3], "--separator=/");
    ASSERT_EQ(requester->results.size(), 1u);
    EXPECT_EQ(requester->results[0], (Lines { "0=a\n.ccf", "1=b.ccf", "count=2", "path=" + dir }));
}

// The answers a user can get, also from a host that ignores SIGCHLD (so that the system reaps
// every child at once and no exit status is ever seen).
TEST_F(FileDialogProgramTest, EveryAnswerArrivesAlsoWhereChildrenAreReapedElsewhere)
{
    std::ofstream(dir + "Taken.ccf") << "old";
    struct Case {
        const char* name;
        std::string reply;
        int status;
        const char* errors; // what the program says on its standard error
        Lines result;
    };
    const std::string failed = "error=The file dialog " + CChildProcess::findProgram("zenity") + " could not be shown: ";
    const Case cases[] = {
        { "a name with a newline", dir + "new\nline\n", 0, "", { "filename=new\nline.ccf", "path=" + dir } },
        { "an existing file, replaced", dir + "Taken\n", 0, "", { "filename=Taken.ccf", "path=" + dir } },
        { "cancelled", "", 1, "Gtk-Message: mapped without a transient parent\n", {} },
        { "no display", "", 1, "(zenity:1): Gtk-WARNING **: cannot open display: :99\n",
          { failed + "(zenity:1): Gtk-WARNING **: cannot open display: :99" } },
        { "a crash", "", 134, "", { failed + "it ended with status 134" } },
        { "a name that is not UTF-8", dir + "bad\xff.ccf\n", 0, "",
          { "error=The name of the chosen file is not UTF-8 text, which this plug-in cannot use. Rename the file and "
            "choose it again." } },
    };
    for (const bool ignored : { false, true }) {
        void (*previous)(int) = std::signal(SIGCHLD, ignored ? SIG_IGN : SIG_DFL);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (ignored ? ", SIGCHLD ignored" : ""));
            requester->results.clear();
            // A replace question, when one comes, is answered yes.
            answer({ { c.reply, c.status, c.errors }, { "", 0 } });
            ASSERT_EQ(messageOf(CFileDialog::open(*requester, request(1))), "");
            waitForClose();
            EXPECT_EQ(requester->results.empty() ? Lines {} : requester->results[0], c.result);
        }
        std::signal(SIGCHLD, previous);
    }
}

// The program's message as the user reads it: whole, however long a real one is; its UTF-8
// decoded; a byte that is not UTF-8, or a control character, a "?" each; and a line beyond any
// real message cut after a whole character.
TEST_F(FileDialogProgramTest, TheProgramsMessageIsShownWholeAndDecoded)
{
    const std::string failed = "The file dialog " + CChildProcess::findProgram("zenity") + " could not be shown: ";
    const std::string clause = "Gtk-WARNING **: the desktop portal did not answer the request for a file chooser; ";
    const std::string longLine = clause + clause + clause + "the chooser was not shown.";
    const struct {
        const char* name;
        std::string errors;
        std::string shown;
    } cases[] = {
        { "a long line", "an earlier line\n" + longLine + "\n", longLine },
        { "UTF-8", "\xc3\x96" "ffnen fehlgeschlagen: \xe2\x80\x9e" "a.ccf\xe2\x80\x9c\n",
          "\xc3\x96" "ffnen fehlgeschlagen: \xe2\x80\x9e" "a.ccf\xe2\x80\x9c" },
        { "not UTF-8", "a stray \xff, a cut \xc3, an overlong \xc0\xaf, a tab\tand an escape \x1b[0m\n",
          "a stray ?, a cut ?, an overlong ??, a tab and an escape ?[0m" },
        { "cut before a character", std::string(999, 'a') + "\xc3\xb6" + "bbb\n", std::string(999, 'a') + "..." },
        { "longer than is read", std::string(20000, 'c'), "..." + std::string(1000, 'c') + "..." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        requester->results.clear();
        answer({ { "", 2, c.errors } });
        ASSERT_EQ(messageOf(CFileDialog::open(*requester, request(0))), "");
        waitForClose();
        ASSERT_EQ(requester->results.size(), 1u);
        EXPECT_EQ(requester->results[0], (Lines { "error=" + failed + c.shown }));
    }
}

TEST_F(FileDialogProgramTest, SavingOverAFileAsksFirst)
{
    std::ofstream(dir + "Taken.ccf") << "old";
    for (const bool replace : { false, true }) {
        SCOPED_TRACE(replace ? "replace" : "keep");
        requester->results.clear();
        answer({ { dir + "Taken\n", 0 }, { "", replace ? 0 : 1 } });
        ASSERT_EQ(messageOf(CFileDialog::open(*requester, request(1))), "");
        waitForClose();
        const std::vector<Lines> asked = zenity.runs();
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1], (Lines { "--question", "--title=Replace file?",
                                     "--text=A file named \"Taken.ccf\" already exists. Do you want to replace it?" }));
        EXPECT_EQ(requester->results.size(), replace ? 1u : 0u);
    }
}

// A dialog the user leaves open ends, reaped with the process of ours that waits for it, when
// its requester's tree goes (the editor closes) and when the panel goes (the library unloads);
// also a program that ignores SIGTERM, and in a host that has children reaped for it. No
// answer comes.
TEST_F(FileDialogProgramTest, ADialogLeftOpenEndsWithItsEditorOrTheLibrary)
{
    const struct {
        const char* name;
        bool unloaded, ignoringTerm, childrenReapedElsewhere;
    } cases[] = {
        { "the editor closes", false, false, false },
        { "the editor closes, the program ignores SIGTERM, SIGCHLD ignored", false, true, true },
        { "the library unloads, SIGCHLD ignored", true, false, true },
        { "the library unloads, the program ignores SIGTERM", true, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto program = std::make_unique<CFileDialogProgram>();
        CFileDialogRegistry::get().setPanel(program.get());
        void (*previous)(int) = std::signal(SIGCHLD, c.childrenReapedElsewhere ? SIG_IGN : SIG_DFL);
        pid_t dialog = 0;
        pid_t waiter = 0;
        ASSERT_NO_FATAL_FAILURE(openLeftOpen(c.ignoringTerm, dialog, waiter));

        const std::uint32_t id = lastId();
        if (c.unloaded)
            program.reset();
        else
            CFileDialog::closeRequestsOf(requester->getRootContextId());
        EXPECT_TRUE(isGoneAndReaped(dialog)) << "the dialog program is left";
        EXPECT_TRUE(isGoneAndReaped(waiter)) << "the process that waited for it is left to reap";
        EXPECT_EQ(CFileDialogRegistry::get().hasRequest(id), c.unloaded) << "the request is not closed";
        settle();
        EXPECT_TRUE(requester->results.empty()) << "an answer came";
        CFileDialogRegistry::get().removeRequest(id);
        CFileDialogRegistry::get().setPanel(nullptr);
        std::signal(SIGCHLD, previous);
    }
}

// The process that opened a dialog is killed, with no word to anyone (SIGKILL): the dialog
// program ends all the same, also one that ignores SIGTERM, and so does the process of ours
// that waited for it. Where that waiting process is killed, the program goes with it, and the
// request closes.
TEST_F(FileDialogProgramTest, ADialogEndsWhenTheProcessThatOpenedItIsKilled)
{
    // Orphans come to this process, which reaps them: their end shows, whatever reaps them
    // elsewhere.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const auto ended = [](pid_t process) {
        ::waitpid(process, nullptr, WNOHANG);
        return isGoneAndReaped(process);
    };
    for (const bool ignoringTerm : { false, true }) {
        SCOPED_TRACE(ignoringTerm ? "a dialog program that ignores SIGTERM" : "a dialog program");
        auto program = std::make_unique<CFileDialogProgram>();
        CFileDialogRegistry::get().setPanel(program.get());
        answer({ CStandInProgram::leftOpen(ignoringTerm) });
        const std::size_t openBefore = zenity.openRuns().size();
        const pid_t opener = ::fork();
        if (opener == 0) {
            // The host: it opens the dialog and runs its loop until its end.
            if (CFileDialog::open(*requester, request(0)))
                ::_exit(1);
            for (;;)
                pumpUntil([] { return false; });
        }
        ASSERT_GT(opener, 0);
        const bool opened = pollUntil("the dialog to open", [&] { return zenity.openRuns().size() > openBefore; });
        const pid_t dialog = opened ? zenity.openRuns().back() : 0;
        const pid_t waiter = opened ? parentProcessOf(dialog) : 0;
        const bool waitedByTheOpener = waiter > 0 && parentProcessOf(waiter) == opener;
        ::kill(opener, SIGKILL);
        ::waitpid(opener, nullptr, 0);
        ASSERT_TRUE(opened) << "the dialog did not open";
        ASSERT_TRUE(waitedByTheOpener) << "the dialog's waiter is not the opener's child";
        EXPECT_TRUE(pollUntil("the dialog program to end", [&] { return ended(dialog); }));
        EXPECT_TRUE(pollUntil("the process that waited for it to end", [&] { return ended(waiter); }));
        CFileDialogRegistry::get().setPanel(nullptr);
    }
    {
        SCOPED_TRACE("the waiting process killed");
        auto program = std::make_unique<CFileDialogProgram>();
        CFileDialogRegistry::get().setPanel(program.get());
        pid_t dialog = 0;
        pid_t waiter = 0;
        ASSERT_NO_FATAL_FAILURE(openLeftOpen(false, dialog, waiter));
        ::kill(waiter, SIGKILL);
        waitForClose();
        EXPECT_TRUE(pollUntil("the dialog program to end", [&] { return ended(dialog); }));
        CFileDialogRegistry::get().setPanel(nullptr);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(FileDialogProgramTest, WithoutAProgramOpenFailsNamingThePackage)
{
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (dir + "empty").c_str(), 1);
    const std::string error = messageOf(CFileDialog::open(*requester, request(0)));
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_NE(error.find("zenity"), std::string::npos) << error;
}

TEST(FileDialogArguments, KdialogGetsTheSameRequest)
{
    CFileDialog::CRequest r;
    r.mode = CFileDialog::kModeOpen;
    r.isMultiSelect = true;
    r.folder = "-odd";
    r.fileTypes.findOrInsert(CString("cpf"))->value = CString("Compressed preset files");
    r.fileTypes.findOrInsert(CString("cbf"))->value = CString("Compressed bank files");
    EXPECT_EQ(CFileDialogProgram::dialogArguments("/usr/bin/kdialog", r),
              (Lines { "/usr/bin/kdialog", "--getopenfilename", "./-odd/",
                       "*.cbf|Compressed bank files\n*.cpf|Compressed preset files", "--multiple", "--separate-output",
                       "--title", "Load file" }));
}

} // namespace

} // namespace zel::test
