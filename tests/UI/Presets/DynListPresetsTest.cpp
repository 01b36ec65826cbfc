// The preset menu against a product instance: the session and factory lists of its master
// registry, shared banks from an "alst" block in the test's settings folder, the activation
// that a picked item sends, and damaged blocks.

#include "UI/Binding/UIParamTestSupport.h"

#include "Audio/AudioParamStorage.h"
#include "Core/AppData.h"
#include "UI/Presets/DynListPresets.h"

using namespace zel;
using namespace zel::test;

namespace {

// Each test adds a ui:dynlist-presets named presets and counts the dynamic-list-updated events it
// raises.
class DynListPresetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A store name of its own per test: the store's cache outlives the test.
        storeName = "shared-banks-" + std::to_string(++runs);
        // Derived from storeName, so the user store is unique to each test as well.
        userStoreName = storeName + "-user";
        // The counter listens by path, ui.presets, so it can be added before the menu.
        updates = dynamic_cast<CEventCounter*>(editor.add({ "test:event-counter", "updates", {}, {} }));
        updates->listenObject(CString("ui.presets"), "dynamic-list-updated", "count");
    }

    // The master registry's factory bank, the source of every bank the tests store.
    const CAudioPresetBank& factory() const { return instance.product.master->getFactoryBank(); }

    // A bank of copies of the factory presets at the indices.
    static void fillBank(CAudioPresetBank& bank, const CAudioPresetBank& from, const char* name,
                         std::vector<std::int32_t> indices)
    {
        bank.name = name;
        for (std::int32_t i : indices)
            bank.appendPresetCopy(from.getPreset(i));
    }

    // Stores the banks as an "alst" block, without its last `cut` bytes.
    void storeBanks(const std::string& name, const std::vector<const CAudioPresetBank*>& banks, std::size_t cut = 0)
    {
        // Layout: a 32-bit bank count, then each bank as its write() gives it.
        CWriteSeqBuffer list;
        ASSERT_EQ(list.writeU32(std::uint32_t(banks.size())), nullptr);
        for (const CAudioPresetBank* bank : banks)
            EXPECT_EQ(messageOf(bank->write(list)), "");
        Bytes bytes = bytesOf(list);
        bytes.resize(bytes.size() - cut);
        CByteBuffer block;
        block.assign(bytes.data(), std::uint32_t(bytes.size()));
        appDataLocal.writeData(CString(name.c_str()), block, nullptr, kAppDataList);
        // Flushes and pumps so that a menu already built takes in the new block within this call,
        // as the damaged-block test relies on.
        flushAppData();
        editor.loop.pump();
    }

    CDynListPresets* addPresets(bool showBanks, const char* registry = "plugin.param-registry", Attrs extra = {})
    {
        Attrs attrs = { { "interface-client", "ui.interface-client" },
                        { "param-registry", registry },
                        { "store-name", storeName.c_str() },
                        { "store-name-user", userStoreName.c_str() },
                        { "is-show-banks", showBanks ? "true" : "false" } };
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        editor.add({ "ui:dynlist-presets", "presets", attrs, {} });
        return editor.find<CDynListPresets>("ui.presets");
    }

    static Texts items(CDynList& list, std::int32_t listId)
    {
        CStringArray out;
        // Flags are cleared first, so getItemFlag afterwards reports only what this read set.
        list.clearItemFlags(listId);
        list.getItems(listId, out);
        return textsOf(out);
    }

    // The name a preset is listed under: the stored name after its prefix.
    static std::string shown(const CAudioPreset& preset)
    {
        const std::string name = str(preset.name);
        // A name without ':' gives npos, and npos + 1 wraps to 0, so the whole name is kept.
        return name.substr(name.find(':') + 1);
    }

    // Picks an item as the popup does; returns the messages the editor sent for it.
    std::vector<std::string> pick(CDynListPresets& list, std::int32_t listId, std::int32_t index)
    {
        // Collects only what this pick sends; poll afterwards lets replies arrive, such as the
        // processor moving the selection.
        editor.connector->sent.clear();
        CAttrMap params;
        params.getOrAdd("list-id").setInt(listId);
        params.getOrAdd("index").setInt(index);
        EXPECT_EQ(messageOf(list.runEvent("activate-preset", params)), "");
        std::vector<std::string> names;
        for (const CSentMessage& message : editor.connector->sent)
            names.push_back(message.name);
        editor.poll();
        return names;
    }

    // Counts the tests in this run, to make the store names.
    static int runs;
    std::string storeName;
    std::string userStoreName;
    CLinkedInstance instance;
    CUIEditor editor { instance };
    CEventCounter* updates = nullptr;
};

int DynListPresetsTest::runs = 0;

