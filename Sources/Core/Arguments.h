#pragma once

#include "Core/Array.h"
#include "Core/String.h"
#include "Core/StringArray.h"
#include "Core/TreeMap.h"

#include <cstdint>

namespace zel {

class CError;

// Value types of command-line arguments; any other code takes the text as it is.
enum CArgType : std::int32_t {
    kArgFileName = 1,        // no control characters, '\\' made '/', not empty, no trailing '/'
    kArgFileNameOrEmpty = 2, // the same, but may be empty
    kArgFolder = 3,          // no control characters, '\\' made '/', a '/' appended when missing
    kArgCIdent = 4,          // a C identifier
    kArgBool = 5,            // a switch: "0", "false", "1", "true" or a number
    kArgInt = 6,             // decimal, or hexadecimal after "0x", "0X", "#" or "$"
    kArgDouble = 7,          // "." or "," as the decimal separator
    kArgText = 0,
};

// The parsed value of a switch, integer or floating-point argument.
union CArgValue {
    bool asBool;
    std::int32_t asInt;
    double asDouble;
    std::uint64_t bits = 0;
};

// A positional argument.
struct CRequiredArg {
    std::int32_t index = 0;     // its place among the required arguments and, after check(), in args
    CString name;               // shown as "<name>" in the usage line
    std::int32_t type = kArgText;
    CString description;        // its help paragraph
    std::int32_t position = 0;  // where it was found on the command line
    CArgValue value;
};

// A named argument ("-x value", "-xvalue", "--long=value"; a switch needs no value).
struct COptionalArg {
    const CString* name = nullptr;      // its one-letter name, a key of optionNames (null without one)
    std::int32_t type = kArgText;
    CString description;
    CString text;                       // the default until given, then the given text
    const CString* givenName = nullptr; // the name it was given under; names it in messages
    std::int32_t position = -1;         // -1 until given
    CArgValue value;
};

// Checks a program's command line against a description of its arguments and prints its
// help. A new description already holds the help switch "-h" / "--help".
class CArguments {
public:
    CArguments();

    // --- Description

    // Positional arguments are expected in the order they are added.
    void addRequired(const CString& name, std::int32_t type, const CString& description);
    // An option under a one-letter name and a long name (either may be empty) with the
    // text it takes when not given.
    void addOptional(const CString& letter, const CString& longName, std::int32_t type, const CString& defaultText,
                     const CString& description);
    // A name that the long form "--name" refuses.
    void excludeLongName(const CString& name);

    // Trims args in place and takes the options and their values out of it, leaving the
    // required arguments in order; fills the records and parses every value. A help exit
    // ("-h", "--help", or nothing given while arguments are required) prints the help and
    // returns an error without a message.
    [[nodiscard]] CError* check();

    // The header, usage line and description to standard output; with full the argument
    // descriptions too.
    void printHelp(bool full) const;

    CStringArray args;          // the command line without the program name
    CString description;
    CString buildDate;          // "Mmm dd yyyy"
    CTreeMap<CString, bool> excludedLongNames;
    CPtrArray<CRequiredArg> required;
    CPtrArray<COptionalArg> optional;
    CTreeMap<CString, COptionalArg*> optionNames;
};

// Checks and normalises one value by its type: text types rewrite text, the others set value.
[[nodiscard]] CError* parseArgValue(CArgValue& value, CString& text, std::int32_t type, const CString& name,
                                    std::int32_t position);

// Prints text word-wrapped at 80 columns, then a line break (and a blank line with blankLine).
void printParagraph(const CString& text, bool indent, bool blankLine);
// Prints one word at column and moves column on; a negative column means the previous word
// ended a sentence. Lines are broken before 80 columns, continued with two blanks with indent.
void printWord(const CString& word, std::int32_t& column, bool indent);

} // namespace zel
