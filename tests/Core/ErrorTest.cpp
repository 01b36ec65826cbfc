/*
 * Checks CError as a list of text lines. A new error starts with its formatted message line, the
 * text after the key, followed by a "file( line )" location. Each further addError on the same
 * error returns it and appends a location, with " // context" when one is given. formatMessage
 * fills %1 to %9, and logErrors, printErrors, joinErrors and takeErrorText turn the lines into
 * output. sourcePath trims a path to what lies below its last Sources directory.
 */
#include "support/Conversions.h"
#include "support/LogCapture.h"

#include "Core/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;

namespace {

using test::entriesOf;
using test::utf8Of;

// A 32-bit string holding the euro sign.
CString euro() { return CString().fromUtf8("\xE2\x82\xAC"); }

// Lets unique_ptr free errors through destroyError.
struct ErrorDeleter {
    void operator()(CError* e) const noexcept { destroyError(e); }
};
using ErrorHolder = std::unique_ptr<CError, ErrorDeleter>;

TEST(Error, NewErrorHoldsMessageThenLocation)
{
    // The key up to the first blank is dropped, and %1 takes the text of 10.
    ErrorHolder e(addError(nullptr, "Core/CFileBase.cpp", 210, emptyString,
                           "@zelstr_CFileBase_lock Lock wait timeout after %1 seconds.", CString::fromInt(10)));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(entriesOf(*e), (std::vector<std::string> { "Lock wait timeout after 10 seconds.",
                                                         "Core/CFileBase.cpp( 210 )" }));
}

TEST(Error, PassingOnAddsOneLocationPerCaller)
{
    CError* e = addError(nullptr, "Core/CFileBase.cpp", 12, emptyString, "@zelstr_X_y_Tag Failed.");
    // Passing an error on returns the same pointer; a negative line number prints as given.
    EXPECT_EQ(addError(e, "Core/CAppData.cpp", -3), e);
    EXPECT_EQ(addError(e, "Core/CObject.h", 400, "shared::audio.gain"), e);
    EXPECT_EQ(addError(e, "Core/Application.cpp", 189), e);
    EXPECT_EQ(entriesOf(*e), (std::vector<std::string> {
                                 "Failed.",
                                 "Core/CFileBase.cpp( 12 )",
                                 "Core/CAppData.cpp( -3 )",
                                 "Core/CObject.h( 400 ) // shared::audio.gain",
                                 "Core/Application.cpp( 189 )",
                             }));
    destroyError(e);
}

TEST(Error, WithoutMessageStartsWithEmptyEntry)
{
    // Without a message, the first line is empty.
    ErrorHolder e(addError(nullptr, "a.cpp", 1));
    EXPECT_EQ(entriesOf(*e), (std::vector<std::string> { "", "a.cpp( 1 )" }));
    // Only a new error gets the empty entry.
    EXPECT_EQ(addError(e.get(), "b.cpp", 2), e.get());
    EXPECT_EQ(entriesOf(*e), (std::vector<std::string> { "", "a.cpp( 1 )", "b.cpp( 2 )" }));
}

TEST(Error, MessageKeyIsCutAtFirstBlankOnly)
{
    struct Case {
        const char* message;
        const char* entry;
    };
    // Only the first blank ends the key. A message with no blank is kept whole, key included, and
    // a key followed by a blank alone leaves an empty line.
    const Case cases[] = {
        { "@zelstr_A_b_C Text with @at and blanks.", "Text with @at and blanks." },
        { "@zelstr_NoBlank", "@zelstr_NoBlank" },       // no blank: kept whole, key included
        { "Plain text, no key.", "Plain text, no key." }, // no "@": its own pattern
        { "@zelstr_A_b ", "" },                          // key and blank only
    };
    for (const Case& c : cases) {
        ErrorHolder e(addError(nullptr, "f", 1, emptyString, c.message));
        EXPECT_EQ(entriesOf(*e)[0], c.entry) << c.message;
    }
}

TEST(Error, FormatMessagePlaceholders)
{
    const CString a("A"), b("B");
    struct Case {
        const char* pattern;
        const char* result;
    };
    // "%%" gives "%". A lone trailing "%", an unknown "%x", "%0", and a number beyond the
    // arguments all expand to nothing.
    const Case cases[] = {
        { "100%% sure", "100% sure" },
        { "trailing %", "trailing " },
        { "%x dropped", " dropped" },
        { "%1-%2-%1", "A-B-A" },
        { "%3 missing", " missing" },
        { "%0 zero", " zero" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8Of(formatMessage(CString(c.pattern), { a, b })), c.result) << c.pattern;

    const CString i("I");
    // "%9" takes the ninth argument, "I", and then "%1" takes "A".
    EXPECT_EQ(utf8Of(formatMessage(CString("%9%1"), { a, b, b, b, b, b, b, b, i })), "IA");
}

TEST(Error, AddErrorSuppliesExactlyFiveArguments)
{
    // Given three arguments, %4 and %5 are empty and %6 to %9 name none, so all of them expand to
    // nothing: "123||1".
    ErrorHolder e(addError(nullptr, "f", 1, emptyString, "@k %1%2%3%4%5|%6%7%8%9|%1", "1", "2", "3"));
    EXPECT_EQ(entriesOf(*e)[0], "123||1");
}

TEST(Error, WideArgumentWidensEntry)
{
    // One wide argument makes the whole entry wide, and a wide pattern in formatMessage does the
    // same.
    ErrorHolder e(addError(nullptr, "f", 7, emptyString, "@k Cost: %1 %2.", euro(), CString("5")));
    const CString& entry = e->getLines()[0];
    EXPECT_TRUE(entry.isWide());
    EXPECT_EQ(utf8Of(entry), "Cost: \xE2\x82\xAC 5.");

    const CString widePattern = CString::concat(euro(), " %1");
    const CString x("x");
    const CString formatted = formatMessage(widePattern, { x });
    EXPECT_TRUE(formatted.isWide());
    EXPECT_EQ(utf8Of(formatted), "\xE2\x82\xAC x");
}

// The log leads with the consumer's line in the user's words; the error's messages (the code's
// words) and locations follow in order as its detail, each in UTF-8 and cut at 1023 bytes on a
// character's border. An entry without a message writes no empty line.
TEST(Error, LogErrorsLeadsWithTheUsersLineAndWritesTheEntriesAsItsDetail)
{
    const std::string longText(1500, 'x');
    CError* e = addError(nullptr, "Core/Thing.cpp", 5, emptyString, "@k %1 and %2", euro(), CString(longText.c_str()));
    // A message given while passing an error on adds its own line before the location, so this
    // error holds five lines.
    e = addError(e, "Core/Caller.cpp", 9, "root.child", "@k Unable to allocate 46788 bytes.");
    e = addError(e, "Core/Outer.cpp", 11);

    test::CLogCapture log;
    logErrors("The settings could not be read; the plug-in keeps its own.", *e);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "The settings could not be read; the plug-in keeps its own.");
    // Three bytes for the euro sign, plus " and ", plus 1015 of the x's, make the cut length of
    // 1023.
    EXPECT_EQ(lines[1].size(), 1023u);
    EXPECT_EQ(lines[1].substr(0, 10), "\xE2\x82\xAC and xx");
    EXPECT_EQ(lines[2], "Core/Thing.cpp( 5 )");
    EXPECT_EQ(lines[3], "Unable to allocate 46788 bytes.");
    EXPECT_EQ(lines[4], "Core/Caller.cpp( 9 ) // root.child");
    EXPECT_EQ(lines[5], "Core/Outer.cpp( 11 )");
    EXPECT_EQ(e->getLines().count(), 5); // the error stays with the caller
    destroyError(e);

    log.clear();
    CError* bare = addError(nullptr, "Core/Bare.cpp", 1);
    logErrors("A task failed; it runs again.", *bare);
    // The bare error's empty message line is not logged.
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "A task failed; it runs again.", "Core/Bare.cpp( 1 )" }));
    destroyError(bare);
}

