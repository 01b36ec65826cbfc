#include "UI/Presets/FileDialogProgram.h"

#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/RunLoop.h"
#include "Core/System.h"
#include "Platform/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zel {

namespace {

constexpr double kReapInterval = 0.02; // seconds between checks of a program that closed its output

std::string utf8(const CString& text)
{
    const CByteBuffer bytes = text.toUtf8();
    return reinterpret_cast<const char*>(bytes.getData());
}

// Paths and the system's messages (in the host's language) are UTF-8.
CString fromUtf8(const std::string& text)
{
    return CString().fromUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), std::uint32_t(text.size()));
}

bool isZenity(const std::string& program)
{
    const std::size_t slash = program.rfind('/');
    return program.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, "zenity") == 0;
}

// Where the panel starts: the folder, and the proposed name in it.
std::string startPath(const CFileDialog::CRequest& request)
{
    const std::string given = utf8(request.folder);
    // A relative folder stays one that no option parser mistakes for an option.
    const bool plain = !given.empty() && given[0] != '/' && given[0] != '.';
    std::string folder = given.empty() || plain ? "." : "";
    if (plain)
        folder += '/';
    folder += given;
    if (folder.back() != '/')
        folder += '/';
    return folder + utf8(request.fileName);
}

// The paths of a program's answer, each kept as the bytes it gave; false when one is not
// UTF-8, which the library's paths cannot hold.
bool pathsOf(std::string answer, bool zenity, bool multiple, CStringArray& paths)
{
    // The program ends its answer with one newline; a name may end with another.
    if (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    std::vector<std::string> parts;
    if (!multiple) {
        parts.push_back(answer);
    } else {
        const std::string separator = zenity ? "//" : "\n";
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = answer.find(separator, start);
            parts.push_back(answer.substr(start, end - start));
            if (end == std::string::npos)
                break;
            // The second slash of "//" begins the next path.
            start = zenity ? end + 1 : end + separator.size();
        }
    }
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        const CString path = fromUtf8(part);
        const CByteBuffer back = path.toUtf8();
        if (std::string_view(reinterpret_cast<const char*>(back.getData())) != part)
            return false;
        paths.add(path);
    }
    return true;
}

// A program's message is one line, which no real one makes longer than this; what is read of
// the end of its standard error leaves room for that line and for lines after it.
constexpr std::size_t kMaxErrorLineBytes = 1000;
constexpr std::size_t kErrorTailBytes = 8192;

// Bytes of the well-formed UTF-8 character at the start of text; 0 when none begins there.
std::size_t utf8CharLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return i < text.size() ? unsigned(static_cast<unsigned char>(text[i])) : 0u; };
    const auto inRange = [&](std::size_t i, unsigned low, unsigned high) { return byte(i) >= low && byte(i) <= high; };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return inRange(1, 0x80, 0xBF) ? 2 : 0;
    // No overlong forms, no surrogates, nothing above U+10FFFF.
    if (lead >= 0xE0 && lead <= 0xEF)
        return inRange(1, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) && inRange(2, 0x80, 0xBF) ? 3 : 0;
    if (lead >= 0xF0 && lead <= 0xF4)
        return inRange(1, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) && inRange(2, 0x80, 0xBF)
                && inRange(3, 0x80, 0xBF)
            ? 4
            : 0;
    return 0;
}

// A line as the error window can show it: well-formed UTF-8 as it is, a "?" (which every font
// of the editor has) for each byte of anything else and for a control character, and beyond
// maxBytes cut after a whole character, with "..." after it.
std::string displayableLine(std::string_view line, std::size_t maxBytes)
{
    std::string text;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t length = utf8CharLength(line.substr(at));
        const unsigned char first = static_cast<unsigned char>(line[at]);
        std::string_view piece = length == 0 ? "?" : line.substr(at, length);
        if (length == 1 && (first < 0x20 || first == 0x7F))
            piece = first == '\t' ? " " : "?";
        if (text.size() + piece.size() > maxBytes) {
            text += "...";
            break;
        }
        text += piece;
        at += std::max<std::size_t>(length, 1);
    }
    return text;
}

