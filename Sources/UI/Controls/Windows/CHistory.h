#pragma once

#include "Core/Target.h"
#include "UI/Views/View.h"

namespace zel {

class CAudioInterfaceClient;
class CValueList;

// Connects the undo and redo buttons to the processor's undo history (class tag
// "ui:history"): the entry names the client last received go into the child value list
// ".history-list", the children ".button-undo" and ".button-redo" are disabled at the ends
// of the history, and their clicks ("undo-clicked", "redo-clicked") or a pick from the list
// ("popup-result" with "index") ask the processor to move the position. With
// "is-log-enabled" a child ".button-select" shows the position as its "selected-item".
// The undo and redo shortcuts typed outside a text field ("undo-shortcut" and "redo-shortcut"
// of the windows' shared data) act as the buttons' clicks. The display changes only when the
// processor's new history arrives. Main thread only.
class CHistory : public CView {
public:
    static CObject* create() { return new CHistory(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* onPopupResult(CAttrMap& params) override;

    [[nodiscard]] virtual CError* onHistoryChange();
    [[nodiscard]] virtual CError* onRedoClicked();
    [[nodiscard]] virtual CError* onUndoClicked();

private:
    [[nodiscard]] CError* updateButtons();
    // The client's position, -1 for none (also without a client).
    std::int32_t currentPosition();
    void movePosition(std::int32_t position);

    CObject* undoButton = nullptr;
    CObject* selectButton = nullptr;
    CObject* redoButton = nullptr;
    CValueList* historyList = nullptr;
    CTarget<CAudioInterfaceClient*> interfaceClient;
};

} // namespace zel
