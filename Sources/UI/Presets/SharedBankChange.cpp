#include "UI/Presets/SharedBankChange.h"

#include "Audio/AudioParamRegistry.h"
#include "Core/Error.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"
#include "Core/ZelMemAllocator.h"

#include <algorithm>
#include <cstdlib>

namespace zel {

namespace {

CStringArray presetNamesOf(const CAudioPresetBank& bank)
{
    CStringArray names;
    for (std::int32_t i = 0; i < bank.getPresetCount(); ++i)
        names.add(bank.getPreset(i).name);
    return names;
}

bool sameNames(const CStringArray& a, const CStringArray& b)
{
    if (a.count() != b.count())
        return false;
    for (std::int32_t i = 0; i < a.count(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// The bytes of a bank or preset in the file format; false without memory for them.
template <typename T>
bool serialise(const T& source, CByteBuffer& bytes)
{
    CWriteSeqBuffer buffer;
    CError* error = source.write(buffer);
    if (!error)
        error = buffer.moveTo(bytes);
    destroyError(error); // only memory can run out here
    return error == nullptr;
}

template <typename T>
bool deserialise(const CByteBuffer& bytes, T& target)
{
    CMemoryReader reader(bytes.getData(), std::int32_t(bytes.getSize()));
    CError* error = target.read(reader);
    destroyError(error); // bytes this process wrote: only memory can run out
    return error == nullptr;
}

// Where a thing that is gone would have been among `count` others.
std::int32_t placeOf(CSharedBankChange::EPlace place, std::int32_t found, std::int32_t formerIndex, std::int32_t count)
{
    using EPlace = CSharedBankChange::EPlace;
    const std::int32_t anchor = found >= 0 ? found : std::clamp(formerIndex, 0, count);
    switch (place) {
    case EPlace::kStart:
        return 0;
    case EPlace::kBefore:
        return anchor;
    case EPlace::kAfter:
        return std::min(anchor + 1, count);
    case EPlace::kEnd:
    case EPlace::kOver:
        break;
    }
    return count;
}

} // namespace

CBankRef CBankRef::of(const CPtrArray<CAudioPresetBank>& banks, std::int32_t index)
{
    CBankRef ref;
    ref.index = index;
    if (index >= 0 && index < banks.count()) {
        ref.name = banks[index].name;
        ref.presetNames = presetNamesOf(banks[index]);
    }
    return ref;
}

std::int32_t CBankRef::findIn(const CPtrArray<CAudioPresetBank>& banks) const
{
    std::int32_t found = -1;
    int foundRank = 0;
    for (std::int32_t k = 0; k < banks.count(); ++k) {
        const bool sameName = banks[k].name == name;
        const bool samePresets = sameNames(presetNamesOf(banks[k]), presetNames);
        // An empty bank renamed elsewhere cannot be told from another empty bank.
        const int rank = sameName ? (samePresets ? 3 : 2) : (samePresets && !presetNames.isEmpty() ? 1 : 0);
        if (rank == 0)
            continue;
        const bool nearer = found < 0 || std::abs(k - index) < std::abs(found - index);
        if (rank > foundRank || (rank == foundRank && nearer)) {
            found = k;
            foundRank = rank;
        }
    }
    return found;
}

std::int32_t CPresetRef::findIn(const CAudioPresetBank& bank) const
{
    if (index >= 0 && index < bank.getPresetCount() && bank.getPreset(index).name == storedName)
        return index;
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < bank.getPresetCount(); ++i) {
        if (bank.getPreset(i).name == storedName && (found < 0 || std::abs(i - index) < std::abs(found - index)))
            found = i;
    }
    return found;
}

CSharedBankChange CSharedBankChange::addBank(const CAudioPresetBank& added, EPlace place, const CBankRef& anchor)
{
    CSharedBankChange change(EKind::kAddBank);
    change.place = place;
    change.bank = anchor;
    change.whole = serialise(added, change.payload);
    return change;
}

CSharedBankChange CSharedBankChange::renameBank(const CBankRef& bank, const CString& newName)
{
    CSharedBankChange change(EKind::kRenameBank);
    change.bank = bank;
    change.text = newName;
    return change;
}

CSharedBankChange CSharedBankChange::deleteBank(const CBankRef& bank)
{
    CSharedBankChange change(EKind::kDeleteBank);
    change.bank = bank;
    return change;
}

CSharedBankChange CSharedBankChange::sortBank(const CBankRef& bank)
{
    CSharedBankChange change(EKind::kSortBank);
    change.bank = bank;
    return change;
}

CSharedBankChange CSharedBankChange::putPreset(const CBankRef& bank, const CAudioPreset& preset, EPlace place,
                                               const CPresetRef& anchor, const CString& namePrefix,
                                               const CString& storedName)
{
    CSharedBankChange change(EKind::kPutPreset);
    change.bank = bank;
    change.place = place;
    change.preset = anchor;
    change.text = namePrefix;
    change.presetName = storedName;
    change.whole = serialise(preset, change.payload);
    return change;
}

CSharedBankChange CSharedBankChange::renamePreset(const CBankRef& bank, const CPresetRef& preset, const CString& newName)
{
    CSharedBankChange change(EKind::kRenamePreset);
    change.bank = bank;
    change.preset = preset;
    change.text = newName;
    return change;
}

CSharedBankChange CSharedBankChange::deletePreset(const CBankRef& bank, const CPresetRef& preset)
{
    CSharedBankChange change(EKind::kDeletePreset);
    change.bank = bank;
    change.preset = preset;
    return change;
}

CAppDataChange* CSharedBankChange::clone() const
{
    auto* copy = new CSharedBankChange(kind);
    if (!copy)
        return nullptr;
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    copy->place = place;
    copy->bank = bank;
    copy->preset = preset;
    copy->text = text;
    copy->presetName = presetName;
    copy->payload = payload;
    copy->whole = whole;
    if (CZelMemAllocator::failedAllocationCount() != failedAllocations) {
        delete copy;
        return nullptr;
    }
    return copy;
}

CAppDataChange::EResult CSharedBankChange::apply(CByteBuffer& record)
{
    resultBank = resultPreset = -1;
    resultOver = false;
    if (!whole)
        return EResult::kUnchanged;
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    const auto lackedMemory = [&] { return CZelMemAllocator::failedAllocationCount() != failedAllocations; };
    // A change that memory ran out for left no bank or preset anywhere: a caller that looks for
    // them finds none rather than where a record that was then dropped had them.
    const auto noMemory = [&] {
        resultBank = resultPreset = -1;
        resultOver = false;
        return EResult::kNoMemory;
    };
    CPtrArray<CAudioPresetBank> banks;
    if (!record.isEmpty()) {
        CMemoryReader reader(record.getData(), std::int32_t(record.getSize()));
        // Banks after a damaged one are lost to every reader alike; the window that read the
        // damage has kept the stored bytes aside.
        CError* error = readBankList(reader, banks);
        destroyError(error);
        if (error && lackedMemory())
            return noMemory();
    }
    bool changed = false;
    if (!applyTo(banks, changed) || lackedMemory())
        return noMemory();
    if (!changed)
        return EResult::kUnchanged;
    CWriteSeqBuffer buffer;
    CByteBuffer bytes;
    CError* error = writeBankList(buffer, banks);
    if (!error)
        error = buffer.moveTo(bytes);
    destroyError(error); // only memory can run out here
    if (error)
        return noMemory();
    record = std::move(bytes);
    return EResult::kChanged;
}

bool CSharedBankChange::applyTo(CPtrArray<CAudioPresetBank>& banks, bool& changed)
{
    const std::int32_t k = bank.findIn(banks);
    switch (kind) {
    case EKind::kAddBank: {
        const std::int32_t at = placeOf(place, k, bank.index, banks.count());
        CAudioPresetBank* added = banks.insertAt(at);
        if (!added || !deserialise(payload, *added))
            return false;
        resultBank = at;
        changed = true;
        return true;
    }
    case EKind::kPutPreset:
        return putInto(banks, k, changed);
    default:
        break;
    }
    // The rest act on a bank that is still there, and leave alone one that is gone.
    if (k < 0)
        return true;
    resultBank = k;
    CAudioPresetBank& target = banks[k];
    const std::int32_t p = preset.findIn(target);
    switch (kind) {
    case EKind::kRenameBank:
        changed = !(target.name == text);
        target.name = text;
        return true;
    case EKind::kDeleteBank:
        banks.removeAt(k);
        resultBank = -1;
        changed = true;
        return true;
    case EKind::kSortBank: {
        CAudioPresetBank sorted;
        target.sortPresets(sorted);
        target.copyFrom(sorted);
        changed = true;
        return true;
    }
    case EKind::kRenamePreset: {
        if (p < 0)
            return true;
        CString prefix, oldName;
        splitPresetName(target.getPreset(p).name, prefix, oldName);
        const CString renamed = CString::concat(CString::concat(prefix, ":"), text);
        changed = !(target.getPreset(p).name == renamed);
        target.getPreset(p).name = renamed;
        resultPreset = p;
        return true;
    }
    case EKind::kDeletePreset:
        if (p >= 0) {
            target.removePreset(p);
            changed = true;
        }
        return true;
    case EKind::kAddBank:
    case EKind::kPutPreset:
        break;
    }
    return true;
}

bool CSharedBankChange::putInto(CPtrArray<CAudioPresetBank>& banks, std::int32_t k, bool& changed)
{
    // A preset saved into a bank that was removed meanwhile is kept in a new bank of its name.
    if (k < 0) {
        CAudioPresetBank* added = banks.add();
        if (!added)
            return false;
        added->name = bank.name;
        k = banks.count() - 1;
    }
    CAudioPresetBank& target = banks[k];
    const std::int32_t p = preset.findIn(target);
    const bool over = place == EPlace::kOver && p >= 0;
    const std::int32_t at = over ? p : placeOf(place, p, preset.index, target.getPresetCount());
    CString name = presetName;
    if (over) {
        CString prefix, shown;
        splitPresetName(target.getPreset(p).name, prefix, shown);
        name = CString::concat(CString::concat(text, ":"), shown);
    }
    CAudioPreset* put = over ? &target.getPreset(at) : target.insertPreset(at);
    if (!put || !deserialise(payload, *put))
        return false;
    put->name = name;
    resultBank = k;
    resultPreset = at;
    resultOver = over;
    changed = true;
    return true;
}

} // namespace zel
