// The editing half of the readout: keys, mouse, clipboard, the undo history, words, the caret
// blink and the scrolling that keeps the caret in view.

#include "UI/Controls/ReadOuts/CReadOutAlt.h"

#include "Platform/Clipboard.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/ViewArea.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Key codes above the character range 1 to 0xDFFF, which onKeyPress treats as commands rather than
// typed characters.
enum : std::int32_t {
    kEscape = 0xE001, kDelete = 0xE003, kBackspace = 0xE004, kTab = 0xE005, kReturn = 0xE006,
    kHome = 0xE007, kEnd = 0xE008, kPageUp = 0xE009, kPageDown = 0xE00A, kLeft = 0xE00B, kRight = 0xE00C,
    kUp = 0xE00D, kDown = 0xE00E, kSelectAll = 0xE014, kCut = 0xE015, kCopy = 0xE016, kPaste = 0xE017,
    kUndo = 0xE018, kRedo = 0xE019,
};

// A missing entry counts as false.
bool flag(CAttrMap& params, const char* name)
{
    const CAttrValue* value = params.get(name);
    return value && value->getBool();
}

bool sameRect(const CPixelRect& a, const CPixelRect& b) { return a == b; }

constexpr const char* kEditTextNotShown = "A readout could not show the text being typed; it shows the text before.";

} // namespace

// --- Accepted characters

void CReadOutAlt::setAcceptChars(const CString& text)
{
    // Only codes 1 to 0xDFFF enter the set, the range isCharAccepted allows; an empty text leaves
    // the set empty, which accepts every character.
    acceptedChars.clear();
    for (std::uint32_t i = 0; i < text.length(); ++i) {
        const std::uint32_t c = text.charAt(std::int32_t(i));
        if (c >= 1 && c <= 0xDFFF)
            acceptedChars.insert(c);
    }
}

bool CReadOutAlt::isCharAccepted(std::uint32_t code) const
{
    // An empty set accepts every code in range; zero and the command codes above 0xDFFF are never
    // accepted.
    return code >= 1 && code <= 0xDFFF && (acceptedChars.empty() || acceptedChars.count(code) != 0);
}

CString CReadOutAlt::filterText(const CString& text) const
{
    CString out;
    for (std::uint32_t i = 0; i < text.length(); ++i) {
        const std::uint32_t c = text.charAt(std::int32_t(i));
        // Each character is tested on its own, so rejected ones drop out and the rest keep their
        // order.
        if (isCharAccepted(c))
            out.append(text.mid(std::int32_t(i), 1));
    }
    return out;
}

// --- Caret and history

void CReadOutAlt::setCaret(std::int32_t c, std::int32_t a, std::int32_t b, bool keepScroll)
{
    const std::int32_t length = std::int32_t(editText.length());
    // Positions stay between -1 (none) and the text length: for "abc", 7 becomes 3 and -5 becomes
    // -1.
    auto clamp = [length](std::int32_t v) { return v < -1 ? -1 : std::min(v, length); };
    const std::int32_t previous = caret;
    // A moved caret is shown at once, and caretHold makes the next blink tick leave it on.
    if (clamp(c) != caret) {
        caretVisible = true;
        caretHold = true;
    }
    caret = clamp(c);
    selectionAnchor = clamp(a);
    selectionEnd = clamp(b);
    // With keepScroll the offset follows the caret's move; updateCaretRect below then corrects it
    // to keep the caret in view.
    if (keepScroll && scrollOffset != 0.0) {
        scrollOffset += (caret >= 0 ? getCharX(caret, false) : 0.0) - (previous >= 0 ? getCharX(previous, false) : 0.0);
        invalidate();
    }
    updateCaretRect(false);
    updateSelectionRect();
}

