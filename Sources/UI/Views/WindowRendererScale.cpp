#include "UI/Views/WindowRenderer.h"

#include "Core/AppData.h"
#include "Core/Log.h"
#include "Core/Rounding.h"
#include "Core/StringArray.h"
#include "Core/UIScale.h"
#include "Platform/Platform.h"
#include "Platform/PlatformWindow.h"
#include "UI/Views/View.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "UI/Windows/WindowSharedData.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace zel {

namespace {

// Backing scales up to this count as none (a view without a window reports 0).
constexpr double kMinimumBackingScale = 0.01;
// The pixel scale of retina mode.
constexpr double kRetinaPixelScale = 2.0;

const CString& positionId(const CView& rootView) { return rootView.getAttrString("window-position-id"); }

// A stored coordinate: decimal digits with an optional "-", nothing else.
bool parseCoordinate(const CString& text, std::int32_t& out)
{
    bool ok = false;
    out = text.toInt(0, &ok);
    if (!ok || text.isEmpty())
        return false;
    for (std::int32_t i = 0; i < std::int32_t(text.length()); ++i) {
        const std::uint32_t c = text.charAt(i);
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-'))
            return false;
    }
    return true;
}

CBesideSpan spanBeside(double start, double length, double other, double otherLength)
{
    if (start >= other + otherLength)
        return { CBesideSpan::EEdge::After, start - (other + otherLength) };
    if (start + length <= other)
        return { CBesideSpan::EEdge::Before, other - (start + length) };
    return { CBesideSpan::EEdge::From, start - other };
}

double startBeside(const CBesideSpan& span, double length, double other, double otherLength)
{
    switch (span.edge) {
    case CBesideSpan::EEdge::After: return other + otherLength + span.distance;
    case CBesideSpan::EEdge::Before: return other - span.distance - length;
    case CBesideSpan::EEdge::From: break;
    }
    return other + span.distance;
}

} // namespace

// --- Scale

double CWindowRenderer::getVisualScale() const
{
    if (!rootView || !rootView->area)
        return 1.0;
    const CWindowScale& scale = rootView->area->getScale();
    return scale.totalScale * scale.invPixelScale;
}

CError* CWindowRenderer::updateScale(bool initial)
{
    if (!rootView || !rootView->area)
        return nullptr;
    // A visual scale that is not a positive number would turn the layout inside out.
    double visual = getRoot() ? getRoot()->getAttrDouble("VisualScale") : 0.0;
    if (!(std::isfinite(visual) && visual > 0.0))
        visual = readUIScale();

    double backing = 1.0;
    if (!initial && contentView) {
        backing = contentView->window() ? contentView->backingScaleFactor() : 1.0;
        if (!(backing > kMinimumBackingScale))
            backing = 1.0;
    }
    // The main window's retina mode rules every window of the tree.
    CWindowSharedData* shared = sharedData.get();
    CWindowLink* retinaSource = shared ? shared->getMainWindow() : nullptr;
    if (!retinaSource && mainWindow)
        retinaSource = this;
    const bool retina = retinaSource && retinaSource->getWindowObject().getAttrBool("is-retina-mode");
    const double pixel = retina ? kRetinaPixelScale : backing;
    const double total = visual * pixel;

    CWindowScale& scale = rootView->area->getScale();
    if (!initial && pixel == scale.pixelScale && total == scale.totalScale)
        return nullptr;
    scale.pixelScale = pixel;
    scale.invPixelScale = 1.0 / pixel;
    scale.totalScale = total;
    scale.invTotalScale = 1.0 / total;
    rootView->area->setScaleVariables(total, pixel);
    if (initial)
        return nullptr;

    if (CError* error = restoreWindowPosition())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = rootView->updateViewArea())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = updateGeometry())
        return addError(error, ZEL_HERE, getFullName());
    rootView->invalidate();
    return nullptr;
}

