// What the user calls each block of settings the product keeps, for the lines of its log.

#include "ProductClasses.h"

namespace zel {

// The titles the log gives the product's blocks of app data, each a key pattern and the words
// shown for it. The array has no stated length, and setAppDataTitles receives only its address, so
// the closing pair of null pointers is what ends it; a new entry must go before that pair. Where
// keys share a start, the longer or more specific one stands first: "shared-banks.damaged*" before
// "shared-banks", "winpos--preset-manager" before "winpos-*", "uicolor-presets-user" before
// "uicolor-presets". A new key that shares a start with another should keep that order.
const CAppDataTitle productDataTitles[] = {
    // Presets and the windows that manage them.
    { "shared-banks.damaged*", "the kept copy of damaged preset banks" },
    { "shared-banks", "the preset banks" },
    { "default-preset", "the default preset" },
    { "preset-manager-selection", "the preset manager's selection" },
    { "defpath-bank", "the folder of bank files last chosen" },
    { "defpath-preset", "the folder of preset files last chosen" },
    { "defpath-colors", "the folder of colour scheme files last chosen" },
    { "winpos--preset-manager", "the preset manager's place" },
    { "winpos-*", "the place of a window" },
    { "ccmap", "the MIDI controller assignments" },
    { "routing-presets-sys", "the routing presets" },
    // The colour scheme.
    { "uicolor-presets-user", "your colour scheme presets" },
    { "uicolor-presets", "the colour scheme presets" },
    { "uicolor-name", "the colour scheme's name" },
    { "uicolor-palette", "the colour scheme" },
    { "ui-palette-cache", "the colour scheme's prepared colours" },
    // The editor's settings.
    { "ui-scale*", "the editor's size" },
    { "drag-precision", "the drag precision setting" },
    { "frames-per-second", "the frame rate setting" },
    { "high-precision-timer", "the precise timer setting" },
    { "is-curve-drag-adds-points", "the curve drag setting" },
    { "is-eq-auto-click", "the equaliser click setting" },
    { "is-mouse-wheel-on-lists", "the mouse wheel setting of lists" },
    { "mouse-wheel-precision", "the mouse wheel precision setting" },
    { "radial-knob-mode", "the knob mode setting" },
    { "shift-key-precision", "the Shift key precision setting" },
    { "show-knob-labels", "the knob labels setting" },
    { "show-preset-selector", "the preset selector setting" },
    { "show-virtual-keyboard", "the virtual keyboard setting" },
    { "tablet-mode", "the tablet mode setting" },
    { "ui-flat-meters", "the flat meters setting" },
    { "ui-shadows", "the shadows setting" },
    { "ui-spotlight", "the spotlight setting" },
    { "ui-textures", "the textures setting" },
    { "integration-time", "the meters' integration time" },
    { "release-time", "the meters' release time" },
    { "peak-level-hold-time", "the meters' peak hold time" },
    { "last-check-date", "the date of the last check for updates" },
    // The processing.
    { "oversampling-level", "the oversampling setting" },
    { "force-auto-oversampling", "the automatic oversampling setting" },
    { nullptr, nullptr },
};

} // namespace zel