void CReadOutAlt::pushSnapshot()
{
    history.index += 1;
    // Truncating to the new index drops every redo step: with index 2 and five snapshots, three
    // remain and the new one becomes the fourth, at index 3.
    history.snapshots.resize(std::size_t(history.index));
    history.snapshots.push_back({ caret, editText });
    // The history is bounded: the oldest step goes.
    if (std::int32_t(history.snapshots.size()) > CReadOutHistory::kMaxSnapshots) {
        history.snapshots.erase(history.snapshots.begin());
        history.index -= 1;
    }
}

void CReadOutAlt::stepHistory(std::int32_t step)
{
    const std::int32_t count = std::int32_t(history.snapshots.size());
    // Undoing from the newest snapshot first records the current text so a redo can return to it:
    // with [A, B] at index 1 and text C, the history becomes [A, B, C] and undo goes to B.
    if (step < 0 && history.index == count - 1)
        pushSnapshot();
    std::int32_t i = history.index + step;
    const auto inside = [this](std::int32_t k) { return k >= 0 && k < std::int32_t(history.snapshots.size()); };
    // Snapshots with the current text are skipped, so each step changes the text; stepping past
    // either end changes nothing.
    while (inside(i) && history.snapshots[std::size_t(i)].text == editText)
        i += step;
    if (!inside(i))
        return;
    const CReadOutHistory::CSnapshot snapshot = history.snapshots[std::size_t(i)];
    showErrorMessage(kEditTextNotShown, setEditText(snapshot.text));
    setCaret(snapshot.caret, -1, -1, false);
    history.index = i;
}

std::int32_t CReadOutAlt::findWordBoundary(std::int32_t position, std::int32_t direction) const
{
    const std::int32_t length = std::int32_t(editText.length());
    auto isBreak = [this](std::uint32_t c) {
        for (std::uint32_t k = 0; k < wordBreakChars.length(); ++k)
            if (wordBreakChars.charAt(std::int32_t(k)) == c)
                return true;
        return false;
    };
    // Word starts are non-break characters at index 0 or right after a break character; for "ab
    // cd" with a space as break, they are 0 and 3.
    std::vector<std::int32_t> starts;
    for (std::int32_t i = 0; i < length; ++i)
        if (!isBreak(editText.charAt(i)) && (i == 0 || isBreak(editText.charAt(i - 1))))
            starts.push_back(i);
    std::int32_t j = -1;
    for (std::int32_t k = 0; k < std::int32_t(starts.size()); ++k)
        if (starts[std::size_t(k)] <= position)
            j = k;
    if (j < 0)
        return 0;
    // Moving right, or left from exactly a word start, goes to the neighbouring start, or to the
    // text's end or start: in "ab cd", 1 rightwards gives 3, 3 leftwards gives 0, 4 rightwards
    // gives 5.
    if (direction == 1 || starts[std::size_t(j)] >= position) {
        const std::int32_t k = j + direction;
        return k >= std::int32_t(starts.size()) ? length : k < 0 ? 0 : starts[std::size_t(k)];
    }
    // Moving left from inside a word stops at its start: 4 in "ab cd" gives 3.
    return starts[std::size_t(j)];
}

// --- Keys

void CReadOutAlt::removeRange(std::int32_t from, std::int32_t to)
{
    const std::int32_t length = std::int32_t(editText.length());
    from = std::clamp(from, 0, length);
    // The end is clamped no lower than the start, so a reversed range removes nothing.
    to = std::clamp(to, from, length);
    showErrorMessage(kEditTextNotShown, setEditText(CString::concat(editText.mid(0, from), editText.mid(to))));
}

