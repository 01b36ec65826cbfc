/*
 * Loads the style variants of one font family from its child objects into a table indexed by
 * style, and deletes them with the object. styleOf maps a child's short name to an index by its
 * position in styleNames.
 */
#include "UI/Resources/FontObject.h"

#include "Core/Error.h"

namespace zel {

namespace {

// Each index here is the matching EFontStyle value; for example, "italic" at 2 is kFontItalic.
const char* const styleNames[kFontStyleCount] = { "bold", "bold-italic", "italic", "regular", "superscript" };

std::int32_t styleOf(const CString& name)
{
    for (std::int32_t i = 0; i < kFontStyleCount; ++i)
        if (name == styleNames[i])
            return i;
    return -1;
}

} // namespace

CFontObject::~CFontObject()
{
    for (CFont*& font : fonts)
        delete font;
}

CObject* CFontObject::create() { return new CFontObject(); }

CError* CFontObject::initChilds()
{
    // The base children are initialised first. Children without "is-font-style" are skipped.
    if (CError* e = CObject::initChilds())
        return addError(e, ZEL_HERE, getFullName());
    for (std::int32_t i = 0; i < getChildCount(); ++i) {
        CObject* child = getChild(i);
        if (!child->getAttrBool("is-font-style"))
            continue;
        const CString name = child->getShortName();
        const std::int32_t style = styleOf(name);
        if (style < 0)
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.", name);
        CFont* font = new CFont;
        if (!font)
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CFontObject_initChilds_OutOfMemory Unable to allocate a font.");
        // A second child with the same style replaces and deletes the earlier font. The new font
        // goes into the table before it loads, so after a failed load the table still owns it.
        delete fonts[style];
        fonts[style] = font;
        if (CError* e = font->loadFromResource(child->getAttrString("file")))
            return addError(e, ZEL_HERE, getFullName());
    }
    return nullptr;
}

} // namespace zel
