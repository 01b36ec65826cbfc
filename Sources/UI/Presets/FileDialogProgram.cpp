#include "UI/Presets/FileDialogProgram.h"

#include "Core/Error.h"
#include "Core/Log.h"
#include "Core/RunLoop.h"
#include "Core/System.h"
#include "Platform/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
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

bool isZenity(const std::string& program)
{
    const std::size_t slash = program.rfind('/');
    return program.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, "zenity") == 0;
}

// Where the panel starts: the folder, and the proposed name in it.
std::string startPath(const CFileDialog::CRequest& request)
{
    std::string folder = utf8(request.folder);
    if (folder.empty())
        folder = ".";
    // A relative folder stays one that no option parser mistakes for an option.
    if (folder[0] != '/' && folder[0] != '.')
        folder = "./" + folder;
    if (folder.back() != '/')
        folder += '/';
    return folder + utf8(request.fileName);
}

CStringArray linesOf(const std::string& output)
{
    CStringArray lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        if (end > start)
            lines.add(CString().fromUtf8(reinterpret_cast<const std::uint8_t*>(output.data() + start),
                                         std::uint32_t(end - start)));
        start = end + 1;
    }
    return lines;
}

} // namespace

struct CFileDialogProgram::CRun {
    CFileDialogProgram* panel = nullptr;
    std::uint32_t id = 0;
    CFileDialogRegistry::CEntry entry;
    std::string program;
    pid_t pid = -1;
    int output = -1;
    CRunLoopWatchRef watch = 0;
    CRunLoopTimerRef reapTimer = 0;
    std::string answer;
    bool confirming = false; // the question about replacing a file is shown
    CStringArray chosen;     // the paths the user chose, while the question is shown
};

CFileDialogProgram::CFileDialogProgram() = default;

CFileDialogProgram::~CFileDialogProgram()
{
    // Only at exit: the programs still shown are left to the system.
    for (auto& [id, run] : runs)
        if (run->output >= 0)
            ::close(run->output);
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
            args.push_back("--multiple");
            args.push_back("--separator=\n");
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
        for (const auto& type : request.fileTypes)
            filter += (filter.empty() ? "" : "\n") + ("*." + utf8(type.key) + "|" + utf8(type.value));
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

CError* CFileDialogProgram::start(CRun& run, const std::vector<std::string>& args)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CFileDialogProgram_start_NoPipe Unable to start the file dialog (error %1).",
                        CString(std::strerror(errno)));
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    const int error = CChildProcess::startWithOutput(run.program.c_str(), args, pipe[1], &run.pid);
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
                        CString(run.program.c_str()), CString(std::strerror(error != 0 ? error : EMFILE)));
    }
    run.output = pipe[0];
    run.answer.clear();
    return nullptr;
}

void CFileDialogProgram::onReadable(int fd, void* context)
{
    CRun& run = *static_cast<CRun*>(context);
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            // A path list far beyond any real answer is no answer.
            if (run.answer.size() < (1u << 20))
                run.answer.append(buffer, std::size_t(got));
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
    int status = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(run.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (reaped == 0) {
        // It closed its output and goes on a moment: look again on a later turn.
        if (run.reapTimer == 0
            && run.entry.loop->installTimer(kReapInterval, kReapInterval, onReapTimer, &run, run.reapTimer) != 0)
            run.reapTimer = 0;
        return;
    }
    if (run.reapTimer != 0)
        run.entry.loop->removeTimer(run.reapTimer);
    run.reapTimer = 0;
    finish(run, reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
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
    const CStringArray paths = succeeded ? linesOf(run.answer) : CStringArray();
    const CFileDialog::CRequest& request = run.entry.request;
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
            if (CError* error = start(run, replaceQuestionArguments(run.program, target))) {
                showErrorMessage(error);
                deliver(run, CStringArray());
            }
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
    std::unique_ptr<CRun> finished;
    {
        std::lock_guard<std::mutex> hold(mutex);
        auto found = runs.find(id);
        if (found != runs.end()) {
            finished = std::move(found->second);
            runs.erase(found);
        }
    }
    CFileDialog::sendResult(CFileDialogRegistry::get(), id, list);
}

} // namespace zel
