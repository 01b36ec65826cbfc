#pragma once

#include "Core/Target.h"
#include "UI/Binding/UIParamUpdateHandler.h"
#include "UI/Views/View.h"

#include <cstdint>
#include <set>
#include <vector>

namespace zel {

class CFontObject;
class CGlobalSettings;

// The undo history of a readout's edit: snapshots of caret and text, and the current one
// (-1: before the first). Bounded: the oldest snapshots go first.
struct CReadOutHistory {
    static constexpr std::int32_t kMaxSnapshots = 100;

    struct CSnapshot {
        std::int32_t caret = 0;
        CString text;
    };
    std::vector<CSnapshot> snapshots;
    std::int32_t index = -1;

    void assign(const CReadOutHistory& other) { *this = other; }
};

// "ui:readout-alt": a one-line edit box bound to the text of one parameter element or shared
// attribute (through its child "ui-param"). Idle it shows the text in one font, with three
// dots in front when the beginning does not fit; focused it edits with caret, selection,
// word steps, clipboard and an undo history of its own, and the edit is written as one
// undoable change when the focus goes. Main thread only, except draw.
class CReadOutAlt : public CView, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CReadOutAlt(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    void detachFromParent() override;
    [[nodiscard]] CError* onBlur() override;
    [[nodiscard]] CError* onFocus(CAttrMap& params) override;
    [[nodiscard]] CError* onKeyPress(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseEnter() override;
    [[nodiscard]] CError* onMouseExit() override;
    [[nodiscard]] CError* onMouseMove(CAttrMap& params) override;
    bool takesPresses() const override { return true; }
    [[nodiscard]] CError* onMousePress(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& params) override;
    [[nodiscard]] CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip) override;
    void draw(CDrawContext& context) override;
    bool prepare() override;
    [[nodiscard]] CError* updateContentSize() override { return updateCompactSize(); }

    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CError* onUIParamValues(CUIParam* param, std::int32_t elementOffset,
                                          std::int32_t elementCount) override;

    [[nodiscard]] virtual CError* attrElement(CAttrValue& value);
    [[nodiscard]] virtual CError* attrFontName(CAttrValue& value);
    [[nodiscard]] virtual CError* attrTextAlignment(CAttrValue& value);
    [[nodiscard]] virtual CError* attrTextAlignmentV(CAttrValue& value);
    [[nodiscard]] virtual CError* attrTextColor(CAttrValue& value);
    [[nodiscard]] virtual CError* attrTitle(CAttrValue& value);
    [[nodiscard]] virtual CError* onCopy();
    [[nodiscard]] virtual CError* onCursorTimer();
    [[nodiscard]] virtual CError* onPaste();
    [[nodiscard]] virtual CError* onVirtualKeyboardPress(CAttrMap& params);
    [[nodiscard]] virtual CError* updateCompactSize();

    [[nodiscard]] CError* setElement(std::int32_t index);
    [[nodiscard]] CError* updateDisabledState();
    // Writes the edit text (or "default-value" for an empty one) to the parameter when it
    // differs from the parameter's text.
    void commitText();
    [[nodiscard]] CError* setEditText(const CString& text);
    void layoutText();
    [[nodiscard]] CError* releaseFocus();
    [[nodiscard]] CError* moveTabFocus(bool backwards);

    // --- Editing
    void setCaret(std::int32_t caret, std::int32_t anchor, std::int32_t end, bool keepScroll);
    void pushSnapshot();
    void stepHistory(std::int32_t step);
    std::int32_t findWordBoundary(std::int32_t position, std::int32_t direction) const;
    CString filterText(const CString& text) const;
    bool isCharAccepted(std::uint32_t code) const;
    void setAcceptChars(const CString& text);
    std::int32_t getCharIndexAt(double x) const;
    double getCharX(std::int32_t position, bool withScroll) const;
    void updateCaretRect(bool force);
    void updateSelectionRect();

    const CString& getEditText() const noexcept { return editText; }
    std::int32_t getCaret() const noexcept { return caret; }
    std::int32_t getSelectionAnchor() const noexcept { return selectionAnchor; }
    std::int32_t getSelectionEnd() const noexcept { return selectionEnd; }
    double getScrollOffset() const noexcept { return scrollOffset; }
    double getLeftClipEdge() const noexcept { return leftClip; }
    const CReadOutHistory& getHistory() const noexcept { return history; }
    bool hasSelection() const noexcept
    {
        return selectionAnchor >= 0 && selectionEnd >= 0 && selectionAnchor != selectionEnd;
    }

    struct CGlyphItem {
        std::int32_t x = 0;
        std::int32_t y = 0;
        const CTintedImage* image = nullptr;
    };
    const std::vector<CGlyphItem>& getGlyphItems() const noexcept { return glyphs; }

private:
    enum EArea : std::int32_t { kCaretArea = 2, kSelectionArea, kContentArea };

    void insertText(const CString& text);
    void removeRange(std::int32_t from, std::int32_t to);
    void applyTarget(std::int32_t target, bool shift);
    double windowScale() const;
    // The glyph of a character and the opacity it is drawn at: its own at full opacity, or
    // "?" at half opacity when the font lacks it; null without either.
    const CImageLayer* glyphOf(std::uint32_t code, double& opacity) const;
    double advanceOf(const CImageLayer& glyph, bool last) const;
    // The disabled look of the readout, after its parameter came into use or went out of it.
    void followActivity(CUIParam* param);

    CUIParam* proxy = nullptr;
    std::int32_t element = -1;
    CString editText;
    CString committedText;
    std::int32_t caret = -1;
    std::int32_t selectionAnchor = -1;
    std::int32_t selectionEnd = -1;
    bool caretVisible = true;
    bool caretHold = false;
    bool focused = false;
    bool hovered = false;
    bool buttonDown = false;
    bool focusClickPending = false;
    bool firstKeyAfterFocus = false;
    bool newUndoStep = false;
    bool keyboardRequested = false;
    std::set<std::uint32_t> acceptedChars;
    CString wordBreakChars;
    std::int32_t maxLength = -1;
    bool selectAllOnFocus = false;
    bool keyboardAllowed = false;
    CString tabGroupPath;
    const CFontObject* font = nullptr;
    std::int32_t alignH = -1;
    std::int32_t alignV = -1;

    // Layout, device pixels
    std::vector<double> positions { 0.0 };
    double textWidth = 0.0;
    double textHeight = 0.0;
    double textX = 0.0;
    double textY = 0.0;
    double baselineY = 0.0;
    double scrollOffset = 0.0;
    double leftClip = 0.0;
    double lastScale = 0.0;
    CPixelRect caretRect;
    CPixelRect selectionRect;

    std::vector<CGlyphItem> glyphs;
    CTarget<CGlobalSettings*> globalSettings;
    CReadOutHistory history;
    CReadOutHistory backup;
};

} // namespace zel
