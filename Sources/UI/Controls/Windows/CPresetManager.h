#pragma once

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/Array.h"
#include "Core/StringArray.h"
#include "Core/Target.h"
#include "Core/TreeMap.h"
#include "Core/WriteSeqBuffer.h"
#include "Other/ParamInterfaceClient.h"
#include "UI/Controls/Windows/CWinDrag.h"
#include "UI/Presets/SharedBankChange.h"
#include "UI/Presets/SharedBanksListener.h"
#include "UI/Presets/SharedBanksReader.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CParamGroupSelector;
class CPresetManager;
class CTextView;
class CValueList;

// The preset manager window's draggable root view (class tag "ui:preset-manager"): a bank list of
// "Session Bank" (the registry's programs), "Factory ROM" (its factory bank) and the shared
// banks (the user's own, kept in the app data entry "store-name"), and the list of the
// selected bank's presets, with the commands that add, rename, delete, sort, activate and
// store presets and banks, and load and save them as ".cpf" and ".cbf" files through the
// file dialog. Commands on the two fixed rows go to the processor over the link; the answers
// come back as registry data. Failures of files raise the events "error-bank-load",
// "error-bank-save", "error-preset-load", "error-preset-save" and "error-preset-type" on the
// view's commands, with the failure's cause as "title-message" when there is one, which the
// window's description turns into error windows. Main thread.
class CPresetManager : public CWinDrag, public CParamInterfaceRegistryListener {
public:
    static CObject* create() { return new CPresetManager(); }
    static void initClassInfo(ClassInfo& info);

    static constexpr std::uint32_t kNotListening = ~0u;
    enum { kBankAdd, kBankDelete, kBankLoad, kBankSave, kBankButtonCount };
    enum {
        kPresetAdd,
        kPresetDelete,
        kPresetReplace,
        kPresetLoad,
        kPresetSave,
        kPresetActivate,
        kPresetSetDefault,
        kPresetButtonCount
    };

    // A request to the processor whose answer is awaited.
    struct CPendingRequest {
        bool saveFile = false;    // write the preset to path
        bool bankFile = false;    // write the bank to path
        bool addToShared = false; // file the preset into the shared bank asked for
        bool insert = false;      // before the selected preset
        bool replace = false;     // over the confirmed preset, when it is still there
        bool setDefault = false;  // store as the default preset
        CString path;
        // The shared bank, as it was when asked: other windows and processes may add, delete
        // or reorder banks before the answer comes.
        CBankRef bank;
        // For a replace: the preset the user confirmed.
        CPresetRef preset;
    };

    CPresetManager();
    ~CPresetManager() override;

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    void detachListeners() override;
    // The pointer comes back to the window: it shows the shared banks as stored now, which
    // another process may have changed.
    [[nodiscard]] CError* onMouseEnter() override;

    // --- What the processor reports
    void onRegistryListenStarted() override {}
    void onRegistryUpdate(bool isFactoryBank, const CString& registryId, const CStringArray& presetNames,
                          std::int32_t current) override;
    [[nodiscard]] CError* onPresetData(std::uint32_t tag, const CAudioPreset& preset) override;
    [[nodiscard]] CError* onBankData(std::uint32_t tag, const CAudioPresetBank& bank) override;
    void onRegistryDataFailed(std::uint32_t tag, bool isPreset) override;

    // --- Events
    [[nodiscard]] virtual CError* onBankAdd(CAttrMap& params);
    [[nodiscard]] virtual CError* onBankCanRename();
    [[nodiscard]] virtual CError* onBankDelete();
    [[nodiscard]] virtual CError* onBankLoad();
    [[nodiscard]] virtual CError* onBankRename();
    [[nodiscard]] virtual CError* onBankSave();
    [[nodiscard]] virtual CError* onBankSort();
    [[nodiscard]] virtual CError* onPerformBankLoad(CAttrMap& params);
    [[nodiscard]] virtual CError* onPerformBankSave(CAttrMap& params);
    [[nodiscard]] virtual CError* onPerformPresetLoad(CAttrMap& params);
    [[nodiscard]] virtual CError* onPerformPresetSave(CAttrMap& params);
    [[nodiscard]] virtual CError* onPresetActivate();
    [[nodiscard]] virtual CError* onPresetAdd(CAttrMap& params);
    [[nodiscard]] virtual CError* onPresetCanRename();
    [[nodiscard]] virtual CError* onPresetDelete();
    [[nodiscard]] virtual CError* onPresetLoad();
    [[nodiscard]] virtual CError* onPresetRename(CAttrMap& params);
    [[nodiscard]] virtual CError* onPresetReplace();
    [[nodiscard]] virtual CError* onPresetSave();
    [[nodiscard]] virtual CError* onPresetSetDefault();
    // "preset-update": rebuilds both lists and the buttons.
    [[nodiscard]] virtual CError* onPresetUpdate();
    // "shared-banks-update": shows the shared banks as stored now.
    [[nodiscard]] virtual CError* onSharedBanksUpdate();

    // --- State, for the window's tests
    const CPtrArray<CAudioPresetBank>& getSharedBanks() const noexcept { return sharedBanks; }
    const CTreeMap<std::uint32_t, CPendingRequest>& getRequests() const noexcept { return requests; }
    std::uint32_t getListenId() const noexcept { return listenId; }
    CView* getBankButton(std::int32_t i) const noexcept { return bankButtons[i]; }
    CView* getPresetButton(std::int32_t i) const noexcept { return presetButtons[i]; }
    CTextView* getBankList() const noexcept { return bankList; }
    CTextView* getPresetList() const noexcept { return presetList; }

private:
    // The window's problems in the user's words; what caused them follows in the log.
    static constexpr const char* kBanksNotRead =
        "The preset manager could not read all of your shared banks; it shows those it could read.";
    static constexpr const char* kListsNotShown =
        "The preset manager could not show its lists anew; they show what they showed before.";
    static constexpr const char* kButtonsNotUpdated =
        "The preset manager could not update its buttons; they keep their last state.";

