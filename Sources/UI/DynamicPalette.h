#pragma once

#include "Core/Object.h"
#include "Other/Color.h"

namespace zel {

// "ui:dynamic-palette": the colour scheme of a user-interface tree. This build answers every
// name with its default colour, a dark grey, until the named dynamic colours exist.
class CDynamicPalette : public CObject {
public:
    static CObject* create() { return new CDynamicPalette(); }

    CError* init() override;

    // The colour of that name for a position in its gradient; never null.
    CColor* getColor(const CString& name, double level);

private:
    CColor defaultColor;
};

} // namespace zel
