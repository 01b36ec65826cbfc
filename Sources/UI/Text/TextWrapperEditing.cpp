#include "UI/Text/TextWrapper.h"

#include "Core/TextMarkup.h"
#include "Platform/Clipboard.h"

#include <algorithm>
#include <iterator>

namespace zel {

namespace {

constexpr std::int32_t kNoLimit = 999999999;
constexpr std::uint32_t kLastCharacter = 0xDFFF;

// How many characters of the text one step of the caret from `index` covers towards
// `direction`: two over an escaped "[[", else one.
std::int32_t characterStep(const CString& text, std::int64_t index, std::int32_t direction)
{
    const bool pair = direction < 0 ? opensEscapedPair(text, index - 2) : opensEscapedPair(text, index);
    return pair ? 2 * direction : direction;
}

enum EKey : std::int32_t {
    kKeyEscape = 0xE001,
    kKeyForwardDelete = 0xE003,
    kKeyBackspace = 0xE004,
    kKeyTab = 0xE005,
    kKeyReturn = 0xE006,
    kKeyHome = 0xE007,
    kKeyEnd = 0xE008,
    kKeyPageUp = 0xE009,
    kKeyPageDown = 0xE00A,
    kKeyLeft = 0xE00B,
    kKeyRight = 0xE00C,
    kKeyUp = 0xE00D,
    kKeyDown = 0xE00E,
    kKeySelectAll = 0xE014,
    kKeyCut = 0xE015,
    kKeyCopy = 0xE016,
    kKeyPaste = 0xE017,
    kKeyUndo = 0xE018,
    kKeyRedo = 0xE019,
    kFirstPrivateKey = 0xE000,
};

CString fromCodePoint(std::uint32_t c)
{
    std::uint8_t bytes[4];
    std::uint32_t n = 0;
    if (c < 0x80) {
        bytes[n++] = std::uint8_t(c);
    } else if (c < 0x800) {
        bytes[n++] = std::uint8_t(0xC0 | (c >> 6));
        bytes[n++] = std::uint8_t(0x80 | (c & 0x3F));
    } else {
        bytes[n++] = std::uint8_t(0xE0 | (c >> 12));
        bytes[n++] = std::uint8_t(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = std::uint8_t(0x80 | (c & 0x3F));
    }
    CString text;
    text.fromUtf8(bytes, n);
    return text;
}

bool isSeparator(const CTextParagraph& paragraph) { return paragraph.displayText == CTextWrapper::kSeparatorText; }

} // namespace

// --- Lines and positions

const CTextLine* CTextWrapper::lineAt(bool includeSeparators, double y)
{
    updateLayout();
    if (lineCount == 1) {
        const CTextLine* only = lineIndex.front().second;
        return y < only->y + only->slotHeight ? only : nullptr;
    }
    if (y < 0.0)
        return nullptr;
    const CTextLine* line = lineAtIndexKey(y - alignOffsetY);
    if (!line || !(line->y <= y && y < line->y + line->slotHeight))
        return nullptr;
    if (!includeSeparators && isSeparator(getParagraph(std::int32_t(line->paragraph))))
        return nullptr;
    return line;
}

const CTextLine* CTextWrapper::lineAtIndexKey(double key) const
{
    const auto after = std::upper_bound(lineIndex.begin(), lineIndex.end(), key,
                                        [](double y, const auto& entry) { return y < entry.first; });
    return after == lineIndex.begin() ? nullptr : std::prev(after)->second;
}

std::int32_t CTextWrapper::paragraphOf(const CTextPosition& position)
{
    const CTextLine* line = lineAt(false, position.y);
    return line ? std::int32_t(line->paragraph) : -1;
}

std::int32_t CTextWrapper::lineOrdinal(const CTextLine* line) const
{
    if (!line)
        return -1;
    std::int32_t n = 0;
    for (const CTextLine* l = line->previous; l; l = l->previous)
        ++n;
    return n;
}

const CTextLine* CTextWrapper::stepLines(const CTextLine* line, std::int32_t n) const
{
    for (; n > 0 && line->next; --n)
        line = line->next;
    for (; n < 0 && line->previous; ++n)
        line = line->previous;
    return line;
}

void CTextWrapper::placeCaretOnLine(const CTextLine* line, CTextPosition& position, bool invalidate, bool setDesired,
                                    double x)
{
    if (invalidate)
        invalidateCaret();
    if (!line) {
        position.y = kNoLineY;
        return;
    }
    position.y = line->y;
    double edge = line->x;
    std::size_t reached = 0;
    for (; reached < line->runs.size(); ++reached) {
        const CTextRun& run = line->runs[reached];
        if (edge + run.advance * 0.5 > x)
            break;
        edge += run.advance;
        if (edge > x) {
            ++reached;
            break;
        }
        if (run.isSpace)
            edge += line->justifyExtra;
    }
    if (line->runs.empty()) {
        position.index = line->start;
    } else if (reached < line->runs.size()) {
        position.index = line->runs[reached].character;
    } else {
        // After the last run: past both characters of an escaped "[[".
        const std::uint32_t last = line->runs.back().character;
        const CString& text = getParagraph(std::int32_t(line->paragraph)).displayText;
        position.index = last + std::uint32_t(characterStep(text, last, 1));
    }
    position.x = std::max(edge, 0.0);
    if (setDesired)
        position.desiredX = position.x;
    if (invalidate)
        invalidateCaret();
}

void CTextWrapper::normalizePosition(std::int32_t& paragraph, std::int64_t& index)
{
    const std::int32_t last = getParagraphCount() - 1;
    for (;;) {
        if (index < 0) {
            if (paragraph <= 0) {
                paragraph = 0;
                index = 0;
                return;
            }
            --paragraph;
            index += std::int64_t(getParagraph(paragraph).displayText.length()) + 1;
            continue;
        }
        const std::int64_t length = getParagraph(paragraph).displayText.length();
        if (index <= length)
            return;
        if (paragraph >= last) {
            index = length;
            return;
        }
        index -= length + 1;
        ++paragraph;
    }
}

void CTextWrapper::placeCaretAtIndex(std::int32_t paragraph, std::int64_t index, CTextPosition& position,
                                     bool invalidate, bool setDesired, bool snapLeft)
{
    updateLayout();
    normalizePosition(paragraph, index);
    if (invalidate)
        invalidateCaret();
    const CTextParagraph& owner = getParagraph(paragraph);
    // Never between the two characters of an escaped "[[": to the pair's end, or to its start
    // when snapping left.
    if (opensEscapedPair(owner.displayText, index - 1))
        index += snapLeft ? -1 : 1;
    const CTextLine* scanned = nullptr;
    double x = 0.0;
    std::int64_t reachedIndex = index;
    for (std::size_t j = 0; j < owner.lines.size() && owner.lines[j]->start <= index; ++j) {
        const CTextLine& line = *owner.lines[j];
        // Snapping left falls back on a line's last run only on the line that holds the index.
        const bool holdsIndex = j + 1 == owner.lines.size() || owner.lines[j + 1]->start > index;
        scanned = &line;
        x = line.x;
        bool found = false;
        for (std::size_t r = 0; r < line.runs.size(); ++r) {
            const CTextRun& run = line.runs[r];
            const bool target = snapLeft ? (r + 1 < line.runs.size() ? line.runs[r + 1].character > index : holdsIndex)
                                         : run.character >= index;
            if (target) {
                reachedIndex = run.character;
                found = true;
                break;
            }
            x += run.advance;
            if (run.isSpace)
                x += line.justifyExtra;
        }
        if (found)
            break;
    }
    position.y = scanned ? scanned->y : kNoLineY;
    position.index = std::uint32_t(reachedIndex);
    position.x = std::max(x, 0.0);
    if (setDesired)
        position.desiredX = position.x;
    if (invalidate)
        invalidateCaret();
}

std::int32_t CTextWrapper::wordDistance(const CTextPosition& position, std::int32_t direction)
{
    std::int32_t paragraph = paragraphOf(position);
    if (direction == 0 || paragraph < 0)
        return 0;
    std::int64_t index = std::int64_t(position.index) - (direction < 0 ? 1 : 0);
    std::int32_t count = 0;
    for (;;) {
        index += direction;
        normalizePosition(paragraph, index);
        count += direction;
        const CString& text = getParagraph(paragraph).displayText;
        if (direction < 0 && index <= 0)
            return count - 1;
        if (direction > 0 && index >= std::int64_t(text.length()) - 1)
            return count + 1;
        if (text.charAt(std::int32_t(index)) == ' ')
            return count;
    }
}

// --- Text changes

void CTextWrapper::insertText(const CString& text, bool advance)
{
    const std::int32_t p = paragraphOf(caret);
    if (p < 0)
        return;
    const CString& current = getParagraph(p).displayText;
    // The limit counts shown characters: an escaped "[[" is one.
    const std::int64_t limit = maxParagraphLength < 1 ? kNoLimit : maxParagraphLength;
    const std::int64_t room = limit - shownLength(current);
    if (room <= 0)
        return;
    const auto count = std::int32_t(shownPrefixLength(text, room));
    const std::int32_t at = std::int32_t(std::min<std::int64_t>(caret.index, current.length()));
    CString changed = current.mid(0, at);
    changed.append(text.mid(0, count));
    changed.append(current.mid(at));
    invalidateParagraph(p);
    setParagraphText(p, changed);
    invalidateParagraph(p);
    placeCaretAtIndex(p, std::int64_t(at) + (advance ? count : 0), caret, true, true, false);
}

void CTextWrapper::insertChar(std::uint32_t character, bool advance)
{
    // A typed "[" is text, never the start of a tag: it goes in escaped.
    insertText(character == '[' ? escapeMarkup(fromCodePoint(character)) : fromCodePoint(character), advance);
}

void CTextWrapper::splitParagraph()
{
    const std::int32_t p = paragraphOf(caret);
    if (p < 0)
        return;
    const CString text = getParagraph(p).displayText;
    const std::int32_t at = std::int32_t(std::min<std::uint32_t>(caret.index, text.length()));
    insertParagraph(p, text.mid(0, at));
    setParagraphText(p + 1, text.mid(at));
    invalidateParagraph(p);
    invalidateParagraph(p + 1);
    placeCaretAtIndex(p + 1, 0, caret, true, true, false);
}

void CTextWrapper::deleteRange(std::int32_t paragraphA, std::int64_t indexA, std::int32_t paragraphB,
                               std::int64_t indexB, std::int32_t& paragraph, std::int64_t& index)
{
    normalizePosition(paragraphA, indexA);
    normalizePosition(paragraphB, indexB);
    if (paragraphB < paragraphA || (paragraphB == paragraphA && indexB < indexA)) {
        std::swap(paragraphA, paragraphB);
        std::swap(indexA, indexB);
    }
    CString kept = getParagraph(paragraphA).displayText.mid(0, std::int32_t(indexA));
    kept.append(getParagraph(paragraphB).displayText.mid(std::int32_t(indexB)));
    invalidateCaret();
    invalidateParagraph(paragraphA);
    for (std::int32_t k = paragraphB; k > paragraphA; --k) {
        invalidateParagraph(k);
        removeParagraph(k);
    }
    setParagraphText(paragraphA, kept);
    invalidateParagraph(paragraphA);
    paragraph = paragraphA;
    index = indexA;
}

void CTextWrapper::deleteChars(const CTextPosition& position, std::int32_t count)
{
    const std::int32_t p = paragraphOf(position);
    if (count == 0 || p < 0)
        return;
    std::int32_t paragraph = 0;
    std::int64_t index = 0;
    deleteRange(p, position.index, p, std::int64_t(position.index) + count, paragraph, index);
    placeCaretAtIndex(paragraph, index, caret, true, true, false);
    collapseSelection(true);
}

void CTextWrapper::deleteSelection(bool takeSnapshot)
{
    if (takeSnapshot)
        pushSnapshot();
    invalidateSelectionRects();
    const std::int32_t pa = paragraphOf(anchor);
    const std::int32_t pf = paragraphOf(focus);
    if (pa >= 0 && pf >= 0 && !anchor.sameAs(focus)) {
        std::int32_t paragraph = 0;
        std::int64_t index = 0;
        deleteRange(pa, anchor.index, pf, focus.index, paragraph, index);
        placeCaretAtIndex(paragraph, index, caret, true, true, false);
    }
    anchor = focus = caret;
    updateSelectionRects();
    invalidateSelectionRects();
}

// --- Selection

void CTextWrapper::selectAll(bool moveCaret)
{
    if (moveCaret) {
        CTextPosition end = caret;
        // The first line's slot starts at 0, but its top may lie a fraction below it.
        updateLayout();
        const CTextLine* first = lineIndex.empty() ? nullptr : lineIndex.front().second;
        if (first && isSeparator(getParagraph(std::int32_t(first->paragraph))))
            first = nullptr;
        if (first) {
            placeCaretOnLine(first, end, false, false, 9999.0);
        } else {
            end.y = kNoLineY;
            end.x = 0.0;
        }
        if (!end.sameAs(caret)) {
            invalidateCaret();
            caret = end;
            invalidateCaret();
            collapseSelection(true);
        }
    }
    invalidateSelectionRects();
    placeCaretAtIndex(0, 0, anchor, false, false, false);
    const std::int32_t last = std::max(getParagraphCount() - 1, 0);
    placeCaretAtIndex(last, getParagraph(last).displayText.length(), focus, false, false, false);
    updateSelectionRects();
    invalidateSelectionRects();
}

void CTextWrapper::collapseSelection(bool invalidate)
{
    if (invalidate)
        invalidateSelectionRects();
    anchor = focus = caret;
    updateSelectionRects();
    invalidateSelectionRects();
}

void CTextWrapper::setSelectionFocus(const CTextPosition& position)
{
    invalidateSelectionRects();
    focus = position;
    updateSelectionRects();
    invalidateSelectionRects();
}

void CTextWrapper::updateSelectionRects()
{
    for (CTextRect& rect : selectionRects)
        rect = {};
    if (readOnly || anchor.sameAs(focus))
        return;
    const std::int32_t pa = paragraphOf(anchor);
    const std::int32_t pf = paragraphOf(focus);
    if (pa < 0 || pf < 0)
        return;
    const bool anchorFirst = pa < pf || (pa == pf && anchor.index <= focus.index);
    const CTextPosition& s = anchorFirst ? anchor : focus;
    const CTextPosition& e = anchorFirst ? focus : anchor;
    const CTextLine* ls = lineAt(false, s.y);
    const CTextLine* le = lineAt(false, e.y);
    if (ls == le) {
        selectionRects[0] = { s.x, ls->y, e.x - s.x + 1.0, ls->slotHeight };
        return;
    }
    selectionRects[0] = { s.x, ls->y, width - s.x, ls->slotHeight };
    selectionRects[2] = { 0.0, le->y, e.x + 1.0, le->slotHeight };
    const double middleTop = ls->y + ls->slotHeight;
    if (le->y - middleTop >= 0.0)
        selectionRects[1] = { 0.0, middleTop, width, le->y - middleTop };
}

bool CTextWrapper::setSelectedParagraph(std::int32_t index)
{
    auto isDisabled = [&](std::int32_t k) { return k >= 0 && k < getParagraphCount() && getParagraph(k).disabled; };
    if (isDisabled(index))
        index = isDisabled(selectedParagraph) ? -1 : selectedParagraph;
    if (!selectable || index == selectedParagraph)
        return false;
    invalidateParagraph(selectedParagraph);
    invalidateParagraph(index);
    selectedParagraph = index;
    return true;
}

bool CTextWrapper::isDisabledAt(double y)
{
    const CTextLine* line = lineAt(false, y);
    return !line || getParagraph(std::int32_t(line->paragraph)).disabled;
}

void CTextWrapper::setAcceptChars(const CString& text)
{
    acceptedChars.clear();
    for (std::uint32_t i = 0; i < text.length(); ++i) {
        const std::uint32_t c = text.charAt(std::int32_t(i));
        if (c >= 1 && c <= kLastCharacter)
            acceptedChars.insert(std::int32_t(c));
    }
}

// --- Clipboard

void CTextWrapper::copySelection()
{
    // A masked text must not reach the clipboard in the clear.
    if (password)
        return;
    std::int32_t pa = paragraphOf(anchor);
    std::int32_t pf = paragraphOf(focus);
    if (pa < 0 || pf < 0 || anchor.sameAs(focus))
        return;
    std::int64_t ia = anchor.index;
    std::int64_t iff = focus.index;
    normalizePosition(pa, ia);
    normalizePosition(pf, iff);
    if (pf < pa || (pf == pa && iff < ia)) {
        std::swap(pa, pf);
        std::swap(ia, iff);
    }
    CString copied;
    for (std::int32_t k = pa; k <= pf; ++k) {
        const CString& text = getParagraph(k).displayText;
        const std::int32_t from = k == pa ? std::int32_t(ia) : 0;
        const std::int32_t to = k == pf ? std::int32_t(iff) : std::int32_t(text.length());
        // As the reader sees it: an escaped "[[" is one "[".
        CString part = unescapeMarkup(text.mid(from, to - from));
        part.replaceAll("\n", "[BR]");
        if (k > pa)
            copied.append(CString("\r\n"));
        copied.append(part);
    }
    setClipboardText(copied);
}

CString CTextWrapper::acceptedClipboardText() const
{
    CString text;
    getClipboardText(text);
    if (acceptedChars.empty())
        return text;
    CString filtered;
    for (std::uint32_t i = 0; i < text.length(); ++i) {
        const std::uint32_t c = text.charAt(std::int32_t(i));
        if (c >= 1 && c <= kLastCharacter && acceptedChars.count(std::int32_t(c)))
            filtered.append(fromCodePoint(c));
    }
    return filtered;
}

void CTextWrapper::pasteClipboard()
{
    CStringArray lines;
    acceptedClipboardText().split(lines, '\n', true, true);
    for (std::int32_t k = 0; k < lines.count(); ++k) {
        CString line = lines[k];
        line.replaceAll("\r", "");
        line.replaceAll("[BR]", "\n");
        // Every other "[" is text, as a typed one is.
        line = escapeMarkup(line);
        if (k > 0)
            splitParagraph();
        insertText(line, true);
    }
    collapseSelection(true);
}

// --- Keys

void CTextWrapper::moveVertically(std::int32_t lines)
{
    const CTextLine* line = lineAt(false, caret.y);
    if (!line)
        return;
    if (lines < 0 && !line->previous)
        placeCaretOnLine(line, caret, true, true, 0.0);
    else if (lines > 0 && !line->next)
        placeCaretOnLine(line, caret, true, true, width);
    else
        placeCaretOnLine(stepLines(line, lines), caret, true, false, caret.desiredX);
}

void CTextWrapper::handleKey(std::int32_t code, bool control, bool shift, bool& finished)
{
    caretVisible = 1;
    skipNextBlink = 1;
    finished = false;
    const bool isCharacter = code < kFirstPrivateKey;
    if (code < 1 || readOnly || (isCharacter && !acceptedChars.empty() && !acceptedChars.count(code)))
        return;
    const CTextLine* line = lineAt(false, caret.y);
    if (!line)
        return;
    if (code == kKeyUndo || code == kKeyRedo) {
        stepHistory(code == kKeyUndo ? -1 : 1);
        return;
    }
    if (anchor.sameAs(focus))
        collapseSelection(true);
    if (isCharacter) {
        if (code == ' ')
            pushSnapshot();
        deleteSelection(false);
        insertChar(std::uint32_t(code), true);
        collapseSelection(true);
        return;
    }
    const std::int32_t p = std::int32_t(line->paragraph);
    switch (code) {
    case kKeyEscape:
        cancelled = 1;
        finished = true;
        collapseSelection(true);
        return;
    case kKeyForwardDelete:
    case kKeyBackspace: {
        const std::int32_t direction = code == kKeyForwardDelete ? 1 : -1;
        pushSnapshot();
        if (!anchor.sameAs(focus))
            deleteSelection(false);
        else
            deleteChars(caret, control ? wordDistance(caret, direction)
                                       : characterStep(getParagraph(p).displayText, caret.index, direction));
        return;
    }
    case kKeyTab:
        pushSnapshot();
        deleteSelection(false);
        insertText(CString("    "), true);
        collapseSelection(true);
        return;
    case kKeyReturn:
        pushSnapshot();
        deleteSelection(false);
        if (control)
            insertChar('\n', true);
        else
            splitParagraph();
        collapseSelection(true);
        return;
    case kKeySelectAll:
        selectAll(true);
        return;
    case kKeyCut:
        // Cutting a masked text would put it on the clipboard in the clear: refused like copy.
        if (password)
            return;
        copySelection();
        pushSnapshot();
        deleteSelection(false);
        return;
    case kKeyCopy:
        copySelection();
        return;
    case kKeyPaste:
        pushSnapshot();
        deleteSelection(false);
        pasteClipboard();
        if (owner)
            owner->invalidateTextView();
        return;
    case kKeyHome:
        placeCaretOnLine(control ? lineIndex.front().second : line, caret, true, true, 0.0);
        break;
    case kKeyEnd:
        placeCaretOnLine(control ? lineIndex.back().second : line, caret, true, true, width);
        break;
    case kKeyPageUp:
    case kKeyPageDown:
    case kKeyUp:
    case kKeyDown:
        moveVertically(code == kKeyPageUp ? -10 : code == kKeyPageDown ? 10 : code == kKeyUp ? -1 : 1);
        break;
    case kKeyLeft:
    case kKeyRight: {
        const std::int32_t direction = code == kKeyRight ? 1 : -1;
        const std::int64_t step = control ? wordDistance(caret, direction) : direction;
        placeCaretAtIndex(p, std::int64_t(caret.index) + step, caret, true, true, direction < 0);
        caretVisible = 1;
        break;
    }
    default:
        return;
    }
    if (shift)
        setSelectionFocus(caret);
    else
        collapseSelection(true);
}

// --- Undo snapshots

void CTextWrapper::pushSnapshot()
{
    ++snapshotPosition;
    snapshots.resize(std::size_t(snapshotPosition));
    CSnapshot& snapshot = snapshots.emplace_back();
    snapshot.caret = caret;
    snapshot.lineOrdinal = lineOrdinal(lineAt(false, caret.y));
    for (const auto& paragraph : paragraphs)
        snapshot.texts.add(paragraph->displayText);
    // Each snapshot copies the whole text: keep only the most recent ones.
    if (snapshots.size() > std::size_t(kMaxSnapshots)) {
        snapshots.erase(snapshots.begin());
        --snapshotPosition;
    }
}

bool CTextWrapper::snapshotMatchesText(const CSnapshot& snapshot) const
{
    if (snapshot.texts.count() != getParagraphCount())
        return false;
    for (std::int32_t k = 0; k < snapshot.texts.count(); ++k)
        if (!(snapshot.texts[k] == paragraphs[std::size_t(k)]->displayText))
            return false;
    return true;
}

void CTextWrapper::restoreSnapshot(std::int32_t index)
{
    const CSnapshot& snapshot = snapshots[std::size_t(index)];
    clear();
    for (const CString& text : snapshot.texts)
        addParagraph(text);
    updateLayout();
    caret = snapshot.caret;
    const CTextLine* line = lineIndex.empty() ? nullptr : lineIndex.front().second;
    for (std::int32_t n = 0; line && n < snapshot.lineOrdinal; ++n)
        line = line->next;
    caret.y = line ? line->y : kNoLineY;
    anchor = focus = caret;
    updateSelectionRects();
    invalidateSelectionRects();
    if (owner)
        owner->invalidateTextView();
}

void CTextWrapper::stepHistory(std::int32_t direction)
{
    if (direction < 0 && snapshotPosition == std::int32_t(snapshots.size()) - 1)
        pushSnapshot();
    for (std::int32_t position = snapshotPosition + direction;
         position >= 0 && position < std::int32_t(snapshots.size()); position += direction) {
        if (snapshotMatchesText(snapshots[std::size_t(position)]))
            continue;
        restoreSnapshot(position);
        snapshotPosition = position;
        return;
    }
}

// --- Focus, caret and pointer

void CTextWrapper::beginEditing(bool selectAllNow, bool selectAllOnClick)
{
    caretVisible = 1;
    skipNextBlink = 1;
    cancelled = 0;
    invalidateCaret();
    if (selectAllNow && !readOnly) {
        selectAllOnNextClick = selectAllOnClick ? 1 : 0;
        selectAll(true);
    }
}

void CTextWrapper::endEditing()
{
    caretVisible = 0;
    skipNextBlink = 0;
    invalidateCaret();
    caret = CTextPosition();
    collapseSelection(true);
}

void CTextWrapper::blinkCaret()
{
    if (skipNextBlink) {
        skipNextBlink = 0;
        return;
    }
    caretVisible ^= 1;
    invalidateCaret();
}

void CTextWrapper::refreshCaret()
{
    const CTextLine* line = lineAt(false, caret.y);
    if (!line)
        return;
    invalidateCaret();
    placeCaretAtIndex(std::int32_t(line->paragraph), caret.index, caret, true, false, false);
}

void CTextWrapper::setHoveredParagraph(std::int32_t index)
{
    const std::int32_t p = index >= 0 && index < getParagraphCount() && !getParagraph(index).disabled ? index : -1;
    if (!hoverable || p == hoveredParagraph)
        return;
    invalidateParagraph(hoveredParagraph);
    invalidateParagraph(p);
    hoveredParagraph = p;
}

void CTextWrapper::onPointerMove(bool buttonHeld, double x, double y)
{
    if (hoverable) {
        const CTextLine* line = lineAt(false, y);
        setHoveredParagraph(line && x >= 0.0 && x <= width ? std::int32_t(line->paragraph) : -1);
    }
    if (buttonHeld && !selectAllOnNextClick) {
        if (const CTextLine* line = lineAt(false, y)) {
            CTextPosition position = focus;
            placeCaretOnLine(line, position, false, false, x);
            setSelectionFocus(position);
        }
    }
}

void CTextWrapper::onPointerPress(bool doubleClick, double x, double y)
{
    const CTextLine* line = lineAt(false, y);
    if (!line || getParagraph(std::int32_t(line->paragraph)).disabled || readOnly)
        return;
    if (doubleClick) {
        selectAll(true);
    } else {
        placeCaretOnLine(line, caret, true, true, x);
        collapseSelection(true);
    }
    if (selectAllOnNextClick)
        selectAll(true);
}

void CTextWrapper::onPointerRelease(double y)
{
    const CTextLine* line = lineAt(false, y);
    if (!line || getParagraph(std::int32_t(line->paragraph)).disabled)
        return;
    setSelectedParagraph(std::int32_t(line->paragraph));
    if (selectAllOnNextClick) {
        selectAllOnNextClick = 0;
        selectAll(true);
    }
}

// --- Invalidation

void CTextWrapper::invalidateRect(double x, double y, double w, double h)
{
    if (owner)
        owner->invalidateTextRect(x, y, w, h);
}

void CTextWrapper::invalidateCaret()
{
    if (const CTextLine* line = lineAt(false, caret.y))
        invalidateRect(caret.x, line->y, 2.0, line->slotHeight);
}

void CTextWrapper::invalidateParagraph(std::int32_t index)
{
    const CTextParagraph& paragraph = getParagraph(index);
    invalidateRect(-4.0, paragraph.y, width + 8.0, paragraph.height + 1.0);
}

void CTextWrapper::invalidateSelectionRects()
{
    for (const CTextRect& rect : selectionRects)
        if (rect.width > 0.0 && rect.height > 0.0)
            invalidateRect(rect.x, rect.y, rect.width, rect.height);
}

} // namespace zel