// A UTF-8 copy that stops before a character that would not fit whole.
TEST(Error, LogLinesCutBetweenCharacters)
{
    // 1021 bytes plus the euro sign's three make 1024, one over the cut, so the whole character is
    // dropped.
    const CString text = CString::concat(CString(std::string(1021, 'x').c_str()), euro());
    test::CLogCapture log;
    CError* e = addError(nullptr, "f", 1, emptyString, text);
    logErrors("Line.", *e);
    destroyError(e);
    EXPECT_EQ(log.lines()[1], std::string(1021, 'x')) << "the euro sign's three bytes do not fit";
}

TEST(Error, PrintErrorsWritesUtf8ToStandardOutput)
{
    ErrorHolder e(addError(nullptr, "f.cpp", 3, emptyString, "@k Price %1", euro()));
    testing::internal::CaptureStdout();
    printErrors(*e);
    // Output starts with a newline, and every line ends with one.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nPrice \xE2\x82\xAC\nf.cpp( 3 )\n");
}

TEST(Error, JoinAndTakeText)
{
    CError* e = addError(nullptr, "f", 1, emptyString, "@k First");
    for (int line = 2; line <= 4; ++line)
        e = addError(e, "f", line);
    ASSERT_EQ(e->getLines().count(), 5);
    EXPECT_EQ(utf8Of(joinErrors(*e)), "First\nf( 1 )\nf( 2 )\nf( 3 )\nf( 4 )\n");

    CString text("stale");
    // With false, only the message line is taken, and it replaces the old text. The error is
    // destroyed.
    EXPECT_TRUE(takeErrorText(e, text, false)); // destroys e
    EXPECT_EQ(utf8Of(text), "First\n");

    // With true, every line is taken; the empty message line of an error without one leaves a
    // leading newline.
    EXPECT_TRUE(takeErrorText(addError(nullptr, "g", 2, "ctx"), text, true));
    EXPECT_EQ(utf8Of(text), "\ng( 2 ) // ctx\n");

    // A null error returns false and clears the text.
    EXPECT_FALSE(takeErrorText(nullptr, text, true));
    EXPECT_TRUE(text.isEmpty());
}