// What a program wrote on its standard error: its last line that says anything, as text.
std::string lastErrorLine(int errors)
{
    char text[kErrorTailBytes];
    const off_t size = errors >= 0 ? ::lseek(errors, 0, SEEK_END) : 0;
    const off_t from = std::max<off_t>(0, size - off_t(sizeof text));
    const ssize_t got = size > 0 ? ::pread(errors, text, sizeof text, from) : 0;
    std::string_view all(text, std::size_t(std::max<ssize_t>(got, 0)));
    while (!all.empty() && (all.back() == '\n' || all.back() == ' '))
        all.remove_suffix(1);
    const std::size_t newline = all.rfind('\n');
    if (newline != std::string_view::npos)
        return displayableLine(all.substr(newline + 1), kMaxErrorLineBytes);
    if (from == 0)
        return displayableLine(all, kMaxErrorLineBytes);
    // The line began before what was read: its start is lost, and so maybe a character's.
    while (!all.empty() && (static_cast<unsigned char>(all.front()) & 0xC0) == 0x80)
        all.remove_prefix(1);
    return "..." + displayableLine(all, kMaxErrorLineBytes);
}

// A program that could not open its window ends as a cancelled one does: only its message
// tells them apart.
bool couldNotOpenWindow(const std::string& errorLine)
{
    return errorLine.find("cannot open display") != std::string::npos
        || errorLine.find("could not connect to display") != std::string::npos;
}

std::string howItFailed(bool told, int status, const std::string& errorLine)
{
    if (!errorLine.empty())
        return errorLine;
    if (!told)
        return "it was stopped";
    if (WIFSIGNALED(status))
        return "it was ended by signal " + std::to_string(WTERMSIG(status));
    return "it ended with status " + std::to_string(WEXITSTATUS(status));
}

} // namespace

struct CFileDialogProgram::CRun {
    ~CRun()
    {
        if (errors >= 0)
            ::close(errors);
    }

    CFileDialogProgram* panel = nullptr;
    std::uint32_t id = 0;
    CFileDialogRegistry::CEntry entry;
    std::string program;
    pid_t pid = -1;
    int output = -1;
    CRunLoopWatchRef watch = 0;
    CRunLoopTimerRef reapTimer = 0;
    int errors = -1;    // what the program writes on its standard error
    std::string answer; // its standard output, then our waiter's trailer
    std::string tail;   // the last bytes of an answer too long to keep
    bool confirming = false; // the question about replacing a file is shown
    CStringArray chosen;     // the paths the user chose, while the question is shown
};

CFileDialogProgram::CFileDialogProgram() = default;

CFileDialogProgram::~CFileDialogProgram()
{
    // The library unloads, or the process exits: the programs still shown go with it. Only a
    // run loop of this thread is known to run still; the others may be gone.
    for (auto& [id, run] : runs)
        end(*run, run->entry.loop == CRunLoop::current());
}

std::string CFileDialogProgram::dialogProgram()
{
    for (const char* program : { "zenity", "kdialog" }) {
        std::string path = CChildProcess::findProgram(program);
        if (!path.empty())
            return path;
    }
    return {};
}

CError* CFileDialogProgram::checkAvailable()
{
    if (!dialogProgram().empty())
        return nullptr;
    return addError(nullptr, ZEL_HERE, emptyString,
                    "@zelstr_CFileDialogProgram_checkAvailable_NoProgram No file dialog program was found. "
                    "Install the package \"zenity\" (or \"kdialog\") to load and save files.");
}

std::vector<std::string> CFileDialogProgram::dialogArguments(const std::string& program,
                                                             const CFileDialog::CRequest& request)
{
    const bool save = request.mode == CFileDialog::kModeSave;
    const bool folder = request.mode == CFileDialog::kModeFolder;
    const bool multiple = request.mode == CFileDialog::kModeOpen && request.isMultiSelect;
    std::vector<std::string> args { program };
    if (isZenity(program)) {
        args.push_back("--file-selection");
        args.push_back(save ? "--title=Save file" : folder ? "--title=Choose folder" : "--title=Load file");
        if (save)
            args.push_back("--save");
        if (folder)
            args.push_back("--directory");
        if (multiple) {
            // A canonical path has no empty component, so "//" only ever stands between two.
            args.push_back("--multiple");
            args.push_back("--separator=/");
        }
        args.push_back("--filename=" + startPath(request));
        if (!folder)
            for (const auto& type : request.fileTypes)
                args.push_back("--file-filter=" + utf8(type.value) + " | *." + utf8(type.key));
        return args;
    }
    args.push_back(folder ? "--getexistingdirectory" : save ? "--getsavefilename" : "--getopenfilename");
    args.push_back(startPath(request));
    if (!folder) {
        std::string filter;
        for (const auto& type : request.fileTypes) {
            if (!filter.empty())
                filter += '\n';
            filter += "*." + utf8(type.key) + "|" + utf8(type.value);
        }
        args.push_back(filter);
    }
    if (multiple) {
        args.push_back("--multiple");
        args.push_back("--separate-output");
    }
    args.push_back("--title");
    args.push_back(save ? "Save file" : folder ? "Choose folder" : "Load file");
    return args;
}

