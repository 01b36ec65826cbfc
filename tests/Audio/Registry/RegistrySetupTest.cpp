// Registry set-up: attributes, membership, the banks and the initial program, definition
// lookup through the remaps, and the preset selector of enumerated registries.

#include "RegistryTestSupport.h"

#include "Audio/AudioParamDef.h"
#include "Core/AppData.h"
#include "Core/Application.h"
#include "Core/MemoryReader.h"
#include "support/LogCapture.h"

#include <cmath>
#include <cstring>
#include <tuple>

using namespace zel;
using namespace zel::test;

namespace {

// An instance without the product's template: an environment, a collector and the
// registries a test makes.
class CBareInstance {
public:
    CBareInstance()
    {
        ensureProduct();
        EXPECT_EQ(messageOf(CApplication::initRootObject(root, "")), "");
        EXPECT_EQ(messageOf(root->addChild(plugin, "core:object", "plugin", false)), "");
        add("audio:audio-env", "audio-env", {});
        collector = dynamic_cast<CAudioParamCollector*>(add("audio:param-collector", "param-collector",
                                                             { { "env", "^audio-env" } }));
    }
    ~CBareInstance() { root->release(); }

    CObject* add(const char* tag, const char* name, const Attrs& attrs)
    {
        CObject* child = nullptr;
        EXPECT_EQ(messageOf(plugin->addChild(child, tag, name, false)), "");
        for (const auto& [attr, value] : attrs)
            EXPECT_EQ(messageOf(child->setAttrString(attr, CString(value), false)), "");
        EXPECT_EQ(messageOf(child->init()), "");
        EXPECT_EQ(messageOf(child->initPost()), "");
        EXPECT_EQ(messageOf(child->initChilds()), "");
        return child;
    }

    CAudioParamRegistry* registry(const char* name, const Attrs& attrs)
    {
        Attrs all = attrs;
        all.push_back({ "param-collector", "^param-collector" });
        CAudioParamRegistry* made = nullptr;
        EXPECT_EQ(messageOf(makeRegistry(*plugin, name, all, &made)), "");
        return made;
    }

    Values values(const char* fullName, std::int32_t group = 0)
    {
        CAudioParam& p = collector->getParam(CString(fullName));
        CAudioParamLock lock(p, nullptr);
        const CAudioParamStorage& v = p.getValues();
        if (!v.isInitialised() || group >= v.getGroupCount())
            return {};
        return Values(v.getValues(group), v.getValues(group) + v.getElementCount(group));
    }