void CReadOutAlt::insertText(const CString& text)
{
    // A single break character never opens an undo step, so a word and the break after it undo
    // together.
    const bool wordBreak = text.length() == 1 && wordBreakChars.find(text) >= 0;
    if (!wordBreak && newUndoStep) {
        newUndoStep = false;
        pushSnapshot();
    }
    const bool selection = hasSelection();
    const std::int32_t start = selection ? std::min(selectionAnchor, selectionEnd) : std::max(caret, 0);
    const std::int32_t end = selection ? std::max(selectionAnchor, selectionEnd) : start;
    // Only what fits is inserted, so that a long paste never pushes out the characters after it.
    const std::int32_t kept = std::int32_t(editText.length()) - (end - start);
    // With maxLength 10, a text of 8 and 2 of them selected, kept is 6 and only 4 inserted
    // characters remain; maxLength below 1 means no limit.
    const CString inserted = maxLength >= 1 ? text.mid(0, std::max(0, maxLength - kept)) : text;
    CString next = CString::concat(editText.mid(0, start), inserted);
    next.append(editText.mid(end));
    showErrorMessage(kEditTextNotShown, setEditText(next));
    setCaret(start + std::int32_t(inserted.length()), -1, -1, !selection);
}

void CReadOutAlt::applyTarget(std::int32_t target, bool shift)
{
    target = std::clamp(target, 0, std::int32_t(editText.length()));
    if (!shift) {
        setCaret(target, -1, -1, false);
        return;
    }
    // Shift extends from the existing anchor, or from the caret when nothing is selected.
    const std::int32_t anchor = hasSelection() ? selectionAnchor : caret;
    setCaret(target, anchor, target, false);
}

CError* CReadOutAlt::onKeyPress(CAttrMap& params)
{
    const CAttrValue* value = params.get("keycode");
    const std::int32_t k = value ? value->getInt() : 0;
    const bool control = flag(params, "is-ctrl");
    const bool shift = flag(params, "is-shift");
    // Missing or non-positive keycodes return before the first-key snapshot is taken.
    if (k < 1)
        return nullptr;
    // The first key after focus records the text as it was and copies the history to backup, which
    // Escape returns to.
    if (firstKeyAfterFocus) {
        firstKeyAfterFocus = false;
        pushSnapshot();
        backup.assign(history);
    }
    const std::int32_t length = std::int32_t(editText.length());
    if (k <= 0xDFFF) {
        const std::uint32_t c = std::uint32_t(k);
        if ((maxLength >= 1 && length >= maxLength) || !isCharAccepted(c))
            return nullptr;
        const char16_t unit = char16_t(c);
        const CString character = CString::fromUtf16(&unit, 1);
        // The next non-break character after this one opens a new undo step.
        if (wordBreakChars.find(character) >= 0)
            newUndoStep = true;
        insertText(character);
        return nullptr;
    }
    const bool selection = hasSelection();
    const std::int32_t start = std::min(selectionAnchor, selectionEnd);
    const std::int32_t end = std::max(selectionAnchor, selectionEnd);
    switch (k) {
    case kDelete:
    case kBackspace:
        // Removing a selection, or a word with Ctrl, is its own undo step; single-character
        // deletes join the current one.
        if (selection) {
            pushSnapshot();
            newUndoStep = true;
            removeRange(start, end);
            setCaret(start, -1, -1, false);
        } else if (k == kBackspace) {
            if (caret <= 0)
                break;
            std::int32_t t = caret - 1;
            if (control) {
                pushSnapshot();
                newUndoStep = true;
                t = findWordBoundary(caret - 1, -1);
            }
            const std::int32_t from = caret;
            removeRange(t, from);
            setCaret(t, -1, -1, false);
        } else {
            // With no caret, Delete works at the text's start.
            const std::int32_t at = std::max(caret, 0);
            std::int32_t e = at + 1;
            if (control) {
                pushSnapshot();
                newUndoStep = true;
                e = findWordBoundary(at + 1, 1);
            }
            removeRange(at, e);
            setCaret(at, -1, -1, false);
        }
        break;
    case kLeft:
    case kRight: {
        const bool left = k == kLeft;
        std::int32_t target;
        // Without Shift, an arrow collapses a selection to its left or right edge.
        if (!shift && selection)
            target = left ? start : end;
        else if (control)
            target = findWordBoundary(caret, left ? -1 : 1);
        else
            target = caret + (left ? -1 : 1);
        applyTarget(target, shift);
        break;
    }
    // The edit has one line, so Up and Page Up go to the start like Home, and Down and Page Down
    // to the end.
    case kHome:
    case kPageUp:
    case kUp:
        applyTarget(0, shift);
        break;
    case kEnd:
    case kPageDown:
    case kDown:
        applyTarget(length, shift);
        break;
    case kSelectAll:
        setCaret(length, 0, length, false);
        break;
    case kCut:
    case kCopy:
        if (!selection)
            break;
        setClipboardText(editText.mid(start, end - start));
        if (k == kCut) {
            newUndoStep = true;
            // Cutting replaces the selection with empty text, which opens an undo step because
            // newUndoStep is set.
            insertText(CString());
        }
        break;
    case kPaste: {
        CString text;
        getClipboardText(text);
        // If filtering leaves nothing, no undo step is recorded.
        text = filterText(text);
        if (text.isEmpty())
            break;
        newUndoStep = true;
        insertText(text);
        break;
    }
    case kUndo:
        stepHistory(-1);
        break;
    case kRedo:
        stepHistory(1);
        break;
    case kEscape:
        // Restoring the history saved at the first key and stepping back returns the text to what
        // it was before that key, then the focus goes.
        history.assign(backup);
        stepHistory(-1);
        if (CError* error = releaseFocus())
            return addError(error, ZEL_HERE, getFullName());
        break;
    case kReturn:
        if (CError* error = releaseFocus())
            return addError(error, ZEL_HERE, getFullName());
        break;
    case kTab:
        if (CError* error = moveTabFocus(shift))
            return addError(error, ZEL_HERE, getFullName());
        break;
    default:
        break;
    }
    return nullptr;
}

