/*
 * Keeps waiting file-dialog requests in one process-wide registry under increasing ids, and turns
 * a dialog's answer into an event for the requester. open normalises a copy of the request (save
 * names and the default extension) and registers it. sendResult copies and removes the entry,
 * splits the chosen paths into "path" and names, and broadcasts the result event in the
 * requester's root context. The registry's recursive mutex guards the entries and the id counter.
 */
#include "UI/CFileDialog.h"

#include "Core/Error.h"
#include "Core/EventHub.h"
#include "Core/Object.h"
#include "Core/System.h"

namespace zel {

namespace {

// A chosen name without an extension gets the request's default one.
CString withDefaultExt(const CString& name, const CString& defaultExt)
{
    // A name that already has any extension is kept. For example, "mix" with "wav" gives
    // "mix.wav", while "mix.aif" stays unchanged.
    if (name.isEmpty() || defaultExt.isEmpty() || !CSystem::getFileExt(name).isEmpty())
        return name;
    return name + "." + defaultExt;
}

} // namespace

CFileDialogRegistry& fileDialogRegistry()
{
    static CFileDialogRegistry registry;
    return registry;
}

CFileDialogRegistry::CEntry CFileDialogRegistry::findRequest(std::uint32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const auto* node = entries.find(id);
    return node ? node->value : CEntry();
}

std::uint32_t CFileDialogRegistry::getLastId()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return nextId - 1;
}

std::uint32_t CFileDialogRegistry::add(const CEntry& entry)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Ids start at 1 and only grow, so a removed id is not handed out again.
    const std::uint32_t id = nextId++;
    entries[id] = entry;
    return id;
}

void CFileDialogRegistry::remove(std::uint32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    entries.erase(id);
}

CError* CFileDialog::open(CObject& requester, const CRequest& request)
{
    // The mode is unsigned, so any value above kChooseFolder is the only invalid case.
    if (request.mode > kChooseFolder)
        return addError(nullptr, ZEL_HERE, requester.getFullName(),
                        "@zelstr_CFileDialog_open_InvalidMode Invalid file dialog mode.");
    CFileDialogRegistry::CEntry entry;
    entry.isRegistered = true;
    entry.request = request;
    entry.requesterName = requester.getFullName();
    entry.rootContextId = requester.getRootContextId();
    // The edits go to the entry's copy; the caller's request stays unchanged.
    CRequest& copy = entry.request;
    if (copy.mode == kSave) {
        // Characters that cannot stand in a file name become blanks.
        for (const char* c : { "|", "\\", "/", "*", "\"", ">", "<", "?" })
            copy.fileName.replaceAll(c, " ");
    }
    // The default extension is the first key in the file-type map's iteration order.
    if (copy.defaultExt.isEmpty() && copy.fileTypes.count() > 0)
        copy.defaultExt = (*copy.fileTypes.begin()).key;
    fileDialogRegistry().add(entry);
    return nullptr;
}

void CFileDialog::sendResult(CFileDialogRegistry& registry, std::uint32_t id, const CStringArray& chosen)
{
    const CFileDialogRegistry::CEntry entry = registry.findRequest(id);
    if (!entry.isRegistered)
        return;
    // The request is removed before the empty check, so a cancelled dialog forgets it too, and a
    // second answer with the same id is ignored.
    registry.remove(id);
    if (chosen.isEmpty() || chosen[0].isEmpty())
        return;

    const CRequest& request = entry.request;
    CString path = chosen[0];
    CAttrMap params;
    params = request.resultParams;
    // A single path is split after its last "/". For example, "/a/b.txt" gives path "/a/" and name
    // "b.txt"; with no slash, the path is empty and the whole text is the name. Folder mode keeps
    // the whole path and an empty name, which withDefaultExt leaves empty.
    if (chosen.count() == 1) {
        CString name;
        if (request.mode != kChooseFolder) {
            const std::int32_t slash = path.findLast("/");
            name = path.mid(slash + 1);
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
        // With several entries, the first is the folder. Empty names are skipped without leaving
        // gaps in the numbering, and "count" is the number actually added.
        path = path + "/";
        std::int32_t n = 0;
        for (std::int32_t i = 1; i < chosen.count(); ++i) {
            if (!chosen[i].isEmpty())
                params.getOrAdd(CString::fromInt(n++)).setString(withDefaultExt(chosen[i], request.defaultExt));
        }
        params.getOrAdd("count").setInt(n);
    }
    params.getOrAdd("path").setString(path);
    // A broadcast error is shown to the user, because sendResult returns nothing.
    if (CError* error = broadcastToRootContext(std::int32_t(entry.rootContextId), entry.requesterName,
                                               request.resultEvent, params))
        showErrorMessage(error);
}

} // namespace zel
