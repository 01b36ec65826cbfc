/*
 * Implements the shared fixture of the preset window tests. SetUp resets the stored UI scale and
 * manager selection, registers the test creators once per program, builds the editor tree on the
 * linked instance and points the file dialog registry at the scripted panel; TearDown undoes the
 * panel and clears the stored default preset. addManager builds a manager window from a node tree
 * whose paths the manager's attributes name. run, select and settle then drive it, and rows and
 * disabledButtons read it back. The bank helpers write banks as a count followed by each bank,
 * stored or read under this test's storeName.
 */
#include "PresetTestSupport.h"

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/Application.h"
#include "Core/ClassInfo.h"
#include "Core/MemoryReader.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace zel::test {

namespace {

// Registered once by SetUp through CApplication::registerCreators; its last record has no name and
// no functions.
const CCreatorTableRecord presetTestCreators[] = {
    { "test:dialog-requester", CDialogRequester::create, CDialogRequester::initClassInfo },
    { "", nullptr, nullptr },
};

// addManager gives each of these events a view command that copies the event's name into the
// manager's "last-error", so a test can read which error fired.
const char* const kErrorEvents[] = { "error-bank-load", "error-bank-save", "error-preset-load", "error-preset-save",
                                     "error-preset-type" };

// Counts SetUp calls in this process; with the process id it makes each store entry name distinct,
// e.g. the third test of process 4121 uses "shared-banks-test-4121-3".
int testRuns = 0;

} // namespace

void CDialogRequester::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    // Routes the "result" event, with its parameters, to onResult.
    ZEL_EVENT_HANDLER_PARAMS(info, "result", CDialogRequester, onResult);
}

CError* CDialogRequester::onResult(CAttrMap& params)
{
    // Skips "sender", "event-name" and every key that begins with "listener" (find returns 0 only
    // at the start), keeping one line per remaining parameter in the map's order.
    std::vector<std::string> lines;
    for (const auto& param : params)
        if (param.key.find(CString("listener")) != 0 && !(param.key == "sender") && !(param.key == "event-name"))
            lines.push_back(str(param.key) + "=" + utf8Of(param.value.getString()));
    // One entry per event, so results.size() counts the "result" events received.
    results.push_back(lines);
    return nullptr;
}

void CPresetWindowTest::SetUp()
{
    // The editor at its usual scale, whatever a test before this one in the program stored.
    writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
    ensureProduct();
    // The static initialiser runs only in the first SetUp of the program, so the creators are
    // registered once and a failure shows in that first test.
    static const bool registered = [] {
        EXPECT_EQ(messageOf(CApplication::registerCreators(presetTestCreators)), "");
        return true;
    }();
    (void)registered;
    // The editor sits on the instance's product root; addManager and settle work through it.
    editor = std::make_unique<CProductEditorTree>(&instance.product.root, &instance);
    // TearDown clears this again, so the registry keeps no pointer to the fixture's panel after
    // the test.
    CFileDialogRegistry::get().setPanel(&panel);
    // An entry of its own per test: the store's cache outlives the test.
    storeName = "shared-banks-test-" + std::to_string(::getpid()) + "-" + std::to_string(++testRuns);
    // Clears any selection an earlier test left for the manager to restore.
    writeAppDataString(appDataLocal, CString("preset-manager-selection"), CString(), nullptr);
}

void CPresetWindowTest::TearDown()
{
    // The editor and its windows go first, while the scripted panel is still set in the registry.
    editor.reset();
    // The tests after this one in the program start without a stored default preset.
    appDataLocal.writeData(CString("default-preset"), CByteBuffer(), nullptr, kPresetBlockTag);
    CFileDialogRegistry::get().setPanel(nullptr);
}

