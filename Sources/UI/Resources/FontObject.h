#pragma once

#include "Core/Object.h"
#include "Other/Font.h"

namespace zel {

// The style variants of one font face.
enum EFontStyle : std::int32_t {
    kFontBold = 0,
    kFontBoldItalic = 1,
    kFontItalic = 2,
    kFontRegular = 3,
    kFontSuperscript = 4,
    kFontStyleCount = 5,
};

// A font family of the shared data (class tag "font"): each child with "is-font-style" set
// declares a style by its name ("bold", "bold-italic", "italic", "regular", "superscript")
// and loads its font from the resource named by its "file".
class CFontObject : public CObject {
public:
    ~CFontObject() override;

    static CObject* create();

    // Builds the style table from the children; an unknown style name stops with an error.
    [[nodiscard]] CError* initChilds() override;

    // The font of a style; null when the family declares none (text then uses regular).
    CFont* getFont(std::int32_t style) const noexcept
    {
        return style >= 0 && style < kFontStyleCount ? fonts[style] : nullptr;
    }

private:
    CFont* fonts[kFontStyleCount] = {};
};

} // namespace zel