std::vector<std::string> CFileDialogProgram::replaceQuestionArguments(const std::string& program, const CString& path)
{
    CString folder, name;
    CFileDialog::splitPath(path, folder, name);
    const std::string text = "A file named \"" + utf8(name) + "\" already exists. Do you want to replace it?";
    if (isZenity(program))
        return { program, "--question", "--title=Replace file?", "--text=" + text };
    return { program, "--title", "Replace file?", "--yesno", text };
}

CError* CFileDialogProgram::show(std::uint32_t id, const CFileDialogRegistry::CEntry& entry)
{
    auto run = std::make_unique<CRun>();
    run->panel = this;
    run->id = id;
    run->entry = entry;
    run->program = dialogProgram();
    if (run->program.empty())
        return checkAvailable();
    if (CError* error = start(*run, dialogArguments(run->program, entry.request)))
        return addError(error, ZEL_HERE);
    std::lock_guard<std::mutex> hold(mutex);
    runs[id] = std::move(run);
    return nullptr;
}

void CFileDialogProgram::close(std::uint32_t id)
{
    if (const std::unique_ptr<CRun> run = take(id))
        end(*run, true);
}

void CFileDialogProgram::end(CRun& run, bool loopRuns)
{
    if (loopRuns && run.watch != 0)
        run.entry.loop->unwatchDescriptor(run.watch);
    if (loopRuns && run.reapTimer != 0)
        run.entry.loop->removeTimer(run.reapTimer);
    // The output goes after the end: the waiter takes a closed output for an end asked, and
    // the end asked after it for a second one, which leaves the program no grace.
    CChildProcess::end(run.pid);
    if (run.output >= 0)
        ::close(run.output);
}

CError* CFileDialogProgram::start(CRun& run, const std::vector<std::string>& args)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileDialogProgram_start_NoPipe Unable to start the file dialog (error %1).",
                        fromUtf8(std::strerror(errno)));
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    if (run.errors >= 0)
        ::close(run.errors);
    run.errors = ::memfd_create("zel-file-dialog-errors", MFD_CLOEXEC);
    const int error = CChildProcess::startWithOutput(run.program.c_str(), args, pipe[1], run.errors, &run.pid);
    ::close(pipe[1]);
    if (error == 0)
        run.watch = run.entry.loop->watchDescriptor(pipe[0], onReadable, &run);
    if (error != 0 || run.watch == 0) {
        ::close(pipe[0]);
        if (error == 0) {
            // Its answer could never be read: the panel goes at once.
            ::kill(run.pid, SIGKILL);
            while (::waitpid(run.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileDialogProgram_start_Failed Unable to start the file dialog %1 (%2).",
                        fromUtf8(run.program), fromUtf8(std::strerror(error != 0 ? error : EMFILE)));
    }
    run.output = pipe[0];
    run.answer.clear();
    run.tail.clear();
    return nullptr;
}

void CFileDialogProgram::onReadable(int fd, void* context)
{
    CRun& run = *static_cast<CRun*>(context);
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            // A path list far beyond any real answer is no answer; its end still says how the
            // program ended.
            if (run.answer.size() < (1u << 20) && run.tail.empty()) {
                run.answer.append(buffer, std::size_t(got));
            } else {
                run.tail.append(buffer, std::size_t(got));
                if (run.tail.size() > CChildProcess::kStatusTrailerSize)
                    run.tail = run.tail.substr(run.tail.size() - CChildProcess::kStatusTrailerSize);
            }
            continue;
        }
        if (got < 0 && (errno == EINTR))
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        break; // the end of the output, or a broken pipe
    }
    run.entry.loop->unwatchDescriptor(run.watch);
    run.watch = 0;
    ::close(run.output);
    run.output = -1;
    run.panel->collect(run);
}