CPresetManager* CPresetWindowTest::addManager(const char* registry, const char* name)
{
    // A hidden "value-list" that the text view shows through "^value-list"; the length caps
    // paragraph length, 15 for the bank list and 28 for the preset list.
    auto list = [](const char* length) {
        return std::vector<CNode> {
            { "ui:value-list-manual", "value-list", {}, {} },
            { "ui:textview",
              "list",
              { { "placement", "top" },
                { "width", "100%" },
                { "height", "100" },
                { "font-name", "shared::font.base" },
                { "text-source", "^value-list" },
                { "is-paragraph-selectable", "true" },
                { "is-read-only", "true" },
                { "text-color", "PanelText" },
                { "interval-timer-tag", "core:object" },
                { "editbox-popup-tag", "core:object" },
                { "max-paragraph-length", length },
                { "no-items-title", "<no items>" },
                { "selected-paragraph", "-1" },
                { "text-source-single-value", "-1" },
                { "dynamic-list-parent-id", "-1" } },
              {} },
        };
    };
    // Each name becomes a 10 by 10 view placed left, in the order given; disabledButtons names the
    // buttons by the same order.
    auto buttons = [](std::vector<const char*> names) {
        std::vector<CNode> out;
        for (const char* button : names)
            out.push_back({ "ui:view", button, { { "placement", "left" }, { "width", "10" }, { "height", "10" } }, {} });
        return out;
    };
    std::vector<CNode> bankPanel = list("15");
    bankPanel.push_back({ "ui:view", "buttons", { { "placement", "bottom" }, { "width", "100%" }, { "height", "10" } },
                          buttons({ "add", "delete", "load", "save" }) });
    std::vector<CNode> presetPanel = list("28");
    presetPanel.push_back({ "ui:view", "buttons", { { "placement", "bottom" }, { "width", "100%" }, { "height", "10" } },
                            buttons({ "add", "delete", "replace", "load", "save", "activate", "set-default" }) });
    // The node names "c", "banks", "presets", "list" and "buttons" make up the paths given to the
    // manager below, such as "c.banks.list".
    std::vector<CNode> children = {
        { "ui:view",
          "c",
          { { "placement", "full" }, { "width", "100%" }, { "height", "100%" } },
          { { "ui:view", "banks", { { "placement", "left" }, { "width", "80" }, { "height", "100%" } }, bankPanel },
            { "ui:view", "presets", { { "placement", "left" }, { "width", "120" }, { "height", "100%" } },
              presetPanel } } },
    };
    for (const char* event : kErrorEvents)
        children.push_back({ "ui:view-command",
                             event,
                             { { "on-event", event }, { "set-attr", "last-error" }, { "set-attr-value", event } },
                             {} });
    // The manager is built as a child of the editor's main window.
    CObject* window = editor->root->findObjectByPath(CString("ui.main-window"));
    CObject* made = nullptr;
    // buildNode must report no error; made receives the created object.
    EXPECT_EQ(messageOf(buildNode(*window,
                                  { "ui:preset-manager",
                                    name,
                                    { { "placement", "overlay" },
                                      { "alignment-h", "left" },
                                      { "alignment-v", "top" },
                                      { "width", "200" },
                                      { "height", "150" },
                                      { "interface-client", "ui.interface-client" },
                                      { "param-registry", registry },
                                      { "store-name", storeName.c_str() },
                                      { "is-global-data", "false" },
                                      { "bank-list-path", "c.banks.list" },
                                      { "preset-list-path", "c.presets.list" },
                                      { "bank-buttons-path", "c.banks.buttons" },
                                      { "preset-buttons-path", "c.presets.buttons" },
                                      { "defbankname", "Bank" },
                                      { "defpresetname", "Preset" },
                                      { "filename-prefix", "Plinkar_" },
                                      { "is-sort-button-hidden", "false" },
                                      { "last-error", "" } },
                                    children },
                                  &made)),
              "");
    // Lets the new manager read its store and fill its lists before the test looks.
    settle();
    // Null if the built object is not a CPresetManager.
    return dynamic_cast<CPresetManager*>(made);
}

CError* CPresetWindowTest::run(CObject& object, const char* event, Attrs params)
{
    CAttrMap map;
    // getOrAdd reuses an existing key, so a key given twice keeps its last text.
    for (const auto& [key, value] : params)
        map.getOrAdd(key).setFromText(value);
    CError* error = object.runEvent(CString(event), map);
    // Settles before returning so the event's follow-on work is done; the event's error goes back
    // to the caller as it came.
    settle();
    return error;
}

