// Shared attributes, which mirror an app data record into an attribute of every object that
// shares it, and the attribute doubler, which copies one attribute to other objects.

#include "EventTestSupport.h"
#include "support/TestFolder.h"
#include "support/EnvironmentGuard.h"

#include "Core/AppData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace zel::test {
namespace {

namespace fs = std::filesystem;

// The process-wide stores, rebuilt over a temporary settings folder for each test.
class SharedAttributeTest : public CEventTest {
protected:
    void SetUp() override
    {
        folder = zel::test::makeTestFolder("zel-shared");
        environment.set("XDG_CONFIG_HOME", folder.string());
        rebuildStores();
        CEventTest::SetUp();
    }

    void TearDown() override
    {
        CEventTest::TearDown();
        environment.restore();
        rebuildStores();
        fs::remove_all(folder);
    }

    static void rebuildStores()
    {
        destroyAppDataStores();
        createAppDataStores("Zelmora", "Audio Plug-Ins", "Plinkar");
    }

    // A shared attribute under `parent` with the given attributes, its passes run; the error
    // of the passes goes to `error` when one is given, else none is expected.
    CSharedAttribute* addShared(CObject& parent, const char* name, const char* storageType, const char* dataName = "",
                                const char* attribute = "value", CError** error = nullptr)
    {
        auto* shared = static_cast<CSharedAttribute*>(add(parent, "core:shared-attribute", name));
        const std::pair<const char*, const char*> attributes[] = {
            { "storage-type", storageType },
            { "attribute", attribute },
            { "def-value", "0.8" },
            { "data-name", dataName },
        };
        for (const auto& [key, text] : attributes)
            EXPECT_EQ(shared->setAttrString(key, text, false), nullptr);
        CError* result = runPasses(*shared);
        if (error)
            *error = result;
        else
            EXPECT_EQ(result, nullptr) << (result ? narrow(joinErrors(*result)) : "");
        return shared;
    }

    static std::string value(const CObject& object) { return narrow(object.getAttrString("value")); }

    fs::path folder;
    CEnvironmentGuard environment;
};

TEST_F(SharedAttributeTest, StoredValueReachesEveryRootOnItsOwnThread)
{
    CSharedAttribute* first = addShared(*makeUi(), "drag-precision", "global");
    CSharedAttribute* second = addShared(*makeUi(), "drag-precision", "global");
    EXPECT_EQ(value(*first), "0.8");
    EXPECT_EQ(value(*second), "0.8");

    EXPECT_EQ(first->storeValue("0.3"), nullptr);
    EXPECT_EQ(value(*first), "0.8") << "the writer too waits for its update";
    EXPECT_EQ(narrow(readAppDataString(appDataGlobal, "drag-precision", "missing")), "0.3")
        << "the record is named after the object";

    loop.pump();
    EXPECT_EQ(value(*first), "0.3");
    EXPECT_EQ(value(*second), "0.3");
    EXPECT_EQ(first->getAttrs().get("value")->getType(), AttributeType::String);
    EXPECT_DOUBLE_EQ(second->getAttrDouble("value"), 0.3);
    flushAppData();
    EXPECT_TRUE(fs::exists(folder / "Zelmora" / "drag-precision"));
}

TEST_F(SharedAttributeTest, StorageTypesAreSeparateAndStoredTextStaysVerbatim)
{
    CObject* ui = makeUi();
    CSharedAttribute* local = addShared(*ui, "scale", "local");
    CSharedAttribute* group = addShared(*ui, "group-scale", "group", "scale");

    EXPECT_EQ(local->storeValue("{value}"), nullptr);
    loop.pump();
    EXPECT_EQ(value(*local), "{value}") << "braces of stored text are not references";
    EXPECT_EQ(value(*group), "0.8");
}

TEST_F(SharedAttributeTest, InitRejectsABadStorageTypeAndAMissingAttribute)
{
    CObject* ui = makeUi();
    CError* error = nullptr;
    addShared(*ui, "wrong-type", "Global", "", "value", &error);
    EXPECT_EQ(takeMessage(error), "Invalid storage type \"Global\" specified.");
    addShared(*ui, "no-attribute", "local", "", "", &error);
    EXPECT_EQ(takeMessage(error), "No attached attribute name specified.");
}

TEST_F(SharedAttributeTest, DoublerCopiesItsValueToEveryTargetInOrder)
{
    CObject* ui = makeUi();
    add(*ui, "test:recorder", "first");
    CObject* second = add(*ui, "test:recorder", "second");
    CObject* doubler = add(*ui, "core:attr-doubler", "doubler");
    ASSERT_EQ(doubler->setAttrString("target", " ^first  ^second ", false), nullptr);
    ASSERT_EQ(doubler->setAttrString("attr", "alpha", false), nullptr);
    ASSERT_EQ(doubler->setAttrString("value", "12", false), nullptr);
    ASSERT_EQ(runPasses(*doubler), nullptr);
    EXPECT_EQ(handlerJournal(), (std::vector<std::string> { "first.alpha=12", "second.alpha=12" }));

    handlerJournal().clear();
    ASSERT_EQ(doubler->setAttrString("value", "13", true), nullptr);
    EXPECT_EQ(handlerJournal(), (std::vector<std::string> { "first.alpha=13", "second.alpha=13" }));

    second->release();
    handlerJournal().clear();
    ASSERT_EQ(doubler->setAttrString("value", "14", true), nullptr);
    EXPECT_EQ(handlerJournal(), (std::vector<std::string> { "first.alpha=14" })) << "a target that went is skipped";
}

TEST_F(SharedAttributeTest, DoublerInitNamesTheMissingTarget)
{
    CObject* ui = makeUi();
    add(*ui, "core:object", "present");
    auto* doubler = static_cast<CAttrDoubler*>(add(*ui, "core:attr-doubler", "doubler"));
    ASSERT_EQ(doubler->setAttrString("target", "^present ^absent", false), nullptr);
    EXPECT_EQ(takeMessage(doubler->init()), "Target object '^absent' not found.");
    EXPECT_EQ(doubler->getTargetCount(), 1);

    auto* empty = static_cast<CAttrDoubler*>(add(*ui, "core:attr-doubler", "empty"));
    EXPECT_EQ(takeMessage(empty->init()), "No target objects specified.");
}

} // namespace
} // namespace zel::test
