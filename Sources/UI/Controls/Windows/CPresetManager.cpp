// CPresetManager: the lists, how they follow the registry and the shared banks, the
// enabling of the buttons and the remembered selection.

#include "UI/Controls/Windows/CPresetManager.h"

#include "Audio/AudioParamRegistry.h"
#include "Core/ClassInfo.h"
#include "Core/MemoryReader.h"
#include "Core/TextMarkup.h"
#include "Core/WriteSeqBuffer.h"
#include "Core/ZelMemAllocator.h"
#include "Other/AudioInterfaceClient.h"
#include "UI/Binding/ParamGroupSelector.h"
#include "UI/Binding/ValueList.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"

namespace zel {

namespace {

// Child names under the button paths. Their order must match the kBank… and kPreset… enums,
// because initChilds and updateButtons index both arrays by those values.
const char* const kBankButtonNames[] = { "add", "delete", "load", "save" };
const char* const kPresetButtonNames[] = { "add", "delete", "replace", "load", "save", "activate", "set-default" };

} // namespace

void CPresetManager::initClassInfo(ClassInfo& info)
{
    CFrame::initClassInfo(info);
    ZEL_EVENT_HANDLER_PARAMS(info, "bank-add", CPresetManager, onBankAdd);
    ZEL_EVENT_HANDLER(info, "bank-can-rename", CPresetManager, onBankCanRename);
    ZEL_EVENT_HANDLER(info, "bank-delete", CPresetManager, onBankDelete);
    ZEL_EVENT_HANDLER(info, "bank-load", CPresetManager, onBankLoad);
    ZEL_EVENT_HANDLER(info, "bank-rename", CPresetManager, onBankRename);
    ZEL_EVENT_HANDLER(info, "bank-save", CPresetManager, onBankSave);
    ZEL_EVENT_HANDLER(info, "bank-sort", CPresetManager, onBankSort);
    ZEL_EVENT_HANDLER_PARAMS(info, "perform-bank-load", CPresetManager, onPerformBankLoad);
    ZEL_EVENT_HANDLER_PARAMS(info, "perform-bank-save", CPresetManager, onPerformBankSave);
    ZEL_EVENT_HANDLER_PARAMS(info, "perform-preset-load", CPresetManager, onPerformPresetLoad);
    ZEL_EVENT_HANDLER_PARAMS(info, "perform-preset-save", CPresetManager, onPerformPresetSave);
    ZEL_EVENT_HANDLER(info, "preset-activate", CPresetManager, onPresetActivate);
    ZEL_EVENT_HANDLER_PARAMS(info, "preset-add", CPresetManager, onPresetAdd);
    ZEL_EVENT_HANDLER(info, "preset-can-rename", CPresetManager, onPresetCanRename);
    ZEL_EVENT_HANDLER(info, "preset-delete", CPresetManager, onPresetDelete);
    ZEL_EVENT_HANDLER(info, "preset-load", CPresetManager, onPresetLoad);
    ZEL_EVENT_HANDLER_PARAMS(info, "preset-rename", CPresetManager, onPresetRename);
    ZEL_EVENT_HANDLER(info, "preset-replace", CPresetManager, onPresetReplace);
    ZEL_EVENT_HANDLER(info, "preset-save", CPresetManager, onPresetSave);
    ZEL_EVENT_HANDLER(info, "preset-set-default", CPresetManager, onPresetSetDefault);
    ZEL_EVENT_HANDLER(info, "preset-update", CPresetManager, onPresetUpdate);
    ZEL_EVENT_HANDLER(info, "shared-banks-update", CPresetManager, onSharedBanksUpdate);
}

CPresetManager::CPresetManager() = default;

// Requests still waiting are dropped: the client no longer knows this listener.
CPresetManager::~CPresetManager() = default;

// --- Set-up

CError* CPresetManager::init()
{
    if (CError* error = CWinDrag::init())
        return addError(error, ZEL_HERE, getFullName());
    isCheckRoutingCompatibility = getAttrBool("is-check-routing-compatibility");
    isMidSide = getAttrBool("is-mid-side");
    isSidechain = getAttrBool("is-sidechain");
    // The link client is found by the name "interface-client". Because it is marked required, a
    // missing one is reported by the reference rather than here.
    client.init(this, emptyString, emptyString, nullptr, "interface-client");
    client.isRequired = true;
    const CString& selectorPath = getAttrString("group-selector");
    if (!selectorPath.isEmpty()) {
        // A non-empty path that names no group selector fails init. An empty path leaves
        // groupSelector null.
        groupSelector = dynamic_cast<CParamGroupSelector*>(findObjectByPath(selectorPath));
        if (!groupSelector)
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CPresetManager_init_NoGroupSelector Group selector '%1' not found.", selectorPath);
    }
    isGlobalData = getAttrBool("is-global-data");
    const CString& self = getFullName();
    // Sends this view's own on-… events to the perform-… handlers registered in initClassInfo.
    listenObject(self, "on-bank-load", "perform-bank-load");
    listenObject(self, "on-bank-save", "perform-bank-save");
    listenObject(self, "on-preset-load", "perform-preset-load");
    listenObject(self, "on-preset-save", "perform-preset-save");
    return nullptr;
}

CError* CPresetManager::initChilds()
{
    if (CError* error = CWinDrag::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // Both lists are found relative to this view through attribute paths. The bank list may be
    // missing; onPresetUpdate and updateButtons then treat shared bank 0 as the only bank.
    bankList = dynamic_cast<CTextView*>(findObjectByPath(CString::concat(".", getAttrString("bank-list-path"))));
    presetList = dynamic_cast<CTextView*>(findObjectByPath(CString::concat(".", getAttrString("preset-list-path"))));
    if (!presetList)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CPresetManager_initChilds_NoPresetList No preset list view found.");

    const CString& presets = presetList->getFullName();
    // A selection change in either list rebuilds both lists and the buttons. A double click
    // activates a preset, and editing a row's text renames the preset or bank.
    listenObject(presets, "selected-paragraph-changed", "preset-update");
    listenObject(presets, "paragraph-dbl-clicked", "preset-activate");
    listenObject(presets, "paragraph-text-changed", "preset-rename");
    if (bankList) {
        listenObject(bankList->getFullName(), "selected-paragraph-changed", "preset-update");
        listenObject(bankList->getFullName(), "paragraph-text-changed", "bank-rename");
    }

    // Each path ends in ".", so every name from the tables is looked up as a child. A button that
    // is not found stays null, and updateButtons skips it.
    const CString bankPath = CString::concat(CString::concat(".", getAttrString("bank-buttons-path")), ".");
    for (std::int32_t i = 0; i < kBankButtonCount; ++i)
        bankButtons[i] = dynamic_cast<CView*>(findObjectByPath(CString::concat(bankPath, kBankButtonNames[i])));
    const CString presetPath = CString::concat(CString::concat(".", getAttrString("preset-buttons-path")), ".");
    for (std::int32_t i = 0; i < kPresetButtonCount; ++i)
        presetButtons[i] = dynamic_cast<CView*>(findObjectByPath(CString::concat(presetPath, kPresetButtonNames[i])));

    const CString& registry = getAttrString("param-registry");
    // listenRegistry sets listenId. Until then isListening is false, and the Session Bank and
    // Factory ROM rows show no preset names.
    if (!registry.isEmpty()) {
        // Without a client there is no registry to follow; the reference has logged it.
        if (CAudioInterfaceClient* link = client.resolve())
            link->listenRegistry(registry, this, listenId);
    }
    storeName = getAttrString("store-name");
    // Without a store name, no shared banks are read or followed.
    if (!storeName.isEmpty())
        listListener.setStore(&store(), storeName);
    // The banks are read before the first list rebuild. kOpening lets an unreadable stored file be
    // copied aside.
    showStoredBanks(EBanksRead::kOpening);
    if (CError* error = onPresetUpdate())
        return addError(error, ZEL_HERE, getFullName());
    // Only a bank list has a remembered selection to restore.
    if (bankList) {
        if (CError* error = restoreSelection())
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

void CPresetManager::detachListeners()
{
    // The selection is written while both lists still exist; restoreSelection reads it back from
    // the same local entry.
    if (bankList && presetList)
        saveSelection();
    // Stops the store's change notices before the base class detaches the rest.
    listListener.setNotifier(nullptr);
    // Resetting listenId makes isListening and listeningClient report no link afterwards.
    if (isListening()) {
        if (CAudioInterfaceClient* link = client.resolve())
            link->unlistenRegistry(listenId);
        listenId = kNotListening;
    }
    CWinDrag::detachListeners();
}

CAudioInterfaceClient* CPresetManager::listeningClient() { return isListening() ? client.resolve() : nullptr; }

// --- What the processor and the store report

void CPresetManager::onRegistryUpdate(bool isFactoryBank, const CString& registryId, const CStringArray& presetNames,
                                      std::int32_t current)
{
    // Factory names and programs arrive in separate updates. Only a program update carries the
    // current program, which onPresetUpdate highlights in the Session Bank.
    registryStoreName = registryId;
    if (isFactoryBank) {
        factoryNames = presetNames;
    } else {
        programNames = presetNames;
        currentProgram = std::uint32_t(current);
    }
    // The callback returns nothing, so a failed rebuild is shown to the user rather than passed
    // up.
    showErrorMessage(kListsNotShown, onPresetUpdate());
}

CAppData& CPresetManager::store() const
{
    // is-global-data chooses between the global and the local app data.
    return globalOrLocalAppData(isGlobalData);
}

CError* CPresetManager::onSharedBanksUpdate()
{
    showStoredBanks(EBanksRead::kStoreTold);
    return nullptr;
}

bool CPresetManager::showStoredBanks(EBanksRead why)
{
    if (storeName.isEmpty())
        return false;
    CByteBuffer block;
    // Only kNew goes on to parse the block. Every other answer leaves the banks on screen
    // untouched.
    switch (banksReader.read(store(), storeName, why != EBanksRead::kStoreTold, block)) {
    case CSharedBanksReader::ERead::kNew:
        break;
    case CSharedBanksReader::ERead::kNothingStored:
        // A file that fails its own check reads as nothing: it is kept before a change replaces
        // it. Banks that memory ran out for are not damaged: the window keeps the banks it shows
        // (every change is made to the stored banks), and the store has logged it.
        if (why == EBanksRead::kOpening) {
            // A stored file that cannot be read is copied aside only when the window opens. The
            // user is told only when a copy name comes back.
            const CString copyName = store().keepDamagedFile(storeName, kAppDataList, CAudioPresetBank::kMaxListBlockSize);
            if (!copyName.isEmpty())
                tellDamaged(copyName);
        }
        return false;
    case CSharedBanksReader::ERead::kSame:
    case CSharedBanksReader::ERead::kNoMemory:
        return false;
    }
    CPtrArray<CAudioPresetBank> banks;
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    // The allocator's failure count is sampled around the parse to tell running out of memory from
    // damaged data. For example, a count of 4 before and 5 after, together with an error, keeps
    // the old banks on screen and does not mark the block as shown.
    const std::uint64_t failedAllocations = CZelMemAllocator::failedAllocationCount();
    CError* readError = readBankList(reader, banks);
    if (readError && CZelMemAllocator::failedAllocationCount() != failedAllocations) {
        showErrorMessage("Your shared banks could not be read: memory ran out. The window keeps the banks it showed, "
                         "and the stored banks stay as they are.",
                         addError(readError, ZEL_HERE, getFullName()));
        return false;
    }
    // The selection is captured by identity before the swap, because another process may have
    // added, deleted or reordered banks and shifted the indexes.
    const CBankRef selectedBankBefore = selectedBankRef();
    const CPresetRef selectedPresetBefore = presetRef(selectedSharedBank(), selectedPreset());
    sharedBanks.swap(banks);
    // An error without an allocation failure means damage: the readable banks are shown, and the
    // raw block is kept aside before any save can replace it.
    if (readError)
        keepDamagedEntry(block);
    // The block is recorded as shown only after the banks are swapped in; the early return above
    // leaves the reader's record as it was.
    banksReader.markShown(std::move(block));
    keepSelection(selectedBankBefore, selectedPresetBefore);
    showErrorMessage(kListsNotShown, onPresetUpdate());
    // Damage is reported after the lists are rebuilt, so the message matches what the window now
    // shows.
    showErrorMessage(kBanksNotRead, readError ? addError(readError, ZEL_HERE, getFullName()) : nullptr);
    return true;
}

CBankRef CPresetManager::selectedBankRef() const
{
    // Rows 0 and 1 are the fixed banks and stand for no shared bank, so they give an empty
    // reference. Without a bank list, shared bank 0 is meant.
    return bankList && selectedBank() < 2 ? CBankRef() : CBankRef::of(sharedBanks, selectedSharedBank());
}

CPresetRef CPresetManager::presetRef(std::int32_t k, std::int32_t p) const
{
    // An index out of range, such as -1 for no selection, gives an empty reference.
    if (k < 0 || k >= sharedBanks.count() || p < 0 || p >= sharedBanks[k].getPresetCount())
        return CPresetRef();
    return CPresetRef { p, sharedBanks[k].getPreset(p).name };
}

void CPresetManager::keepSelection(const CBankRef& bank, const CPresetRef& preset)
{
    // There is nothing to follow when no list exists or the reference names no shared bank.
    if (!bankList || bank.index < 0)
        return;
    const std::int32_t k = bank.findIn(sharedBanks);
    if (k < 0)
        return; // gone: the list brings the selection into range
    // Shared bank k sits at list row k + 2, after the two fixed rows. For example, a bank that
    // moved from index 1 to index 3 is reselected at row 5.
    if (k != bank.index)
        showSelectedParagraph(*bankList, k + 2);
    if (preset.index < 0)
        return;
    const std::int32_t p = preset.findIn(sharedBanks[k]);
    // The preset row is only remembered here, because the preset list is rebuilt, and the row
    // applied, in onPresetUpdate.
    if (p >= 0 && p != preset.index)
        pendingPresetSelection = p;
}

CError* CPresetManager::onMouseEnter()
{
    // The result is ignored: the base handler has to run whether or not the banks changed.
    showStoredBanks(EBanksRead::kPointer);
    return CWinDrag::onMouseEnter();
}

void CPresetManager::keepDamagedEntry(const CByteBuffer& block)
{
    // The first save after a damaged read writes only the banks that could be read: the
    // bytes of the others would be gone. Each damaged block gets its own copy; one that is
    // kept already is not kept twice.
    for (std::int32_t i = 1; i <= CAppData::kMaxDamagedCopies; ++i) {
        // Compares the block with each existing numbered copy, from 1 to kMaxDamagedCopies. A
        // byte-identical copy is reported instead of writing a duplicate.
        const CString copyName = CAppData::damagedCopyName(storeName, i);
        CByteBuffer kept;
        store().readData(copyName, kept, kAppDataList, CAudioPresetBank::kMaxListBlockSize, false);
        if (kept.getSize() == block.getSize()
            && std::equal(kept.getData(), kept.getData() + kept.getSize(), block.getData())) {
            tellDamaged(copyName);
            return;
        }
    }
    // When no copy matches, the store picks the next copy name and the block is written there.
    const CString copyName = store().nextDamagedCopyName(storeName);
    store().writeData(copyName, block, this, kAppDataList);
    tellDamaged(copyName);
}

void CPresetManager::tellDamaged(const CString& copyName)
{
    // The flag lasts for the view's lifetime, so repeated damaged reads raise only one popup.
    if (damagedEntryKept)
        return;
    damagedEntryKept = true;
    showErrorPopup(CString::concat(CString::concat("Some of your shared banks could not be read. The stored banks "
                                                   "were kept unchanged as \"",
                                                   copyName),
                                   "\"."),
                   CString("Shared banks"), true);
}

// --- The lists

CString CPresetManager::displayName(const CString& storedName)
{
    CString prefix, name;
    // The stored name carries a prefix; only the part after it is shown.
    splitPresetName(storedName, prefix, name);
    return name;
}

CString CPresetManager::shownName(CTextView& list, std::int32_t row)
{
    // The lists hold escaped markup, so the shown text is unescaped back to the model's form.
    return unescapeMarkup(list.getWrapper().getParagraph(row).displayText);
}

void CPresetManager::getSharedBankPresetNames(std::int32_t bank, CStringArray& out) const
{
    // A bank index out of range appends nothing, which leaves the preset list empty.
    if (bank < 0 || bank >= sharedBanks.count())
        return;
    const CAudioPresetBank& presets = sharedBanks[bank];
    for (std::int32_t i = 0; i < presets.getPresetCount(); ++i) {
        const CAudioPreset& preset = presets.getPreset(i);
        // Names are escaped for the text view's markup. When routing is checked, a preset whose
        // entries do not fit the mid-side and sidechain setup is shown with "(n/a) " in front.
        CString name = escapeMarkup(displayName(preset.name));
        if (isCheckRoutingCompatibility && !matchesIOSetup(preset.entries, isMidSide, isSidechain))
            name = CString::concat("(n/a) ", name);
        out.add(name);
    }
}

CValueList* CPresetManager::textSource(CTextView& list)
{
    // The "text-source" path is resolved relative to the list itself.
    return dynamic_cast<CValueList*>(list.findObjectByPath(list.getAttrString("text-source")));
}

void CPresetManager::showSelectedParagraph(CTextView& list, std::int32_t row)
{
    list.getWrapper().setSelectedParagraph(row);
    list.invalidate();
}

CError* CPresetManager::onPresetUpdate()
{
    // With no preset list or no value source behind it, there is nothing to rebuild.
    CValueList* presetSource = presetList ? textSource(*presetList) : nullptr;
    if (!presetSource)
        return nullptr;
    // The highlight is cleared first; only the Session Bank sets it again, on the current program.
    presetList->getWrapper().setHighlightedParagraph(-1);
    CStringArray names;
    bool sessionShown = false;
    CValueList* bankSource = bankList ? textSource(*bankList) : nullptr;
    // Without a bank list there are no bank rows that could fail, so the banks count as shown.
    bool banksShown = !bankSource;
    if (bankSource) {
        banksShown = showBankRows(*bankSource);
        // The bank selection is settled against the new rows before it decides which names the
        // preset list gets.
        if (CError* error = bankList->setSelectedParagraph(false))
            return addError(error, ZEL_HERE, getFullName());
        const std::int32_t b = bankList->getWrapper().getSelectedParagraph();
        // Row 1 gives the factory names and row 0 the programs, but only while the registry is
        // being followed. Row b of 2 or more gives shared bank b - 2. With no selection (-1), the
        // preset list stays empty.
        if (b == 1 && isListening()) {
            for (const CString& name : factoryNames)
                names.add(escapeMarkup(displayName(name)));
        } else if (b == 0 && isListening()) {
            for (const CString& name : programNames)
                names.add(escapeMarkup(displayName(name)));
            sessionShown = true;
        } else if (b >= 2) {
            getSharedBankPresetNames(b - 2, names);
        }
    } else {
        getSharedBankPresetNames(0, names);
    }

    if (CError* error = presetSource->setValues(names))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = presetList->setSelectedParagraph(false))
        return addError(error, ZEL_HERE, getFullName());
    if (sessionShown)
        presetList->getWrapper().setHighlightedParagraph(std::int32_t(currentProgram));
    // A remembered preset row is applied once the list has rows. A row past the end is dropped:
    // pending 5 with 3 names selects nothing and clears the pending row.
    if (pendingPresetSelection >= 0 && names.count() > 0) {
        if (pendingPresetSelection < names.count())
            showSelectedParagraph(*presetList, pendingPresetSelection);
        pendingPresetSelection = -1;
    }
    if (CError* error = updateButtons())
        return addError(error, ZEL_HERE, getFullName());
    // A rename asked for before the rebuild starts now, on the rebuilt rows. A bank rename also
    // needs a shared bank row that the list really shows.
    if (pendingBankRename) {
        pendingBankRename = false;
        if (bankList && banksShown && selectedBank() >= 2) {
            if (CError* error = bankList->checkCanRename(-1, true))
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    if (pendingPresetRename) {
        pendingPresetRename = false;
        if (CError* error = presetList->checkCanRename(-1, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

bool CPresetManager::showBankRows(CValueList& source)
{
    const char* const fixedRows[] = { "Session Bank", "Factory ROM" };
    CStringArray rows;
    for (const char* row : fixedRows)
        rows.append(row);
    for (const CAudioPresetBank& bank : sharedBanks)
        rows.add(escapeMarkup(bank.name));
    CError* error = nullptr;
    // The count check catches appends that ran out of memory. There must be two fixed rows plus
    // one per shared bank; 3 banks need 5 rows.
    if (rows.count() == sharedBanks.count() + 2) {
        error = source.setValues(rows);
        // The list itself must show exactly these rows too, because it can also run out of memory
        // while taking them in.
        if (!error && showsRows(*bankList, rows))
            return true;
    }
    constexpr const char* kBanksNotShown = "The preset manager could not show your shared banks: memory ran out. "
                                           "Its list shows the session and factory banks until it can.";
    if (error)
        showErrorMessage(kBanksNotShown, error);
    else
        logProblem(kBanksNotShown);
    // The fixed rows stand for no shared bank, and need little memory of their own.
    rows.clear();
    for (const char* row : fixedRows)
        rows.append(row);
    // The error is discarded because the failure was already reported just above.
    destroyError(source.setValues(rows)); // told above
    return false;
}

bool CPresetManager::showsRows(CTextView& list, const CStringArray& rows)
{
    const CTextWrapper& wrapper = list.getWrapper();
    // Compares the row count first, then each row's source text in order.
    if (wrapper.getParagraphCount() != rows.count())
        return false;
    for (std::int32_t i = 0; i < rows.count(); ++i) {
        if (!(wrapper.getParagraph(i).sourceText == rows[i]))
            return false;
    }
    return true;
}

CError* CPresetManager::updateButtons()
{
    // Without a bank list, b counts as 0 but shared is true, because the only bank shown is shared
    // bank 0.
    const std::int32_t b = bankList ? bankList->getWrapper().getSelectedParagraph() : 0;
    const bool shared = !bankList || b >= 2;
    const CValueList* presetSource = textSource(*presetList);
    const std::int32_t rows = presetSource ? presetSource->getCount() : 0;
    // No preset rows means the list shows its placeholder, so a selected paragraph alone does not
    // mean a preset is selected.
    const bool placeholder = rows == 0;
    const std::int32_t p = presetList->getWrapper().getSelectedParagraph();
    const bool presetSelected = p >= 0 && !placeholder;
    // True when the selected row is the one highlighted as the session's current program.
    const bool onCurrentProgram = p == presetList->getWrapper().getHighlightedParagraph();

    // Why a button is disabled, as the window's description words it; null: enabled. The
    // selected bank is one of the two fixed rows, or none is selected.
    const char* const bankReason
        = b == 0 ? "hint-disabled-session-bank" : (b == 1 ? "hint-disabled-factory-bank" : "hint-disabled-no-bank");
    const char* const presetReason = placeholder ? "hint-disabled-empty-bank" : "hint-disabled-no-preset";
    // Load never works in Factory ROM, and works in the Session Bank only on the current program.
    // In a shared bank it stays enabled even with no preset selected.
    const char* presetLoadReason = nullptr;
    if (b == 1)
        presetLoadReason = "hint-disabled-factory-bank";
    else if (bankList && b == 0 && !onCurrentProgram)
        presetLoadReason = "hint-disabled-not-current-program";
    else if (!presetSelected && !shared)
        presetLoadReason = bankReason;
    // Among the bank buttons only delete depends on the selection, and it needs a shared bank.
    // Add, load and save are never disabled here.
    const char* const bankDisabled[kBankButtonCount] = { nullptr, shared ? nullptr : bankReason, nullptr, nullptr };
    // Preset add needs a shared bank. Delete and replace need a shared bank and a selected preset.
    // Save, activate and set-default need only a selected preset, in any bank.
    const char* const presetDisabled[kPresetButtonCount] = {
        shared ? nullptr : bankReason,
        !shared ? bankReason : (presetSelected ? nullptr : presetReason),
        !shared ? bankReason : (presetSelected ? nullptr : presetReason),
        presetLoadReason,
        presetSelected ? nullptr : presetReason,
        presetSelected ? nullptr : presetReason,
        presetSelected ? nullptr : presetReason,
    };
    const auto explain = [this](CView& view, const char* reason) {
        showErrorMessage(kButtonsNotUpdated,
                         view.setAttrStringVerbatim(CString("hint-disabled"), getAttrString(reason), true));
    };
    const auto apply = [&](CView* button, const char* reason) {
        if (!button)
            return;
        // The reason first: a button that stays disabled for another reason says the new one.
        if (reason)
            explain(*button, reason);
        // Errors are shown rather than returned, so that the remaining buttons still get updated.
        showErrorMessage(kButtonsNotUpdated, button->setDisabled(reason != nullptr));
    };
    for (std::int32_t i = 0; i < kBankButtonCount; ++i)
        apply(bankButtons[i], bankDisabled[i]);
    for (std::int32_t i = 0; i < kPresetButtonCount; ++i)
        apply(presetButtons[i], presetDisabled[i]);
    // The preset list disables itself while it shows its placeholder.
    if (placeholder)
        explain(*presetList, bankList && b < 0 ? "hint-disabled-no-bank" : "hint-disabled-empty-bank");

    // Sort shows only for a shared bank with at least two presets; a shared bank holding one
    // preset hides it. Without a bank list, only the preset count decides.
    const bool sortHidden = placeholder || rows < 2 || (bankList && b < 2);
    if (CError* error = setAttrInt(CString("is-sort-button-hidden"), sortHidden ? 1 : 0, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- The remembered selection

CError* CPresetManager::restoreSelection()
{
    // Stored as "bank preset" rows. Anything other than two parts, a bank row outside the rebuilt
    // list, or a negative preset row is ignored.
    const CString stored = readAppDataString(appDataLocal, CString("preset-manager-selection"), CString());
    if (stored.isEmpty())
        return nullptr;
    CStringArray parts;
    stored.split(parts, ' ', true, true);
    if (parts.count() != 2)
        return nullptr;
    const std::int32_t r = parts[0].toInt(0);
    const std::int32_t p = parts[1].toInt(0);
    const CValueList* banks = textSource(*bankList);
    const std::int32_t bankRows = banks ? banks->getCount() : 0;
    if (r < 0 || r >= bankRows || p < 0)
        return nullptr;
    showSelectedParagraph(*bankList, r);
    // The preset row is checked against the list only when it is rebuilt, where a row past the end
    // is dropped.
    pendingPresetSelection = p;
    if (CError* error = onPresetUpdate())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CPresetManager::saveSelection()
{
    // Rows are saved as shown, including -1 for no selection; restoreSelection ignores a negative
    // bank or preset row.
    const CString text = CString::concat(CString::concat(CString::fromInt(bankList->getWrapper().getSelectedParagraph()), " "),
                                         CString::fromInt(presetList->getWrapper().getSelectedParagraph()));
    writeAppDataString(appDataLocal, CString("preset-manager-selection"), text, this);
}

} // namespace zel
