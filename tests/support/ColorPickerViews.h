#pragma once

// The views a colour picker edits through, as its window lays them out beside it, and the
// picker's links to them.

#include "support/ObjectPasses.h"

#include <utility>
#include <vector>

namespace zel::test {

// Below the picker's parent, each of the size `box`: the readout of the tone, the sliders'
// three proxies in simple mode held by a view of `sliderHolderTag`, the on/off box in its row,
// the rows of the other features and the picker's update timer.
inline std::vector<CNode> colorPickerRows(const std::vector<std::pair<const char*, const char*>>& box,
                                          const char* sliderHolderTag)
{
    const auto proxy = [](const char* name) { return CNode { "ui:ui-param", name, { { "is-simple-attr", "true" } }, {} }; };
    auto readout = box;
    readout.push_back({ "title", "" });
    return {
        { "ui:view", "readout", readout, {} },
        { sliderHolderTag, "sliders", box, { proxy("brightness"), proxy("contrast"), proxy("opacity") } },
        { "ui:view", "enabled-row", box, { { "ui:view", "checkbox", box, {} } } },
        { "ui:view", "brightness-row", box, {} },
        { "ui:view", "contrast-row", box, {} },
        { "ui:view", "opacity-row", box, {} },
        { "ui:view", "tone-row", box, {} },
        { "core:object", "update-timer", {}, {} },
    };
}

// The picker's attributes that name those views, its list view "list", its hue strip "spec"
// and saturation/value square "grad" (each with its "selector", the square with its
// "color-fill"), all beside it.
inline const std::vector<std::pair<const char*, const char*>>& colorPickerLinks()
{
    static const std::vector<std::pair<const char*, const char*>> links = {
        { "color-list-object", "^list" },
        { "color-readout", "^readout" },
        { "brightness-param", "^sliders.brightness" },
        { "contrast-param", "^sliders.contrast" },
        { "opacity-param", "^sliders.opacity" },
        { "enabled-checkbox", "^enabled-row.checkbox" },
        { "edit-group-brightness", "^brightness-row" },
        { "edit-group-contrast", "^contrast-row" },
        { "edit-group-enabled", "^enabled-row" },
        { "edit-group-opacity", "^opacity-row" },
        { "edit-group-tone", "^tone-row" },
        { "grad", "^grad" },
        { "grad-selector", "^grad.selector" },
        { "spec", "^spec" },
        { "spec-selector", "^spec.selector" },
        { "color-fill", "^grad.color-fill" },
        { "update-timer", "^update-timer" },
    };
    return links;
}

} // namespace zel::test
