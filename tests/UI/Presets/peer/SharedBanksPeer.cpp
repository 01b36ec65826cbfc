// Another process of the product for the tests of shared banks: opens the local store of the
// settings folder in $XDG_CONFIG_HOME and makes the preset manager's changes to its shared
// banks, the way a window in another host does.
//
// Usage: shared-banks-peer <data name> <command> [arguments]... ; the commands, in order:
//   read                  read the banks, as a window that opens does
//   signal PATH           make the file PATH (the test waits for it)
//   wait PATH             wait until the file PATH exists (the test opens it)
//   add-bank NAME         append a bank
//   add-banks PREFIX N    append the banks PREFIX-0 .. PREFIX-(N-1), one change each
//   delete-bank NAME      delete the bank as read
//   rename-bank OLD NEW   rename the bank as read
//   put-preset BANK NAME  save a preset into the bank as read, at its end
//   short-of-memory       the following commands find no memory for large blocks
//   memory-back           they find it again
// Names refer to the banks as the last read showed them. Exits 0 when every change reached the
// file, at the latest at the store's end, as when a host unloads the plug-in; 1 with a line on
// stderr otherwise.

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/MemoryReader.h"
#include "Core/ZelMemAllocator.h"
#include "UI/Presets/SharedBankChange.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace zel;

class CPeer {
public:
    explicit CPeer(const char* dataName) : name(dataName) {}

    bool read()
    {
        CByteBuffer block;
        store.readData(name, block, kAppDataList, CAudioPresetBank::kMaxListBlockSize, false);
        CPtrArray<CAudioPresetBank> read;
        if (!block.isEmpty()) {
            CError* error = readPresetBankList(block, read);
            if (error) {
                destroyError(error);
                return fail("the banks could not be read");
            }
        }
        shown.swap(read);
        return true;
    }

    bool change(CSharedBankChange change)
    {
        const CAppData::EChanged made =
            store.changeData(name, kAppDataList, CAudioPresetBank::kMaxListBlockSize, change, nullptr).changed;
        if (made == CAppData::EChanged::kLost)
            return fail("a change was lost");
        return true;
    }

    std::int32_t indexOf(const char* name) const
    {
        for (std::int32_t k = 0; k < shown.count(); ++k)
            if (shown[k].name == CString(name))
                return k;
        return -1;
    }

    CBankRef refOf(const char* name) const { return CBankRef::of(shown, indexOf(name)); }

    static bool fail(const char* what)
    {
        std::fprintf(stderr, "shared-banks-peer: %s\n", what);
        return false;
    }

    CString name;
    CAppDataLocal store { "Zelmora", "Audio Plug-Ins", "Plinkar" };
    CPtrArray<CAudioPresetBank> shown;
};

CSharedBankChange addedBank(const char* name)
{
    CAudioPresetBank bank;
    bank.name = name;
    return CSharedBankChange::addBank(bank, CSharedBankChange::EPlace::kEnd, CBankRef());
}

bool run(CPeer& peer, int argc, char** argv)
{
    using EPlace = CSharedBankChange::EPlace;
    for (int i = 2; i < argc; ++i) {
        const std::string command = argv[i];
        const auto argument = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        bool ok = true;
        if (command == "read") {
            ok = peer.read();
        } else if (command == "signal") {
            std::ofstream(argument()) << "ready";
        } else if (command == "wait") {
            const std::filesystem::path gate = argument();
            while (!std::filesystem::exists(gate))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else if (command == "add-bank") {
            ok = peer.change(addedBank(argument()));
        } else if (command == "add-banks") {
            const std::string prefix = argument();
            const int count = std::atoi(argument());
            for (int n = 0; n < count && ok; ++n) {
                const std::string name = prefix + "-" + std::to_string(n);
                ok = peer.change(addedBank(name.c_str()));
            }
        } else if (command == "delete-bank") {
            ok = peer.change(CSharedBankChange::deleteBank(peer.refOf(argument())));
        } else if (command == "rename-bank") {
            const CBankRef bank = peer.refOf(argument());
            ok = peer.change(CSharedBankChange::renameBank(bank, CString(argument())));
        } else if (command == "put-preset") {
            const CBankRef bank = peer.refOf(argument());
            const CString name = CString::concat(CString("ZPLK:"), CString(argument()));
            CAudioPreset preset;
            ok = peer.change(
                CSharedBankChange::putPreset(bank, preset, EPlace::kEnd, CPresetRef(), CString("ZPLK"), name));
        } else if (command == "short-of-memory") {
            CZelMemAllocator::setLargeBlockLimit(16384);
        } else if (command == "memory-back") {
            CZelMemAllocator::setLargeBlockLimit(SIZE_MAX);
        } else {
            ok = CPeer::fail("unknown command");
        }
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return CPeer::fail("no data name"), 1;
    CPeer peer(argv[1]);
    const bool ok = run(peer, argc, argv);
    // The store's end stores what waits, as the host's unloading of the plug-in does.
    if (!peer.store.finish())
        return CPeer::fail("a change was not stored by the store's end"), 1;
    return ok ? 0 : 1;
}
