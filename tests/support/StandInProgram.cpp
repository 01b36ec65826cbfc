#include "support/StandInProgram.h"
#include "support/TestFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace zel::test {

namespace {

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The text as one word of a shell script.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

CStandInProgram::CStandInProgram(const char* name)
{
    dir = makeTestFolder("zel-stand-in") + "/";
    // "turn" is the answer a run gives, "last" the one that stays. A run notes its argument
    // count on a line and then its arguments, each ended by a NUL, which no argument holds;
    // it does so once it has answered, so that a test may change the answers then. A run left
    // open notes its process id in "open" and becomes a sleep of that id (which keeps an
    // ignored SIGTERM ignored).
    const std::string script = dir + name;
    writeFile(script, "#!/bin/sh\n"
                      "d=" + shellQuoted(dir) + "\n"
                      "turn=$(cat \"${d}turn\")\n"
                      "[ \"$turn\" -lt \"$(cat \"${d}last\")\" ] && echo $((turn + 1)) > \"${d}turn\"\n"
                      "status=$(cat \"${d}status$turn\")\n"
                      "hang=$(cat \"${d}hang$turn\")\n"
                      "cat \"${d}errors$turn\" >&2\n"
                      "cat \"${d}output$turn\"\n"
                      "{ printf '%s\\n' $#; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } >> \"${d}runs\"\n"
                      "[ \"$hang\" = 2 ] && trap '' TERM\n"
                      "[ \"$hang\" != 0 ] && echo $$ >> \"${d}open\" && exec sleep 3600\n"
                      "exit \"$status\"\n");
    ::chmod(script.c_str(), 0755);
    answer({ cancelled() });
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (dir.substr(0, dir.size() - 1) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
}

CStandInProgram::CAnswer CStandInProgram::leftOpen(bool ignoringTerm)
{
    CAnswer open { "", 0 };
    open.hang = ignoringTerm ? CAnswer::EHang::kIgnoringTerm : CAnswer::EHang::kYes;
    return open;
}

CStandInProgram::~CStandInProgram()
{
    // A run the test left open goes too (its id, not one the system gave again since).
    for (const pid_t run : openRuns()) {
        std::ifstream command("/proc/" + std::to_string(run) + "/cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(command)), {});
        if (line == std::string("sleep\0" "3600\0", 11))
            ::kill(run, SIGKILL);
    }
    // Only its own entry goes: stand-ins may end in any order.
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string entry = dir.substr(0, dir.size() - 1) + ":";
    if (const std::size_t at = path.find(entry); at != std::string::npos)
        path.erase(at, entry.size());
    ::setenv("PATH", path.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void CStandInProgram::answer(const std::vector<CAnswer>& inTurn)
{
    const std::vector<CAnswer> answers = inTurn.empty() ? std::vector<CAnswer> { cancelled() } : inTurn;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const std::string n = std::to_string(i);
        writeFile(dir + "output" + n, answers[i].output);
        writeFile(dir + "errors" + n, answers[i].errors);
        writeFile(dir + "status" + n, std::to_string(answers[i].status));
        writeFile(dir + "hang" + n, std::to_string(int(answers[i].hang)));
    }
    writeFile(dir + "last", std::to_string(answers.size() - 1));
    writeFile(dir + "turn", "0");
}

std::vector<std::vector<std::string>> CStandInProgram::runs() const
{
    std::ifstream in(dir + "runs", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::vector<std::string>> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string::npos)
            break; // a run that is writing its record now
        const long count = std::strtol(text.c_str() + at, nullptr, 10);
        at = lineEnd + 1;
        std::vector<std::string> args;
        for (long i = 0; i < count && at < text.size(); ++i) {
            const std::size_t end = text.find('\0', at);
            if (end == std::string::npos)
                break;
            args.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        if (std::ssize(args) < count)
            break;
        out.push_back(std::move(args));
    }
    return out;
}

std::vector<pid_t> CStandInProgram::openRuns() const
{
    std::ifstream in(dir + "open");
    std::vector<pid_t> ids;
    for (long id = 0; in >> id;)
        ids.push_back(pid_t(id));
    return ids;
}

CProcessStatus processStatusOf(pid_t process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    CProcessStatus status;
    // "pid (name) state ppid ...": the name may hold blanks and brackets; the last ')' ends it.
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return status;
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    long parent = 0;
    fields >> status.state >> parent;
    status.parent = pid_t(parent);
    return status;
}

bool isGoneAndReaped(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

void CStandInProgram::forgetRuns()
{
    std::error_code ignored;
    std::filesystem::remove(dir + "runs", ignored);
}

} // namespace zel::test
