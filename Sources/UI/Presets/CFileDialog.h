#pragma once

#include "Core/AttrValue.h"
#include "Core/String.h"
#include "Core/StringArray.h"
#include "Core/TreeMap.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace zel {

class CError;
class CFileDialogRegistry;
enum class EPresetFileKind;
class CFilePanel;
class CView;
class CObject;
class CRunLoop;

// Asks the user for files or a folder and hands the answer back later as an event of the
// requester: a requester fills a request, calls open and returns; on a later turn of its
// thread's run loop the panel shows; the chosen names come back as resultEvent broadcast
// from the requester ("filename", or "count" with "0", "1", ...; and "path"), which the
// requester hears by listening to that event of its own. The thread that calls open needs a
// run loop (CRunLoop::current), which it pumps.
class CFileDialog {
public:
    enum : std::uint32_t { kModeOpen = 0, kModeSave = 1, kModeFolder = 2 };

    struct CRequest {
        std::uint32_t mode = kModeOpen;
        CString folder { "." };
        CString fileName;   // proposed name
        CString defaultExt; // without the dot; appended to a chosen name without extension
        CTreeMap<CString, CString> fileTypes; // extension (without the dot) -> description
        bool isMultiSelect = false;
        CString resultEvent;
        CAttrMap resultParams; // copied into the result before the dialog's own parameters
        // App data entry that remembers the last folder ("/name": the global store's "name",
        // else the local store's); empty: no memory.
        CString folderKey;
    };

    // Registers the request and has the panel shown on the next turn of the calling thread's
    // run loop. An error, with nothing registered, when there is no run loop or no dialog
    // program. A remembered folder that cannot be read leaves the request's own folder.
    [[nodiscard]] static CError* open(CObject& requester, const CRequest& request);

    // The panel of a registered request; the outcome goes to sendResult, now or later.
    [[nodiscard]] static CError* handleEvent(CFileDialogRegistry& registry, std::uint32_t id);
    // Delivers the outcome (an empty list or an empty first path: nothing chosen) and has the
    // request closed on a later turn. `list` is one full path, or a folder and the names in it.
    static void sendResult(CFileDialogRegistry& registry, std::uint32_t id, const CStringArray& list);
    // Delivers a dialog that could not be shown as the result with "error", the text of the
    // error (consumed), which the requester shows: the user asked for a file and learns why no
    // dialog came. The request closes on a later turn.
    static void sendFailure(CFileDialogRegistry& registry, std::uint32_t id, CError* error);
    // True when the result is such a failure; its text is shown in the requester's error
    // window under the title, opened from the view named by `owner` when that is given.
    static bool showFailure(CView& requester, const CAttrMap& result, const CString& title,
                            const CString& owner = CString());
    // Tells the user that a chosen file could not be read or written: runs the requester's
    // commands of the event ("error-preset-load", say, which the description binds to a message
    // window). The cause's message (the cause is consumed; null when there is none, such as a
    // file of another product) goes with the event as "title-message", which the description
    // passes on in place of its own text; `owner`, when given, as "popup-owner", the view the
    // window opens from. Returns the error of running the commands.
    [[nodiscard]] static CError* raiseFailure(CView& requester, const char* event, CError* cause,
                                              const CString& owner = CString());
    // The same for a file that could not be loaded as the kind asked for. For a file of
    // another kind the cause (the numbers of a block that is no preset) goes to the log for a
    // maintainer and the description's own words, which name the kind, tell the user.
    [[nodiscard]] static CError* raiseLoadFailure(CView& requester, const char* event, const CString& fileName,
                                                  EPresetFileKind kind, CError* cause,
                                                  const CString& owner = CString());
    // The folder remembered under a folder key replaces `folder` when one is stored; a stored
    // record that cannot be read is an error and leaves `folder` as it was.
    [[nodiscard]] static CError* readFolderMemory(const CString& key, CString& folder);
    static void handleClose(CFileDialogRegistry& registry, std::uint32_t id);
    // The requests of an instance tree that goes (its root context's id): their panels are
    // taken down, a dialog program ended, and no answer comes. On the requests' thread.
    static void closeRequestsOf(std::uint32_t rootContextId);

    // Splits at the last "/": the text before it and the text after it; both empty without "/".
    static void splitPath(const CString& path, CString& folder, CString& name);
    // The name with each of | \ / * " > < ? replaced by a blank.
    static CString sanitiseFileName(const CString& name);
    // The name with "." and the extension appended when it has none of its own.
    static CString withDefaultExt(const CString& name, const CString& defaultExt);
};

// The requests of the process that are open or waiting to open. Ids start at 1 and are never
// reused. Any thread; the mutex is held only to register, copy out and remove.
class CFileDialogRegistry {
public:
    struct CEntry {
        CRunLoop* loop = nullptr; // of the requesting thread; null: no such request
        CFileDialog::CRequest request;
        CString requesterName;
        std::uint32_t rootContextId = 0;
    };

    static CFileDialogRegistry& get();

    // A copy of the request's entry; an entry without loop for an id that is not registered.
    CEntry findRequest(std::uint32_t id);
    std::uint32_t addRequest(const CEntry& entry);
    void removeRequest(std::uint32_t id);
    // Removes the requests of the root context; their ids.
    std::vector<std::uint32_t> takeRequestsOf(std::uint32_t rootContextId);
    bool hasRequest(std::uint32_t id);

    // The panel that shows the requests (the dialog program unless a test set one).
    CFilePanel& getPanel();
    // Null: the dialog program again.
    void setPanel(CFilePanel* panel);

private:
    std::recursive_mutex mutex;
    CTreeMap<std::uint32_t, CEntry> entries;
    std::uint32_t nextId = 1;
    CFilePanel* panel = nullptr;
};

// How requests are shown to the user.
class CFilePanel {
public:
    virtual ~CFilePanel() = default;
    // An error naming what is missing when no request can be shown at all.
    [[nodiscard]] virtual CError* checkAvailable() = 0;
    // Shows the request's panel; hands the outcome to CFileDialog::sendResult (an empty list
    // when nothing was chosen), at once or on a later turn of the run loop.
    [[nodiscard]] virtual CError* show(std::uint32_t id, const CFileDialogRegistry::CEntry& entry) = 0;
    // Takes the request's panel down, if it is still shown, without an answer.
    virtual void close(std::uint32_t id) = 0;
};

} // namespace zel
