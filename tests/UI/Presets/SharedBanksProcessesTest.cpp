// Two processes of the product (two hosts, or a host that runs each plug-in in a process of its
// own) share the user's folder: a change one makes to the shared banks is made to the banks as
// the other left them, also where it waited for memory, so that neither loses the other's.

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/FileLock.h"
#include "Core/System.h"
#include "Core/WriteSeqBuffer.h"
#include "UI/Presets/peer/PeerProcess.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zel::test {

namespace {

namespace fs = std::filesystem;

struct CStoredBank {
    CStoredBank(std::string name, std::vector<std::string> presets = {}) : name(std::move(name)), presets(std::move(presets)) {}
    bool operator==(const CStoredBank&) const = default;

    std::string name;
    std::vector<std::string> presets;
};

std::ostream& operator<<(std::ostream& out, const CStoredBank& bank)
{
    out << bank.name << "(";
    for (const std::string& preset : bank.presets)
        out << preset << (&preset == &bank.presets.back() ? "" : " ");
    return out << ")";
}

class SharedBanksProcessesTest : public ::testing::Test {
protected:
    // The banks as this test's shared banks, in the file.
    void store(const std::vector<CStoredBank>& banks)
    {
        CPtrArray<CAudioPresetBank> list;
        for (const CStoredBank& bank : banks) {
            CAudioPresetBank* made = list.add();
            made->name = bank.name.c_str();
            for (const std::string& preset : bank.presets)
                made->addPreset()->name = preset.c_str();
        }
        CWriteSeqBuffer buffer;
        CByteBuffer block;
        ASSERT_EQ(writeBankList(buffer, list), nullptr);
        ASSERT_EQ(buffer.moveTo(block), nullptr);
        CAppDataLocal local("Zelmora", "Audio Plug-Ins", "Plinkar");
        local.writeData(CString(dataName.c_str()), block, nullptr, kAppDataList);
        local.flush();
    }

    // The banks in the file, as a new store reads them.
    std::vector<CStoredBank> stored() const
    {
        CAppDataLocal local("Zelmora", "Audio Plug-Ins", "Plinkar");
        CByteBuffer block;
        local.readData(CString(dataName.c_str()), block, kAppDataList, CAudioPresetBank::kMaxListBlockSize, true);
        CPtrArray<CAudioPresetBank> list;
        EXPECT_EQ(readPresetBankList(block, list), nullptr) << "the file holds a list of banks";
        std::vector<CStoredBank> banks;
        for (const CAudioPresetBank& bank : list) {
            banks.emplace_back(bank.name.toNarrow().text());
            for (std::int32_t i = 0; i < bank.getPresetCount(); ++i)
                banks.back().presets.push_back(bank.getPreset(i).name.toNarrow().text());
        }
        return banks;
    }

    std::string gate(const char* name) const { return folder.file(name); }
    static void open(const std::string& gate) { std::ofstream(gate) << "go"; }

