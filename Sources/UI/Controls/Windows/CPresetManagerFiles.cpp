// CPresetManager: loading and saving preset files (".cpf") and bank files (".cbf") through
// the file dialog.

#include "UI/Controls/Windows/CPresetManager.h"

#include "Audio/AudioParamRegistry.h"
#include "Core/CompressedFileSave.h"
#include "Core/WriteSeqBuffer.h"
#include "Other/AudioInterfaceClient.h"
#include "UI/Presets/CFileDialog.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"

namespace zel {

namespace {

// Opens the file dialog for bank files and preset files and carries out its answers: a chosen file
// is loaded into the shared banks, or into the processor on fixed row 0, and a shared bank or
// preset is saved to the chosen path. The dialog's answers come back as the result events named in
// openFileDialog, and the perform handlers read "path" and "filename" through chosenFile. Saving a
// fixed row first needs the processor's data: requestForFile files a pending request, and
// onBankData (or onPresetData for a preset) writes the file when the answer with that id arrives.
// Every loaded preset name must pass acceptStoredName before any change is made.
constexpr const char* kBankExt = "cbf";
constexpr const char* kPresetExt = "cpf";

CString stringParam(const CAttrMap& params, const char* name)
{
    const CAttrValue* value = params.get(name);
    // A missing value or one of another type reads as empty, which chosenFile then takes as
    // nothing chosen.
    return value && value->getType() == AttributeType::String ? value->getString() : CString();
}

// "path" followed by "filename"; empty when nothing was chosen or no dialog could be shown
// (which the user is told).
CString chosenFile(CView& requester, const CAttrMap& params, bool bank)
{
    // When showFailure reports a dialog failure, the result is empty and the caller loads or saves
    // nothing.
    if (CFileDialog::showFailure(requester, params, CString(bank ? "Bank file" : "Preset file")))
        return CString();
    const CString name = stringParam(params, "filename");
    // The two strings are joined as they are, with no separator put between them.
    return name.isEmpty() ? name : CString::concat(stringParam(params, "path"), name);
}

} // namespace

CError* CPresetManager::openFileDialog(std::uint32_t mode, bool bank, const CString& fileName)
{
    const bool save = mode == CFileDialog::kModeSave;
    CFileDialog::CRequest request;
    request.mode = mode;
    request.fileName = fileName;
    // The dialog offers exactly one file type, keyed by its extension: "cbf" for banks, "cpf" for
    // presets.
    request.fileTypes[CString(bank ? kBankExt : kPresetExt)] =
        CString(bank ? "Compressed bank files" : "Compressed preset files");
    // The result event decides which answer arrives; a bank save, for instance, sends
    // "on-bank-save".
    request.resultEvent = bank ? (save ? "on-bank-save" : "on-bank-load") : (save ? "on-preset-save" : "on-preset-load");
    request.folderKey = bank ? "defpath-bank" : "defpath-preset";
    // The error is shown here rather than returned, so each caller returns nullptr whether or not
    // a dialog opened.
    if (CError* error = CFileDialog::open(*this, request)) {
        // The user asked for a file: tell why no dialog comes (a program to install, say).
        showError(error, CString(bank ? "Bank file" : "Preset file"), true);
    }
    return nullptr;
}

CError* CPresetManager::onBankLoad() { return openFileDialog(CFileDialog::kModeOpen, true, CString()); }

CError* CPresetManager::onPresetLoad() { return openFileDialog(CFileDialog::kModeOpen, false, CString()); }

CError* CPresetManager::onBankSave()
{
    // Without a bank list, the suggested file name is only the "filename-prefix" attribute.
    const CString row = bankList ? shownName(*bankList, selectedBank()) : CString();
    return openFileDialog(CFileDialog::kModeSave, true, CString::concat(getAttrString("filename-prefix"), row));
}

CError* CPresetManager::onPresetSave()
{
    const CString row = shownName(*presetList, presetList->getWrapper().getSelectedParagraph());
    return openFileDialog(CFileDialog::kModeSave, false, CString::concat(getAttrString("filename-prefix"), row));
}

// A negative preset asks for the whole bank, any other value asks for that one preset. The path
// stays in the pending request until the answer with the same id arrives.
void CPresetManager::requestForFile(const CString& path, std::int32_t preset)
{
    CAudioInterfaceClient* link = listeningClient();
    if (!link)
        return;
    std::uint32_t id;
    CPendingRequest& request = newRequest(id);
    request.path = path;
    // Only bank row 1 asks for the factory set; every other row asks for the processor's own
    // programs.
    const bool factory = selectedBank() == 1;
    if (preset < 0) {
        request.bankFile = true;
        link->requestBank(listenId, id, factory);
    } else {
        request.saveFile = true;
        link->requestPreset(listenId, id, factory, preset, -1);
    }
}

// A failed save leaves the old file as it was: the new one replaces it only when complete.
CError* CPresetManager::writeBankFile(const CString& path, const CByteBuffer& data)
{
    // The failure is shown under "error-bank-save", and raiseFailure's result goes back to the
    // caller.
    if (CError* error = saveCompressedFile(path, data, kBankBlockTag))
        return CFileDialog::raiseFailure(*this, "error-bank-save", error);
    return nullptr;
}

CError* CPresetManager::writePresetFile(const CString& path, const CByteBuffer& data)
{
    if (CError* error = saveCompressedFile(path, data, kPresetBlockTag))
        return CFileDialog::raiseFailure(*this, "error-preset-save", error);
    return nullptr;
}

// The prefix split from the stored name decides the outcome. The registry's own prefix is accepted
// unchanged; the prefix in "preset-id-compat" is rewritten to the registry's, so with registry "A"
// and compat "B" the name becomes "A:" plus the name part. Any other prefix is refused.
bool CPresetManager::acceptStoredName(CString& storedName) const
{
    CString prefix, name;
    splitPresetName(storedName, prefix, name);
    if (prefix == registryStoreName)
        return true;
    const CString& compatible = getAttrString("preset-id-compat");
    // An empty compat attribute turns this case off, so an empty prefix can never match it.
    if (compatible.isEmpty() || !(prefix == compatible))
        return false;
    storedName = CString::concat(CString::concat(registryStoreName, ":"), name);
    return true;
}

// --- Banks

CError* CPresetManager::onPerformBankLoad(CAttrMap& params)
{
    // The clamp keeps j between -1 and count-1. The fixed rows give -2 and -1, so the new bank
    // goes first, and a selection past the end falls back to the last bank. With no banks, j ends
    // at -1.
    std::int32_t j = std::max(selectedSharedBank(), -1);
    if (j >= sharedBanks.count())
        j = sharedBanks.count() - 1;
    const CString file = chosenFile(*this, params, true);
    if (file.isEmpty())
        return nullptr;
    CAudioPresetBank loaded;
    if (CError* error = loaded.loadFile(file))
        return CFileDialog::raiseLoadFailure(*this, "error-bank-load", file, EPresetFileKind::kBank, error);
    // One preset from another registry rejects the whole file before any change, so a bank is
    // never half added. Accepted names may be rewritten in place.
    for (std::int32_t i = 0; i < loaded.getPresetCount(); ++i)
        if (!acceptStoredName(loaded.getPreset(i).name))
            return CFileDialog::raiseFailure(*this, "error-bank-load", nullptr);
    // After the selected shared bank, first while a fixed row is selected.
    using EPlace = CSharedBankChange::EPlace;
    CSharedBankChange change = j >= 0 ? CSharedBankChange::addBank(loaded, EPlace::kAfter, CBankRef::of(sharedBanks, j))
                                      : CSharedBankChange::addBank(loaded, EPlace::kStart, CBankRef());
    // A negative bankIndex leaves the selection as it was.
    if (!changeSharedBanks(change) || change.bankIndex() < 0)
        return nullptr;
    if (bankList) {
        // The +2 skips the two fixed rows.
        showSelectedParagraph(*bankList, change.bankIndex() + 2);
        if (CError* error = onPresetUpdate())
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CPresetManager::onPerformBankSave(CAttrMap& params)
{
    const CString file = chosenFile(*this, params, true);
    if (file.isEmpty())
        return nullptr;
    // A negative k means a fixed row is selected; its bank must first be asked from the processor.
    const std::int32_t k = selectedSharedBank();
    if (k < 0) {
        requestForFile(file, -1);
        return nullptr;
    }
    if (k < sharedBanks.count())
        return writeBankFile(file, serialised(sharedBanks[k]));
    return nullptr;
}

CError* CPresetManager::onBankData(std::uint32_t tag, const CAudioPresetBank& bank)
{
    auto* node = requests.find(tag);
    if (!node)
        return nullptr;
    // An answer to a request that is not a bank-file request is only removed.
    if (node->value.bankFile) {
        if (CError* error = writeBankFile(node->value.path, serialised(bank)))
            return addError(error, ZEL_HERE, getFullName());
    }
    removeRequest(tag);
    return nullptr;
}

// --- Presets

CError* CPresetManager::onPerformPresetLoad(CAttrMap& params)
{
    const CString file = chosenFile(*this, params, false);
    if (file.isEmpty())
        return nullptr;
    CAudioPreset loaded;
    if (CError* error = loaded.loadFile(file))
        return CFileDialog::raiseLoadFailure(*this, "error-preset-load", file, EPresetFileKind::kPreset, error);
    if (!acceptStoredName(loaded.name))
        return CFileDialog::raiseFailure(*this, "error-preset-load", nullptr);
    const std::int32_t b = selectedBank();
    // On row 0 the preset goes straight to the processor and into no bank; a refusal is shown as
    // "error-preset-type". With no link, nothing happens.
    if (bankList && b == 0) {
        CAudioInterfaceClient* link = listeningClient();
        if (link && !link->activatePreset(listenId, loaded, -1))
            return CFileDialog::raiseFailure(*this, "error-preset-type", nullptr);
        return nullptr;
    }
    const std::int32_t k = selectedSharedBank();
    const std::int32_t p = selectedPreset();
    // p may be -1 when no preset is selected or the bank is empty; that passes the check and puts
    // the preset first.
    if (k < 0 || k >= sharedBanks.count() || p >= sharedBanks[k].getPresetCount())
        return nullptr;
    // After the selected preset, first when none is selected.
    using EPlace = CSharedBankChange::EPlace;
    CSharedBankChange change = CSharedBankChange::putPreset(CBankRef::of(sharedBanks, k), loaded,
                                                            p >= 0 ? EPlace::kAfter : EPlace::kStart, presetRef(k, p),
                                                            registryStoreName, loaded.name);
    // The selection moves only when the change went into the bank that is still selected.
    if (!changeSharedBanks(change) || change.bankIndex() != selectedSharedBank())
        return nullptr;
    showSelectedParagraph(*presetList, change.presetIndex());
    if (CError* error = updateButtons())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CPresetManager::onPerformPresetSave(CAttrMap& params)
{
    const CString file = chosenFile(*this, params, false);
    const std::int32_t p = selectedPreset();
    // The placeholder row gives p -1, so nothing is saved.
    if (file.isEmpty() || p < 0)
        return nullptr;
    const std::int32_t k = selectedSharedBank();
    // On a fixed row, the processor is asked for preset p, and the file is written when its answer
    // arrives.
    if (k < 0) {
        requestForFile(file, p);
        return nullptr;
    }
    if (k < sharedBanks.count() && p < sharedBanks[k].getPresetCount())
        return writePresetFile(file, serialised(sharedBanks[k].getPreset(p)));
    return nullptr;
}

} // namespace zel
