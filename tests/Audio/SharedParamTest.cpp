// Shared parameters: a value mirrored through an app data store between instances.

#include "ParamHarness.h"
#include "support/TestFolder.h"
#include "support/EnvironmentGuard.h"
#include "support/Waiting.h"

#include "Core/AppData.h"
#include "Core/Globals.h"

#include <atomic>
#include <filesystem>
#include <thread>

using namespace zel;
using namespace zel::test;

namespace fs = std::filesystem;

namespace {

// Counts the writes of one block of a store.
class CWriteCounter final : public CAppDataListener<CWriteCounter> {
public:
    CWriteCounter(CAppData& store, const CString& name)
    {
        owner = this;
        setStore(&store, name);
    }
    ~CWriteCounter() override { setNotifier(nullptr); }
    void update(const CUpdateMessage*) override { ++writes; }

    std::atomic<int> writes { 0 };
};

// Points the configuration folder into a temporary tree and makes a store there.
class SharedParamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = zel::test::makeTestFolder("zel-shared-param");
        environment.set("XDG_CONFIG_HOME", (root / "config").string());
        environment.set("HOME", (root / "home").string());
        savedBundleFolder = bundleFolder;
        bundleFolder = CString((root.string() + "/bundle/").c_str());
        store = std::make_unique<CAppDataLocal>("Zelmora", "Audio Plug-Ins", "Plinkar");
        timeInfo = realDef("0.1", { { "is-global", "true" } });
        nameInfo = stringDef("Gray");
        ASSERT_NE(timeInfo, nullptr);
    }

    void TearDown() override
    {
        store.reset();
        bundleFolder = savedBundleFolder;
        environment.restore();
        fs::remove_all(root);
    }

    CAudioParam& shared(CParamInstance& instance, const char* name, const CAudioParamInfo* info, const char* dataName)
    {
        CAudioParam& p = instance.param(name, info);
        instance.collector->addSharedParam(name, store.get(), dataName);
        return p;
    }

    static double first(CAudioParam& p) { return groupOf(p.getValues(), 0).at(0); }

    fs::path root;
    std::unique_ptr<CAppDataLocal> store;
    const CAudioParamInfo* timeInfo = nullptr;
    const CAudioParamInfo* nameInfo = nullptr;

private:
    CEnvironmentGuard environment;
    CString savedBundleFolder;
};

TEST_F(SharedParamTest, ValueRoundTripsBetweenInstancesWithoutEchoes)
{
    CParamInstance one, two;
    CAudioParam& a = shared(one, "plugin.meter-rmstime", timeInfo, "integration-time");
    CAudioParam& b = shared(two, "plugin.meter-rmstime", timeInfo, "integration-time");
    EXPECT_EQ(first(a), 0.1) << "a missing block gives the parameter its own default";

    CWriteCounter counter(*store, "integration-time");
    a.setValue(0, nullptr, nullptr, 0.3);
    store->flush();
    EXPECT_EQ(first(b), 0.3);
    EXPECT_EQ(counter.writes, 1) << "the instance that took the value does not write it back";
    EXPECT_EQ(str(readAppDataString(*store, "integration-time", "none")), "0.30");

    // Another store on the same folder reads what was written: the next run sees the value.
    CAppDataLocal later("Zelmora", "Audio Plug-Ins", "Plinkar");
    EXPECT_EQ(str(readAppDataString(later, "integration-time", "none")), "0.30");
    CParamInstance three;
    store = std::make_unique<CAppDataLocal>("Zelmora", "Audio Plug-Ins", "Plinkar");
    CAudioParam& c = shared(three, "plugin.meter-rmstime", timeInfo, "integration-time");
    EXPECT_EQ(first(c), 0.3);

    // A text the converter rejects leaves the value alone.
    writeAppDataString(*store, "integration-time", "slow", nullptr);
    store->flush();
    EXPECT_EQ(first(c), 0.3);
}

TEST_F(SharedParamTest, StringsAndRawValues)
{
    CParamInstance one, two;
    CAudioParam& a = shared(one, "plugin.mode-name", nameInfo, "uicolor-name");
    CAudioParam& b = shared(two, "plugin.mode-name", nameInfo, "uicolor-name");
    a.setString(0, 0, "Dark", nullptr, nullptr, nullptr);
    store->flush();
    EXPECT_EQ(str(b.getString(0, 0)), "Dark");

    const CAudioParamInfo* paletteInfo = rawDef();
    CAudioParam& p = shared(one, "plugin.palette", paletteInfo, "uicolor-palette");
    CAudioParam& q = shared(two, "plugin.palette", paletteInfo, "uicolor-palette");
    CByteBuffer bytes;
    bytes.assign("\x10\x20\x30\x40", 4);
    p.setRaw(0, 0, bytes, nullptr, nullptr, nullptr);
    store->flush();
    const CAudioParamStorage& values = q.getValues();
    const CByteBuffer& copied = values.getItems().getRaw(std::int32_t(values.getValues(0)[0]));
    ASSERT_EQ(copied.getSize(), 4u);
    EXPECT_EQ(copied.getData()[3], 0x40);
}

TEST_F(SharedParamTest, InstancesWritingAtOnceNeverWaitOnEachOther)
{
    // Each writer holds its own parameter's lock while the store tells the other instance,
    // whose listener takes that instance's parameter lock: with the store written under the
    // parameter lock, two writers would wait on each other for good.
    CParamInstance one, two;
    CAudioParam& a = shared(one, "plugin.meter-rmstime", timeInfo, "integration-time");
    CAudioParam& b = shared(two, "plugin.meter-rmstime", timeInfo, "integration-time");
    std::atomic<int> finished { 0 };
    const auto writer = [&finished](CAudioParam& p, double base) {
        for (int i = 0; i < 200; ++i)
            p.setValue(0, nullptr, nullptr, base + i * 0.001);
        ++finished;
    };
    std::thread t1(writer, std::ref(a), 0.2);
    std::thread t2(writer, std::ref(b), 0.5);
    waitOrEnd("the writers to finish", [&] { return finished == 2; });
    t1.join();
    t2.join();
    store->flush();
    // Both instances end with the value the store holds (as its text: the block keeps the
    // converter's text of the value).
    const CString stored = readAppDataString(*store, "integration-time", "");
    const auto textOf = [this](CAudioParam& p) {
        return str(timeInfo->getConverter(0)->realToText(*timeInfo, 0, p.getValues().getItems(), 0, first(p)));
    };
    EXPECT_EQ(textOf(a), str(stored));
    EXPECT_EQ(textOf(b), str(stored));
}

} // namespace