CError* CReadOutAlt::onVirtualKeyboardPress(CAttrMap& params) { return CTextView::pressVirtualKey(*this, params); }

// --- Mouse

std::int32_t CReadOutAlt::getCharIndexAt(double x) const
{
    const std::int32_t length = std::int32_t(editText.length());
    const double origin = textX + scrollOffset;
    if (x < origin + positions[0])
        return 0;
    for (std::int32_t i = 0; i < length; ++i) {
        const double a = origin + positions[std::size_t(i)];
        const double b = origin + positions[std::size_t(i) + 1];
        // A character is hit until 60% of its width: for one spanning 10 to 20, x 15 gives it and
        // x 17 the next. The loop reads one position past each character, so positions needs
        // length+1 entries.
        if (a + 0.6 * (b - a) > x)
            return i;
    }
    return length;
}

double CReadOutAlt::getCharX(std::int32_t position, bool withScroll) const
{
    const std::int32_t last = std::int32_t(positions.size()) - 1;
    // Positions past the last entry give the full text width; negative ones give the first entry.
    const double x = position > last ? textWidth : positions[std::size_t(std::clamp(position, 0, last))];
    return textX + x + (withScroll ? scrollOffset : 0.0);
}

CError* CReadOutAlt::onMousePress(CAttrMap& params)
{
    buttonDown = true;
    // The press that gives the focus moves neither caret nor selection, and until release
    // onMouseMove ignores dragging.
    if (focusClickPending) {
        newUndoStep = true;
        return nullptr;
    }
    const std::int32_t length = std::int32_t(editText.length());
    if (flag(params, "is-double-click")) {
        setCaret(length, 0, length, false);
    } else {
        const CAttrValue* x = params.get("x");
        const std::int32_t at = getCharIndexAt(x ? x->getDouble() : 0.0);
        setCaret(at, at, at, false);
    }
    newUndoStep = true;
    return nullptr;
}

