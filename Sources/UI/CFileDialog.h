#pragma once

#include "Core/AttrValue.h"
#include "Core/String.h"
#include "Core/StringArray.h"
#include "Core/TreeMap.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CObject;
class CFileDialogRegistry;

// Asks the user for files or a folder on behalf of an object of the tree, which returns at
// once and receives the answer later as its own event: the request's "resultEvent",
// broadcast as sent by the requester, with the request's "resultParams" and "filename" (or
// "count" and "0", "1", ...) and "path". The requests wait in one process-wide registry
// until the platform's dialog has answered them.
class CFileDialog {
public:
    enum Mode : std::uint32_t { kOpen = 0, kSave = 1, kChooseFolder = 2 };

    struct CRequest {
        std::uint32_t mode = kOpen;
        CString folder { "." };
        CString fileName;
        // Appended to a chosen name without an extension; the first file type when empty.
        CString defaultExt;
        CTreeMap<CString, CString> fileTypes; // extension -> description
        bool isMultiSelect = false;
        CString resultEvent;
        CAttrMap resultParams;
        CString folderKey;
    };

    // Registers the request for the platform's dialog, which answers on a later turn through
    // sendResult; the requester has returned by then. A mode outside the three is an error
    // and registers nothing, so no request waits for ever.
    static CError* open(CObject& requester, const CRequest& request);
    // Delivers the dialog's outcome (empty, or one full path, or a folder followed by names)
    // to the requester's tree and forgets the request. Nothing is raised for an empty
    // outcome or a request that is gone.
    static void sendResult(CFileDialogRegistry& registry, std::uint32_t id, const CStringArray& chosen);
};

class CFileDialogRegistry {
public:
    struct CEntry {
        bool isRegistered = false;
        CFileDialog::CRequest request;
        CString requesterName;
        std::uint32_t rootContextId = 0;
    };

    // A copy of the entry; an unregistered one for an unknown id.
    CEntry findRequest(std::uint32_t id);
    // The id of the request registered last; 0 before the first.
    std::uint32_t getLastId();

private:
    friend class CFileDialog;

    std::uint32_t add(const CEntry& entry);
    void remove(std::uint32_t id);

    std::recursive_mutex mutex;
    CTreeMap<std::uint32_t, CEntry> entries;
    std::uint32_t nextId = 1;
};

CFileDialogRegistry& fileDialogRegistry();

} // namespace zel
