#pragma once

#include "Core/Target.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/View.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zel {

class CDynList;
class CFontObject;
class CGlobalSettings;
class CValueList;

// "ui:textview": paragraphs of inline markup in a CTextWrapper. One view serves as a label
// ("title"), a list fed by a value list or a dynamic list ("text-source", with hover,
// selection, an active item, disabled items and separators), the list of a popup (its result
// goes back to the opener), and, editable, the field of an edit box. Main thread only, except
// draw, which reads what prepare left.
class CTextView : public CView, public CTextWrapperOwner {
public:
    static CObject* create() { return new CTextView(); }
    static void initClassInfo(ClassInfo& info);

    ~CTextView() override;

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    void detachFromParent() override;
    bool isTextView() const override { return true; }

    [[nodiscard]] CError* onBlur() override;
    [[nodiscard]] CError* onFocus(CAttrMap& params) override;
    [[nodiscard]] CError* onKeyPress(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseEnter() override;
    [[nodiscard]] CError* onMouseExit() override;
    [[nodiscard]] CError* onMouseTopExit() override;
    [[nodiscard]] CError* onMouseMove(CAttrMap& params) override;
    // A list, a field and a text that opens an edit box take presses; a plain label does not.
    bool takesPresses() const override;
    [[nodiscard]] CError* onMousePress(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseReleaseR(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseWheel(CAttrMap& params) override;
    [[nodiscard]] CError* dumpDebug(CObject* object, std::int32_t depth, const CStringArray* extraLines) override;
    [[nodiscard]] CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip) override;
    [[nodiscard]] CError* updateContentSize() override { return updateTextMetrics(); }
    bool prepare() override;
    void draw(CDrawContext& context) override;

    [[nodiscard]] virtual CError* attrFontName(CAttrValue& value);
    [[nodiscard]] virtual CError* attrIsTextWrapped(CAttrValue& value);
    [[nodiscard]] virtual CError* attrMaxTextHeight(CAttrValue& value);
    [[nodiscard]] virtual CError* attrTextAlignment(CAttrValue& value);
    [[nodiscard]] virtual CError* attrTextAlignmentV(CAttrValue& value);
    [[nodiscard]] virtual CError* attrTitle(CAttrValue& value);

    [[nodiscard]] virtual CError* onAutoClick(CAttrMap& params);
    [[nodiscard]] virtual CError* onCopy();
    [[nodiscard]] virtual CError* onCursorTimer();
    [[nodiscard]] virtual CError* onEditboxTextChanged(CAttrMap& params);
    [[nodiscard]] virtual CError* onEditboxTimer();
    [[nodiscard]] virtual CError* onPaste();
    [[nodiscard]] virtual CError* onTextSourceUpdate() { return updateFromTextSource(); }
    [[nodiscard]] virtual CError* onVirtualKeyboardPress(CAttrMap& params);
    // A key of the virtual keyboard ("key", "caps-button") as the view's own "key-press";
    // "CAPS" toggles the caps button instead.
    [[nodiscard]] static CError* pressVirtualKey(CObject& view, CAttrMap& params);
    // Opens the view's "virtual-keyboard-tag" popup below it, closing the window's last one.
    [[nodiscard]] static CError* openKeyboardPopup(CView& view);
    // Broadcasts "text-changed"; a view that binds its text elsewhere writes it there.
    [[nodiscard]] virtual CError* onTextChanged();
    // Measures the text: compact size, scroll ratios, caret, and the initial scroll.
    [[nodiscard]] virtual CError* updateTextMetrics();

    // CTextWrapperOwner
    double getTextScale() const override;
    void invalidateTextRect(double x, double y, double width, double height) override;
    void invalidateTextView() override;
    void requestTextLayout() override;

    // --- Text source and selection
    [[nodiscard]] CError* updateFromTextSource();
    // Re-validates the selected paragraph against the paragraph count.
    [[nodiscard]] CError* setSelectedParagraph(bool notify);

    // --- Input and edit boxes
    // Requests an edit box over a paragraph (-1: the selected one); with check, the
    // "editbox-can-rename-event" target is asked first and answers with check false.
    [[nodiscard]] CError* checkCanRename(std::int32_t paragraph, bool check);
    [[nodiscard]] CError* changeKeyFocus(const CString& viewName, bool isTab);
    [[nodiscard]] CError* closeEditBox();
    [[nodiscard]] CError* openSubListPopup(std::int32_t paragraph, bool& opened);
    [[nodiscard]] CError* tabToNextView(bool backwards);
    void updateRemoveGlyphHover(double x, double y);

    // --- Sizing and scrolling
    void syncDrawAreas();
    [[nodiscard]] CError* updateScrollRatios();
    // Brings the scroll target paragraph to the middle of the visible height; a factor other
    // than 0 leaves a paragraph at the very top alone.
    [[nodiscard]] CError* scrollToParagraph(double factor);

    CTextWrapper& getWrapper() { return *wrapper; }
    const CString& getTabGroupPath() const noexcept { return tabGroupPath; }
    const CString& getEditBoxName() const noexcept { return editBoxName; }
    std::int32_t getListId() const noexcept { return listId; }
    bool isFocused() const noexcept { return focused; }
    bool isRemoveGlyphHovered() const noexcept { return removeGlyphHovered; }
    double getMaxTextHeight() const noexcept { return maxTextHeight; }

    // Drawing areas after the view's own two.
    enum EArea : std::int32_t { kCaretArea = 2, kHoverArea, kSelectedArea, kSelectionArea };

    // A glyph or inline image draws at most this many of its layers.
    static constexpr std::int32_t kMaxGlyphLayers = 8;
    struct CGlyphRecord {
        double left = 0.0;
        double right = 0.0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t layerCount = 0;
        const CTintedImage* images[kMaxGlyphLayers] = {};
    };
    struct CLineRecord {
        double indexKey = 0.0;
        bool hasRule = false;
        bool showsArrow = false;
        std::int32_t arrowX = 0;
        std::int32_t arrowY = 0;
        const CTintedImage* arrowImage = nullptr;
        std::vector<CGlyphRecord> glyphs;
    };
    const std::vector<CLineRecord>& getPreparedLines() const noexcept { return preparedLines; }
    struct CGlyphBox {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        const CTintedImage* image = nullptr;
    };
    const CGlyphBox& getRemoveGlyphBox() const noexcept { return removeGlyphBox; }

protected:
    // The colour table's slot setters: grow the table when needed, store, and mark it.
    void setColorSlot(std::int32_t slot, const CString& name);
    double windowScale() const;
    double frameTime() const;
    // The wrapper's lines start below the area's top inner border.
    double textTop() const;
    // How far left of its laid-out place the text is drawn (window pixels).
    virtual double textShift() const { return 0.0; }

    // Replaced by each init; there from the start so that no handler meets a missing one.
    std::unique_ptr<CTextWrapper> wrapper = std::make_unique<CTextWrapper>(this);
    bool focused = false;

private:
    // The setters of the attributes that only hand their value on: to a colour slot (and
    // repaint), or to the wrapper.
    template <std::int32_t Slot>
    [[nodiscard]] static CError* setColorSlotAttr(CObject& object, CAttrValue& value);
    template <auto Set>
    [[nodiscard]] static CError* setWrapperAttr(CObject& object, CAttrValue& value);

    [[nodiscard]] CError* sendResult(std::int32_t selected);
    // After a pick, the selected paragraph was `before`: sends the result, or closes the list
    // when the pick was the item already selected, as a click on an item does.
    [[nodiscard]] CError* finishPick(std::int32_t before, bool& onSelected);
    // A read-only list of selectable items walks them with the keys as with the pointer: Up and
    // Down by one, Page Up and Page Down by as many as it shows, Home and End to its ends, past
    // items that are not available; Return picks the item as a click does. Whether the key was
    // one of them.
    [[nodiscard]] CError* walkList(std::int32_t code, bool& handled);
    // Scrolls as little as shows the paragraph whole.
    [[nodiscard]] CError* scrollIntoView(std::int32_t paragraph);
    // The height of the whole lines that fit in `limit` (layout units); `limit` when not one does.
    double wholeLinesHeight(double limit);
    // The text offset (a fraction of the text height) nearest to `offset` at which a line starts.
    double lineStartOffset(double offset);
    [[nodiscard]] CError* removeHoveredParagraph(double x, double y);
    // The edit box over the whole view ("is-editbox-full"), else over the paragraph's row.
    [[nodiscard]] CError* openEditBox();
    [[nodiscard]] CError* openVirtualKeyboard();
    void stopEditTimer();
    bool inEditMode() const noexcept { return editOnDoubleClick || editOnSingleClick; }
    CDynList* dynamicSource();
    CValueList* valueSource();
    // The width at the right that the sub-list arrows take (window pixels), 0 while no
    // paragraph opens a sub-list.
    double arrowRoom();
    // The wrapper's side borders: the area's, and at the right the arrows' room too.
    void syncWrapperBorders();
    void prepareLine(const CTextLine& line, CLineRecord& record, double originX, double baseY, double clipX,
                     double clipWidth);
    void prepareRemoveGlyph(double baseY);
    // The palette colour a run names for one layer of its image: the name itself for layer
    // index 0, else the name with "[index]"; null without a palette.
    const CColor* paletteColour(const CTextParagraph& paragraph, std::int32_t nameIndex, std::int32_t layerIndex);

    // Settings read by init
    double disabledOpacity = 0.33;
    CString separator;
    bool acceptEnter = false;
    bool editOnDoubleClick = false;
    bool editOnSingleClick = false;
    bool editOnClick = false;
    bool selectAllOnFocus = false;
    bool virtualKeyboardAllowed = false;
    bool sendSameResult = false;
    bool updateWhenFocused = false;
    bool wrapped = false;
    std::int32_t maxParagraphLength = 0;
    CString tabGroupPath;
    CString fontPath;
    const CFontObject* fontObject = nullptr;
    CString title;
    double maxTextHeight = 0.0;
    bool wholeLines = false; // sized in items ("max-item-count"): shows no line cut in part
    double lastTextHeight = 0.0;
    double wrapperHeight = 0.0;

    // Sources
    CTarget<CDynList*> dynamicList;
    CTarget<CValueList*> valueList;
    CTarget<CGlobalSettings*> globalSettings;
    std::int32_t parentListId = -1;
    std::int32_t parentItem = 0;
    std::int32_t listId = -1;
    CStringArray sourceItems;
    const CImageLayer* listArrow = nullptr;

    // Input state
    CString savedTitle;
    bool mousePressed = false;
    bool skipNextRelease = false;
    bool removeGlyphHovered = false;
    bool removeGlyphPressed = false;
    CObject* editTimer = nullptr;
    std::int32_t pendingEditParagraph = -1;
    bool editBoxPending = false;
    bool keyboardPending = false;
    CString editBoxName;
    std::int32_t editParagraph = -1;
    double deferredHoverX = 0.0;
    double deferredHoverY = 0.0;
    const CImageLayer* removeGlyph = nullptr;

    // Scrolling and drawing
    std::int32_t scrollTargetParagraph = -1;
    double scrollDeadline = 0.0;
    bool editingVisuals = false;
    const CColor* slotColors[3] = {};
    std::vector<CLineRecord> preparedLines;
    CGlyphBox removeGlyphBox;
};

} // namespace zel
