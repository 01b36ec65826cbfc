#pragma once

#include "UI/Presets/CFileDialog.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zel {

// The file dialog's panel on Linux: the dialog program "zenity", else "kdialog", started with
// an argument vector (no shell). Its answer, the chosen paths one a line, is read from its
// standard output through the run loop's descriptor watch, so the host's thread never waits
// for the user. A save to a file that exists asks the user, through the same program, before
// the name is handed over.
class CFileDialogProgram final : public CFilePanel {
public:
    CFileDialogProgram();
    ~CFileDialogProgram() override;

    [[nodiscard]] CError* checkAvailable() override;
    [[nodiscard]] CError* show(std::uint32_t id, const CFileDialogRegistry::CEntry& entry) override;

    // The program's arguments for a request (args[0] is the program).
    static std::vector<std::string> dialogArguments(const std::string& program, const CFileDialog::CRequest& request);
    static std::vector<std::string> replaceQuestionArguments(const std::string& program, const CString& path);

private:
    struct CRun;

    // The program that shows the panels; empty when neither is installed.
    static std::string dialogProgram();
    [[nodiscard]] CError* start(CRun& run, const std::vector<std::string>& args);
    static void onReadable(int fd, void* context);
    static void onReapTimer(std::uint64_t timer, void* context);
    // The program has closed its output: reaps it, now or on a later turn.
    void collect(CRun& run);
    void finish(CRun& run, bool succeeded);
    void deliver(CRun& run, const CStringArray& list);
    // Tells the requester why no answer comes.
    void fail(CRun& run, CError* error);
    // The run, no longer listed; it ends with the caller's pointer.
    std::unique_ptr<CRun> take(const CRun& run);

    std::mutex mutex; // guards runs: requests of several threads' editors
    std::map<std::uint32_t, std::unique_ptr<CRun>> runs;
};

} // namespace zel
