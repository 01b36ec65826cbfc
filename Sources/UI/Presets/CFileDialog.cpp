#include "UI/Presets/CFileDialog.h"

#include "Audio/AudioPreset.h"
#include "Core/AppData.h"
#include "Core/Error.h"
#include "Core/EventHub.h"
#include "Core/Globals.h"
#include "Core/MemoryReader.h"
#include "Core/ModuleInit.h"
#include "Core/Object.h"
#include "Core/RunLoop.h"
#include "Core/System.h"
#include "Core/TextMarkup.h"
#include "Core/WriteSeqBuffer.h"
#include "UI/Presets/FileDialogProgram.h"
#include "UI/Views/View.h"

namespace zel {

namespace {

CProcessGlobal<CFileDialogRegistry> fileDialogRegistryStore;

void createFileDialogRegistry() { fileDialogRegistryStore.create(); }
void destroyFileDialogRegistry() noexcept { fileDialogRegistryStore.destroy(); }

// The store and entry name of a folder key: "/name" is the global store's "name".
CAppData& folderStore(const CString& key, CString& name)
{
    const bool global = key.length() > 0 && key.charAt(0) == '/';
    name = global ? key.mid(1) : key;
    return globalOrLocalAppData(global);
}

void writeFolderMemory(const CString& key, const CString& folder)
{
    CWriteSeqBuffer buffer;
    CByteBuffer block;
    CError* error = buffer.writeString(folder);
    if (!error)
        error = buffer.moveTo(block);
    if (error) {
        showErrorMessage("The folder chosen in the file dialog could not be remembered; the next dialog starts where "
                         "this one did.",
                         addError(error, ZEL_HERE, key));
        return;
    }
    CString name;
    folderStore(key, name).writeData(name, block, nullptr, kAppDataRaw);
}

void postedOpen(void* context, std::uint64_t id)
{
    showErrorMessage("The file dialog could not be shown; what it was opened for is not done.",
                     CFileDialog::handleEvent(*static_cast<CFileDialogRegistry*>(context), std::uint32_t(id)));
}

void postedClose(void* context, std::uint64_t id)
{
    CFileDialog::handleClose(*static_cast<CFileDialogRegistry*>(context), std::uint32_t(id));
}

} // namespace

// --- The registry

ZEL_MODULE_GLOBAL(fileDialogRegistryGlobal, 26, createFileDialogRegistry, destroyFileDialogRegistry);

CFileDialogRegistry& CFileDialogRegistry::get()
{
    return fileDialogRegistryStore.get();
}

CFileDialogRegistry::CEntry CFileDialogRegistry::findRequest(std::uint32_t id)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    const auto* node = entries.find(id);
    return node ? node->value : CEntry();
}

std::uint32_t CFileDialogRegistry::addRequest(const CEntry& entry)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    const std::uint32_t id = nextId++;
    // Unlisted for lack of memory, the request's answer finds nobody waiting.
    (void)entries.set(id, entry);
    return id;
}

void CFileDialogRegistry::removeRequest(std::uint32_t id)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    if (auto* node = entries.find(id))
        entries.erase(node);
}

std::vector<std::uint32_t> CFileDialogRegistry::takeRequestsOf(std::uint32_t rootContextId)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    std::vector<std::uint32_t> taken;
    for (const auto& node : entries)
        if (node.value.rootContextId == rootContextId)
            taken.push_back(node.key);
    for (const std::uint32_t id : taken)
        entries.erase(entries.find(id));
    return taken;
}

bool CFileDialogRegistry::hasRequest(std::uint32_t id)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    return entries.find(id) != nullptr;
}

CFilePanel& CFileDialogRegistry::getPanel()
{
    static CFileDialogProgram program;
    std::lock_guard<std::recursive_mutex> hold(mutex);
    return panel ? *panel : program;
}

void CFileDialogRegistry::setPanel(CFilePanel* newPanel)
{
    std::lock_guard<std::recursive_mutex> hold(mutex);
    panel = newPanel;
}

// --- The dialog

