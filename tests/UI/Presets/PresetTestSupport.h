#pragma once

// What the preset window tests share: the product's editor beside a product instance (its
// registry "plugin.param-registry" answers over the real link), a file panel that answers
// from a script, a requester of file dialogs, and a preset manager window of their own in
// the main window: two lists, the buttons the manager enables, and view commands that note
// its error events in "last-error".

#include "UI/Controls/Windows/CPresetManager.h"
#include "UI/Meters/MeterTestSupport.h"
#include "UI/Presets/CFileDialog.h"
#include "support/LogCapture.h"
#include "support/ScriptedFilePanel.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// "test:dialog-requester": notes the parameters of its event "result" as "name=value" lines.
class CDialogRequester : public CObject {
public:
    static CObject* create() { return new CDialogRequester(); }
    static void initClassInfo(ClassInfo& info);
    CError* onResult(CAttrMap& params);

    std::vector<std::vector<std::string>> results;
};

class CPresetWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A preset manager "pm" in the main window on the registry (empty: none), its shared
    // banks in a store entry of this test's own.
    CPresetManager* addManager(const char* registry = "plugin.param-registry", const char* name = "pm");
    void settle() { editor->settle(); }
    CError* run(CObject& object, const char* event, Attrs params = {});

    // A folder of this test's own in the program's home, which goes with the program
    // (support/PrivateHome.cpp); ends in "/".
    std::string folder();

    // The texts of a list's rows.
    static std::vector<std::string> rows(CTextView& list);
    static std::vector<std::string> rowsOf(const CPresetManager& manager, bool banks);
    // Selects a row as a click would, with the list's notification.
    void select(CTextView& list, std::int32_t row);
    // Which buttons are disabled, as "name" of each.
    static std::vector<std::string> disabledButtons(const CPresetManager& manager);

    // The bank "name" of copies of the factory presets at the indices.
    void fillBank(CAudioPresetBank& bank, const char* name, std::vector<std::int32_t> indices);
    // The banks as a stored list of shared banks.
    static CByteBuffer bankList(const std::vector<const CAudioPresetBank*>& banks);
    // Stores the banks as this test's shared banks, in the process's store or another.
    void storeBanks(const std::vector<const CAudioPresetBank*>& banks, CAppData& store = appDataLocal);
    std::vector<std::string> storedBankNames(CAppData& store = appDataLocal);

    CLinkedInstance instance;
    std::unique_ptr<CProductEditorTree> editor;
    CScriptedFilePanel panel;
    CLogCapture log;
    std::string storeName;
    std::deque<std::string> texts; // attribute texts of the built nodes

};

} // namespace zel::test
