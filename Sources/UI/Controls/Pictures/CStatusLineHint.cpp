#include "UI/Controls/Pictures/CStatusLineHint.h"

#include "Other/ImageLayer.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/WindowRenderer.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// The end of a slid text stops this far (layout units) inside the line, clear of its frame.
constexpr double kEndGap = 3.0;

} // namespace

void CStatusLineHint::initClassInfo(ClassInfo& info)
{
    CTextView::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "status-hint-frame", CStatusLineHint, onWindowRender);
}

CError* CStatusLineHint::attrTitle(CAttrValue& value)
{
    const bool changed = !(value.getString() == getWrapper().getParagraph(0).displayText);
    if (CError* error = CTextView::attrTitle(value))
        return addError(error, ZEL_HERE, getFullName());
    // A new hint is read from its start.
    if (changed)
        restart();
    return nullptr;
}

CError* CStatusLineHint::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CError* error = CTextView::updateArea(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    // Another width (another scale, a notice beside the hint) starts the slide again.
    if (std::fabs(measureTravel() - travel) > 0.5)
        restart();
    return nullptr;
}

bool CStatusLineHint::prepare()
{
    shift = shiftNow();
    return CTextView::prepare();
}

void CStatusLineHint::restart()
{
    travel = measureTravel();
    shift = 0.0;
    slideStart = getFrameTime();
    followFrames(travel > 0.0);
}

CError* CStatusLineHint::onWindowRender()
{
    if (shiftNow() != shift)
        invalidate();
    return nullptr;
}

double CStatusLineHint::measureTravel()
{
    CTextWrapper& text = getWrapper();
    text.updateLayout();
    const CTextParagraph& paragraph = text.getParagraph(0);
    if (paragraph.lines.empty() || !area)
        return 0.0;
    const CTextLine& line = *paragraph.lines.front();
    const double s = windowScale();
    const CLayoutRect& total = getLastTotal();
    const CLayoutRect& clip = getLastClip();
    // Ink past the last pen position (an italic's overhang) must show too.
    double pen = total.x + line.x;
    double inkEnd = pen;
    for (const CTextRun& run : line.runs) {
        if (run.isText && run.layer)
            inkEnd = std::max(inkEnd, pen + double(run.layer->x + run.layer->width) * s * run.layer->invScale);
        pen += run.advance;
        inkEnd = std::max(inkEnd, pen);
    }
    const double limit =
        std::min(total.x + total.width - area->value(CViewArea::InnerBorderRight), clip.x + clip.width);
    return inkEnd <= limit ? 0.0 : std::ceil(inkEnd + kEndGap * s - limit);
}

double CStatusLineHint::shiftNow() const
{
    if (travel <= 0.0)
        return 0.0;
    const double pace = kPace * windowScale();
    const double cycle = kRestAtStart + travel / pace + kRestAtEnd;
    const double t = std::fmod(std::max(0.0, getFrameTime() - slideStart), cycle);
    // Whole pixels, so that the glyphs keep their shapes as they move.
    return std::round(std::clamp((t - kRestAtStart) * pace, 0.0, travel));
}

void CStatusLineHint::followFrames(bool follow)
{
    CWindowRenderer* window = getWindow();
    if (follow == followsFrames || !window)
        return;
    if (follow)
        listenWindowEvent(CString("status-hint-frame"));
    else
        unlistenObject(window->getFullName(), CString("render"));
    followsFrames = follow;
}

} // namespace zel
