/*
 * A view with undo and redo buttons and a list showing an audio interface client's undo history.
 * Each "history-change" refills the list, marks the current position on the optional select button
 * and enables or disables the buttons; clicks, shortcuts and popup picks move the client's
 * position, and the client's next history then comes back through "history-change". initChilds
 * must find every child before binding, because binding already runs that handler.
 */
#include "UI/Controls/Windows/CHistory.h"

#include "Other/AudioInterfaceClient.h"
#include "UI/Binding/ValueList.h"
#include "UI/Windows/UIEventParams.h"

namespace zel {

void CHistory::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "history-change", CHistory, onHistoryChange);
    ZEL_EVENT_HANDLER(info, "redo-clicked", CHistory, onRedoClicked);
    ZEL_EVENT_HANDLER(info, "undo-clicked", CHistory, onUndoClicked);
}

CError* CHistory::initChilds()
{
    if (CError* error = CView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectChecked(redoButton, ".button-redo"))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectChecked(undoButton, ".button-undo"))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectChecked(historyList, ".history-list"))
        return addError(error, ZEL_HERE, getFullName());
    // The select button is only looked for, and so only required, when logging is enabled;
    // otherwise it stays null and is skipped.
    if (getAttrBool("is-log-enabled")) {
        if (CError* error = findObjectChecked(selectButton, ".button-select"))
            return addError(error, ZEL_HERE, getFullName());
    }
    // Binding runs "history-change" once; the client's later histories run it again.
    interfaceClient.init(this, emptyString, "history-change", nullptr, "interface-client");
    interfaceClient.isRequired = true;
    interfaceClient.listen("undo-history-changed", "history-change");
    // Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y) typed outside a text field act as the buttons do.
    if (CObject* shared = findObjectByPath(CString("ui.window-shared-data"))) {
        listenObject(shared->getFullName(), CString("undo-shortcut"), CString("undo-clicked"));
        listenObject(shared->getFullName(), CString("redo-shortcut"), CString("redo-clicked"));
    }
    return nullptr;
}

std::int32_t CHistory::currentPosition()
{
    CAudioInterfaceClient* client = interfaceClient.resolve();
    // -1 when no client resolves, which updateButtons reads as no history.
    return client ? std::int32_t(client->getUndoHistoryPos()) : -1;
}

CError* CHistory::onHistoryChange()
{
    // Not while initChilds is still finding the children: binding the client runs this.
    if (!historyList)
        return nullptr;
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (CError* error = historyList->setValues(client ? client->getUndoHistory() : CStringArray()))
        return addError(error, ZEL_HERE, getFullName());
    if (selectButton) {
        if (CError* error = selectButton->setAttrInt("selected-item", currentPosition(), true))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (CError* error = updateButtons())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CHistory::updateButtons()
{
    const std::int32_t count = historyList->getCount();
    const std::int32_t position = currentPosition();
    // With five entries, position 4 disables redo and position 0 disables undo; an empty list or
    // position -1 disables both.
    const bool none = count == 0 || position < 0;
    if (CError* error = redoButton->setAttrInt("is-disabled", none || position >= count - 1 ? 1 : 0, true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = undoButton->setAttrInt("is-disabled", none || position == 0 ? 1 : 0, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CHistory::movePosition(std::int32_t position)
{
    // The processor ignores a position outside its history; -1 goes out as all bits set.
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->setUndoHistoryPos(std::uint32_t(position));
}

CError* CHistory::onUndoClicked()
{
    movePosition(currentPosition() - 1);
    return nullptr;
}

CError* CHistory::onRedoClicked()
{
    movePosition(currentPosition() + 1);
    return nullptr;
}

CError* CHistory::onPopupResult(CAttrMap& params)
{
    // The picked index goes out as is, 0 when the event carries none.
    movePosition(getEventParamInt(params, "index", 0));
    return nullptr;
}

} // namespace zel
