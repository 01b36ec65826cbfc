// The export slot names of a product instance that exports its meters: a change of a
// parameter the names are made of reads the other parameters only once no parameter lock
// is held, so a writer never waits for a parameter that another thread holds.

#include "RegistryTestSupport.h"
#include "support/Waiting.h"

#include "Audio/AudioVizSlotManager.h"
#include "Core/Application.h"
#include "Core/MemoryReader.h"

#include <future>
#include <map>
#include <thread>

namespace zel::test {

namespace {

// The names the process-wide slot table shows: slot index -> text.
std::map<std::uint32_t, std::string> slotNames()
{
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(acquireVizSlotTable()->writeSlotNames(out)), "");
    const Bytes bytes = bytesOf(out);
    CMemoryReader in(bytes.data(), std::int32_t(bytes.size()));
    std::uint32_t count = 0;
    EXPECT_EQ(messageOf(in.readU32(count)), "");
    std::map<std::uint32_t, std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t slot = 0;
        CString name;
        EXPECT_EQ(messageOf(in.readU32(slot)), "");
        EXPECT_EQ(messageOf(in.readString(name)), "");
        names[slot] = str(name);
    }
    return names;
}

// An instance whose root names "groupsel" as its export slot parameter, set to slot 5 (index 4).
class ExportingInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureProduct();
        ASSERT_EQ(messageOf(CApplication::initRootObject(root, "")), "");
        ASSERT_EQ(messageOf(root->setAttrString("export-slot-param", "plugin.modMain.groupsel", false)), "");
        ASSERT_EQ(messageOf(root->createChild(plugin, "plugin", "plugin", true)), "");
        collector = dynamic_cast<CAudioParamCollector*>(plugin->findObjectByPath(".param-collector"));
        ASSERT_NE(collector, nullptr);
        collector->bindAllParams();
        param("groupsel").setValue(0, nullptr, nullptr, 5.0);
        param("host-track-name").setString(0, 0, CString("Track"), nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        if (root)
            root->release();
    }

    CAudioParam& param(const char* name)
    {
        return collector->getParam(CString::concat(CString("plugin.modMain."), name));
    }
    std::string shownName() { return slotNames()[4]; }

    CObject* root = nullptr;
    CObject* plugin = nullptr;
    CAudioParamCollector* collector = nullptr;
};

} // namespace

TEST_F(ExportingInstance, NamesFollowTheParametersOnceTheirLocksAreReleased)
{
    EXPECT_EQ(shownName().substr(0, 9), "5: Track ");
    CAudioParam& name = param("instance-name");
    {
        CAudioParamLock lock(name, nullptr);
        name.setString(0, 0, CString("Bass"), nullptr, &lock, nullptr);
        EXPECT_EQ(shownName().substr(0, 9), "5: Track ") << "read while the writer holds the lock";
    }
    EXPECT_EQ(shownName().substr(0, 8), "5: Bass ");
}

TEST_F(ExportingInstance, AWriterDoesNotWaitForAParameterTheNamesRead)
{
    CAudioParam& groupNames = param("io-params.group-names");
    std::promise<void> held, written;
    std::thread holder([&] {
        CAudioParamLock lock(groupNames, nullptr);
        held.set_value();
        // The writer below must finish while this lock is held; a wait of the writer for
        // it would time out here, and then be let go.
        EXPECT_EQ(written.get_future().wait_for(kWaitDeadline), std::future_status::ready);
    });
    held.get_future().wait();
    param("instance-name").setString(0, 0, CString("Lead"), nullptr, nullptr, nullptr);
    written.set_value();
    holder.join();
    // The holder, dropping the last lock, made the names.
    EXPECT_EQ(shownName().substr(0, 8), "5: Lead ");
}

} // namespace zel::test