    // Waits until the process has made the file, or has ended without it.
    static bool waitForSignal(CPeerProcess& peer, const std::string& file)
    {
        while (!fs::exists(file)) {
            if (!peer.running())
                return fs::exists(file);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    CTestFolder folder { "shared-banks-processes" };
    std::string dataName = "shared-banks-" + fs::path(folder.path()).filename().string();
};

// Both processes read the banks (their windows open), then the second changes them, then the
// first: the first's change is made to the banks as the second left them.
TEST_F(SharedBanksProcessesTest, EachChangeIsMadeToTheBanksAsTheOtherProcessLeftThem)
{
    std::vector<std::string> big;
    for (int i = 0; i < 2000; ++i)
        big.push_back("ZPLK:preset " + std::to_string(i));
    const struct {
        const char* what;
        std::vector<CStoredBank> before;
        std::vector<std::string> first; // changes last
        std::vector<std::string> second;
        std::vector<CStoredBank> after;
    } cases[] = {
        { "add, add", { { "A" } }, { "add-bank", "One" }, { "add-bank", "Two" }, { { "A" }, { "Two" }, { "One" } } },
        { "add, delete", { { "A" }, { "B" } }, { "add-bank", "One" }, { "delete-bank", "A" }, { { "B" }, { "One" } } },
        { "add, rename", { { "A" }, { "B" } }, { "add-bank", "One" }, { "rename-bank", "B", "Bee" },
          { { "A" }, { "Bee" }, { "One" } } },
        { "delete what the other renamed", { { "A", { "ZPLK:p" } }, { "B" } }, { "delete-bank", "A" },
          { "rename-bank", "A", "Aye" }, { { "B" } } },
        { "a preset saved into a bank, a bank added", { { "A", { "ZPLK:p" } } }, { "put-preset", "A", "Mine" },
          { "add-bank", "Two" }, { { "A", { "ZPLK:p", "ZPLK:Mine" } }, { "Two" } } },
        { "a preset saved into a bank the other deleted", { { "A", { "ZPLK:p" } }, { "B" } },
          { "put-preset", "A", "Mine" }, { "delete-bank", "A" }, { { "B" }, { "A", { "ZPLK:Mine" } } } },
        { "the same bank renamed twice: the later stands", { { "A", { "ZPLK:p" } } }, { "rename-bank", "A", "Later" },
          { "rename-bank", "A", "Earlier" }, { { "Later", { "ZPLK:p" } } } },
        { "the first short of memory", { { "Big", big } }, { "short-of-memory", "add-bank", "One", "memory-back" },
          { "add-bank", "Two" }, { { "Big", big }, { "Two" }, { "One" } } },
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.before);
        // Each process reads the banks, says so, and makes its changes once its gate opens.
        const std::string gates[] = { gate(("case " + std::to_string(++number) + " first").c_str()),
                                      gate(("case " + std::to_string(number) + " second").c_str()) };
        const auto commands = [&](const std::string& gate, const std::vector<std::string>& changes) {
            std::vector<std::string> all { "read", "signal", gate + " read", "wait", gate };
            all.insert(all.end(), changes.begin(), changes.end());
            return all;
        };
        CPeerProcess first(dataName, commands(gates[0], c.first));
        CPeerProcess second(dataName, commands(gates[1], c.second));
        ASSERT_TRUE(first.started() && second.started()) << "the peer program " << ZEL_SHARED_BANKS_PEER << " starts";
        ASSERT_TRUE(waitForSignal(first, gates[0] + " read"));
        ASSERT_TRUE(waitForSignal(second, gates[1] + " read"));
        open(gates[1]);
        EXPECT_TRUE(second.succeeded()) << "the second process's change was made";
        open(gates[0]);
        EXPECT_TRUE(first.succeeded()) << "the first process's change was made";
        EXPECT_EQ(stored(), c.after);
    }
}

// A process adds a bank while another holds the banks' lock, as a host stopped in a debugger
// would: the change waits in its session and is stored as its process ends, once the lock is
// free, before the process reports success.
TEST_F(SharedBanksProcessesTest, AChangeThatWaitedForTheLockIsStoredWhenItsProcessEnds)
{
    store({ { "A" } });
    CFileLock other;
    const CString lock = CSystem::getUserPreferencesFolder() + "Zelmora/Audio Plug-Ins/Plinkar/" + CAppData::kLockFileName;
    ASSERT_EQ(other.acquire(lock, 0), nullptr);
    const std::string waited = gate("waited");
    CPeerProcess peer(dataName, { "read", "add-bank", "B1", "signal", waited });
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(waitForSignal(peer, waited));
    EXPECT_EQ(stored(), std::vector<CStoredBank> { { "A" } }) << "written past the lock";
    other.release();
    EXPECT_TRUE(peer.succeeded());
    EXPECT_EQ(stored(), (std::vector<CStoredBank> { { "A" }, { "B1" } }));
}

// Two processes adding banks at the same moment, each many times: every bank of both is stored
// once, each process's in the order it added them.
TEST_F(SharedBanksProcessesTest, ProcessesChangingTheBanksAtOnceLoseNothing)
{
    store({ { "A" } });
    const std::string go = gate("go");
    CPeerProcess one(dataName, { "read", "wait", go, "add-banks", "one", "40" });
    CPeerProcess two(dataName, { "read", "wait", go, "add-banks", "two", "40" });
    ASSERT_TRUE(one.started() && two.started());
    open(go);
    EXPECT_TRUE(one.succeeded());
    EXPECT_TRUE(two.succeeded());
    std::vector<std::string> ones, twos;
    const std::vector<CStoredBank> banks = stored();
    ASSERT_FALSE(banks.empty());
    EXPECT_EQ(banks.front().name, "A");
    for (const CStoredBank& bank : banks)
        (bank.name.rfind("one-", 0) == 0 ? ones : twos).push_back(bank.name);
    std::vector<std::string> expectedOnes, expectedTwos { "A" };
    for (int n = 0; n < 40; ++n) {
        expectedOnes.push_back("one-" + std::to_string(n));
        expectedTwos.push_back("two-" + std::to_string(n));
    }
    EXPECT_EQ(ones, expectedOnes);
    EXPECT_EQ(twos, expectedTwos);
}

} // namespace

} // namespace zel::test
