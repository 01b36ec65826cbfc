#pragma once

namespace zel {

// The smallest and largest scales the editor's size selector offers. The setting is shared
// by every instance and read before the editor can show anything: a damaged one must neither
// ask for a window beyond any screen (and memory) nor for one too small to hold the selector
// that would set it right.
inline constexpr double kMinUIScale = 0.8;
inline constexpr double kMaxUIScale = 1.75;

// A scale brought into kMinUIScale..kMaxUIScale; anything that is not a positive number is 1.0.
double clampUIScale(double scale) noexcept;

// The user's "ui-scale" setting, the visual scale of the editor, clamped as above (text that
// is no number reads 1.0).
double readUIScale();

} // namespace zel
