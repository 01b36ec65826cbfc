#pragma once

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/ByteBuffer.h"
#include "Core/StringArray.h"

#include <cstdint>

namespace zel {

// A shared bank as the user saw it when acting on it, found again in the banks as stored
// later, which another window or process may have changed meanwhile.
struct CBankRef {
    std::int32_t index = -1;
    CString name;
    CStringArray presetNames;

    // Bank `index` of the banks shown; a bank that is not there yet is named only.
    static CBankRef of(const CPtrArray<CAudioPresetBank>& banks, std::int32_t index);
    // Of the banks of its name, one that still holds the same presets before one that does
    // not, then the one nearest to where it was; without one of its name, the nearest that
    // holds the same presets under another name (renamed meanwhile). -1 when none is left.
    std::int32_t findIn(const CPtrArray<CAudioPresetBank>& banks) const;
};

// A preset of a bank as the user saw it: the one at its row when it still has its stored
// name there, else the nearest one of that name.
struct CPresetRef {
    std::int32_t index = -1;
    CString storedName;

    std::int32_t findIn(const CAudioPresetBank& bank) const;
};

// One command of the preset manager on the shared banks (a list of banks, tagged "alst"),
// made to the banks as they are stored when it is made (CAppData::changeData). It names the
// banks and presets it acts on as the user saw them, so that it acts on the same ones
// whatever other processes added, removed or reordered meanwhile; one that another process
// removed is left alone, except that a preset saved into a removed bank is kept in a new
// bank of that name.
class CSharedBankChange final : public CAppDataChange {
public:
    // Where an added bank or preset goes: first, last, before or after the one referred to
    // (where that one was when it is gone), or over it (last when it is gone).
    enum class EPlace { kStart, kEnd, kBefore, kAfter, kOver };

    // A bank holding the bank given (its name and presets), placed relative to `anchor`.
    static CSharedBankChange addBank(const CAudioPresetBank& bank, EPlace place, const CBankRef& anchor);
    static CSharedBankChange renameBank(const CBankRef& bank, const CString& newName);
    static CSharedBankChange deleteBank(const CBankRef& bank);
    static CSharedBankChange sortBank(const CBankRef& bank);
    // The preset's entries into the bank, placed relative to `anchor`. Put over another preset
    // it is named `namePrefix`, ":" and that one's name after its prefix; put anywhere else it
    // is named `storedName`.
    static CSharedBankChange putPreset(const CBankRef& bank, const CAudioPreset& preset, EPlace place,
                                       const CPresetRef& anchor, const CString& namePrefix, const CString& storedName);
    // The preset's name after its prefix (the text before the first ":") becomes `newName`.
    static CSharedBankChange renamePreset(const CBankRef& bank, const CPresetRef& preset, const CString& newName);
    static CSharedBankChange deletePreset(const CBankRef& bank, const CPresetRef& preset);

    [[nodiscard]] EResult apply(CByteBuffer& record) override;
    [[nodiscard]] CAppDataChange* clone() const override;

    // False when memory for the bank or preset it carries ran out: it is then no change.
    bool isWhole() const noexcept { return whole; }
    // Where the last apply left the bank and preset it acted on; -1 where there is none.
    std::int32_t bankIndex() const noexcept { return resultBank; }
    std::int32_t presetIndex() const noexcept { return resultPreset; }
    // Whether the last apply put the preset over the one referred to.
    bool putOver() const noexcept { return resultOver; }

private:
    enum class EKind { kAddBank, kRenameBank, kDeleteBank, kSortBank, kPutPreset, kRenamePreset, kDeletePreset };

    explicit CSharedBankChange(EKind kind) noexcept : kind(kind) {}
    // The change made to the banks; false without memory for it.
    [[nodiscard]] bool applyTo(CPtrArray<CAudioPresetBank>& banks, bool& changed);
    [[nodiscard]] bool putInto(CPtrArray<CAudioPresetBank>& banks, std::int32_t k, bool& changed);

    EKind kind;
    EPlace place = EPlace::kEnd;
    CBankRef bank;
    CPresetRef preset;
    CString text; // a new name, or the prefix of a preset put over another
    CString presetName; // the stored name of a preset put anywhere else
    // The bank or preset added, as the file format writes it.
    CByteBuffer payload;
    bool whole = true;
    std::int32_t resultBank = -1;
    std::int32_t resultPreset = -1;
    bool resultOver = false;
};

} // namespace zel