TEST_F(DynListPresetsTest, BanksListTheRegistryAndTheSharedBanks)
{
    CAudioPresetBank a, b;
    fillBank(a, factory(), "A", { 0, 1 });
    fillBank(b, factory(), "B", { 2, 3, 4 });
    storeBanks(storeName, { &a, &b });
    CDynListPresets* list = addPresets(true);
    EXPECT_TRUE(items(*list, 1).empty()) << "no session programs before the registry answered";
    EXPECT_TRUE(items(*list, 2).empty());

    // poll delivers the registry's answers.
    editor.poll();
    // List 0 lists the banks: session, factory, then the shared banks in stored order. A bank at
    // index i has list id i + 1, so A is 3 and B is 4.
    EXPECT_EQ(items(*list, 0), (Texts { "Session Bank", "Factory ROM", "A", "B" }));
    EXPECT_EQ(items(*list, 1).size(), std::size_t(instance.product.master->getProgramCount()));
    EXPECT_EQ(list->getSelectedItem(1), instance.product.master->getCurrentProgram());
    EXPECT_EQ(items(*list, 2).size(), std::size_t(factory().getPresetCount()));
    EXPECT_EQ(items(*list, 4), (Texts { shown(b.getPreset(0)), shown(b.getPreset(1)), shown(b.getPreset(2)) }));
    // An unknown id gives one item naming it, flagged unavailable.
    EXPECT_EQ(items(*list, 5), Texts { "Invalid list identifier 5" });
    EXPECT_EQ(list->getItemFlag(5, 0), CDynList::kItemUnavailable);
    EXPECT_EQ(list->getItemFlag(4, 0), 0);
    // Id -3 gives the same items as list 1.
    EXPECT_EQ(items(*list, -3), items(*list, 1));
    EXPECT_EQ(list->getSubListId(0, 3), 4);
    // A negative parent gives 0, and items of a bank's own list have no sub-list: -1.
    EXPECT_EQ(list->getSubListId(-1, 0), 0);
    EXPECT_EQ(list->getSubListId(4, 0), -1);
}

// Banks that another process stored reach the menu when it is about to be used (the pointer
// comes over its button), not before.
TEST_F(DynListPresetsTest, TheMenuTakesInWhatAnotherProcessStoredWhenItIsUsed)
{
    CAudioPresetBank a, theirs;
    fillBank(a, factory(), "A", { 0 });
    fillBank(theirs, factory(), "Theirs", { 1 });
    storeBanks(storeName, { &a });
    CDynListPresets* list = addPresets(true);
    editor.poll();
    {
        // A second store on the same settings folder stands for the other process.
        CAppDataLocal elsewhere("Zelmora", "Audio Plug-Ins", "Plinkar");
        CWriteSeqBuffer bytes;
        ASSERT_EQ(bytes.writeU32(2), nullptr);
        ASSERT_EQ(messageOf(a.write(bytes)), "");
        ASSERT_EQ(messageOf(theirs.write(bytes)), "");
        CByteBuffer block;
        ASSERT_EQ(messageOf(bytes.moveTo(block)), "");
        elsewhere.writeData(CString(storeName.c_str()), block, nullptr, kAppDataList);
    } // stored as the other process's store ends
    // Still only A: nothing is read until the menu is about to be used.
    EXPECT_EQ(items(*list, 0), (Texts { "Session Bank", "Factory ROM", "A" }));
    EXPECT_EQ(messageOf(list->runEvent(CString("follow-shared-banks"))), "");
    EXPECT_EQ(items(*list, 0), (Texts { "Session Bank", "Factory ROM", "A", "Theirs" }));
}

TEST_F(DynListPresetsTest, PickingAnItemSendsItsActivation)
{
    CAudioPresetBank a, b;
    fillBank(a, factory(), "A", { 0, 1 });
    fillBank(b, factory(), "B", { 2, 3, 4 });
    storeBanks(storeName, { &a, &b });
    CDynListPresets* list = addPresets(true);
    editor.poll();

    // Program 3 sends one message; after poll the processor's reply moves the selection.
    EXPECT_EQ(pick(*list, 1, 3), std::vector<std::string> { "set-current-program" });
    EXPECT_EQ(instance.product.master->getCurrentProgram(), 3);
    EXPECT_EQ(list->getSelectedItem(1), 3) << "the processor's answer moved the selection";
    EXPECT_TRUE(pick(*list, 1, 999).empty()) << "a program the menu never listed";
    EXPECT_TRUE(pick(*list, 1, -1).empty());

    EXPECT_EQ(pick(*list, 2, 3), std::vector<std::string> { "activate-factory-preset" });

    // Activating a shared-bank preset adds one entry to the product's history.
    const std::size_t historyBefore = instance.product.history().size();
    EXPECT_EQ(pick(*list, 4, 1), std::vector<std::string> { "activate-preset" });
    EXPECT_EQ(instance.product.history().size(), historyBefore + 1);
    EXPECT_TRUE(pick(*list, 4, 3).empty()) << "beyond B's presets";
    EXPECT_TRUE(pick(*list, 6, 0).empty()) << "no such bank";
}

