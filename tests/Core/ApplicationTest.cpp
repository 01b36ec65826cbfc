// Application roots: start-up from creator tables and resources, the shared root, instance
// roots with their root contexts, and the product's shared data.

#include "ObjectTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

// The third and fifth records repeat tags: only they stay unregistered.
const CCreatorTableRecord tableWithDuplicate[] = {
    { "core:object", CObject::createPlain, CObject::initClassInfo },
    { "test:recorder", CRecorder::create, CRecorder::initClassInfo },
    { "core:object", CObject::createPlain, CObject::initClassInfo },
    { "test:special", CSpecial::create, CRecorder::initClassInfo },
    { "test:recorder", CRecorder::create, CRecorder::initClassInfo },
    { "test:last", CRecorder::create, CRecorder::initClassInfo },
    { "", nullptr, nullptr },
};
// A second table with a single record. The first test expects its tag to be registered even though
// the table before it had refusals. Like the first table, it ends with a record whose tag is empty
// and whose functions are null.
const CCreatorTableRecord otherTable[] = {
    { "test:failing", CFailing::create, CFailing::initClassInfo },
    { "", nullptr, nullptr },
};
// CApplication::init receives both tables in this order. The logged refusals therefore come from
// the first table, and the second table's record is still registered.
const CCreatorTableRecord* const testTables[] = { tableWithDuplicate, otherTable };

// Each test starts and ends with resetObjectModel, so creators, the shared root and root context
// ids set up in one test are gone before the next.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { resetObjectModel(); }
    void TearDown() override
    {
        // Roots handed out by newRoot are released here, before the reset rather than after it.
        for (CObject* root : roots)
            root->release();
        resetObjectModel();
    }

    // Makes an instance root with an empty data-set name, expects no error and keeps the root for
    // TearDown. It returns null when no root was handed out, by which point the EXPECT has already
    // failed.
    CObject* newRoot()
    {
        CObject* root = nullptr;
        EXPECT_EQ(CApplication::initRootObject(root, ""), nullptr);
        if (root)
            roots.push_back(root);
        return root;
    }

    std::vector<CObject*> roots;
};

TEST_F(ApplicationTest, InitRegistersTheTablesAndLoadsTheSharedData)
{
    CLogCapture log;
    CApplication* application = new CApplication();
    EXPECT_EQ(application->init(testTables, zeltest::objectModelResources), nullptr);

    const std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Initializing application...");
    // One problem for the table, in the user's words first: its first refusal, and how many
    // followed.
    EXPECT_EQ(lines[1], "Parts of the plug-in could not be registered at its start; what is built of them later "
                        "fails.");
    // Only the first refusal is spelled out: the third record's repeated "core:object". Two lines
    // with source locations follow it.
    EXPECT_EQ(lines[2], "Creator for 'core:object' has already been registered.");
    EXPECT_NE(lines[3].find("Core/ClassInfo.cpp"), std::string::npos);
    EXPECT_NE(lines[4].find("Core/Application.cpp"), std::string::npos);
    // The table has two refusals, the third and the fifth record. The first is reported above, so
    // the remaining count is 1.
    EXPECT_EQ(lines[5], "Refused after it as well: 1 classes of the table.");
    EXPECT_NE(lines[6].find("Core/Application.cpp"), std::string::npos);
    // rfind at position 0 checks that the last line starts with this text. The time that follows
    // it differs from run to run.
    EXPECT_EQ(lines.back().rfind("loadXMLData \"SharedData.xml\" init time: ", 0), 0u) << lines.back();

    EXPECT_NE(CObject::findCreator("test:recorder"), nullptr);
    // The fourth record pairs its own tag with CRecorder::initClassInfo, and registration
    // continues past the refused third record.
    EXPECT_NE(CObject::findCreator("test:special"), nullptr) << "after a duplicate: registered";
    EXPECT_NE(CObject::findCreator("test:last"), nullptr);
    EXPECT_NE(CObject::findCreator("test:failing"), nullptr) << "the next table is registered";

    ASSERT_NE(getSharedRoot(), nullptr);
    EXPECT_EQ(narrow(getSharedRoot()->findObjectByPath("shared::project")->getAttrString("app-name")), "Plinkar");
    EXPECT_EQ(getSharedRoot()->getState(), CObject::kLoaded);
    // While the shared root from init exists, a second call is refused.
    EXPECT_EQ(takeMessage(CApplication::initSharedObject("SharedData.xml")), "Shared object already exists.");

    // Every object answers "release-child-bridged", roots included.
    CObject* root = newRoot();
    CObject* child = add(*root, "core:object", "doomed");
    ASSERT_NE(child, nullptr);
    CAttrMap params;
    params.getOrAdd("sender").setFromText("doomed");
    // The event's "sender" parameter names the child to remove. A null result means no error, and
    // afterwards the child can no longer be found.
    EXPECT_EQ(root->runEvent("release-child-bridged", params), nullptr);
    EXPECT_EQ(root->findChild("doomed"), nullptr);

    // Clearing first leaves only what finalize logs, which the test expects to be a single line.
    log.clear();
    application->finalize();
    EXPECT_EQ(log.lines(), std::vector<std::string> { "Finalizing application..." });
}

