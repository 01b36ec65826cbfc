/*
 * Registers the copy button's event after the frame's handlers; it puts "title-message", with its
 * markup escapes undone, on the clipboard.
 */
#include "UI/Controls/Windows/CWinErrorMessage.h"

#include "Core/TextMarkup.h"
#include "Platform/Clipboard.h"

namespace zel {

void CWinErrorMessage::initClassInfo(ClassInfo& info)
{
    CFrame::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "copy-to-clipboard", CWinErrorMessage, onCopyToClipboard);
}

CError* CWinErrorMessage::onCopyToClipboard()
{
    setClipboardText(unescapeMarkup(getAttrString("title-message")));
    return nullptr;
}

} // namespace zel