CError* CFileDialog::readFolderMemory(const CString& key, CString& folder)
{
    CString name;
    CByteBuffer block;
    // Re-read each time: another instance's dialog may have moved on since.
    folderStore(key, name).readData(name, block, kAppDataRaw, kAppDataStringLimit, true);
    if (block.isEmpty())
        return nullptr;
    CMemoryReader reader(block.getData(), std::int32_t(block.getSize()));
    CString stored;
    if (CError* error = reader.readString(stored))
        return addError(error, ZEL_HERE, key);
    folder = stored;
    return nullptr;
}

void CFileDialog::splitPath(const CString& path, CString& folder, CString& name)
{
    const std::int32_t slash = path.findLast(CString("/"));
    folder = slash >= 0 ? path.mid(0, slash) : CString();
    name = slash >= 0 ? path.mid(slash + 1) : CString();
}

CString CFileDialog::sanitiseFileName(const CString& name)
{
    CString out = name;
    for (const char* c : { "|", "\\", "/", "*", "\"", ">", "<", "?" })
        out.replaceAll(c, " ");
    return out;
}

CString CFileDialog::withDefaultExt(const CString& name, const CString& defaultExt)
{
    if (name.isEmpty() || defaultExt.isEmpty() || !CSystem::getFileExt(name).isEmpty())
        return name;
    return CString::concat(CString::concat(name, "."), defaultExt);
}

CError* CFileDialog::open(CObject& requester, const CRequest& request)
{
    CFileDialogRegistry& registry = CFileDialogRegistry::get();
    // Refused here, so that no request waits for an answer that never comes.
    if (request.mode > kModeFolder)
        return addError(nullptr, ZEL_HERE, requester.getFullName(),
                        "@zelstr_CFileDialog_open_InvalidMode Invalid file dialog mode.");
    CFileDialogRegistry::CEntry entry;
    entry.loop = CRunLoop::current();
    if (!entry.loop)
        return addError(nullptr, ZEL_HERE, requester.getFullName(),
                        "@zelstr_CFileDialog_open_NoRunLoop The file dialog needs the run loop of the calling thread.");
    if (CError* error = registry.getPanel().checkAvailable())
        return addError(error, ZEL_HERE, requester.getFullName());
    entry.request = request;
    entry.requesterName = requester.getFullName();
    entry.rootContextId = requester.getRootContextId();
    CRequest& stored = entry.request;
    if (stored.mode == kModeSave)
        stored.fileName = sanitiseFileName(stored.fileName);
    if (stored.defaultExt.isEmpty() && stored.fileTypes.count() > 0)
        stored.defaultExt = stored.fileTypes.begin()->key;
    // A memory that cannot be read is no reason to refuse the dialog: it starts in the
    // default folder, and the next choice writes the memory anew.
    if (!stored.folderKey.isEmpty())
        if (CError* error = readFolderMemory(stored.folderKey, stored.folder))
            showErrorMessage("The folder last chosen in the file dialog could not be read; the dialog starts in the "
                             "default folder.",
                             addError(error, ZEL_HERE, requester.getFullName()));
    const std::uint32_t id = registry.addRequest(entry);
    if (!entry.loop->post(postedOpen, &registry, id)) {
        registry.removeRequest(id);
        return addError(nullptr, ZEL_HERE, requester.getFullName(),
                        "@zelstr_CFileDialog_open_NoMemory Not enough memory to open the file dialog.");
    }
    return nullptr;
}

CError* CFileDialog::handleEvent(CFileDialogRegistry& registry, std::uint32_t id)
{
    const CFileDialogRegistry::CEntry entry = registry.findRequest(id);
    if (!entry.loop)
        return nullptr;
    if (CError* error = registry.getPanel().show(id, entry))
        sendFailure(registry, id, addError(error, ZEL_HERE));
    return nullptr;
}

