/*
 * Exercises CArguments, the command-line checker, together with the printWord and printParagraph
 * text wrappers. describe() declares one required file argument plus optional short and long
 * options of every value kind. The fixture's check() appends raw arguments to args, runs
 * CArguments::check with stdout captured into printed, and returns the error. Because check() only
 * appends, each refusal case builds its own CArguments. The wrapping tests trace the running
 * column through printWord and check line length and indentation in printParagraph's output.
 */
#include "support/Conversions.h"

#include "Core/Arguments.h"
#include "Core/Error.h"
#include "Core/Globals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace zel;

namespace {

using test::utf8Of;

// The first entry of an error and destroys it; "ok" for no error.
std::string firstLine(CError* error)
{
    // A null error means the arguments passed. Otherwise only the first line is kept, and the
    // error is destroyed here so no case leaves it behind.
    if (!error)
        return "ok";
    const std::string line = utf8Of(error->getLines()[0]);
    destroyError(error);
    return line;
}

std::string capturedStdout()
{
    // Flushing first pushes buffered stdout output into the capture before it is read.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// A tool with one input file and a handful of options.
void describe(CArguments& arguments)
{
    arguments.description = "Converts one file.";
    arguments.buildDate = "Mar 14 2025";
    arguments.addRequired("in", kArgFileName, "<in>: the file to read.");
    // addOptional takes the short name, long name, value kind, default text and help line. The
    // default is parsed like a given value when check runs.
    arguments.addOptional("o", "out", kArgFileName, "out.bin", "-o, --out <file>: the file to write.");
    arguments.addOptional("v", "verbose", kArgBool, "false", "-v, --verbose: tells more.");
    arguments.addOptional("n", "count", kArgInt, "1", "-n, --count <n>: repeats.");
    arguments.addOptional("f", "factor", kArgDouble, "1.0", "-f, --factor <x>: scales.");
    // Folder values have backslashes turned into slashes and a slash added at the end, so "a\\b"
    // comes back as "a/b/".
    arguments.addOptional("d", "dir", kArgFolder, "", "-d, --dir <folder>: where to work.");
    arguments.addOptional("i", "ident", kArgCIdent, "name", "-i, --ident <name>: the symbol.");
    arguments.addOptional("q", "quiet", kArgBool, "false", "-q: says nothing.");
    // With its long name excluded, "--quiet" is refused as an invalid name and only "-q" is
    // accepted.
    arguments.excludeLongName("quiet");
}

class Arguments : public ::testing::Test {
protected:
    CArguments arguments;

    void SetUp() override { describe(arguments); }

    // Arguments are appended, not replaced, so a second call on the same object also sees the
    // earlier ones.
    CError* check(CArguments& tool, std::vector<const char*> args)
    {
        for (const char* a : args)
            tool.args.append(a);
        ::testing::internal::CaptureStdout();
        CError* error = tool.check();
        printed = capturedStdout();
        return error;
    }
    CError* check(std::vector<const char*> args) { return check(arguments, args); }

    const COptionalArg& option(const char* name) { return *arguments.optionNames.find(name)->value; }

    std::string printed;
};

TEST_F(Arguments, RefusalsCarryTheirMessages)
{
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    // Positions count from 1, and an option together with its separate value counts once. In "-o a
    // --out=b", "-o a" is position 1, so the redefinition is reported at 2. A long form written
    // with the short name ("--o=x") is refused, as is a second "=" ("--out=a=b"). A backslash
    // ending a file name counts as a slash.
    const Case cases[] = {
        { { "-" }, "Invalid argument \"-\" specified at command line position 1." },
        { { "in", "--" }, "Invalid argument name in \"--\" specified at command line position 2." },
        { { "--=x" }, "Invalid argument name in \"--=x\" specified at command line position 1." },
        { { "--o=x", "in" }, "Invalid argument name in \"--o=x\" specified at command line position 1." },
        { { "--quiet", "in" }, "Invalid argument name in \"--quiet\" specified at command line position 1." },
        { { "-x", "in" }, "Invalid argument name in \"-x\" specified at command line position 1." },
        { { "in", "-o" }, "No argument value specified in \"-o\" at command line position 2." },
        { { "--out", "in" }, "No argument value specified in \"--out\" at command line position 1." },
        { { "--out=a=b", "in" }, "No argument value specified in \"--out=a=b\" at command line position 1." },
        { { "--out=", "in" }, "File name argument \"out\" specified at the command line position 1 cannot be empty." },
        { { "-vx", "in" }, "Unexpected argument value specified in \"-vx\" at command line position 1." },
        { { "--verbose=no", "in" }, "Invalid argument \"verbose\"'s boolean value \"no\" specified at the command line position 1." },
        { { "-o", "a", "--out=b", "in" }, "Redefining argument \"o\"'s value at command line position 2 is not allowed." },
        { { "in", "extra" }, "Too many arguments specified in the command line at position 2." },
        { { "-v" }, "Not enough required arguments specified in the command line." },
        { { "dir\\sub\\" }, "File name argument \"in\" specified at the command line position 1 cannot end with a slash." },
        { { "a\x01" "b" }, "Argument \"in\" specified at the command line position 1 contains unallowed characters." },
        { { "-i", "", "in" }, "Argument \"i\" specified at the command line position 1 contains an empty C identifier." },
        { { "-i", "9abc", "in" }, "C identifier \"9abc\" specified in the \"i\" argument at the command line position 1 cannot begin with a non-alpha character." },
        { { "in", "--ident=a-b" }, "C identifier \"a-b\" specified in the \"ident\" argument at the command line position 2 contains unallowed character(s)." },
        { { "-n", "12a", "in" }, "Invalid argument \"n\"'s integer value \"12a\" specified at the command line position 1." },
        { { "-f", "x", "in" }, "Invalid argument \"f\"'s floating point value \"x\" specified at the command line position 1." },
    };
    for (const Case& c : cases) {
        CArguments tool;
        // Each case gets a fresh tool, so no earlier case's arguments or values reach it.
        describe(tool);
        EXPECT_EQ(firstLine(check(tool, c.args)), c.message) << c.args[0];
    }
}

TEST_F(Arguments, OptionsTakeTheirValuesAndLeaveThePositionals)
{
    // Spaces around "-o" are ignored. "-n0x1F" glues a hexadecimal value to its short name, giving
    // 31. "2,5" takes the comma as the decimal separator.
    ASSERT_EQ(firstLine(check({ " -o ", "file", "in.txt", "-v", "-n0x1F", "--factor=2,5", "-d", "a\\b", "--ident=_a1" })),
              "ok");
    ASSERT_EQ(arguments.args.count(), 1);
    EXPECT_EQ(utf8Of(arguments.args[0]), "in.txt");
    // "-o file" takes position 1 as a whole, so "in.txt" is position 2 and "-v" is position 3.
    EXPECT_EQ(arguments.required[0].position, 2);
    EXPECT_EQ(utf8Of(option("o").text), "file");
    EXPECT_EQ(option("o").position, 1);
    // givenName records the spelling used: the short "o" here, and the long "factor" for
    // "--factor=2,5".
    EXPECT_EQ(utf8Of(*option("o").givenName), "o");
    EXPECT_TRUE(option("v").value.asBool);
    EXPECT_EQ(option("v").position, 3);
    EXPECT_EQ(option("n").value.asInt, 31);
    EXPECT_DOUBLE_EQ(option("f").value.asDouble, 2.5);
    EXPECT_EQ(utf8Of(*option("f").givenName), "factor");
    EXPECT_EQ(utf8Of(option("d").text), "a/b/");
    EXPECT_EQ(utf8Of(option("i").text), "_a1");
    EXPECT_EQ(option("q").position, -1);
    EXPECT_FALSE(option("q").value.asBool);
}

TEST_F(Arguments, GluedShortValueAndLongSwitch)
{
    // A value can follow a short name directly, and a boolean long switch needs no value to become
    // true.
    ASSERT_EQ(firstLine(check({ "-ofile", "--verbose", "in" })), "ok");
    EXPECT_EQ(utf8Of(option("o").text), "file");
    EXPECT_TRUE(option("v").value.asBool);
}

TEST_F(Arguments, DefaultsAreParsedAndReportedAtPositionMinusOne)
{
    CArguments tool;
    tool.addOptional("n", "count", kArgInt, "abc", "-n: how many.");
    // The default is checked during check() at position -1. The message names it by the long name
    // "count", whereas a given value is named as it was typed, such as "n".
    EXPECT_EQ(firstLine(tool.check()), "Invalid argument \"count\"'s integer value \"abc\" specified at the command line position -1.");

    CArguments plain;
    plain.addOptional("n", "count", kArgInt, "42", "-n: how many.");
    ASSERT_EQ(plain.check(), nullptr);
    EXPECT_EQ(plain.optionNames.find("n")->value->value.asInt, 42);
}

TEST_F(Arguments, HelpExitsPrintAndCarryNoMessage)
{
    // The banner and usage show the last part of this global path as the tool's name. It is reset
    // at the end so other tests don't see it.
    bundlePath = "/opt/tools/zelconv";

    // With no arguments, check prints the short usage and still returns an error, one whose first
    // line is empty.
    CError* none = check({});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getLines().count(), 2); // an empty entry and where it was made
    EXPECT_TRUE(none->getLines()[0].isEmpty());
    destroyError(none);
    EXPECT_EQ(printed, "zelconv (Mar 14 2025) Copyright (C) 2025 Zelmora\n\n"
                       "Usage: zelconv <in> [options]\n\n"
                       "Converts one file.\n\n"
                       "Please specify --help or -h to get the command line information.\n");

    arguments.args.clear();
    // --help also ends with an error whose first line is empty, after printing the full help. In
    // that help, "-h, --help" is listed first among the optional arguments.
    EXPECT_EQ(firstLine(check({ "in", "--help" })), "");
    // Indentation applies to continuation lines only.
    EXPECT_NE(printed.find("Converts one file.\n\n* Required argument:\n<in>: the file to read.\n\n"), std::string::npos);
    EXPECT_NE(printed.find("* Optional arguments (can be defined anywhere in the command line):\n"
                           "-h, --help: Prints this help.\n-o, --out <file>: the file to write.\n"),
              std::string::npos);
    bundlePath = "";
}

std::string printedWord(const char* word, std::int32_t& column, bool indent)
{
    ::testing::internal::CaptureStdout();
    printWord(word, column, indent);
    return capturedStdout();
}

TEST(PrintWord, GapsSentencesAndLineBreaks)
{
    struct Case {
        std::int32_t column;
        const char* word;
        bool indent;
        const char* printed;
        std::int32_t after;
    };
    const Case cases[] = {
        { 0, "Hi.", false, "Hi.", -3 },
        { -3, "Next", false, "  Next", 9 },
        { 10, "word", true, " word", 15 },
        { 5, "", false, "", 5 },
        { -75, "four", false, "\nfour", 4 },    // 2 + 75 + 4 reaches 80
        { -75, "four", true, "\n  four", 6 },
        { 74, "four", false, " four", 79 },
        { 75, "four", false, "\nfour", 4 },
    };
    for (const Case& c : cases) {
        std::int32_t column = c.column;
        EXPECT_EQ(printedWord(c.word, column, c.indent), c.printed) << c.column << " " << c.word;
        EXPECT_EQ(column, c.after) << c.column << " " << c.word;
    }
}

TEST(PrintParagraph, WrapsBeforeEightyColumns)
{
    std::string text;
    // Every seventh word ends with a period, so sentence gaps appear inside the paragraph.
    for (int i = 0; i < 40; ++i)
        text += "word" + std::to_string(i) + (i % 7 == 6 ? ". " : " ");
    ::testing::internal::CaptureStdout();
    printParagraph(CString(text.c_str()), true, true);
    const std::string out = capturedStdout();

    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    ASSERT_GE(lines.size(), 3u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LT(lines[i].size(), 80u) << lines[i];
        if (i > 0 && !lines[i].empty()) {
            EXPECT_EQ(lines[i].substr(0, 2), "  ");
        }
    }
    // A period is followed by two spaces, as printWord does after a sentence.
    EXPECT_NE(out.find("word6.  word7"), std::string::npos);
}

} // namespace
