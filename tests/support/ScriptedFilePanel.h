#pragma once

// A file panel that records the requests it is shown and answers each with the next scripted
// list of paths (an empty list: the user cancelled), as the dialog program would.

#include "Core/Error.h"
#include "UI/Presets/CFileDialog.h"

#include <deque>
#include <string>
#include <vector>

namespace zel::test {

class CScriptedFilePanel final : public CFilePanel {
public:
    CError* checkAvailable() override
    {
        return available ? nullptr : addError(nullptr, ZEL_HERE, emptyString, "No file dialog program (scripted).");
    }

    CError* show(std::uint32_t id, const CFileDialogRegistry::CEntry& entry) override
    {
        shown.push_back(entry.request);
        CStringArray list;
        if (!answers.empty()) {
            for (const std::string& path : answers.front())
                list.add(CString().fromUtf8(path.c_str()));
            answers.pop_front();
        }
        CFileDialog::sendResult(CFileDialogRegistry::get(), id, list);
        return nullptr;
    }
    // Answered at once: nothing is left to close.
    void close(std::uint32_t) override {}

    std::deque<std::vector<std::string>> answers;
    std::vector<CFileDialog::CRequest> shown;
    bool available = true;
};

} // namespace zel::test