std::string CPresetWindowTest::folder()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Built from the current test's name, e.g. test "SavesBank" gets "$HOME/presets/SavesBank/";
    // create_directories makes any missing levels and leaves an existing folder as it is.
    const std::string path = std::string(std::getenv("HOME")) + "/presets/" + info->name() + "/";
    std::filesystem::create_directories(path);
    return path;
}

std::vector<std::string> CPresetWindowTest::rows(CTextView& list)
{
    std::vector<std::string> out;
    const CTextWrapper& wrapper = list.getWrapper();
    // One string per wrapper paragraph, its display text, top to bottom.
    for (std::int32_t i = 0; i < wrapper.getParagraphCount(); ++i)
        out.push_back(str(wrapper.getParagraph(i).displayText));
    return out;
}

std::vector<std::string> CPresetWindowTest::rowsOf(const CPresetManager& manager, bool banks)
{
    return rows(banks ? *manager.getBankList() : *manager.getPresetList());
}

void CPresetWindowTest::select(CTextView& list, std::int32_t row)
{
    // The selection is set on the wrapper first, then announced as the list itself would, so the
    // manager reacts as to a click.
    list.getWrapper().setSelectedParagraph(row);
    EXPECT_EQ(messageOf(list.broadcastEvent(CString("selected-paragraph-changed"), false)), "");
    settle();
}

std::vector<std::string> CPresetWindowTest::disabledButtons(const CPresetManager& manager)
{
    // Indexed like getBankButton and getPresetButton; the "bank-" prefix keeps bank buttons apart
    // from the preset buttons of the same name.
    static const char* const bankNames[] = { "bank-add", "bank-delete", "bank-load", "bank-save" };
    static const char* const presetNames[] = { "add", "delete", "replace", "load", "save", "activate", "set-default" };
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < CPresetManager::kBankButtonCount; ++i)
        if (manager.getBankButton(i)->isViewDisabled())
            out.push_back(bankNames[i]);
    for (std::int32_t i = 0; i < CPresetManager::kPresetButtonCount; ++i)
        if (manager.getPresetButton(i)->isViewDisabled())
            out.push_back(presetNames[i]);
    return out;
}

void CPresetWindowTest::fillBank(CAudioPresetBank& bank, const char* name, std::vector<std::int32_t> indices)
{
    // Indices are positions in the master's factory bank; each preset is appended as a copy in the
    // order given.
    const CAudioPresetBank& factory = instance.product.master->getFactoryBank();
    bank.name = name;
    for (std::int32_t i : indices)
        bank.appendPresetCopy(factory.getPreset(i));
}

CByteBuffer CPresetWindowTest::bankList(const std::vector<const CAudioPresetBank*>& banks)
{
    CWriteSeqBuffer list;
    // The list is a 32-bit bank count followed by each bank as CAudioPresetBank::write produces
    // it.
    EXPECT_EQ(list.writeU32(std::uint32_t(banks.size())), nullptr);
    for (const CAudioPresetBank* bank : banks)
        EXPECT_EQ(messageOf(bank->write(list)), "");
    CByteBuffer block;
    EXPECT_EQ(messageOf(list.moveTo(block)), "");
    return block;
}

void CPresetWindowTest::storeBanks(const std::vector<const CAudioPresetBank*>& banks, CAppData& store)
{
    // Written with the kAppDataList tag under storeName, the entry the manager reads through its
    // "store-name" attribute.
    store.writeData(CString(storeName.c_str()), bankList(banks), nullptr, kAppDataList);
    settle();
}

std::vector<std::string> CPresetWindowTest::storedBankNames(CAppData& store)
{
    CByteBuffer block;
    // Reads at most kMaxListBlockSize bytes of this test's entry, then parses it with
    // readBankList, the reverse of bankList.
    EXPECT_TRUE(store.readData(CString(storeName.c_str()), block, kAppDataList, CAudioPresetBank::kMaxListBlockSize, false));
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    CPtrArray<CAudioPresetBank> banks;
    EXPECT_EQ(messageOf(readBankList(reader, banks)), "");
    std::vector<std::string> out;
    for (const CAudioPresetBank& bank : banks)
        out.push_back(str(bank.name));
    return out;
}

} // namespace zel::test