CError* CReadOutAlt::onMouseMove(CAttrMap& params)
{
    if (!focused || !buttonDown || focusClickPending)
        return nullptr;
    const CAttrValue* x = params.get("x");
    const std::int32_t at = getCharIndexAt(x ? x->getDouble() : 0.0);
    // Dragging keeps the anchor set on press and moves the caret and selection end.
    setCaret(at, selectionAnchor, at, false);
    return nullptr;
}

CError* CReadOutAlt::onMouseRelease(CAttrMap&)
{
    buttonDown = false;
    focusClickPending = false;
    return nullptr;
}

CError* CReadOutAlt::onCursorTimer()
{
    // After a caret move the first tick is skipped, so the caret stays on for a full interval.
    if (caretHold) {
        caretHold = false;
        return nullptr;
    }
    caretVisible = !caretVisible;
    updateCaretRect(true);
    return nullptr;
}

// --- Rectangles

void CReadOutAlt::updateCaretRect(bool force)
{
    const double s = windowScale();
    CPixelRect rect;
    double offset = 0.0;
    if (caret >= 0) {
        const double cx = getCharX(caret, false);
        const double nx = getCharX(caret + 1, false);
        const double right = textX + textWidth + 2.0 * s;
        // Adjusted in order: caret not left of leftClip, text start not right of leftClip, next
        // character's right edge within the text end plus two scaled pixels; the last rule wins.
        offset = leftClip == 0.0 ? 0.0 : scrollOffset;
        if (offset + cx < leftClip)
            offset = leftClip - cx;
        if (leftClip != 0.0 && textX + offset > leftClip)
            offset = leftClip - textX;
        if (nx + offset > right)
            offset = right - nx;
        // The caret is two scaled pixels wide, starting one pixel left of the boundary, and is
        // dropped more than two scaled pixels left of leftClip.
        const double x = offset + cx - 1.0;
        if (!(x < leftClip - 2.0 * s))
            rect = CView::toPixelRect(CLayoutRect { x, textY, 2.0 * s, textHeight });
    }
    // A relative comparison against the double epsilon, so rounding noise triggers no full
    // repaint.
    if (std::fabs(offset - scrollOffset) > 2.2204461e-16 * std::max(std::fabs(offset), std::fabs(scrollOffset))) {
        scrollOffset = offset;
        invalidate();
    }
    if (!sameRect(rect, caretRect)) {
        invalidateRect(caretRect.x, caretRect.y, caretRect.width, caretRect.height);
        caretRect = rect;
        setAreaRect(kCaretArea, rect.x, rect.y, rect.width, rect.height);
        invalidateRect(rect.x, rect.y, rect.width, rect.height);
    } else if (force) {
        invalidateRect(rect.x, rect.y, rect.width, rect.height);
    }
}

void CReadOutAlt::updateSelectionRect()
{
    CPixelRect rect;
    if (hasSelection() && textHeight > 0.0 && area) {
        const double a = getCharX(std::min(selectionAnchor, selectionEnd), true);
        const double b = getCharX(std::max(selectionAnchor, selectionEnd), true);
        const CLayoutRect& total = getLastTotal();
        // The selection is clipped to the rounded inner borders, leaving no rectangle when it lies
        // wholly outside them.
        const double left = std::round(area->value(CViewArea::InnerBorderLeft));
        const double right = total.width - std::round(area->value(CViewArea::InnerBorderRight));
        const double x0 = std::max(a, left);
        const double x1 = std::min(b, right);
        if (x1 > x0)
            rect = CView::toPixelRect(CLayoutRect { x0, textY, x1 - x0, textHeight });
    }
    if (!sameRect(rect, selectionRect)) {
        invalidateRect(selectionRect.x, selectionRect.y, selectionRect.width, selectionRect.height);
        selectionRect = rect;
        setAreaRect(kSelectionArea, rect.x, rect.y, rect.width, rect.height);
        invalidateRect(rect.x, rect.y, rect.width, rect.height);
    }
}

} // namespace zel
