#pragma once

#include "UI/Controls/Windows/CWinDrag.h"

namespace zel {

// "ui:win-error-message": the draggable error window; "copy-to-clipboard" (sent by its copy
// button) puts its "title-message" on the clipboard.
class CWinErrorMessage : public CWinDrag {
public:
    static CObject* create() { return new CWinErrorMessage(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] virtual CError* onCopyToClipboard();
};

} // namespace zel
