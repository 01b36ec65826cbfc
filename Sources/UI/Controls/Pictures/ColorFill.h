#pragma once

#include "Other/Color.h"
#include "UI/Views/View.h"

namespace zel {

// "ui:color-fill": fills its clip area with one colour and takes no input. The colour is the
// one its owner builds into fillColor (the colour picker's hue); until then a fill that names
// a "color" shows that palette colour, and one that names none shows white.
class CColorFill : public CView {
public:
    static CObject* create() { return new CColorFill(); }

    bool prepare() override;
    void draw(CDrawContext& context) override;

    CColor fillColor; // opacity 1, no ramp until the owner builds one

private:
    const CColor* colourFor(const CDrawContext& context) const;

    bool hasNamedColour = false; // read by prepare on the main thread, for painting
};

} // namespace zel
