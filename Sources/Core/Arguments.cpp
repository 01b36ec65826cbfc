/*
 * Checks a command line against declared arguments and prints the help text. Required and optional
 * arguments are declared first (help is always present); check then walks the entries, matching
 * options by name, giving positional entries to required arguments in order and removing option
 * entries from the list. It finally converts every text with parseArgValue. printWord and
 * printParagraph wrap help text at a fixed width, and printHelp builds on them.
 */
#include "Core/Arguments.h"

#include "Core/ByteBuffer.h"
#include "Core/Error.h"
#include "Core/Globals.h"

#include <cstdio>

namespace zel {

namespace {

constexpr std::int32_t kLineWidth = 80;

void printUtf8(const CString& text)
{
    // The buffer's last byte is left out of the write, so a buffer of one byte or none prints
    // nothing.
    const CByteBuffer utf8 = text.toUtf8();
    if (utf8.getSize() > 1)
        std::fwrite(utf8.getData(), 1, utf8.getSize() - 1, stdout);
}

[[nodiscard]] CError* fail(int line, const char* message, const CString& a1 = emptyString,
                           const CString& a2 = emptyString, const CString& a3 = emptyString)
{
    // The error carries this file's path and the line the caller passes, so each refusal points at
    // its own check.
    return addError(nullptr, sourcePath(__FILE__), line, emptyString, message, a1, a2, a3);
}

bool startsWith(const CString& text, const char* prefix)
{
    // Compares each byte of the prefix with the text's character at the same index; an empty
    // prefix always matches.
    for (std::int32_t i = 0; prefix[i]; ++i)
        if (text.charAt(i) != std::uint8_t(prefix[i]))
            return false;
    return true;
}

bool endsWithSlash(const CString& text) { return !text.isEmpty() && text.charAt(std::int32_t(text.length()) - 1) == '/'; }

bool isIdentStart(std::uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(std::uint32_t c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

// File and folder texts: control characters are refused, then '\\' becomes '/'.
[[nodiscard]] CError* normalisePath(CString& text, const CString& name, const CString& position)
{
    // Any character with a code of 30 or below fails the whole argument before any backslash is
    // replaced.
    for (std::uint32_t i = 0; i < text.length(); ++i)
        if (text.charAt(std::int32_t(i)) <= 30)
            return fail(__LINE__, "@zelstr_CArguments_parseArgValue_InvalidFileChar Argument \"%1\" specified at the command line position %2 contains unallowed characters.", name, position);
    text.replaceAll("\\", "/");
    return nullptr;
}

} // namespace

// File, folder and identifier types leave value untouched and give their result through text,
// which may be rewritten in place. Bool, int and double set only their own member of value. An
// unknown type is accepted as it is.
CError* parseArgValue(CArgValue& value, CString& text, std::int32_t type, const CString& name, std::int32_t position)
{
    const CString at = CString::fromInt(position);
    bool ok = true;
    switch (type) {
    case kArgFileName:
    case kArgFileNameOrEmpty:
        if (CError* error = normalisePath(text, name, at))
            return error;
        // kArgFileNameOrEmpty lets an empty text through, but a trailing slash is refused for both
        // file types.
        if (type == kArgFileName && text.isEmpty())
            return fail(__LINE__, "@zelstr_CArguments_parseArgValue_EmptyFileName File name argument \"%1\" specified at the command line position %2 cannot be empty.", name, at);
        if (endsWithSlash(text))
            return fail(__LINE__, "@zelstr_CArguments_parseArgValue_SlashFileName File name argument \"%1\" specified at the command line position %2 cannot end with a slash.", name, at);
        return nullptr;
    case kArgFolder:
        if (CError* error = normalisePath(text, name, at))
            return error;
        // A folder always ends with one slash unless empty: "out\sub" becomes "out/sub/", and
        // "out/" stays as it is.
        if (!text.isEmpty() && !endsWithSlash(text))
            text.appendChar('/');
        return nullptr;
    case kArgCIdent:
        if (text.isEmpty())
            return fail(__LINE__, "@zelstr_CArguments_parseArgValue_EmptyCIdent Argument \"%1\" specified at the command line position %2 contains an empty C identifier.", name, at);
        // The first character must be a letter or underscore and each later one a letter, digit or
        // underscore, so "_a1" passes and "1a" fails.
        if (!isIdentStart(text.charAt(0)))
            return fail(__LINE__, "@zelstr_CArguments_parseArgValue_CIdentNonAlpha C identifier \"%1\" specified in the \"%2\" argument at the command line position %3 cannot begin with a non-alpha character.", text, name, at);
        for (std::uint32_t i = 1; i < text.length(); ++i)
            if (!isIdentChar(text.charAt(std::int32_t(i))))
                return fail(__LINE__, "@zelstr_CArguments_parseArgValue_InvalidCIdentChar C identifier \"%1\" specified in the \"%2\" argument at the command line position %3 contains unallowed character(s).", text, name, at);
        return nullptr;
    case kArgBool: {
        // Lowercased first, so the case of the value does not matter to parseBool.
        const bool parsed = text.toLower().parseBool(false, &ok);
        if (!ok)
            return fail(__LINE__, "@zelstr_CArguments_parseArgValue_InvalidBool Invalid argument \"%1\"'s boolean value \"%2\" specified at the command line position %3.", name, text, at);
        value.asBool = parsed;
        return nullptr;
    }
    case kArgInt: {
        const std::int32_t parsed = text.toInt(0, &ok);
        if (!ok)
            return fail(__LINE__, "@zelstr_CArguments_parseArgValue_InvalidInt Invalid argument \"%1\"'s integer value \"%2\" specified at the command line position %3.", name, text, at);
        value.asInt = parsed;
        return nullptr;
    }
    case kArgDouble: {
        const double parsed = text.toDouble(&ok);
        if (!ok)
            return fail(__LINE__, "@zelstr_CArguments_parseArgValue_InvalidDouble Invalid argument \"%1\"'s floating point value \"%2\" specified at the command line position %3.", name, text, at);
        value.asDouble = parsed;
        return nullptr;
    }
    default:
        return nullptr;
    }
}

CArguments::CArguments()
{
    // Registered first, so the optional list always holds the help option; printHelp relies on
    // this when it shows "[options]" only from two options on.
    addOptional("h", "help", kArgBool, "false", "-h, --help: Prints this help.");
}

void CArguments::addRequired(const CString& name, std::int32_t type, const CString& text)
{
    CRequiredArg* arg = required.add();
    if (!arg)
        return;  // without memory the argument is not taken
    // The index is the argument's place in the declaration order, which is also the place of its
    // entry in args once check has removed the options.
    arg->index = required.count() - 1;
    arg->name = name;
    arg->type = type;
    arg->description = text;
}

void CArguments::addOptional(const CString& letter, const CString& longName, std::int32_t type,
                             const CString& defaultText, const CString& text)
{
    COptionalArg* arg = optional.add();
    if (!arg)
        return;  // without memory the option is not taken
    arg->type = type;
    arg->description = text;
    arg->text = defaultText;
    // The letter becomes both name and givenName; a long name then takes over givenName. A name
    // already in the map is pointed at this option, taking it away from the earlier one.
    if (!letter.isEmpty()) {
        auto* node = optionNames.findOrInsert(letter);
        node->value = arg;
        arg->name = &node->key;
        arg->givenName = arg->name;
    }
    if (!longName.isEmpty()) {
        auto* node = optionNames.findOrInsert(longName);
        node->value = arg;
        arg->givenName = &node->key;
    }
}

void CArguments::excludeLongName(const CString& name) { excludedLongNames[name] = true; }

CError* CArguments::check()
{
    // With required arguments but no entries at all, the short help is printed and an error
    // without message is returned.
    if (required.count() > 0 && args.isEmpty()) {
        printHelp(false);
        printParagraph("Please specify --help or -h to get the command line information.", false, false);
        return addError(nullptr, ZEL_HERE);
    }

    // i counts positional entries left in args, as option entries are removed; position counts
    // command line positions for messages.
    std::int32_t i = 0;
    std::int32_t position = 1;
    while (i < args.count()) {
        CString& arg = args[i];
        arg = arg.trim();
        const CString at = CString::fromInt(position);

        // An empty entry counts as positional too, filling the next required argument.
        if (arg.isEmpty() || arg.charAt(0) != '-') {
            if (i >= required.count())
                return fail(__LINE__, "@zelstr_CArguments_check_TooManyArguments Too many arguments specified in the command line at position %1.", at);
            required[i].position = position;
            ++i;
            ++position;
            continue;
        }
        if (arg == "-")
            return fail(__LINE__, "@zelstr_CArguments_check_InvalidArgument Invalid argument \"%1\" specified at command line position %2.", arg, at);

        CTreeNode<CString, COptionalArg*>* found;
        if (startsWith(arg, "--")) {
            CStringArray parts;
            // "--size=4" splits into "size" and "4"; a second '=' gives three parts and is refused
            // below.
            arg.mid(2).split(parts, '=', false, true);
            const CString name = parts.isEmpty() ? CString() : parts[0].trim();
            found = optionNames.find(name);
            // A letter name used after "--" is refused: its map key is the one the option's name
            // points at. So is a long name passed to excludeLongName.
            if (!found || &found->key == found->value->name || excludedLongNames.find(name))
                return fail(__LINE__, "@zelstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" specified at command line position %2.", arg, at);
            if (parts.count() > 2 || (parts.count() < 2 && found->value->type != kArgBool))
                return fail(__LINE__, "@zelstr_CArguments_check_NoArgumentValue No argument value specified in \"%1\" at command line position %2.", arg, at);
            // A bool long option without "=value" is set to "true".
            found->value->text = parts.count() < 2 ? CString("true") : parts[1].trim();
        } else {
            // Only the character after the dash names a short option; the rest of the entry is its
            // value, as in "-o3".
            found = optionNames.find(arg.mid(1, 1));
            if (!found)
                return fail(__LINE__, "@zelstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" specified at command line position %2.", arg, at);
            COptionalArg& option = *found->value;
            if (option.type == kArgBool) {
                // A bool short option takes no value of its own, so "-hx" is refused.
                if (arg.length() > 2 && !arg.mid(2).trim().isEmpty())
                    return fail(__LINE__, "@zelstr_CArguments_check_UnexpectedArgValue Unexpected argument value specified in \"%1\" at command line position %2.", arg, at);
                option.text = "true";
            } else {
                CString value = arg.mid(2).trim();
                if (value.isEmpty()) {
                    if (i == args.count() - 1)
                        return fail(__LINE__, "@zelstr_CArguments_check_NoArgumentValue No argument value specified in \"%1\" at command line position %2.", arg, at);
                    // The value is the next entry; together they count as one position.
                    value = args[i + 1].trim();
                    args.removeAt(i + 1);
                }
                option.text = value;
            }
        }

        COptionalArg& option = *found->value;
        // A position other than -1 means the option was already given earlier on this line, under
        // either of its names.
        if (option.position != -1)
            return fail(__LINE__, "@zelstr_CArguments_check_RedefinedArgValue Redefining argument \"%1\"'s value at command line position %2 is not allowed.", *option.givenName, at);
        // Either help name prints the full help and ends the check with an error without message,
        // so the caller stops.
        if (found->key == "h" || found->key == "help") {
            printHelp(true);
            return addError(nullptr, ZEL_HERE);
        }
        // givenName now names the spelling the user typed, for the messages of parseArgValue.
        option.givenName = &found->key;
        option.position = position;
        args.removeAt(i);
        ++position;
    }

    // More positional entries than required ones were already refused in the loop, so only too few
    // is left to check here.
    if (args.count() < required.count())
        return fail(__LINE__, "@zelstr_CArguments_check_NotEnoughArguments Not enough required arguments specified in the command line.");

    for (CRequiredArg& arg : required) {
        arg.value = CArgValue();
        if (CError* error = parseArgValue(arg.value, args[arg.index], arg.type, arg.name, arg.position))
            return addError(error, ZEL_HERE);
    }
    // Options not given are parsed from their default text, so a bad default fails here too.
    for (COptionalArg& option : optional) {
        option.value = CArgValue();
        const CString& name = option.givenName ? *option.givenName : emptyString;
        if (CError* error = parseArgValue(option.value, option.text, option.type, name, option.position))
            return addError(error, ZEL_HERE);
    }
    return nullptr;
}

// column holds the width used on the current line; negative means the last word ended with '.',
// and the next one then gets two spaces instead of one.
void printWord(const CString& word, std::int32_t& column, bool indent)
{
    if (word.isEmpty())
        return;
    std::int32_t gap;
    if (column < 0) {
        column = -column;
        gap = 2;
    } else {
        gap = column > 0 ? 1 : 0;
    }
    const std::int32_t length = std::int32_t(word.length());
    // A word wraps when it would reach the width: at column 75 a word of 6 gives 1+75+6 = 82, so
    // it starts a new line, indented by two when asked, and column becomes 6 (8 indented).
    if (gap + column + length >= kLineWidth) {
        std::fputs(indent ? "\n  " : "\n", stdout);
        printUtf8(word);
        column = (length + (indent ? 2 : 0)) % kLineWidth;
    } else {
        std::fputs(gap == 2 ? "  " : gap == 1 ? " " : "", stdout);
        printUtf8(word);
        column += gap + length;
    }
    // Negated after a full stop, for the two-space gap of the next word.
    if (word.charAt(length - 1) == '.')
        column = -column;
}

void printParagraph(const CString& text, bool indent, bool blankLine)
{
    CStringArray words;
    text.split(words, ' ', false, true);
    std::int32_t column = 0;
    for (const CString& word : words)
        printWord(word, column, indent);
    std::fputs(blankLine ? "\n\n" : "\n", stdout);
}

void CArguments::printHelp(bool full) const
{
    // The program name is what follows the last '/' of the bundle path, or the whole path without
    // one.
    const std::int32_t slash = bundlePath.findLast("/");
    const CString program = slash >= 0 ? bundlePath.mid(slash + 1) : bundlePath;

    std::int32_t column = 0;
    printWord(program, column, false);
    printWord("(" + buildDate + ")", column, false);
    printWord("Copyright (C)", column, false);
    printWord(buildDate.mid(7), column, false);
    printWord(authorCredit, column, false);
    std::fputs("\n\n", stdout);

    column = 0;
    printWord("Usage:", column, true);
    printWord(program, column, true);
    for (const CRequiredArg& arg : required)
        printWord("<" + arg.name + ">", column, true);
    if (optional.count() >= 2)
        printWord("[options]", column, true);
    std::fputs("\n\n", stdout);

    printParagraph(description, false, true);
    // The short form, shown without --help, ends after the description.
    if (!full)
        return;

    if (!required.isEmpty()) {
        printParagraph(required.count() == 1 ? "* Required argument:"
                                             : "* Required arguments (should be defined in a strict left-to-right order):",
                       false, false);
        for (const CRequiredArg& arg : required)
            printParagraph(arg.description, true, false);
        std::fputs("\n", stdout);
    }
    printParagraph("* Optional arguments (can be defined anywhere in the command line):", false, false);
    for (const COptionalArg& option : optional)
        printParagraph(option.description, true, false);
}

} // namespace zel