void CFileDialogProgram::collect(CRun& run)
{
    pid_t reaped;
    while ((reaped = ::waitpid(run.pid, nullptr, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (reaped == 0) {
        // Our waiter closed the output and goes on a moment: look again on a later turn.
        if (run.reapTimer == 0
            && run.entry.loop->installTimer(kReapInterval, kReapInterval, onReapTimer, &run, run.reapTimer) != 0)
            run.reapTimer = 0;
        return;
    }
    // Reaped, or already reaped by the host (ECHILD): how the program ended is in its output.
    if (run.reapTimer != 0)
        run.entry.loop->removeTimer(run.reapTimer);
    run.reapTimer = 0;
    if (!run.tail.empty()) {
        run.answer = run.tail;
        run.tail.clear();
    }
    int status = 0;
    const bool told = CChildProcess::readStatusTrailer(run.answer, status);
    const std::string errorLine = lastErrorLine(run.errors);
    const bool chosen = told && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const bool cancelled = told && WIFEXITED(status) && WEXITSTATUS(status) == 1 && !couldNotOpenWindow(errorLine);
    if (!chosen && !cancelled) {
        fail(run, addError(nullptr, ZEL_HERE, emptyString,
                           "@zelstr_CFileDialogProgram_collect_Failed The file dialog %1 could not be shown: %2",
                           fromUtf8(run.program), fromUtf8(howItFailed(told, status, errorLine))));
        return;
    }
    finish(run, chosen);
}

void CFileDialogProgram::onReapTimer(std::uint64_t, void* context)
{
    CRun& run = *static_cast<CRun*>(context);
    run.panel->collect(run);
}

void CFileDialogProgram::finish(CRun& run, bool succeeded)
{
    if (run.confirming) {
        deliver(run, succeeded ? run.chosen : CStringArray());
        return;
    }
    const CFileDialog::CRequest& request = run.entry.request;
    CStringArray paths;
    const bool multiple = request.mode == CFileDialog::kModeOpen && request.isMultiSelect;
    if (succeeded && !pathsOf(run.answer, isZenity(run.program), multiple, paths)) {
        fail(run, addError(nullptr, ZEL_HERE, emptyString,
                           "@zelstr_CFileDialogProgram_finish_NotUtf8 The name of the chosen file is not UTF-8 "
                           "text, which this plug-in cannot use. Rename the file and choose it again."));
        return;
    }
    if (paths.count() == 0) {
        deliver(run, paths);
        return;
    }
    if (request.mode == CFileDialog::kModeSave) {
        const CString target = CFileDialog::withDefaultExt(paths[0], request.defaultExt);
        if (CSystem::fileExists(target)) {
            run.confirming = true;
            run.chosen.clear();
            run.chosen.add(paths[0]);
            if (CError* error = start(run, replaceQuestionArguments(run.program, target)))
                fail(run, error);
            return;
        }
    }
    if (paths.count() == 1 || request.mode != CFileDialog::kModeOpen || !request.isMultiSelect) {
        CStringArray one;
        one.add(paths[0]);
        deliver(run, one);
        return;
    }
    CStringArray list;
    CString folder, name;
    CFileDialog::splitPath(paths[0], folder, name);
    list.add(folder);
    for (const CString& path : paths) {
        CString itsFolder;
        CFileDialog::splitPath(path, itsFolder, name);
        list.add(name);
    }
    deliver(run, list);
}

void CFileDialogProgram::deliver(CRun& run, const CStringArray& list)
{
    const std::uint32_t id = run.id;
    const std::unique_ptr<CRun> finished = take(run.id);
    CFileDialog::sendResult(CFileDialogRegistry::get(), id, list);
}

void CFileDialogProgram::fail(CRun& run, CError* error)
{
    const std::uint32_t id = run.id;
    const std::unique_ptr<CRun> finished = take(run.id);
    CFileDialog::sendFailure(CFileDialogRegistry::get(), id, error);
}

std::unique_ptr<CFileDialogProgram::CRun> CFileDialogProgram::take(std::uint32_t id)
{
    std::lock_guard<std::mutex> hold(mutex);
    auto found = runs.find(id);
    if (found == runs.end())
        return nullptr;
    std::unique_ptr<CRun> taken = std::move(found->second);
    runs.erase(found);
    return taken;
}

} // namespace zel
