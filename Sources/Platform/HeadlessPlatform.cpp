#include "Platform/HeadlessPlatform.h"

#include "Core/Globals.h"
#include "Core/Log.h"
#include "Core/RunLoop.h"
#include "Core/String.h"
#include "Platform/PlatformView.h"
#include "Platform/PlatformWindow.h"
#include "Platform/Redisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {

// A view's framebuffer and its pending redisplay.
class CHeadlessViewPeer final : public CPlatformViewPeer {
public:
    CHeadlessViewPeer(CHeadlessPlatform& platform, CPlatformView& view) : platform(platform), view(view)
    {
        platform.views.push_back(this);
    }
    ~CHeadlessViewPeer() override { platform.forget(this); }

    void geometryChanged() override
    {
        const double scale = view.backingScaleFactor();
        const CPlatformRect bounds = view.bounds();
        const auto width = std::int32_t(std::lround(bounds.width * scale));
        const auto height = std::int32_t(std::lround(bounds.height * scale));
        if (width == pixels.width && height == pixels.height)
            return;
        pixels.width = std::max(width, 0);
        pixels.height = std::max(height, 0);
        pixels.rgbx.assign(std::size_t(pixels.width) * std::size_t(pixels.height) * 4, 0);
        dirty = bounds;
    }

    void windowChanged() override
    {
        if (!view.window()) {
            dirty = {};
            platform.forgetTargets(&view);
            return;
        }
        // A view that joins a window is drawn whole at the next display.
        geometryChanged();
        dirty = view.bounds();
    }

    void invalidate(const CPlatformRect& rect) override { dirty = unionRect(dirty, rect); }

    void drawPixels(const std::uint8_t* source, std::int32_t stride, std::int32_t x, std::int32_t y,
                    std::int32_t width, std::int32_t height) override
    {
        const std::int32_t left = std::max(x, 0);
        const std::int32_t top = std::max(y, 0);
        const std::int32_t right = std::min(x + width, pixels.width);
        const std::int32_t bottom = std::min(y + height, pixels.height);
        if (!source || right <= left || bottom <= top)
            return;
        for (std::int32_t row = top; row < bottom; ++row) {
            const std::uint8_t* from = source + std::ptrdiff_t(row - y) * stride + std::ptrdiff_t(left - x) * 4;
            std::uint8_t* to = pixels.rgbx.data() + std::ptrdiff_t(row) * pixels.stride() + std::ptrdiff_t(left) * 4;
            std::memcpy(to, from, std::size_t(right - left) * 4);
        }
    }

    void passKeyToHost(const CPlatformEvent& event, bool isDown) override
    {
        platform.hostKeyLog.push_back({ event, isDown });
    }

    CHeadlessPlatform& platform;
    CPlatformView& view;
    CPlatformRect dirty;
    CHeadlessFramebuffer pixels;
};

// A window's place in the stacking order and its backing scale.
class CHeadlessWindowPeer final : public CPlatformWindowPeer {
public:
    CHeadlessWindowPeer(CHeadlessPlatform& platform, CPlatformWindow& window) : platform(platform), window(window)
    {
        platform.windows.push_back(this);
    }
    ~CHeadlessWindowPeer() override { platform.forget(this); }

    void frameChanged() override {}

    void orderChanged() override
    {
        auto& list = platform.windows;
        list.erase(std::find(list.begin(), list.end(), this));
        list.push_back(this);
        if (!window.isVisible() && platform.key == &window)
            platform.makeKey(nullptr);
    }

    void becameKey() override { platform.makeKey(&window); }

    double backingScaleFactor() const override { return scale > 0.0 ? scale : window.screen().backingScaleFactor; }
    void titleChanged() override {}
    void applicationNameChanged() override {}
    void setOwner(const CPlatformWindow&) override {}

    CHeadlessPlatform& platform;
    CPlatformWindow& window;
    double scale = 0.0; // 0: the screen's
};

CHeadlessPlatform::CHeadlessPlatform()
{
    screens.push_back({ { 0.0, 0.0, 1920.0, 1080.0 }, { 0.0, 0.0, 1920.0, 1055.0 }, 1.0 });
}

CHeadlessPlatform::~CHeadlessPlatform() = default;

std::unique_ptr<CPlatformViewPeer> CHeadlessPlatform::createViewPeer(CPlatformView& view)
{
    return std::make_unique<CHeadlessViewPeer>(*this, view);
}

std::unique_ptr<CPlatformWindowPeer> CHeadlessPlatform::createWindowPeer(CPlatformWindow& window)
{
    return std::make_unique<CHeadlessWindowPeer>(*this, window);
}

CPlatformView* CHeadlessPlatform::hostView(void* parentHandle) { return static_cast<CPlatformView*>(parentHandle); }

