// The quick preset selector as the colour-scheme chooser, on the product's editor beside a
// product instance: a small scheme set of its own in the global store, the popup's items and
// their parameters, stepping with wrap-around, the forced title, and scheme files loaded and
// saved through the file dialog's requests, answered here as a scripted dialog would.

#include "product/ProductEditorFixture.h"

#include "Audio/AudioParamRegistry.h"
#include "Core/AppData.h"
#include "Core/File.h"
#include "UI/Controls/Windows/CQuickPresetSelector.h"
#include "UI/Presets/CFileDialog.h"
#include "support/LogCapture.h"
#include "support/ScriptedFilePanel.h"
#include "support/TestFolder.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace zel;
using namespace zel::test;

namespace {

// Product parameter whose first text value scheme() reads back as the scheme the instance holds
// now.
constexpr const char* kModeName = "uicolor-params.mode-name";

class QuickPresetSelectorTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        CProductEditorTest::SetUp();
        // Every file dialog request goes to this scripted panel, which records it in shown and
        // takes its reply from answers.
        CFileDialogRegistry::get().setPanel(&panel);
        // The counter gives each test its own entries in the global store (the first test gets
        // uicolor-presets-test-1 and uicolor-presets-test-1-user), so lists stored by an earlier
        // test in the same run are never seen.
        storeName = "uicolor-presets-test-" + std::to_string(++runs);
        userStoreName = storeName + "-user";
        folder = makeTestFolder("zel-schemes");
        // The bridge ties the interface client to the product's mode-name parameter; the chooser's
        // ui-param-title binds to it in addChooser, so choosing a scheme reaches the instance and
        // scheme() can read it.
        build("ui", { "ui:param-bridge",
                      "scheme-name-bridge",
                      { { "interface-client", "ui.interface-client" }, { "param", "plugin.modMain.uicolor-params.mode-name" } },
                      {} });
        // Polling here lets the bridge take the parameter's current value before any chooser is
        // built on it.
        editor->pollLink();
    }
    void TearDown() override
    {
        CProductEditorTest::TearDown();
        // The panel is a member of this fixture, so the registry must not keep pointing at it once
        // the fixture is gone.
        CFileDialogRegistry::get().setPanel(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Stores the names under the entry, then pumps the editor's loop once so that the store's
    // announcement reaches a chooser already built.
    void storeList(const std::string& entry, const std::vector<const char*>& names)
    {
        storeSchemes(entry, names);
        editor->loop.pump();
    }

    // Extra attributes are appended after the defaults, so a key such as forced-title or
    // param-registry can appear twice; the tests expect the later entry to be the one that takes
    // effect.
    CQuickPresetSelector* addChooser(Attrs extra = {})
    {
        // The file extension is appended to a saved name that has none, and the default path comes
        // back as the request's folderKey; both are checked in ASchemeIsSavedToAFileAndLoadedBack.
        Attrs attrs = { { "param-registry", "plugin.param-registry-uicolor" },
                        { "store-name", storeName.c_str() },
                        { "store-name-user", userStoreName.c_str() },
                        { "is-global-data", "true" },
                        { "forced-title", "" },
                        { "forced-title-filter", "Off*" },
                        { "preset-file-ext", "ccf" },
                        { "preset-file-descr", "Zelmora compressed color file" },
                        { "preset-file-defpath", "/defpath-colors" },
                        { "interface-client", "ui.interface-client" },
                        { "width", "120" },
                        { "height", "18" } };
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        // The chooser's only child is the title parameter, bound to the bridge built in SetUp; the
        // cast yields null if the build failed, which each test checks with ASSERT_NE.
        chooser = dynamic_cast<CQuickPresetSelector*>(
            build("ui.main-window",
                  { "ui:quick-preset-selector",
                    "chooser",
                    attrs,
                    { { "ui:ui-param", "ui-param-title", { { "bridge", "ui.scheme-name-bridge" } }, {} } } }));
        // Lets the title parameter take the bridged scheme name before a test reads it.
        editor->pollLink();
        return chooser;
    }

    Texts items()
    {
        // Row texts of list 0, the popup's only list, in the order the popup shows them.
        CStringArray out;
        chooser->getItems(0, out);
        return textsOf(out);
    }

    // "selected-list selected-index" of a row.
    std::string rowParams(std::int32_t row)
    {
        CAttrMap params;
        // A row's params name the store list it came from and its index in that list; the
        // separator row carries index -1.
        EXPECT_EQ(messageOf(chooser->getItemParams(0, row, params)), "");
        return str(params.getOrAdd("selected-list").getString()) + " " + str(params.getOrAdd("selected-index").getString());
    }

    std::string scheme() { return instance.product.texts(kModeName).at(0); }
    std::string title() { return str(chooser->getAttrString("title")); }

    void pick(std::int32_t row)
    {
        // Mimics a click on a popup row: the row's own params go back to the chooser as the
        // popup-result event, and the poll carries the change to the instance.
        CAttrMap params;
        EXPECT_EQ(messageOf(chooser->getItemParams(0, row, params)), "");
        EXPECT_EQ(messageOf(chooser->runEvent(CString("popup-result"), params)), "");
        editor->pollLink();
    }

    void step(std::int32_t by)
    {
        EXPECT_EQ(messageOf(chooser->selectNextItem(by, true)), "");
        editor->pollLink();
    }

    // The chooser's last file request, answered with the file as the dialog would.
    CFileDialog::CRequest answer(const std::string& file)
    {
        panel.answers.push_back({ file });
        settle();
        return panel.shown.empty() ? CFileDialog::CRequest() : panel.shown.back();
    }

    CScriptedFilePanel panel;
    // Shared by all tests of the fixture so that each SetUp gets a new number.
    static int runs;
    std::string storeName;
    std::string userStoreName;
    std::filesystem::path folder;
    CQuickPresetSelector* chooser = nullptr;
};

int QuickPresetSelectorTest::runs = 0;

TEST_F(QuickPresetSelectorTest, ThePopupListsMainAndUserSchemesAroundASeparator)
{
    storeList(storeName, { "Dark", "Light", "Contrast" });
    storeList(userStoreName, { "Mine", "Yours" });
    ASSERT_NE(addChooser(), nullptr);
    // The separator between the two lists is a row whose text is a picture reference, not a scheme
    // name.
    EXPECT_EQ(items(), (Texts { "Dark", "Light", "Contrast", "[IMG=is.button#HR:Action]", "Mine", "Yours" }));
    EXPECT_EQ(rowParams(0), "preset-list 0");
    EXPECT_EQ(rowParams(3), "preset-list-user -1");
    EXPECT_EQ(rowParams(4), "preset-list-user 0");

    // Row 4 is the first user scheme; the title follows the chosen name.
    pick(4);
    EXPECT_EQ(scheme(), "Mine");
    EXPECT_EQ(title(), "Mine");
    pick(3);
    // Picking the separator, whose index is -1, must leave the scheme as it was.
    EXPECT_EQ(scheme(), "Mine") << "the separator activates nothing";
    pick(1);
    EXPECT_EQ(scheme(), "Light");
}

TEST_F(QuickPresetSelectorTest, ANewListIsShownOnceItIsStored)
{
    storeList(storeName, { "Dark" });
    ASSERT_NE(addChooser(), nullptr);
    EXPECT_EQ(items(), Texts { "Dark" });
    storeList(userStoreName, { "Mine" });
    // The user list appears after the main one once it is stored, with the separator added between
    // them.
    EXPECT_EQ(items(), (Texts { "Dark", "[IMG=is.button#HR:Action]", "Mine" }));

    // A damaged entry keeps what was shown.
    CByteBuffer damaged;
    // A short byte run stored as the main entry's list data; the chooser must keep the rows it
    // showed before.
    const std::uint8_t bytes[] = { 5, 0, 0, 0, 1 };
    damaged.assign(bytes, sizeof bytes);
    appDataGlobal.writeData(CString(storeName.c_str()), damaged, nullptr, kAppDataList);
    // Flushing and then pumping delivers the store's announcement of the changed entry to the
    // chooser.
    flushAppData();
    editor->loop.pump();
    EXPECT_EQ(items(), (Texts { "Dark", "[IMG=is.button#HR:Action]", "Mine" }));
    pick(0);
    EXPECT_EQ(scheme(), "Dark");
}

TEST_F(QuickPresetSelectorTest, SteppingWrapsAroundBothLists)
{
    storeList(storeName, { "Dark", "Light", "Contrast" });
    storeList(userStoreName, { "Mine", "Yours" });
    ASSERT_NE(addChooser(), nullptr);
    const struct {
        const char* from;
        std::int32_t by;
        const char* to;
    } cases[] = { { "Yours", 1, "Dark" }, { "Dark", -1, "Yours" }, { "Contrast", 1, "Mine" },
                  { "Unknown", 1, "Light" }, { "Unknown", -1, "Yours" } };
    for (const auto& c : cases) {
        CUIParam* name = editor->find<CUIParam>("ui.main-window.chooser.ui-param-title");
        // Setting the title parameter sets the scheme the chooser steps from.
        name->setStringData(0, CString(c.from), 0);
        editor->pollLink();
        step(c.by);
        EXPECT_EQ(scheme(), c.to) << c.from << " " << c.by;
    }
}

TEST_F(QuickPresetSelectorTest, TheWheelAndTheExtraButtonsStepAsOnAButton)
{
    storeList(storeName, { "Dark", "Light", "Contrast" });
    ASSERT_NE(addChooser({ { "is-x-button-allowed", "true" } }), nullptr);
    CObject* settings = find("ui.global-settings");
    ASSERT_NE(settings, nullptr);
    const struct {
        const char* event;
        const char* param;
        double value;
        bool wheelOnLists;
        const char* to;
    } cases[] = { { "mouse-wheel", "delta", -1.0, true, "Light" },  { "mouse-wheel", "delta", 1.0, true, "Contrast" },
                  { "mouse-wheel", "delta", -1.0, false, "Dark" }, { "mouse-xbutton-release", "xbutton", 1, false, "Light" },
                  { "mouse-xbutton-release", "xbutton", 2, false, "Contrast" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + std::to_string(c.value));
        // The global setting is changed before each case, since the wheel obeys it but the X
        // buttons do not.
        ASSERT_EQ(messageOf(settings->setAttrInt("is-mouse-wheel-on-lists", c.wheelOnLists ? 1 : 0, true)), "");
        // Each case starts from Dark so that every result is a single step from the same row.
        editor->find<CUIParam>("ui.main-window.chooser.ui-param-title")->setStringData(0, CString("Dark"), 0);
        editor->pollLink();
        CAttrMap params;
        params.getOrAdd(c.param).setDouble(c.value);
        EXPECT_EQ(messageOf(chooser->runEvent(CString(c.event), params)), "");
        editor->pollLink();
        EXPECT_EQ(scheme(), c.to);
    }
}

TEST_F(QuickPresetSelectorTest, AForcedTitleReplacesMatchingNames)
{
    storeList(storeName, { "Off-white", "Dark" });
    // Off-white matches the filter Off*, so its title is replaced by Custom; Dark does not match
    // and keeps its name.
    ASSERT_NE(addChooser({ { "forced-title", "Custom" } }), nullptr);
    pick(0);
    EXPECT_EQ(title(), "Custom");
    pick(1);
    EXPECT_EQ(title(), "Dark");
    // Clearing the forced title makes the filter irrelevant, so the real name shows again.
    EXPECT_EQ(messageOf(chooser->setAttrString(CString("forced-title"), CString(), true)), "");
    pick(0);
    EXPECT_EQ(title(), "Off-white") << "no forced title, no filter";
}

// Names come from files and hosts: their braces are text, never references to other objects.
TEST_F(QuickPresetSelectorTest, ANameIsShownAsWritten)
{
    ASSERT_NE(addChooser({}), nullptr);
    const char* name = "Lead {A} mix {title} {hint} {*/ui.main-window.chooser title}";
    editor->find<CUIParam>("ui.main-window.chooser.ui-param-title")->setStringData(0, CString(name), 0);
    editor->pollLink();
    EXPECT_EQ(title(), name);
}

TEST_F(QuickPresetSelectorTest, ASchemeIsSavedToAFileAndLoadedBack)
{
    storeList(storeName, { "Dark", "Warm" });
    ASSERT_NE(addChooser(), nullptr);
    pick(1);

    EXPECT_EQ(messageOf(chooser->runEvent(CString("save-preset"))), "");
    // The answer has no extension; the saved file must get .ccf, and the request offers the
    // current scheme name as the file name.
    const CFileDialog::CRequest saveRequest = answer((folder / "warm").string());
    EXPECT_EQ(saveRequest.mode, std::uint32_t(CFileDialog::kModeSave));
    EXPECT_EQ(str(saveRequest.fileName), "Warm");
    EXPECT_EQ(str(saveRequest.folderKey), "/defpath-colors");
    EXPECT_EQ(str(saveRequest.resultEvent), "on-save-preset");
    CAudioPreset saved;
    ASSERT_EQ(messageOf(saved.loadFile(CString((folder / "warm.ccf").c_str()))), "") << "the default extension";
    // The stored preset name carries a prefix before the scheme name.
    EXPECT_EQ(str(saved.name), "ZMUS:Warm");

    // Choosing another scheme first shows that the load, not the earlier choice, brings Warm back.
    pick(0);
    EXPECT_EQ(scheme(), "Dark");
    EXPECT_EQ(messageOf(chooser->runEvent(CString("load-preset"))), "");
    const CFileDialog::CRequest loadRequest = answer((folder / "warm.ccf").string());
    EXPECT_EQ(loadRequest.mode, std::uint32_t(CFileDialog::kModeOpen));
    EXPECT_EQ(scheme(), "Warm");
}

TEST_F(QuickPresetSelectorTest, TwoQuickSavesWriteTheirOwnFiles)
{
    storeList(storeName, { "Dark", "Warm" });
    ASSERT_NE(addChooser(), nullptr);
    pick(0);
    for (const char* name : { "one.ccf", "two.ccf" }) {
        CAttrMap result;
        result.getOrAdd("filename").setString(CString(name));
        // The path is given with a trailing separator, as in every test here, since the file name
        // is joined to it.
        result.getOrAdd("path").setString(CString((folder.string() + "/").c_str()));
        EXPECT_EQ(messageOf(chooser->runEvent(CString("perform-save-preset"), result)), "");
    }
    // Both saves stay pending until the link is polled, which completes them and leaves one file
    // each.
    EXPECT_EQ(chooser->getPendingSaveCount(), 2);
    editor->pollLink();
    EXPECT_EQ(chooser->getPendingSaveCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "one.ccf"));
    EXPECT_TRUE(std::filesystem::exists(folder / "two.ccf"));
}

