#include "UI/Presets/SharedBanksReader.h"

#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/ZelMemAllocator.h"

#include <algorithm>

namespace zel {

CSharedBanksReader::ERead CSharedBanksReader::read(CAppData& store, const CString& name, bool follow,
                                                   CByteBuffer& block)
{
    constexpr std::uint32_t kLimit = CAudioPresetBank::kMaxListBlockSize;
    // The store tells whether it read the file again, but not whether another reader did so
    // before (a window that opened): the view compares what the store holds with what it shows.
    if (follow)
        (void)store.followStored(name, kAppDataList, kLimit);
    const bool withStored = store.readData(name, block, kAppDataList, kLimit, false);
    if (block.isEmpty())
        return withStored ? ERead::kNothingStored : ERead::kNoMemory;
    const bool same = block.getSize() == shown.getSize()
        && std::equal(block.getData(), block.getData() + block.getSize(), shown.getData());
    return same ? ERead::kSame : ERead::kNew;
}

CError* CSharedBanksReader::readBanks(CAppData& store, const CString& name, bool follow,
                                      CPtrArray<CAudioPresetBank>& banks, bool& replaced)
{
    replaced = false;
    CByteBuffer block;
    if (name.isEmpty() || read(store, name, follow, block) != ERead::kNew)
        return nullptr;
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    CPtrArray<CAudioPresetBank> fresh;
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    CError* error = readBankList(reader, fresh);
    if (!error || CZelMemAllocator::failedAllocationCount() == failedAllocations)
        markShown(std::move(block));
    if (error)
        return addError(error, ZEL_HERE);
    banks.swap(fresh);
    replaced = true;
    return nullptr;
}

} // namespace zel