TEST_F(ApplicationTest, InstanceRootsGetTheirOwnContexts)
{
    CObject* early = nullptr;
    // Before any shared object exists, initRootObject returns an error and leaves the pointer at
    // null.
    EXPECT_EQ(takeMessage(CApplication::initRootObject(early, "")), "No shared object created.");
    EXPECT_EQ(early, nullptr);

    // These four steps do by hand what init did in the first test: class info, then creators, then
    // resources, then the shared data.
    CObject::initClassInfo(objectClassInfo());
    ASSERT_EQ(CApplication::registerCreators(testCreators), nullptr);
    registerResources(zeltest::objectModelResources);
    ASSERT_EQ(CApplication::initSharedObject("SharedData.xml"), nullptr);

    CObject* first = newRoot();
    CObject* second = newRoot();
    // Root context ids count up from 1 as roots are made.
    EXPECT_EQ(first->getRootContextId(), 1u);
    EXPECT_EQ(second->getRootContextId(), 2u);
    first->release();
    // The released root is removed from the list so TearDown does not release it a second time.
    roots.erase(roots.begin());
    CObject* third = newRoot();
    // Releasing the first root frees id 1, yet the third root still gets 3.
    EXPECT_EQ(third->getRootContextId(), 3u) << "ids are never reused";

    // The root itself holds id 0. The asserts below show the plugin getting 1 and its
    // param-collector child getting 2.
    EXPECT_EQ(third->getId(), 0u);
    EXPECT_EQ(third->getState(), CObject::kInitChildsDone) << "the passes ran on the empty root";
    EXPECT_EQ(third->getChildCount(), 0);

    // An instance's content comes from the shared data's run-time template.
    const CString& pluginTag = third->findObjectByPath("shared::project")->getAttrString("plugin-tag");
    CObject* plugin = nullptr;
    // The tag is read from the shared project's "plugin-tag" attribute, so which class is built
    // depends on the shared data.
    ASSERT_EQ(third->createChild(plugin, pluginTag, "plugin", true), nullptr);
    EXPECT_EQ(plugin->getId(), 1u);
    EXPECT_EQ(third->findObjectByPath("plugin.param-collector")->getId(), 2u);
    EXPECT_EQ(narrow(plugin->getAttrString("alpha")), "shared");

    // The pointer starts out holding an existing root, so the last check can show that a failed
    // call leaves it as it was.
    CObject* missing = second;
    CError* error = CApplication::initRootObject(missing, "NoSuchSet.xml");
    ASSERT_NE(error, nullptr);
    const CStringArray& lines = error->getLines();
    EXPECT_EQ(narrow(lines[0]), "Unable to open file 'NoSuchSet.xml' for reading (error 2: 'NoSuchSet.xml' does not exist).");
    // The last two lines are source locations, with the data-set loader's coming before the
    // application's.
    EXPECT_NE(narrow(lines[lines.count() - 2]).find("Core/DataSetLoader.cpp"), std::string::npos);
    EXPECT_NE(narrow(lines[lines.count() - 1]).find("Core/Application.cpp"), std::string::npos);
    destroyError(error);
    EXPECT_EQ(missing, second) << "no root handed out";
}

TEST_F(ApplicationTest, ProductSharedDataHoldsTheProductIdentity)
{
    registerResources(zeltest::objectModelResources);
    // Only resources are registered before this load; no creator table is.
    ASSERT_EQ(CApplication::initSharedObject("ProductSharedData.xml"), nullptr);
    const CObject* project = getSharedRoot()->findObjectByPath("shared::project");
    ASSERT_NE(project, nullptr);

    const std::pair<const char*, const char*> texts[] = {
        { "app-name", "Plinkar" },
        { "app-vendor", "Zelmora" },
        { "app-vendor-url", "https://www.zelmora.example/" },
        { "app-vendor-email", "support@zelmora.example" },
        { "app-version", "1.0.0" },
        { "plugin-uuid", "12B0CBE9-5004-496D-8C17-28BC09E13A0A" },
        { "plugin-code", "ZPLK" },
        { "plugin-category-vst3", "Fx|Distortion" },
        { "plugin-tail", "0.4" },
    };
    for (const auto& [name, text] : texts)
        EXPECT_EQ(narrow(project->getAttrString(name)), text) << name;
    EXPECT_EQ(project->getAttrInt("plugin-intchannel-count"), 2);
    EXPECT_EQ(project->getAttrInt("plugin-group-count"), 8);
    EXPECT_EQ(project->getAttrInt("auto-oversampling-rtmode"), 1);
    for (const char* flag : { "use-routing", "use-denorm", "is-symmetric-io" })
        EXPECT_TRUE(project->getAttrBool(flag)) << flag;
    for (const char* flag : { "use-sidechain", "use-window-resizing", "use-mid-side", "use-host-bpm",
                              "use-host-recording", "is-viz-always-active" })
        EXPECT_FALSE(project->getAttrBool(flag)) << flag;
}

} // namespace
} // namespace zel::test