TEST_F(QuickPresetSelectorTest, FailedFilesRaiseTheMessagesTheUserSees)
{
    storeList(storeName, { "Dark" });
    ASSERT_NE(addChooser(), nullptr);
    // Each of the three error events is forwarded as a count event to ui.errors, the counter built
    // next.
    for (const char* event : { "error-preset-save", "error-preset-load", "error-preset-type" })
        build("ui.main-window.chooser", { "ui:view-command", "on-error", { { "on-event", event }, { "run-event", "count" }, { "run-event-target", "ui.errors" } }, {} });
    auto* errors = dynamic_cast<CEventCounter*>(build("ui", { "test:event-counter", "errors", {}, {} }));
    ASSERT_NE(errors, nullptr);
    CLogCapture log;

    // A folder that does not exist cannot take the file.
    CAttrMap result;
    result.getOrAdd("filename").setString(CString("scheme.ccf"));
    // A folder inside the test folder that was never made, so the save cannot take the file.
    result.getOrAdd("path").setString(CString((folder / "missing").string().append("/").c_str()));
    EXPECT_EQ(messageOf(chooser->runEvent(CString("perform-save-preset"), result)), "");
    editor->pollLink();
    EXPECT_EQ(errors->count, 1) << "error-preset-save";
    // A failed save is no longer pending after the poll.
    EXPECT_EQ(chooser->getPendingSaveCount(), 0);

    // A file that is no scheme, and a scheme of another registry.
    errors->count = 0;
    { std::ofstream(folder / "junk.ccf") << "junk"; }
    result.getOrAdd("filename").setString(CString("junk.ccf"));
    result.getOrAdd("path").setString(CString((folder.string() + "/").c_str()));
    EXPECT_EQ(messageOf(chooser->runEvent(CString("perform-load-preset"), result)), "");
    EXPECT_EQ(errors->count, 1) << "error-preset-load";

    CAudioPreset foreign;
    // A preset whose name has a different prefix from the one a saved scheme gets; the plug-in
    // refuses it, raising error-preset-type on top of the earlier load error.
    foreign.name = "ZPLK:Clipper";
    ASSERT_EQ(messageOf(foreign.saveFile(CString((folder / "foreign.ccf").c_str()))), "");
    result.getOrAdd("filename").setString(CString("foreign.ccf"));
    EXPECT_EQ(messageOf(chooser->runEvent(CString("perform-load-preset"), result)), "");
    EXPECT_EQ(errors->count, 2) << "error-preset-type";
    EXPECT_TRUE(log.contains("Error loading preset: the plug-in refused the preset of the file; nothing changed. // "
                             "ui.main-window.chooser"));
}

