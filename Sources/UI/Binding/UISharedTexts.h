#pragma once

#include "Core/String.h"

namespace zel {

// Texts that the user interface's lists, text views and parameter bridge share, built by the
// library's start-up and freed at exit.

// What the parameter bridge answers for an element index out of range: the empty text.
extern const CString& emptyValueLabel;
// The entry of a list that has nothing to show: "[N/A]".
extern const CString& textNotAvailable;
// The inline markup of the action icon: "[IMG=is.button#HR:Action]".
extern const CString& textActionIcon;

} // namespace zel