    // --- Lists and storage (CPresetManager.cpp)
    CAppData& store() const;
    // Why the window reads the shared banks: it opens, and keeps aside a stored file that holds
    // no banks it can read; the pointer comes to it; or the store told of a change. The first
    // two take in what another process stored first.
    enum class EBanksRead { kOpening, kPointer, kStoreTold };
    // Shows the shared banks as the store holds them when they are not those shown; true when
    // it showed them anew (problems are logged).
    bool showStoredBanks(EBanksRead why);
    // Keeps a copy of a shared-banks entry that could not be read, before anything is saved
    // over it, and tells the user.
    void keepDamagedEntry(const CByteBuffer& block);
    // Tells the user, once per window, where the unreadable banks were kept.
    void tellDamaged(const CString& copyName);
    // Makes the change to the shared banks as stored now and shows the banks it left; false
    // when it could not be made (logged).
    bool changeSharedBanks(CSharedBankChange& change);
    // Selects again the bank and preset that were selected, where a reload moved them.
    void keepSelection(const CBankRef& bank, const CPresetRef& preset);
    // The selected shared bank and preset as the user sees them.
    CBankRef selectedBankRef() const;
    CPresetRef presetRef(std::int32_t k, std::int32_t p) const;
    void getSharedBankPresetNames(std::int32_t bank, CStringArray& out) const;
    // The bank list's rows: the two fixed rows, then the shared banks. Where memory ran out for
    // them, in the rows or in the list that shows them, it keeps the fixed rows, so that it
    // neither says it holds nothing nor has a row stand for a bank it does not show; false then
    // (logged).
    bool showBankRows(CValueList& source);
    // Whether the list shows these rows and no other: one that memory ran out for shows fewer,
    // or some it showed before.
    static bool showsRows(CTextView& list, const CStringArray& rows);
    [[nodiscard]] CError* updateButtons();
    [[nodiscard]] CError* restoreSelection();
    void saveSelection();
    static CValueList* textSource(CTextView& list);
    static void showSelectedParagraph(CTextView& list, std::int32_t row);
    static CString displayName(const CString& storedName);
    // The name a row of a list shows, as the model writes it (the lists show names escaped).
    static CString shownName(CTextView& list, std::int32_t row);

    // --- Commands (CPresetManagerCommands.cpp)
    // The selected rows: b of the bank list (0 without one) and p of the preset list.
    std::int32_t selectedBank() const;
    std::int32_t selectedPreset() const;
    // The selected shared bank's index (b - 2; 0 without a bank list).
    std::int32_t selectedSharedBank() const;
    bool isListening() const noexcept { return listenId != kNotListening; }
    std::int32_t currentGroup() const;
    // The link client while listening to the registry; null otherwise.
    CAudioInterfaceClient* listeningClient();
    CPendingRequest& newRequest(std::uint32_t& id);
    void removeRequest(std::uint32_t id);
    [[nodiscard]] CError* requestCurrentState(bool replace, bool insert);
    // A preset's or bank's bytes in the file format; empty after a logged failure.
    template <typename T>
    static CByteBuffer serialised(const T& source);
    // Files the answer of a request into the shared bank it was made for.
    void fileIntoSharedBank(const CPendingRequest& request, const CAudioPreset& preset);
    void writeDefaultPreset(const CByteBuffer& data);

    // --- Files (CPresetManagerFiles.cpp)
    [[nodiscard]] CError* openFileDialog(std::uint32_t mode, bool bank, const CString& fileName);
    // Asks the instance for the selected fixed bank (preset -1) or its preset, to be written
    // to the file when it comes.
    void requestForFile(const CString& path, std::int32_t preset);
    [[nodiscard]] CError* writeBankFile(const CString& path, const CByteBuffer& data);
    [[nodiscard]] CError* writePresetFile(const CString& path, const CByteBuffer& data);
    // Accepts the stored name when its prefix is the registry's store name or the
    // compatible one, which becomes the registry's.
    [[nodiscard]] bool acceptStoredName(CString& storedName) const;

    CTreeMap<std::uint32_t, CPendingRequest> requests;
    CTextView* bankList = nullptr;
    CView* bankButtons[kBankButtonCount] = {};
    CView* presetButtons[kPresetButtonCount] = {};
    std::uint32_t listenId = kNotListening;
    std::uint32_t currentProgram = 0;
    CStringArray factoryNames;
    CTarget<CAudioInterfaceClient*> client;
    bool isCheckRoutingCompatibility = false;
    bool isGlobalData = false;
    bool isMidSide = false;
    bool isSidechain = false;
    std::uint32_t nextRequestId = ~0u;
    bool pendingBankRename = false;
    bool pendingPresetRename = false;
    std::int32_t pendingPresetSelection = -1;
    CParamGroupSelector* groupSelector = nullptr;
    CString registryStoreName;
    CTextView* presetList = nullptr;
    CPtrArray<CAudioPresetBank> sharedBanks;
    CSharedBanksReader banksReader;
    CSharedBanksListener<CPresetManager> listListener { this };
    CStringArray programNames;
    CString storeName;
    bool damagedEntryKept = false;
};

template <typename T>
CByteBuffer CPresetManager::serialised(const T& source)
{
    CWriteSeqBuffer buffer;
    CByteBuffer bytes;
    CError* error = source.write(buffer);
    if (!error)
        error = buffer.moveTo(bytes);
    showErrorMessage("A preset or bank could not be put into the form it is saved in; nothing of it is saved.", error);
    return bytes;
}

} // namespace zel