    CObject* root = nullptr;
    CObject* plugin = nullptr;
    CAudioParamCollector* collector = nullptr;
};

const CAudioParamInfo& definition(const char* path)
{
    const auto* def = dynamic_cast<const CAudioParamDef*>(getSharedRoot()->findObjectByPath(CString(path)));
    EXPECT_NE(def, nullptr) << path;
    return def->getInfo();
}

std::string activate(CAudioParamRegistry& registry, const CAudioPreset& preset)
{
    const Bytes bytes = presetBytes(preset);
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    return messageOf(registry.activatePreset(in, false, -1));
}

TEST(RegistrySetupTest, SplitPresetName)
{
    struct Case {
        const char* stored;
        const char* prefix;
        const char* name;
    };
    const Case cases[] = {
        { "Default", "", "Default" },
        { "ZPLK:Lead", "ZPLK", "Lead" },
        { "ZPLK:a:b", "ZPLK", "a:b" },
        { ":rest", "", "rest" },
        { "", "", "" },
    };
    for (const Case& c : cases) {
        CString prefix("x"), name("y");
        splitPresetName(CString(c.stored), prefix, name);
        EXPECT_EQ(str(prefix), c.prefix) << c.stored;
        EXPECT_EQ(str(name), c.name) << c.stored;
    }
}

TEST(RegistrySetupTest, AttributesThatCannotBeUsedFailInit)
{
    CBareInstance instance;
    for (const char* remap : { "plugin", "a=b=c" }) {
        EXPECT_EQ(messageOf(makeRegistry(*instance.plugin, "bad",
                                         { { "hierarchy", "plugin.x" }, { "def-name-remap", remap },
                                           { "param-collector", "^param-collector" } })),
                  std::string("Invalid remapping string '") + remap + "' defined.");
    }
    const std::string noCollector = messageOf(makeRegistry(*instance.plugin, "bad", { { "hierarchy", "plugin.x" } }));
    EXPECT_EQ(noCollector.rfind("Object name attribute 'param-collector' cannot be empty", 0), 0u) << noCollector;
}

TEST(RegistrySetupTest, RemapsFindTheDefinitions)
{
    CBareInstance instance;
    CAudioParamRegistry* remapped = instance.registry(
        "remapped", { { "hierarchy", "plugin.modMain" }, { "id", "ZPLK" }, { "def-name-remap", "x=y  plugin==audio" } });
    CAudioParamRegistry* unmapped = instance.registry("unmapped", { { "hierarchy", "plugin.other" }, { "id", "ZPLK" } });
    instance.collector->bindAllParams();

    CAudioPreset preset;
    CAudioPresetBank factory;
    ASSERT_EQ(messageOf(factory.loadFile(CString("FactoryROM.cbf"))), "");
    preset.copyFrom(factory.getPreset(2));
    ASSERT_EQ(activate(*remapped, preset), "");
    EXPECT_EQ(instance.values("plugin.modMain.modPlinkar.ingain"), Values { 1.416478435507746 });
    EXPECT_EQ(instance.values("plugin.modMain.modPlinkar.hardness"), Values { 0.0 });

    // Without a remap no definition is found: the entries create their parameters and are
    // skipped without error.
    ASSERT_EQ(activate(*unmapped, preset), "");
    CAudioParam& created = instance.collector->getParam(CString("plugin.other.modPlinkar.ingain"));
    EXPECT_EQ(created.getInfo(), nullptr);
    EXPECT_TRUE(instance.values("plugin.other.modPlinkar.ingain").empty());
}

TEST(RegistrySetupTest, MembershipFollowsTheHierarchyPrefixExactly)
{
    CBareInstance instance;
    CAudioParamRegistry* io = instance.registry("io", { { "hierarchy", "plugin.modMain.io-params" } });
    CAudioParam& p = instance.collector->getParam(CString("plugin.unrelated"));
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {
        { "plugin.modMain.io-params", false },     { "plugin.modMain.io-params.", false },
        { "plugin.modMain.IO-params.x", false },   { "plugin.modMain.io", false },
        { "plugin.modMain.io-params.x", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(io->offerParam(CString(c.name), p), c.accepted) << c.name;
    EXPECT_EQ(io->getHierarchyPrefixLength(), 25);
}

// The instance works on with one empty program; the log says which bank failed and why.
TEST(RegistrySetupTest, WithoutAFactoryBankThereIsOneEmptyProgram)
{
    CBareInstance instance;
    CLogCapture log;
    CAudioParamRegistry* master = instance.registry(
        "master", { { "hierarchy", "plugin.modMain" }, { "id", "TEST" }, { "is-master", "true" },
                    { "file", "no-such-bank.cbf" }, { "def-name-remap", "plugin=audio" } });
    const std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("no-such-bank.cbf"), std::string::npos) << "the cause: " << lines[0];
    EXPECT_EQ(log.count("The factory bank 'no-such-bank.cbf' could not be loaded; the plug-in starts with one empty program."), 1);
    EXPECT_EQ(master->getProgramCount(), 1);
    EXPECT_EQ(str(master->getProgramName(0)), "TEST:Default");
    EXPECT_EQ(master->getFactoryBank().getPresetCount(), 0);
    instance.collector->bindAllParams();

    CAudioParam& hardness = instance.collector->getParam(CString("plugin.modMain.modPlinkar.hardness"));
    CAudioParamChangeContext direct;
    direct.direct = true;
    hardness.setInfo(definition("audio.modMain.modPlinkar.hardness"), nullptr, &direct);
    hardness.setValue(0, nullptr, nullptr, 0.3);
    // Program 0 has no entries: applying it resets every qualifying member.
    master->applyInitialProgram();
    EXPECT_EQ(instance.values("plugin.modMain.modPlinkar.hardness"), Values { 1.0 });
    master->activateFactoryPreset(0);
    EXPECT_EQ(str(master->getCurrentProgramName()), "TEST:Default");
}

TEST(RegistrySetupTest, InitialProgramGivesValuesAndDefaults)
{
    CProductInstance instance;
    EXPECT_EQ(instance.texts("io-params.group-names"), (Texts { "STEREO", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8" }));
    EXPECT_EQ(instance.texts("preset-name"), Texts { "Default" });
    EXPECT_EQ(instance.texts("instance-name"), Texts { "" });
    EXPECT_EQ(instance.audioValues("io-params.in-routing"), (Values { 1.0, 2.0 }));
    // The stored values of program 0 are what a reset returns to, not the definitions'.
    instance.editText("io-params.group-names", "MAIN");
    instance.master->activateDefaultPreset();
    EXPECT_EQ(instance.texts("io-params.group-names").at(0), "STEREO");
    EXPECT_TRUE(instance.history().empty() || instance.history().back() == "Master reset");
}

TEST(RegistrySetupTest, AStoredDefaultPresetBecomesProgramZero)
{
    CAudioPresetBank factory;
    ensureProduct();
    ASSERT_EQ(messageOf(factory.loadFile(CString("FactoryROM.cbf"))), "");
    CAudioPreset mine;
    mine.copyFrom(factory.getPreset(4));
    mine.name = "OTHER:Mine";
    CProductInstance source;
    source.editText("instance-name", "Kept");
    const Bytes sourceState = source.saveState();
    CMemoryReader block(sourceState.data(), std::int32_t(sourceState.size()));
    CByteBuffer contents;
    ASSERT_EQ(messageOf(block.readCompressedData(contents, kPresetBlockTag, CAudioPreset::kMaxBlockSize)), "");
    CAudioPreset withName;
    CMemoryReader contentReader(contents.getData(), std::int32_t(contents.getSize()));
    ASSERT_EQ(messageOf(withName.read(contentReader)), "");
    mine.entries[CString("instance-name")] = withName.entries.find(CString("instance-name"))->value;

    const Bytes stored = presetBytes(mine);
    CByteBuffer storedBlock;
    storedBlock.assign(stored.data(), std::uint32_t(stored.size()));
    appDataLocal.writeData(CString("default-preset"), storedBlock, nullptr, kPresetBlockTag);

    CProductInstance instance(false);
    EXPECT_EQ(str(instance.master->getProgramName(0)), "OTHER:Mine");
    instance.start();
    EXPECT_EQ(instance.values("modPlinkar.hardness"), Values { 0.0 });
    EXPECT_EQ(instance.values("modPlinkar.ingain"), Values { 1.7782794100389228 });
    // The instance name comes from the stored preset and is not reset.
    EXPECT_EQ(instance.texts("instance-name"), Texts { "Kept" });
    instance.edit("modPlinkar.ingain", { 1.0 });
    instance.master->activateDefaultPreset();
    EXPECT_EQ(instance.values("modPlinkar.ingain"), Values { 1.7782794100389228 });

    appDataLocal.writeData(CString("default-preset"), CByteBuffer(), nullptr, kPresetBlockTag);
    CProductInstance plain;
    EXPECT_EQ(str(plain.master->getProgramName(0)), "ZPLK:Default");
    const Values factoryGain = plain.values("modPlinkar.ingain");

    // A stored default with a value that is not a number is refused whole.
    CAudioPreset damaged;
    damaged.copyFrom(mine);
    CByteBuffer& gain = damaged.entries.find(CString("modPlinkar.ingain"))->value;
    const double nan = std::nan("");
    ASSERT_GE(gain.getSize(), sizeof nan);
    std::memcpy(gain.getData() + gain.getSize() - sizeof nan, &nan, sizeof nan);
    const Bytes damagedBytes = presetBytes(damaged);
    storedBlock.assign(damagedBytes.data(), std::uint32_t(damagedBytes.size()));
    appDataLocal.writeData(CString("default-preset"), storedBlock, nullptr, kPresetBlockTag);
    CProductInstance refusing;
    EXPECT_EQ(str(refusing.master->getProgramName(0)), "ZPLK:Default");
    EXPECT_EQ(refusing.values("modPlinkar.ingain"), factoryGain);
    appDataLocal.writeData(CString("default-preset"), CByteBuffer(), nullptr, kPresetBlockTag);
}

TEST(RegistrySetupTest, ARestartedInitialProgramReadsTheStoredDefaultAgain)
{
    CAudioPresetBank factory;
    ensureProduct();
    ASSERT_EQ(messageOf(factory.loadFile(CString("FactoryROM.cbf"))), "");
    CProductInstance instance;
    const Values factoryGain = instance.values("modPlinkar.ingain");

    CAudioPreset mine;
    mine.copyFrom(factory.getPreset(4));
    mine.name = "ZPLK:Mine";
    const Bytes stored = presetBytes(mine);
    CByteBuffer storedBlock;
    storedBlock.assign(stored.data(), std::uint32_t(stored.size()));
    appDataLocal.writeData(CString("default-preset"), storedBlock, nullptr, kPresetBlockTag);
    instance.master->restartInitialProgram();
    EXPECT_EQ(instance.values("modPlinkar.ingain"), Values { 1.7782794100389228 });
    instance.edit("modPlinkar.ingain", { 1.0 });
    instance.master->activateDefaultPreset();
    EXPECT_EQ(instance.values("modPlinkar.ingain"), Values { 1.7782794100389228 });

    // Without a stored default, program 0 is the factory's again, its name included.
    appDataLocal.writeData(CString("default-preset"), CByteBuffer(), nullptr, kPresetBlockTag);
    instance.master->restartInitialProgram();
    EXPECT_EQ(str(instance.master->getProgramName(0)), "ZPLK:Default");
    EXPECT_EQ(instance.values("modPlinkar.ingain"), factoryGain);
}

// --- The preset selector

// Definitions for the selector tests, made once in the shared tree: two selectors naming
// their enumerated registries, and one storable target for each.
void ensureSelectorDefinitions()
{
    static const bool made = [] {
        CObject* audio = getSharedRoot()->findObjectByPath("audio");
        const auto define = [](CObject& parent, const char* name, const Attrs& attrs) {
            CObject* child = nullptr;
            EXPECT_EQ(messageOf(parent.addChild(child, "audio:param", name, false)), "");
            for (const auto& [attr, value] : attrs)
                EXPECT_EQ(messageOf(child->setAttrString(attr, CString(value), false)), "");
            EXPECT_EQ(messageOf(child->init()), "");
            EXPECT_EQ(messageOf(child->initPost()), "");
            EXPECT_EQ(messageOf(child->initChilds()), "");
        };
        const Attrs real = { { "element-size", "1" }, { "converter", "shared::audio.paramcvt.real" },
                             { "min-values", "-1000" }, { "max-values", "1000" }, { "def-values", "0" } };
        for (const char* selector : { "selpick", "selelem" }) {
            Attrs attrs = real;
            attrs.push_back({ "param-registry", selector[3] == 'p' ? "^sel-registry" : "^sel-elements" });
            define(*audio, selector, attrs);
        }
        for (const char* group : { "seltarget", "seltarget2" }) {
            CObject* holder = nullptr;
            EXPECT_EQ(messageOf(audio->addChild(holder, "core:object", group, false)), "");
            Attrs attrs = real;
            attrs.push_back({ "is-storable", "true" });
            define(*holder, "a", attrs);
        }

        // The enumerated bank: three presets whose "a" is 10, then 20 and 21, then 30.
        CAudioPresetBank bank;
        bank.name = "Selectable";
        const Values contents[] = { { 10 }, { 20, 21 }, { 30 } };
        for (std::int32_t i = 0; i < 3; ++i) {
            CAudioPreset* preset = bank.addPreset();
            preset->name = ("SEL:p" + std::to_string(i)).c_str();
            CAudioParamStorage storage;
            storage.initLayout({ 1, kParamDouble, false, false });
            CAudioParamChange change;
            change.count = std::int32_t(contents[i].size());
            change.truncate = true;
            change.layout = storage.getLayout();
            change.values = contents[i].data();
            storage.applyChange(change);
            CWriteSeqBuffer entry;
            EXPECT_EQ(entry.writeString(CString("audio.seltarget.a")), nullptr);
            EXPECT_EQ(storage.save(entry, -1), nullptr);
            EXPECT_EQ(entry.moveTo(preset->entries[CString("a")]), nullptr);
        }
        CWriteSeqBuffer list;
        EXPECT_EQ(list.writeU32(1), nullptr);
        EXPECT_EQ(messageOf(bank.write(list)), "");
        CByteBuffer block;
        EXPECT_EQ(list.moveTo(block), nullptr);
        // A name that is no file name lives in the store's cache only.
        appDataGlobal.writeData(CString("sel..presets"), block, nullptr, kAppDataList);
        return true;
    }();
    (void)made;
}

class RegistrySelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureSelectorDefinitions();
        for (const auto& [name, hierarchy, elementEnum] :
             { std::tuple { "sel-registry", "plugin.seltarget", "false" },
               std::tuple { "sel-elements", "plugin.seltarget2", "true" } }) {
            instance.registry(name, { { "hierarchy", hierarchy }, { "id", "SEL" }, { "is-enumerated", "true" },
                                      { "is-element-enum", elementEnum }, { "store-name", "/sel..presets" },
                                      { "def-name-remap", "plugin=audio" } });
        }
        instance.collector->bindAllParams();
        CAudioParamChangeContext direct;
        direct.direct = true;
        picker = &instance.collector->getParam(CString("plugin.selpick"));
        picker->setInfo(definition("audio.selpick"), nullptr, &direct);
        elements = &instance.collector->getParam(CString("plugin.selelem"));
        elements->setInfo(definition("audio.selelem"), nullptr, &direct);
    }

    void select(CAudioParam& selector, std::int32_t group, std::int32_t first, const Values& values, bool truncate)
    {
        CAudioParamChange change;
        change.group = group;
        change.first = first;
        change.count = std::int32_t(values.size());
        change.truncate = truncate;
        change.layout = selector.getValues().getLayout();
        change.values = values.empty() ? nullptr : values.data();
        selector.applyChange(change, nullptr, nullptr);
    }

    CBareInstance instance;
    CAudioParam* picker = nullptr;
    CAudioParam* elements = nullptr;
};

TEST_F(RegistrySelectorTest, AValuePicksAPresetForItsGroup)
{
    select(*picker, 0, 0, { 2 }, true);
    EXPECT_EQ(instance.values("plugin.seltarget.a"), Values { 30 });
    select(*picker, 3, 0, { 1.4 }, true);
    EXPECT_EQ(instance.values("plugin.seltarget.a", 3), (Values { 20, 21 }));
    EXPECT_EQ(instance.values("plugin.seltarget.a"), Values { 30 });

    // Changes that start past element 0 are no choice.
    select(*picker, 0, 1, { 0 }, false);
    EXPECT_EQ(instance.values("plugin.seltarget.a"), Values { 30 });
    // An index outside the bank returns the group to its defaults. Those came from preset 0:
    // binding the selector replaced its whole storage with its default value 0, and the
    // registry followed with the storage of its targets.
    for (double outside : { -1.0, 3.0 }) {
        select(*picker, 0, 0, { 1 }, true);
        select(*picker, 0, 0, { outside }, true);
        EXPECT_EQ(instance.values("plugin.seltarget.a"), Values { 10 }) << outside;
    }
}

TEST_F(RegistrySelectorTest, EachElementPicksItsOwnPreset)
{
    select(*elements, 0, 0, { 1, 0, 2 }, true);
    EXPECT_EQ(instance.values("plugin.seltarget2.a"), (Values { 20, 10, 30 }));
    // Outside the bank: the element's default, which preset 0 gave (see above).
    select(*elements, 0, 1, { 9 }, false);
    EXPECT_EQ(instance.values("plugin.seltarget2.a"), (Values { 20, 10, 30 }));
    // No value, from element 0, truncating: the whole group returns to its defaults.
    select(*elements, 0, 0, {}, true);
    EXPECT_EQ(instance.values("plugin.seltarget2.a"), Values { 10 });
}

} // namespace