void CFileDialog::sendFailure(CFileDialogRegistry& registry, std::uint32_t id, CError* error)
{
    const CFileDialogRegistry::CEntry entry = registry.findRequest(id);
    CString text;
    if (!entry.loop || !takeErrorText(error, text, false)) {
        showErrorMessage("The file dialog failed after the window that opened it had gone; nothing more is done.", error);
        return;
    }
    CAttrMap params;
    params = entry.request.resultParams;
    params.getOrAdd("error").setString(text.trim());
    if (CError* failed = broadcastToRootContext(std::int32_t(entry.rootContextId), entry.requesterName,
                                                entry.request.resultEvent, params))
        showErrorMessage("The file dialog's failure could not be shown in the window that opened it; nothing more is "
                         "done.",
                         addError(failed, ZEL_HERE, entry.requesterName));
    if (!entry.loop->post(postedClose, &registry, id))
        registry.removeRequest(id);
}

bool CFileDialog::showFailure(CView& requester, const CAttrMap& result, const CString& title, const CString& owner)
{
    const CAttrValue* error = result.get("error");
    if (!error)
        return false;
    requester.showErrorPopup(error->getString(), title, true, owner);
    return true;
}

CError* CFileDialog::raiseFailure(CView& requester, const char* event, CError* cause, const CString& owner)
{
    CAttrMap params;
    if (!owner.isEmpty())
        params.getOrAdd("popup-owner").setString(owner);
    CString text;
    // Shown as written: the message quotes the file's name.
    if (takeErrorText(cause, text, false))
        params.getOrAdd("title-message").setString(escapeMarkup(text.trim()));
    if (CError* error = requester.runCommand(CString(event), &params))
        return addError(error, ZEL_HERE, requester.getFullName());
    return nullptr;
}

CError* CFileDialog::raiseLoadFailure(CView& requester, const char* event, const CString& fileName,
                                      EPresetFileKind kind, CError* cause, const CString& owner)
{
    const EPresetFileKind found = presetFileKindOf(fileName);
    if (found != kind && found != EPresetFileKind::kUnopened) {
        showErrorMessage("The chosen file holds another kind of data than was asked for; it is not loaded.", cause);
        cause = nullptr;
    }
    return raiseFailure(requester, event, cause, owner);
}

void CFileDialog::sendResult(CFileDialogRegistry& registry, std::uint32_t id, const CStringArray& list)
{
    const CFileDialogRegistry::CEntry entry = registry.findRequest(id);
    if (!entry.loop)
        return;
    const CRequest& request = entry.request;
    if (list.count() > 0 && !list[0].isEmpty()) {
        CString path = list[0];
        CAttrMap params;
        params = request.resultParams;
        if (list.count() == 1) {
            CString name;
            if (request.mode != kModeFolder) {
                const std::int32_t slash = path.findLast(CString("/"));
                name = slash < 0 ? path : path.mid(slash + 1);
                path = slash < 0 ? CString() : path.mid(0, slash + 1);
            }
            name = withDefaultExt(name, request.defaultExt);
            if (request.isMultiSelect) {
                params.getOrAdd("count").setInt(1);
                params.getOrAdd("0").setString(name);
            } else {
                params.getOrAdd("filename").setString(name);
            }
        } else {
            path.append(CString("/"));
            std::int32_t n = 0;
            for (std::int32_t i = 1; i < list.count(); ++i) {
                if (list[i].isEmpty())
                    continue;
                params.getOrAdd(CString::fromInt(n)).setString(withDefaultExt(list[i], request.defaultExt));
                ++n;
            }
            params.getOrAdd("count").setInt(n);
        }
        params.getOrAdd("path").setString(path);
        if (!request.folderKey.isEmpty())
            writeFolderMemory(request.folderKey, path);
        if (CError* error = broadcastToRootContext(std::int32_t(entry.rootContextId), entry.requesterName,
                                                   request.resultEvent, params))
            showErrorMessage("The file chosen in the file dialog could not be handed on; nothing is loaded or saved.",
                             addError(error, ZEL_HERE, entry.requesterName));
    }
    if (!entry.loop->post(postedClose, &registry, id))
        registry.removeRequest(id);
}

void CFileDialog::handleClose(CFileDialogRegistry& registry, std::uint32_t id) { registry.removeRequest(id); }

void CFileDialog::closeRequestsOf(std::uint32_t rootContextId)
{
    CFileDialogRegistry& registry = CFileDialogRegistry::get();
    for (const std::uint32_t id : registry.takeRequestsOf(rootContextId))
        registry.getPanel().close(id);
}

} // namespace zel
