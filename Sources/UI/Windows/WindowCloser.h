#pragma once

#include "Core/Array.h"
#include "Core/Object.h"
#include "Core/StringArray.h"
#include "Core/TreeMap.h"

#include <cstdint>

namespace zel {

// The object of tag "ui:window-closer" ("window-closer" below the window shared data):
// closes a window together with the windows inside it once every one of their root views
// has agreed. Each is asked with "pre-close-window" and answers, now or later, with
// "confirm-close-window" or "deny-close-window"; the last confirmation raises
// "perform-close-window" on the window, a single denial cancels the close.
class CWindowCloser : public CObject {
public:
    static CObject* create() { return new CWindowCloser(); }
    static void initClassInfo(ClassInfo& info);

    // A new queue for closing the window of that full name; ids start at 1 and are never reused.
    std::uint32_t createQueue(const CString& owner);
    void addToQueue(std::uint32_t id, const CString& rootViewName);
    // Asks every queued root view in order, then closes when all have agreed.
    [[nodiscard]] CError* startClose(std::uint32_t id);

    [[nodiscard]] virtual CError* onConfirmCloseWindow(CAttrMap& params);
    [[nodiscard]] virtual CError* onDenyCloseWindow(CAttrMap& params);

    bool hasQueue(std::uint32_t id) const { return queues.find(id) != nullptr; }

private:
    struct CCloseQueue {
        CStringArray entries; // root views to ask, in the order added
        CArray<std::uint8_t> answered;
        CArray<std::uint8_t> allowed;
        CString owner; // the window to close
    };

    void setAnswer(std::uint32_t id, const CString& name, bool allowed);
    bool isDenied(std::uint32_t id) const;
    [[nodiscard]] CError* tryPerformClose(std::uint32_t id);
    void removeQueue(std::uint32_t id) { queues.erase(id); }

    std::uint32_t nextQueueId = 1;
    CTreeMap<std::uint32_t, CCloseQueue> queues;
};

} // namespace zel