CError* CWindowRenderer::attrIsRetinaMode(CAttrValue& value)
{
    const bool retina = value.getBool();
    CWindowSharedData* shared = sharedData.get();
    if (shared && shared->getMainWindow() == this) {
        // Copied: the list may change under the handlers.
        const CStringArray windows(shared->getWindowList());
        for (const CString& name : windows) {
            auto* window = dynamic_cast<CWindowRenderer*>(findObjectByPath(name));
            if (!window || window == this)
                continue;
            if (CError* error = window->setAttrInt(CString("is-retina-mode"), retina ? 1 : 0, true))
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    if (CError* error = updateScale(false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onUpdateWindowScale(CAttrMap& params)
{
    const CAttrValue* mode = params.get("mode");
    switch (mode ? mode->getInt() : 0) {
    case 1:
        storeWindowPosition();
        noteSideOfOpener();
        return nullptr;
    case 2:
        if (CError* error = updateScale(false))
            return addError(error, ZEL_HERE, getFullName());
        if (CError* error = followOpener())
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    default:
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CWindowRenderer_onUpdateWindowScale_InvalidMode Invalid mode.");
    }
}

void CWindowRenderer::noteSideOfOpener()
{
    besideOpener = false;
    CWindowRenderer* opener = getOpenerWindow();
    // A window centred on its opener follows it at every change anyway.
    if (!isDialog() || !windowOpen || !opener || !opener->windowOpen
        || rootView->getAttrBool("is-window-centered-at-parent"))
        return;
    besideOpener = true;
    // Where the last change put the window, the screen's edge or another window may have
    // pushed it off its side: it keeps that side, and goes back to it once there is room.
    // Moved since, it takes the side it was moved to.
    double x = 0.0;
    double y = 0.0;
    getPlacedPosition(x, y);
    if (followed && std::fabs(x - followedX) < 1.0 && std::fabs(y - followedY) < 1.0)
        return;
    followed = false;
    const CScreenRect own = getFramedScreenRect();
    const CScreenRect other = opener->getFramedScreenRect();
    besideX = spanBeside(own.x, own.width, other.x, other.width);
    besideY = spanBeside(own.y, own.height, other.y, other.height);
}

CError* CWindowRenderer::followOpener()
{
    CWindowRenderer* opener = getOpenerWindow();
    if (!std::exchange(besideOpener, false) || !windowOpen || !opener || !opener->windowOpen)
        return nullptr;
    const CScreenRect other = opener->getFramedScreenRect();
    double width = 0.0;
    double height = 0.0;
    getFramedSize(width, height);
    double x = startBeside(besideX, width, other.x, other.width);
    double y = startBeside(besideY, height, other.y, other.height);
    placeOnScreenBesideOpeners(x, y);
    const CPlatformEdges frame = windowManagerFrame();
    followed = true;
    followedX = x + frame.left;
    followedY = y + frame.top;
    if (CError* error = moveWindowTo(followedX, followedY))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Actual position

bool CWindowRenderer::readActualPosition(double& x, double& y) const
{
    const CPlatformWindow* window = contentView ? contentView->window() : nullptr;
    if (!window)
        return false;
    const CPlatformRect frame = window->frame();
    const CPlatformRect corner = window->convertRectToScreen({ 0.0, frame.height, 0.0, 0.0 });
    const CPlatformRect content = contentView->convertRectToWindow(contentView->bounds());
    x = corner.x + content.x;
    y = (CPlatform::get().mainDisplayBounds().height - corner.y) + (frame.height - (content.y + content.height));
    return true;
}

CError* CWindowRenderer::updateActualPosition(bool quiet)
{
    if (readActualPosition(actualX, actualY) && !quiet) {
        requestedX = actualX;
        requestedY = actualY;
    }
    if (quiet)
        return nullptr;
    const struct {
        const char* name;
        double value;
    } published[] = { { "actual-x", actualX }, { "actual-y", actualY }, { "x", requestedX }, { "y", requestedY } };
    for (const auto& attr : published) {
        if (CError* error = setAttrDouble(CString(attr.name), attr.value, false))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

void CWindowRenderer::getActualPosition(double& x, double& y)
{
    showProblemOnce(kPlaceNotRead, updateActualPosition(true));
    x = actualX;
    y = actualY;
}

// --- Stored positions

void CWindowRenderer::storeWindowPosition()
{
    if (!storePosition || !mouseMoved || !rootView)
        return;
    CWindowRenderer* opener = getOpenerWindow();
    CString name("winpos-");
    if (opener && opener->rootView)
        name = name + positionId(*opener->rootView) + "-";
    name = name + positionId(*rootView);

    double x = 0.0;
    double y = 0.0;
    getActualPosition(x, y);
    if (opener) {
        double openerX = 0.0;
        double openerY = 0.0;
        opener->getActualPosition(openerX, openerY);
        const double toUnits = 1.0 / opener->getVisualScale();
        x = (x - openerX) * toUnits;
        y = (y - openerY) * toUnits;
    }
    // Only a position that fits a record is kept.
    const double limit = 9.0e15;
    if (!(std::fabs(x) < limit && std::fabs(y) < limit))
        return;
    const CString value = CString::fromInt(std::int64_t(roundToWhole(x))) + " "
                          + CString::fromInt(std::int64_t(roundToWhole(y)));
    writeAppDataString(globalOrLocalAppData(storeGlobally), name, value, this);
}

CError* CWindowRenderer::restoreWindowPosition()
{
    if (!storePosition || !rootView || !rootView->getAttrBool("is-window-position-storing-enabled"))
        return nullptr;
    CWindowRenderer* opener = getOpenerWindow();
    CString name("winpos-");
    if (opener && opener->rootView) {
        if (positionId(*opener->rootView).isEmpty()) {
            logObjectLine("Parent window position ID is empty.", getFullName());
            return nullptr;
        }
        name = name + positionId(*opener->rootView) + "-";
    }
    if (positionId(*rootView).isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CWindowRenderer_restoreWindowPosition_NoWinPosId Window position ID is empty.");
    name = name + positionId(*rootView);

    const CString value = readAppDataString(globalOrLocalAppData(storeGlobally), name, CString());
    if (value.isEmpty())
        return nullptr;
    CScreenRect monitor;
    double openerX = 0.0;
    double openerY = 0.0;
    if (opener) {
        opener->getActualPosition(openerX, openerY);
        if (!getMonitorRect(openerX, openerY, monitor))
            return nullptr;
    }
    CStringArray parts;
    value.split(parts, ' ', false, true);
    std::int32_t storedX = 0;
    std::int32_t storedY = 0;
    // A record that is not two numbers leaves the window where it is.
    if (parts.count() != 2 || !parseCoordinate(parts[0], storedX) || !parseCoordinate(parts[1], storedY))
        return nullptr;
    double x = storedX;
    double y = storedY;
    if (opener) {
        const double visual = opener->getVisualScale();
        x = x * visual + openerX;
        y = y * visual + openerY;
    } else if (!getMonitorRect(x, y, monitor)) {
        return nullptr;
    }

    double width = 0.0;
    double height = 0.0;
    getSizeInPoints(width, height);
    x = std::max(std::min(x, monitor.x + monitor.width - width), monitor.x);
    y = std::max(std::min(y, monitor.y + monitor.height - height), monitor.y);
    if (CError* error = moveWindowTo(x, y))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

bool CWindowRenderer::getMonitorRect(double x, double y, CScreenRect& out) const
{
    // Tested in the top-left space, where a screen holds its top row and not the row below
    // its bottom edge.
    const CPlatform& platform = CPlatform::get();
    for (std::int32_t i = 0; i < platform.screenCount(); ++i) {
        const CPlatformScreen screen = platform.screen(i);
        const CScreenRect frame = toTopLeft(screen.frame);
        if (x >= frame.x && x < frame.x + frame.width && y >= frame.y && y < frame.y + frame.height) {
            out = toTopLeft(screen.visibleFrame);
            return true;
        }
    }
    return false;
}

} // namespace zel