CPlatformScreen CHeadlessPlatform::screen(std::int32_t index) const
{
    return index >= 0 && index < screenCount() ? screens[std::size_t(index)] : screens.front();
}

void CHeadlessPlatform::setScreens(std::vector<CPlatformScreen> list)
{
    if (!list.empty())
        screens = std::move(list);
}

void CHeadlessPlatform::setBackingScale(CPlatformWindow& window, double scale)
{
    if (auto* peer = static_cast<CHeadlessWindowPeer*>(window.getPeer())) {
        peer->scale = scale;
        window.backingPropertiesChanged();
    }
}

std::uint32_t CHeadlessPlatform::pressedMouseButtons() const { return heldButtons; }

std::uint32_t CHeadlessPlatform::currentKeyModifiers() const { return keyStateOfModifiers(modifiers); }

void CHeadlessPlatform::warpMouse(CPlatformPoint globalPoint)
{
    pointer = globalPoint;
    warpLog.push_back(globalPoint);
}

void CHeadlessPlatform::hideCursor()
{
    cursorHidden = true;
    ++hideCalls;
}

void CHeadlessPlatform::unhideCursor() { cursorHidden = false; }

// Nothing arrives on its own here, so waiting would never end: a pass of the loop stands in.
bool CHeadlessPlatform::dispatchNextEvent(bool) { return runOnce() > 0; }

bool CHeadlessPlatform::openURL(const CString& url)
{
    if (failOpenURL) {
        logProblemFormatted("The web page \"%s\" is not opened: no browser can be started here.",
                            CUtf8Text(url).text());
        return false;
    }
    urls.push_back(url);
    return true;
}

void CHeadlessPlatform::forget(CHeadlessViewPeer* peer) noexcept
{
    views.erase(std::find(views.begin(), views.end(), peer));
    forgetTargets(&peer->view);
}

void CHeadlessPlatform::forgetTargets(CPlatformView* view) noexcept
{
    if (pressTarget == view)
        pressTarget = nullptr;
    if (hovered == view)
        hovered = nullptr;
}

void CHeadlessPlatform::forget(CHeadlessWindowPeer* peer) noexcept
{
    windows.erase(std::find(windows.begin(), windows.end(), peer));
    if (key == &peer->window)
        key = nullptr;
}

void CHeadlessPlatform::makeKey(CPlatformWindow* window) noexcept
{
    if (key)
        key->setKeyState(false);
    key = window;
    if (key)
        key->setKeyState(true);
}

std::vector<CPlatformWindow*> CHeadlessPlatform::windowsInOrder() const
{
    std::vector<CPlatformWindow*> list;
    for (const CHeadlessWindowPeer* peer : windows) {
        if (peer->window.isVisible())
            list.push_back(&peer->window);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const CPlatformWindow* a, const CPlatformWindow* b) { return a->level() < b->level(); });
    return list;
}

CPlatformPoint CHeadlessPlatform::toScreen(CPlatformPoint global) const
{
    return { global.x, mainDisplayBounds().height - global.y };
}

CPlatformView* CHeadlessPlatform::viewAt(CPlatformPoint global) const
{
    const CPlatformPoint onScreen = toScreen(global);
    const std::vector<CPlatformWindow*> order = windowsInOrder();
    for (auto w = order.rbegin(); w != order.rend(); ++w) {
        const CPlatformRect frame = (*w)->frame();
        CPlatformView* view = (*w)->contentView();
        if (!view || !frame.contains(onScreen))
            continue;
        CPlatformPoint local { onScreen.x - frame.x, onScreen.y - frame.y };
        // Descend to the front-most subview under the point.
        for (bool deeper = true; deeper;) {
            deeper = false;
            const auto& children = view->subviews();
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                if ((*child)->frame().contains(local)) {
                    local = { local.x - (*child)->frame().x, local.y - (*child)->frame().y };
                    view = *child;
                    deeper = true;
                    break;
                }
            }
        }
        return view;
    }
    return nullptr;
}

double CHeadlessPlatform::clockNow() const
{
    if (const CRunLoop* loop = CRunLoop::current())
        return loop->now();
    return double(monotonicNanos()) * 1e-9;
}

CPlatformEvent CHeadlessPlatform::baseEvent() const
{
    CPlatformEvent event;
    event.modifierFlags = modifiers;
    return event;
}

void CHeadlessPlatform::updateHover(CPlatformView* view, const CPlatformEvent& event)
{
    // The innermost view whose tracking area holds the pointer.
    CPlatformView* tracking = view;
    while (tracking) {
        if (tracking->trackingAreaOptions() & kTrackingMouseEnteredAndExited) {
            const CPlatformRect area = tracking->convertRectToWindow(tracking->trackingRect());
            const CPlatformRect frame = tracking->window()->frame();
            const CPlatformPoint onScreen = toScreen(pointer);
            if (area.contains({ onScreen.x - frame.x, onScreen.y - frame.y }))
                break;
        }
        tracking = tracking->superview();
    }
    if (tracking == hovered)
        return;
    if (CPlatformView* left = hovered) {
        hovered = nullptr;
        left->mouseExited(event);
    }
    hovered = tracking;
    if (tracking)
        tracking->mouseEntered(event);
}

