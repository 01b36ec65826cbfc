#pragma once

namespace zel {

// The user's "ui-scale" setting, the visual scale of the editor; anything that is not a
// positive number reads 1.0.
double readUIScale();

} // namespace zel