TEST(Error, ShowErrorMessageLogsAndDestroys)
{
    test::CLogCapture log;
    CError* e = addError(nullptr, "Core/Application.cpp", 189, emptyString, "@k Not enough memory.");
    // The user's line comes first, then the error's lines, and the error is destroyed; a null
    // error logs nothing.
    showErrorMessage("The plug-in could not start.", e);
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "The plug-in could not start.", "Not enough memory.",
                                                       "Core/Application.cpp( 189 )" }));

    CError* none = nullptr;
    showErrorMessage("Nothing failed.", none);
    EXPECT_EQ(log.lines().size(), 3u);
}

TEST(Error, SourcePathShowsPathBelowSources)
{
    // Checked at compile time: only a directory named exactly Sources counts, and the last one
    // wins.
    static_assert(std::string_view(sourcePath("/work/main/Sources/Core/Error.cpp")) == "Core/Error.cpp");
    static_assert(std::string_view(sourcePath("Sources/UI/View.h")) == "UI/View.h");
    static_assert(std::string_view(sourcePath("/a/MySources/b.cpp")) == "/a/MySources/b.cpp");
    static_assert(std::string_view(sourcePath("/x/Sources/y/Sources/z.cpp")) == "z.cpp");
    static_assert(std::string_view(sourcePath("/tmp/t.cpp")) == "/tmp/t.cpp");

    // ZEL_HERE supplies this file's path and line.
    ErrorHolder e(addError(nullptr, ZEL_HERE));
    EXPECT_NE(entriesOf(*e)[1].find("ErrorTest.cpp( "), std::string::npos);
}

} // namespace