TEST_F(QuickPresetSelectorTest, WithoutARegistryNoCommandIsSent)
{
    storeList(storeName, { "Dark", "Warm" });
    ASSERT_NE(addChooser({ { "param-registry", "" } }), nullptr);
    // With no registry the chooser listens to nothing; picking and saving then change no scheme
    // and queue no save.
    EXPECT_EQ(chooser->getListenId(), -1);
    const std::string before = scheme();
    pick(1);
    CAttrMap result;
    result.getOrAdd("filename").setString(CString("x.ccf"));
    result.getOrAdd("path").setString(CString((folder.string() + "/").c_str()));
    EXPECT_EQ(messageOf(chooser->runEvent(CString("perform-save-preset"), result)), "");
    EXPECT_EQ(chooser->getPendingSaveCount(), 0);
    EXPECT_EQ(scheme(), before);
}

TEST_F(QuickPresetSelectorTest, AnInvalidDialogModeRegistersNothing)
{
    CFileDialog::CRequest request;
    // A mode value that matches neither kModeOpen nor kModeSave; open refuses it and the panel
    // must never be shown anything.
    request.mode = 7;
    CObject* ui = find("ui");
    EXPECT_EQ(messageOf(CFileDialog::open(*ui, request)), "Invalid file dialog mode.");
    settle();
    EXPECT_TRUE(panel.shown.empty());
}

} // namespace
