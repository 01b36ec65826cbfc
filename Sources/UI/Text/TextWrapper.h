#pragma once

#include "Core/String.h"
#include "Core/StringArray.h"

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace zel {

class CError;
class CFont;
class CFontObject;
class CImage;
class CImageLayer;

// What a wrapper needs of the view that shows it: the window scale, dirty rectangles (layout
// units relative to the view, or the whole view) and a layout pass for the view's area.
class CTextWrapperOwner {
public:
    virtual ~CTextWrapperOwner() = default;
    // The scale the text is laid out at.
    virtual double getTextScale() const = 0;
    // A part of the text to repaint.
    virtual void invalidateTextRect(double x, double y, double width, double height) = 0;
    // All of the view to repaint.
    virtual void invalidateTextView() = 0;
    // The text's size may have changed: a layout pass of the view's area is due.
    virtual void requestTextLayout() = 0;
};

// One inline item of a line: a glyph or an inline image.
struct CTextRun {
    const CImage* image = nullptr;      // the glyph or inline image; drawn layer by layer
    const CImageLayer* layer = nullptr; // its first layer, which lays the run out
    std::uint32_t colorStyle = 0;       // 0 text colour, 1 [C1], 2 [C2]
    std::int32_t colorIndex = -1;       // into the paragraph's colour names; -1: the style's
    double advance = 0.0;
    std::uint32_t character = 0;        // index in the parsed text (of the tag's "[")
    double y = 0.0;                     // vertical offset inside the line
    bool followsStyleColor = true;
    bool isText = false;
    bool isRule = false;
    bool isSpace = false;
};

struct CTextLine {
    std::vector<CTextRun> runs;
    double slotHeight = 0.0;
    double contentHeight = 0.0;
    CTextLine* next = nullptr; // across paragraphs
    CTextLine* previous = nullptr;
    std::uint32_t start = 0;
    std::uint32_t paragraph = 0;
    double x = 0.0;
    double y = 0.0;
    double baselineShift = 0.0;
    double width = 0.0;
    double naturalWidth = 0.0; // before an ellipsis shortened the line
    double justifyExtra = 0.0;
};

struct CTextParagraph {
    CStringArray colorNames;
    std::vector<std::unique_ptr<CTextLine>> lines;
    CString displayText;
    CString sourceText;
    double height = 0.0;
    double y = 0.0;
    bool disabled = false;
};

// A place in the text: the top of its line (-1000 when no line holds it), the character index
// in the paragraph's display text, the caret x in the line and the x that vertical moves keep.
struct CTextPosition {
    double y = -1.0;
    std::uint32_t index = 0;
    double x = 0.0;
    double desiredX = 0.0;

    // The same line top, index and x, each within rounding; desiredX does not count.
    bool sameAs(const CTextPosition& other) const;
};

struct CTextRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// The paragraphs of a text view laid out in lines of glyphs and inline images (the inline
// markup: [B] [I] [C1] [C2] [SUP] and their closing tags, [BR], [IMG=set#name:colour], and "[["
// for one "["), and the editing of those paragraphs: caret, selection, keys, pointer,
// clipboard and undo snapshots. Settings only mark what is stale; updateLayout brings lines
// and positions up to date, so one edited paragraph costs one re-wrap and a position pass.
// Main thread only.
class CTextWrapper {
public:
    static constexpr const char* kSeparatorText = "[IMG=is.button#HR:Action]";
    static constexpr double kNoLineY = -1000.0;
    // Undo keeps this many snapshots, dropping the oldest.
    static constexpr std::int32_t kMaxSnapshots = 100;

    enum EAlignment : std::int32_t { kCentre = 0, kLeft = 1, kRight = 2, kJustify = 3 };
    enum EVerticalAlignment : std::int32_t { kMiddle = 0, kTop = 1 };

    // Without an owner the text is laid out at scale 1 and nothing is repainted.
    explicit CTextWrapper(CTextWrapperOwner* owner = nullptr) : owner(owner) {}
    CTextWrapper(const CTextWrapper&) = delete;
    CTextWrapper& operator=(const CTextWrapper&) = delete;
    ~CTextWrapper();

    // --- Settings

    // The style fonts of a font object; fails without one.
    [[nodiscard]] CError* setFontObject(const CFontObject* fontObject);
    // The five style fonts in the font object's order; an empty style takes the regular one.
    void setStyleFonts(const CFont* const (&fonts)[5]);
    // Lines break at spaces to fit the width; a word longer than the width keeps its line.
    void setWrapped(bool value);
    // With wrapping, a word longer than the width breaks where it reaches the width instead
    // (a long path in a message).
    void setLongWordsBroken(bool value);
    // An unwrapped line too long for the width ends with "..." after the last word that fits.
    void setEllipsized(bool value);
    // An EAlignment; a justified line stretches its spaces only where the wrap broke it.
    void setAlignment(std::int32_t value);
    // An EVerticalAlignment; kMiddle centres the text in the height.
    void setVerticalAlignment(std::int32_t value);
    // The width lines wrap and align in, the inner borders included.
    void setWidth(double value);
    // The height the text is centred in; used by kMiddle only.
    void setHeight(double value);
    // Extra room for every line in layout units, half above and half below, rounded.
    void setLineHeightModifier(double value);
    // Layout units between paragraphs.
    void setParagraphSpacing(double value);
    // The left and right borders narrow the room lines wrap and align in; the top and bottom
    // ones do not move the text.
    void setInnerBorders(double left, double right, double top, double bottom);
    // Texts set from now on are cut to this many shown characters (an escaped "[[" is one),
    // and typing stops there; 0 or below for no limit.
    void setMaxParagraphLength(std::int32_t value);
    // Every character shows as "*", and the text never reaches the clipboard.
    void setPassword(bool value);
    // Without it, the layout gives a wrapper without paragraphs an empty one.
    void setAllowNoParagraphs(bool value) { allowNoParagraphs = value; }
    // Shown before the highlighted paragraph's text.
    void setHighlightPrefix(const CString& prefix);
    // Every paragraph is wrapped again at the next layout.
    void invalidateLayout() { relayoutAll = true; }

    // --- Paragraphs

    // Appends a paragraph and returns its index. A text may hold the inline markup; a leading
    // "[N/A]" makes the paragraph disabled: it cannot be hovered, selected or clicked into.
    std::int32_t addParagraph(const CString& text);
    // At index, clamped to the paragraphs there are.
    void insertParagraph(std::int32_t index, const CString& text);
    // An index out of range does nothing.
    void removeParagraph(std::int32_t index);
    void clear();
    // False for an index out of range or an unchanged text.
    bool setParagraphText(std::int32_t index, const CString& text);
    // The paragraph shown with the highlight prefix, -1 for none; asks the owner for a layout.
    void setHighlightedParagraph(std::int32_t index);

    std::int32_t getParagraphCount() const { return std::int32_t(paragraphs.size()); }
    // The built-in empty paragraph for an index out of range.
    const CTextParagraph& getParagraph(std::int32_t index) const;
    std::int32_t getHighlightedParagraph() const { return highlighted; }

    // --- Layout

    // Wraps the stale paragraphs (all of them after a setting or the scale changed) and
    // places the lines; costs nothing when nothing changed.
    void updateLayout();
    // Lays out, then gives the widest line and the height of all lines.
    void getTextSize(double& width, double& height);
    // Lays out, then gives the widest line as it would be without the ellipsis: the width the
    // text asks for.
    double getNaturalWidth();
    // The layout in the debug dump's form, numbers with two implied decimals.
    void dumpLayout(CStringArray& lines);
    double getWidth() const { return width; }
    // The regular font's, at the scale of the last layout.
    double getAscent() const { return ascent; }
    double getDescent() const { return descent; }
    // The line whose slot holds y, found through the line index; separator lines only when
    // asked for.
    const CTextLine* lineAt(bool includeSeparators, double y);
    std::int32_t getLineCount() const { return lineCount; }
    // Lines by their slot top before vertical centring, ascending (as of the last layout).
    const std::vector<std::pair<double, CTextLine*>>& getLineIndex() const { return lineIndex; }

    // --- Editing

    // Shows the caret; selectAll selects the whole text, and selectAllOnNextClick once more at
    // the next click (not while read-only).
    void beginEditing(bool selectAll, bool selectAllOnNextClick);
    // Hides the caret and drops the selection.
    void endEditing();
    // Shows or hides the caret in turn, but not at the first blink after a key or the start
    // of editing.
    void blinkCaret();
    // A character (below 0xE000) or a private key code; finished is set by Escape, which
    // cancels. Ignored while read-only and for characters that are not accepted.
    void handleKey(std::int32_t code, bool control, bool shift, bool& finished);
    // Follows the hovered paragraph; with the button held, moves the selection's focus.
    void onPointerMove(bool buttonHeld, double x, double y);
    // Hovers a paragraph as the pointer would (-1 for none); not a disabled one, and only
    // where paragraphs are hoverable.
    void setHoveredParagraph(std::int32_t index);
    // Places the caret, or selects all on a double click; not on a disabled paragraph or
    // while read-only.
    void onPointerPress(bool doubleClick, double x, double y);
    // Selects the paragraph under y, when paragraphs are selectable.
    void onPointerRelease(double y);
    // True where no line is, or where the line's paragraph is disabled.
    bool isDisabledAt(double y);
    // -1 for none; a disabled paragraph keeps the selection as it is. False when paragraphs
    // are not selectable or nothing changed.
    bool setSelectedParagraph(std::int32_t index);
    // Asks the owner to repaint the paragraph's band.
    void invalidateParagraph(std::int32_t index);
    // Only these characters may be typed or pasted; an empty text accepts all.
    void setAcceptChars(const CString& text);
    // Selects the whole text; moveCaret puts the caret at the end of the first line.
    void selectAll(bool moveCaret);
    // Empties the selection at the caret; invalidate repaints the old selection too.
    void collapseSelection(bool invalidate);
    // The selected text to the clipboard as it reads (an escaped "[[" as one "["), paragraphs
    // joined by CR LF and line breaks written as [BR]; nothing for a masked text.
    void copySelection();
    // The clipboard's accepted characters at the caret: each line a paragraph, [BR] a line
    // break, and every other "[" text, as a typed one.
    void pasteClipboard();
    // The clipboard's text as far as the accepted characters let it in.
    CString acceptedClipboardText() const;
    // With takeSnapshot, after an undo snapshot.
    void deleteSelection(bool takeSnapshot);
    // Step through the snapshots, passing over those that show the current text.
    void undo() { stepHistory(-1); }
    void redo() { stepHistory(1); }
    // Places the caret again at its index, after the lines moved.
    void refreshCaret();

    // --- Editing modes and state

    // Read-only text takes no keys, places no caret on a press and shows no selection.
    void setReadOnly(bool value) { readOnly = value; }
    bool isReadOnly() const { return readOnly; }
    // The paragraph under the pointer is followed (getHoveredParagraph).
    void setParagraphsHoverable(bool value) { hoverable = value; }
    // A release over a paragraph selects it (getSelectedParagraph).
    void setParagraphsSelectable(bool value) { selectable = value; }
    // Copy and cut put nothing on the clipboard while the text is masked.
    bool isPassword() const { return password; }

    // The caret, and the selection from its anchor to its focus.
    const CTextPosition& getCaret() const { return caret; }
    const CTextPosition& getAnchor() const { return anchor; }
    const CTextPosition& getFocus() const { return focus; }
    // The paragraph of a position (-1 when no line holds it).
    std::int32_t paragraphOf(const CTextPosition& position);
    // The selection's first line, the lines between and its last line; unused ones are empty.
    const CTextRect (&getSelectionRects() const)[3] { return selectionRects; }
    // -1 for none.
    std::int32_t getSelectedParagraph() const { return selectedParagraph; }
    std::int32_t getHoveredParagraph() const { return hoveredParagraph; }
    // The caret's blink phase.
    bool isCaretVisible() const { return caretVisible != 0; }
    // Escape ended the editing.
    bool isCancelled() const { return cancelled != 0; }
    // The undo snapshots and the index of the current one (-1 before the first).
    std::int32_t getSnapshotCount() const { return std::int32_t(snapshots.size()); }
    std::int32_t getSnapshotPosition() const { return snapshotPosition; }

private:
    struct CSnapshot {
        CTextPosition caret;
        std::int32_t lineOrdinal = -1;
        CStringArray texts;
    };
    struct CStyleState;

    // Layout (TextWrapper.cpp)
    void assignParagraphText(std::int32_t index, const CString& text);
    void wrapParagraph(std::int32_t index);
    void runPositionPass(double scale);
    void renumberLinesFrom(std::int32_t index);
    void appendDirty(std::int32_t index);
    double currentScale() const;
    const CFont* regularFont() const { return fonts[3]; }
    // The image of a character in the style's font, the fallback glyph's when it has none;
    // null for control characters.
    const CImage* glyphImage(const CStyleState& style, std::uint32_t c) const;
    void ellipsize(std::vector<CTextRun>& runs, double& lineWidth, double available, double scale) const;
    [[nodiscard]] bool parseTag(const CString& text, std::int32_t open, std::int32_t close, CStyleState& state,
                  bool& lineFeed, const CImage*& image, CString& colourName, bool& isRule) const;

    // Editing (TextWrapperEditing.cpp)
    std::int32_t lineOrdinal(const CTextLine* line) const;
    const CTextLine* lineAtIndexKey(double y) const;
    void placeCaretOnLine(const CTextLine* line, CTextPosition& position, bool invalidate, bool setDesired, double x);
    void placeCaretAtIndex(std::int32_t paragraph, std::int64_t index, CTextPosition& position, bool invalidate,
                           bool setDesired, bool snapLeft);
    void normalizePosition(std::int32_t& paragraph, std::int64_t& index);
    const CTextLine* stepLines(const CTextLine* line, std::int32_t n) const;
    std::int32_t wordDistance(const CTextPosition& position, std::int32_t direction);
    void insertChar(std::uint32_t character, bool advance);
    void insertText(const CString& text, bool advance);
    void splitParagraph();
    void deleteRange(std::int32_t paragraphA, std::int64_t indexA, std::int32_t paragraphB, std::int64_t indexB,
                     std::int32_t& paragraph, std::int64_t& index);
    void deleteChars(const CTextPosition& position, std::int32_t count);
    void moveVertically(std::int32_t lines);
    void setSelectionFocus(const CTextPosition& position);
    void updateSelectionRects();
    void invalidateSelectionRects();
    void invalidateCaret();
    void invalidateRect(double x, double y, double width, double height);
    void pushSnapshot();
    void restoreSnapshot(std::int32_t index);
    void stepHistory(std::int32_t direction);
    bool snapshotMatchesText(const CSnapshot& snapshot) const;

    CTextWrapperOwner* owner;

    // Layout state
    double leftBorder = 0.0;
    double rightBorder = 0.0;
    double topBorder = 0.0;
    double bottomBorder = 0.0;
    // Slot top (before vertical centring) -> line, ascending; an equal key names the later
    // line. Rebuilt by every position pass in place, searched by bisection.
    std::vector<std::pair<double, CTextLine*>> lineIndex;
    std::int32_t maxParagraphLength = 0;
    std::int32_t highlighted = -1;
    CString highlightPrefix;
    double availableHeight = 0.0;
    CTextParagraph fallbackParagraph;
    const CFont* fonts[5] = {};
    bool positionsDirty = false;
    bool allowNoParagraphs = false;
    bool password = false;
    bool wrapped = false;
    bool longWordsBroken = false;
    bool ellipsized = false;
    double layoutScale = 0.0;
    double lineHeightModifier = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    double fontHeight = 0.0;
    bool relayoutAll = false;
    double paragraphSpacing = 0.0;
    std::vector<std::unique_ptr<CTextParagraph>> paragraphs;
    std::int32_t alignment = kCentre;
    std::int32_t verticalAlignment = kTop;
    double textHeight = 0.0;
    double textWidth = 0.0;
    double textNaturalWidth = 0.0;
    std::vector<std::int32_t> dirtyParagraphs;
    double width = 0.0;
    std::int32_t lineCount = 0;
    // The vertical centring shift of the last position pass; line index keys are unshifted.
    double alignOffsetY = 0.0;

    // Editing state
    CTextPosition caret;
    std::uint8_t caretVisible = 0;
    std::uint8_t skipNextBlink = 0;
    std::uint8_t cancelled = 0;
    std::vector<CSnapshot> snapshots;
    std::int32_t snapshotPosition = -1;
    std::int32_t hoveredParagraph = -1;
    std::set<std::int32_t> acceptedChars;
    std::uint8_t selectAllOnNextClick = 0;
    bool hoverable = false;
    bool selectable = false;
    bool readOnly = false;
    CTextRect selectionRects[3];
    std::int32_t selectedParagraph = -1;
    CTextPosition anchor;
    CTextPosition focus;
};

} // namespace zel