void CHeadlessPlatform::moveMouse(double x, double y)
{
    pointer = { x, y };
    CPlatformEvent event = baseEvent();
    if (heldButtons && pressTarget) {
        if (heldButtons & 1u)
            pressTarget->mouseDragged(event);
        else if (heldButtons & 2u)
            pressTarget->rightMouseDragged(event);
        else
            pressTarget->otherMouseDragged(event);
        return;
    }
    CPlatformView* view = viewAt(pointer);
    updateHover(view, event);
    if (view && view == hovered && view->window()->acceptsMouseMovedEvents()
        && (view->trackingAreaOptions() & kTrackingMouseMoved))
        view->mouseMoved(event);
}

void CHeadlessPlatform::pressButton(std::int32_t button, double x, double y)
{
    pointer = { x, y };
    const std::int32_t clickCount = clicks.press(button, clockNow(), pointer);
    heldButtons |= 1u << button;

    CPlatformView* view = viewAt(pointer);
    if (!pressTarget)
        pressTarget = view;
    if (!view)
        return;
    if (view->window()->canBecomeKeyWindow())
        makeKey(view->window());
    CPlatformEvent event = baseEvent();
    event.clickCount = clickCount;
    event.buttonNumber = button;
    if (button == kButtonNumberLeft)
        view->mouseDown(event);
    else if (button == kButtonNumberRight)
        view->rightMouseDown(event);
    else
        view->otherMouseDown(event);
}

void CHeadlessPlatform::releaseButton(std::int32_t button, double x, double y)
{
    pointer = { x, y };
    heldButtons &= ~(1u << button);
    CPlatformView* view = pressTarget ? pressTarget : viewAt(pointer);
    if (!heldButtons)
        pressTarget = nullptr;
    CPlatformEvent event = baseEvent();
    event.clickCount = clicks.count(); // a release carries the count of its press
    event.buttonNumber = button;
    if (view) {
        if (button == kButtonNumberLeft)
            view->mouseUp(event);
        else if (button == kButtonNumberRight)
            view->rightMouseUp(event);
        else
            view->otherMouseUp(event);
    }
    if (!heldButtons)
        updateHover(viewAt(pointer), baseEvent());
}

void CHeadlessPlatform::scrollWheel(double x, double y, double deltaY, double deltaX)
{
    pointer = { x, y };
    CPlatformEvent event = baseEvent();
    event.deltaX = deltaX;
    event.deltaY = deltaY;
    if (CPlatformView* view = viewAt(pointer))
        view->scrollWheel(event);
}

void CHeadlessPlatform::typeKey(std::uint16_t keyCode, std::u16string characters)
{
    CPlatformEvent event = baseEvent();
    event.keyCode = keyCode;
    event.characters = std::move(characters);
    const auto responder = [this] { return key ? key->firstResponder() : nullptr; };
    if (CPlatformView* view = responder())
        view->keyDown(event);
    else
        hostKeyLog.push_back({ event, true });
    if (CPlatformView* view = responder())
        view->keyUp(event);
    else
        hostKeyLog.push_back({ event, false });
}

bool CHeadlessPlatform::dropFiles(double x, double y, const CStringArray& paths)
{
    pointer = { x, y };
    CPlatformView* view = viewAt(pointer);
    while (view && !view->isRegisteredForFileDrops())
        view = view->superview();
    if (!view || view->draggingEntered(kDragOperationCopy, true) == kDragOperationNone)
        return false;
    return view->performDragOperation(paths);
}

std::int32_t CHeadlessPlatform::runOnce()
{
    std::int32_t ran = 0;
    if (CRunLoop* loop = CRunLoop::current())
        ran = loop->pump();
    return ran + displayIfNeeded();
}

std::int32_t CHeadlessPlatform::displayIfNeeded()
{
    return drawDueViews(views, [](const CHeadlessViewPeer& peer) {
        const CPlatformWindow* window = peer.view.window();
        return window && window->isVisible();
    });
}

const CHeadlessFramebuffer* CHeadlessPlatform::framebuffer(const CPlatformView& view) const
{
    auto* peer = static_cast<const CHeadlessViewPeer*>(view.getPeer());
    return peer ? &peer->pixels : nullptr;
}

CPlatformRect CHeadlessPlatform::pendingDisplayRect(const CPlatformView& view) const
{
    auto* peer = static_cast<const CHeadlessViewPeer*>(view.getPeer());
    return peer ? peer->dirty : CPlatformRect {};
}

} // namespace zel
