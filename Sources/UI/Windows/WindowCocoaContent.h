#pragma once

#include "Core/AttrValue.h"
#include "Platform/PlatformView.h"

#include <cstdint>

namespace zel {

class CWindowLink;

// Framework key codes of the keys without a character of their own.
inline constexpr std::int32_t kKeyCodeEscape = 0xE001;
inline constexpr std::int32_t kKeyCodeInsert = 0xE002;
inline constexpr std::int32_t kKeyCodeForwardDelete = 0xE003;
inline constexpr std::int32_t kKeyCodeBackspace = 0xE004;
inline constexpr std::int32_t kKeyCodeTab = 0xE005;
inline constexpr std::int32_t kKeyCodeReturn = 0xE006;
inline constexpr std::int32_t kKeyCodeHome = 0xE007;
inline constexpr std::int32_t kKeyCodeEnd = 0xE008;
inline constexpr std::int32_t kKeyCodePageUp = 0xE009;
inline constexpr std::int32_t kKeyCodePageDown = 0xE00A;
inline constexpr std::int32_t kKeyCodeLeft = 0xE00B;
inline constexpr std::int32_t kKeyCodeRight = 0xE00C;
inline constexpr std::int32_t kKeyCodeUp = 0xE00D;
inline constexpr std::int32_t kKeyCodeDown = 0xE00E;
inline constexpr std::int32_t kKeyCodeSelectAll = 0xE014;
inline constexpr std::int32_t kKeyCodeCut = 0xE015;
inline constexpr std::int32_t kKeyCodeCopy = 0xE016;
inline constexpr std::int32_t kKeyCodePaste = 0xE017;
inline constexpr std::int32_t kKeyCodeUndo = 0xE018;
inline constexpr std::int32_t kKeyCodeRedo = 0xE019;

// Mouse button codes of the window events.
inline constexpr std::int32_t kMouseButtonLeft = 'L';
inline constexpr std::int32_t kMouseButtonRight = 'R';
inline constexpr std::int32_t kMouseButtonNone = '?';

// The content view of a window: the one bridge between the native view and a window
// renderer. Every pointer, wheel, key, paint, drop and backing-scale callback becomes a named
// window event with its parameter set, run at once on the renderer; errors of the handlers
// are logged and go no further.
class CWindowCocoaContent_rbtgv430 : public CPlatformView {
public:
    CWindowCocoaContent_rbtgv430() = default;
    // Raises "close-window" unless the renderer said it destroys the view itself.
    ~CWindowCocoaContent_rbtgv430() override;

    virtual void initZelWindow(CWindowLink* window);
    CWindowLink* getZelWindow() const noexcept { return zelWindow; }
    // The renderer destroys the view itself: no "close-window" comes back.
    void setDontNeedDestroyZelWindow() noexcept { needDestroyZelWindow = false; }
    // A new tracking area over the current bounds.
    void updateTrackingAreaSize();

    bool acceptsFirstMouse() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    // A text field of the window holds the keyboard.
    bool isEditingText() const override;
    void keyboardTakenElsewhere() override;
    bool isOpaque() const override { return true; }
    bool mouseDownCanMoveWindow() const override { return false; }
    void viewDidMoveToWindow() override;
    void viewDidChangeBackingProperties() override;
    void drawRect(const CPlatformRect& rect) override;
    void mouseDown(const CPlatformEvent& event) override;
    void mouseDragged(const CPlatformEvent& event) override;
    void mouseUp(const CPlatformEvent& event) override;
    void rightMouseDown(const CPlatformEvent& event) override;
    void rightMouseDragged(const CPlatformEvent& event) override;
    void rightMouseUp(const CPlatformEvent& event) override;
    void otherMouseDown(const CPlatformEvent& event) override;
    void otherMouseUp(const CPlatformEvent& event) override;
    void mouseMoved(const CPlatformEvent& event) override;
    void scrollWheel(const CPlatformEvent& event) override;
    void mouseEntered(const CPlatformEvent& event) override;
    void mouseExited(const CPlatformEvent& event) override;
    void keyDown(const CPlatformEvent& event) override;
    void keyUp(const CPlatformEvent& event) override;

    // Translates a native mouse event into "mouse-button", "mouse-move", "mouse-wheel" or
    // "mouse-xbutton".
    void runZelMouseEvent(const CPlatformEvent& event, std::int32_t button, bool isDown, bool isMove, bool isWheel);
    void runZelEvent(const char* name);
    void runZelEvent(const char* name, CAttrMap& params);

    // The "keycode" of a key event: the framework code of a special key, else the first
    // UTF-16 unit of its characters (0 without any).
    static std::int32_t frameworkKeyCode(const CPlatformEvent& event) noexcept;

private:
    void addTrackingAreaOverBounds();

    CWindowLink* zelWindow = nullptr; // not owned
    bool needDestroyZelWindow = false;
};

// The content view that also takes dragged files and raises "drop-files".
class CWindowCocoaContentDropFiles_rbtgv430 final : public CWindowCocoaContent_rbtgv430 {
public:
    void initZelWindow(CWindowLink* window) override;
    std::uint32_t draggingEntered(std::uint32_t sourceOperations, bool hasFileNames) override;
    bool performDragOperation(const CStringArray& fileNames) override;
};

} // namespace zel
