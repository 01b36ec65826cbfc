#pragma once

#include "Core/String.h"

namespace zel {

class CError;
class CView;

// Tab groups of a window: the views that name the same "tab-group" are listed, in the order
// they joined, in one value list below the root view (".tab-group-value-list-" and the group
// name with "." and "#" written as "--"). Tab moves the key focus along that list.
namespace tabGroup {

// Joins the view's "tab-group" (nothing without one), creating the list from the view's
// "value-list-manual-tag" when the window has none yet; `path` becomes the list's path.
[[nodiscard]] CError* join(CView& view, CString& path);
// Removes the first entry of the view's full name; an error is logged.
void leave(CView& view, const CString& path);
// The next member from `member` on (backwards or forwards, wrapping) that is shown and is
// neither `member` nor `also`, and with skipDisabled not disabled; null when there is none
// or the list holds fewer than two names.
CView* next(CView& member, const CString& path, bool backwards, const CView* also, bool skipDisabled);

} // namespace tabGroup

} // namespace zel
