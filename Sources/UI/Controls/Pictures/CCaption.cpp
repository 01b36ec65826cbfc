/*
 * Draws a one-line label through its renderer and sizes the view from the measured text. Attribute
 * handlers change the font, title, colour and alignment; a new font or title is measured again and
 * its compact sizes rewritten. updateArea passes the box and window scale to the renderer, and a
 * scale change asks for a new content pass. The two static helpers let other text controls share
 * the same compact sizing.
 */
#include "UI/Controls/Pictures/CCaption.h"

#include "Core/Error.h"
#include "UI/Controls/Pictures/AlignmentWord.h"
#include "UI/Resources/FontObject.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"

#include <cmath>

namespace zel {

namespace {

const CString kCompact("compact");

} // namespace

void CCaption::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "font-name", CCaption, attrFontName);
    ZEL_ATTR_HANDLER(info, "text-alignment", CCaption, attrTextAlignment);
    ZEL_ATTR_HANDLER(info, "text-alignment-v", CCaption, attrTextAlignmentV);
    ZEL_ATTR_HANDLER(info, "text-color", CCaption, attrTextColor);
    ZEL_ATTR_HANDLER(info, "title", CCaption, attrTitle);
}

// An empty "right-side-gap" gives a gap of 0.
CError* CCaption::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    renderer.owner = this;
    const CString& gap = getAttrString("right-side-gap");
    renderer.rightGap = gap.isEmpty() ? 0.0 : gap.toDouble();
    return nullptr;
}

// The fixed sizes are copied after the children are set up. The text colour takes slot 0; slot 1
// is filled only when "shadow-color" is set.
CError* CCaption::initChilds()
{
    if (CError* error = CView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = copyFixedSizes(*this))
        return addError(error, ZEL_HERE, getFullName());
    CViewColorTable* table = getColorTable();
    table->setColorName(0, getAttrString("text-color"));
    renderer.textSlot = 0;
    const CString& shadow = getAttrString("shadow-color");
    if (!shadow.isEmpty()) {
        table->setColorName(1, shadow);
        renderer.shadowSlot = 1;
    }
    return nullptr;
}

// Before the view has an area, the scale is 1.
double CCaption::windowScale() const { return area ? area->getScale().totalScale : 1.0; }

// The scale is stored in the renderer, so later drawing uses the measured scale.
void CCaption::measureText(double& width, double& height, bool precise)
{
    renderer.scale = windowScale();
    renderer.measure(width, height, precise);
}

// The scale is passed in and not stored, so the renderer's own measures stay as they were.
bool CCaption::measureInk(double boxHeight, double& top, double& bottom, double& width) const
{
    const double s = windowScale();
    double height = 0.0;
    renderer.measureAt(s, width, height, true);
    return renderer.measureInkRows(s, boxHeight, top, bottom);
}

CError* CCaption::updateContentSize()
{
    measureText(renderer.textWidth, renderer.textHeight, false);
    if (CError* error = writeCompactSizes(*this, renderer.textWidth, renderer.textHeight, renderer.scale))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// A "width" of "120" is copied to "compact-width" as "120"; "compact" values are skipped.
CError* CCaption::copyFixedSizes(CView& view)
{
    for (const char* dimension : { "width", "height" }) {
        const CString size = view.getAttrString(CString(dimension));
        if (size == kCompact)
            continue;
        if (CError* error = view.setAttrString(CString::concat(CString("compact-"), dimension), size, true))
            return addError(error, ZEL_HERE, view.getFullName());
    }
    return nullptr;
}

// Measured sizes are divided by the scale. The height is rounded up first: 13.2 at scale 2 gives
// 14 / 2 = 7.
CError* CCaption::writeCompactSizes(CView& view, double width, double height, double scale)
{
    if (view.getAttrString("width") == kCompact) {
        if (CError* error = view.setAttrDouble(CString("compact-width"), width / scale, true))
            return addError(error, ZEL_HERE, view.getFullName());
    }
    if (view.getAttrString("height") == kCompact) {
        if (CError* error = view.setAttrDouble(CString("compact-height"), std::ceil(height) / scale, true))
            return addError(error, ZEL_HERE, view.getFullName());
    }
    return nullptr;
}

// An empty path and a path that does not name a font object are both errors. The same font again
// does nothing.
CError* CCaption::attrFontName(CAttrValue& value)
{
    const CString path = value.getString();
    if (path.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CCaption_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    auto* font = dynamic_cast<CFontObject*>(findObjectByPath(path));
    if (!font)
        return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CCaption_attrFontName_NoFont Font '%1' not found.",
                        path);
    if (font == renderer.fontObject)
        return nullptr;
    renderer.fontObject = font;
    if (CError* error = updateContentSize())
        return addError(error, ZEL_HERE, getFullName());
    invalidate();
    return nullptr;
}

// "center" gives 0, "right" gives 1, and any other word gives -1.
CError* CCaption::attrTextAlignment(CAttrValue& value)
{
    setAlignment(renderer.alignH, alignmentOf(value.getString(), "right"));
    return nullptr;
}

CError* CCaption::attrTextAlignmentV(CAttrValue& value)
{
    setAlignment(renderer.alignV, alignmentOf(value.getString(), "bottom"));
    return nullptr;
}

void CCaption::setAlignment(std::int32_t& field, std::int32_t alignment)
{
    // The size does not depend on the alignment: only the drawing changes.
    if (alignment != field) {
        field = alignment;
        invalidate();
    }
}

CError* CCaption::attrTextColor(CAttrValue& value)
{
    getColorTable()->setColorName(0, value.getString());
    invalidate();
    return nullptr;
}

// An unchanged title does nothing. A new one is measured and redrawn before "title-changed" is
// broadcast.
CError* CCaption::attrTitle(CAttrValue& value)
{
    const CString title = value.getString();
    if (title == renderer.text)
        return nullptr;
    renderer.text = title;
    if (CError* error = updateContentSize())
        return addError(error, ZEL_HERE, getFullName());
    invalidate();
    if (CError* error = broadcastEvent(CString("title-changed"), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// The renderer takes the laid-out box and the area's inner right border.
CError* CCaption::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CError* error = CView::updateArea(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    renderer.originX = total.x;
    renderer.originY = total.y;
    renderer.boxWidth = total.width;
    renderer.boxHeight = total.height;
    renderer.rightInset = area->value(CViewArea::InnerBorderRight);
    const double s = windowScale();
    if (s != renderer.scale) {
        // The text is measured again at the new scale in the next layout pass.
        renderer.scale = s;
        area->requestContentUpdate();
    }
    return nullptr;
}

// The base prepare runs first, and the renderer is always prepared too; both must succeed.
bool CCaption::prepare()
{
    const bool ready = CView::prepare();
    return renderer.prepare() && ready;
}

void CCaption::draw(CDrawContext& context) { renderer.draw(context); }

} // namespace zel