TEST_F(DynListPresetsTest, AFlatListAppendsTheUserBankAfterASeparator)
{
    CAudioPresetBank shared, user;
    fillBank(shared, factory(), "Shared", { 1, 2 });
    fillBank(user, factory(), "User", { 5 });
    storeBanks(storeName, { &shared });
    storeBanks(userStoreName, { &user });
    CDynListPresets* list = addPresets(false);
    editor.poll();

    // Without banks, list 0 holds the shared presets, a separator and then the user bank's
    // presets, so index 2 is the separator.
    EXPECT_EQ(items(*list, 0), (Texts { shown(shared.getPreset(0)), shown(shared.getPreset(1)),
                                        "[IMG=is.button#HR:Action]", shown(user.getPreset(0)) }));
    EXPECT_TRUE(items(*list, 1).empty());
    // Nothing is selected in a flat list.
    EXPECT_EQ(list->getSelectedItem(0), -1);
    EXPECT_EQ(list->getSubListId(0, 0), -1);
    EXPECT_TRUE(pick(*list, 0, 2).empty()) << "the separator activates nothing";
    // Index 3 lies past the separator: the user's preset.
    EXPECT_EQ(pick(*list, 0, 3), std::vector<std::string> { "activate-preset" });
    EXPECT_EQ(pick(*list, 0, 0), std::vector<std::string> { "activate-preset" });
}

TEST_F(DynListPresetsTest, PresetsThatDoNotFitTheSetUpAreFlagged)
{
    CAudioPresetBank bank;
    fillBank(bank, factory(), "Routing", { 0, 1 });
    // The second preset pairs its first two channels as mid and side.
    CAudioParamStorage storage;
    storage.initLayout({ 1, kParamDouble, false, false });
    const double pairs[] = { 1, 1 };
    CAudioParamChange change;
    change.count = 2;
    change.truncate = true;
    change.layout = storage.getLayout();
    change.values = pairs;
    storage.applyChange(change);
    CWriteSeqBuffer entry;
    ASSERT_EQ(entry.writeString(CString("audio.modMain.io-params.ms-pairs")), nullptr);
    ASSERT_EQ(storage.save(entry, -1), nullptr);
    // The saved storage replaces the ms-pairs entry of the second preset.
    ASSERT_EQ(entry.moveTo(bank.getPreset(1).entries[CString("ms-pairs")]), nullptr);
    storeBanks(storeName, { &bank });

    // No registry, so items come only from the shared store, read without poll.
    CDynListPresets* list = addPresets(false, "", { { "is-check-routing-compatibility", "true" } });
    // The preset that doesn't fit keeps its place, but with an (n/a) prefix and flagged
    // unavailable.
    EXPECT_EQ(items(*list, 0), (Texts { shown(bank.getPreset(0)), "(n/a) " + shown(bank.getPreset(1)) }));
    EXPECT_EQ(list->getItemFlag(0, 0), 0);
    EXPECT_EQ(list->getItemFlag(0, 1), CDynList::kItemUnavailable);
    EXPECT_TRUE(pick(*list, 0, 0).empty()) << "without a registry nothing is activated";
}

TEST_F(DynListPresetsTest, ADamagedBlockKeepsTheBanksThatTheMenuShows)
{
    CAudioPresetBank a, b;
    fillBank(a, factory(), "A", { 0, 1 });
    fillBank(b, factory(), "B", { 2, 3 });
    storeBanks(storeName, { &a, &b });
    CDynListPresets* list = addPresets(true);
    editor.poll();
    ASSERT_EQ(items(*list, 0), (Texts { "Session Bank", "Factory ROM", "A", "B" }));

    // A new version with other banks, cut short inside its second bank.
    CAudioPresetBank c, d;
    fillBank(c, factory(), "C", { 5 });
    fillBank(d, factory(), "D", { 6, 4 });
    const int before = updates->count;
    storeBanks(storeName, { &c, &d }, 10);
    EXPECT_EQ(updates->count, before + 1) << "a menu built meanwhile is built again";
    // The damaged block is refused as a whole: C isn't taken either, and A and B stay listed and
    // can still be picked.
    EXPECT_EQ(items(*list, 0), (Texts { "Session Bank", "Factory ROM", "A", "B" }));
    EXPECT_EQ(items(*list, 4), (Texts { shown(b.getPreset(0)), shown(b.getPreset(1)) }));
    EXPECT_EQ(pick(*list, 4, 1), std::vector<std::string> { "activate-preset" });

    // The same block, complete, replaces them.
    storeBanks(storeName, { &c, &d });
    EXPECT_EQ(items(*list, 0), (Texts { "Session Bank", "Factory ROM", "C", "D" }));
}

TEST_F(DynListPresetsTest, EachRegistryUpdateRaisesOneListUpdate)
{
    CDynListPresets* list = addPresets(true);
    const int before = updates->count;
    editor.poll();
    EXPECT_EQ(updates->count, before + 2) << "the session list and the factory list";
    // A pick that the processor answers raises one more update.
    pick(*list, 1, 2);
    EXPECT_EQ(updates->count, before + 3);
}

} // namespace
