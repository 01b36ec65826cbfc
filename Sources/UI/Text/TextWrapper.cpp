/*
 * Wraps paragraphs of markup text into lines of runs and places those lines vertically. Setters
 * and paragraph edits only record work: relayoutAll asks for every paragraph to be wrapped again,
 * dirtyParagraphs names single paragraphs, and positionsDirty asks for the vertical pass.
 * updateLayout, called by the size getters and the dump, wraps first and positions second.
 * wrapParagraph scans one paragraph's display text character by character, reading tags through
 * parseTag and glyphs through glyphImages, and breaks at remembered spaces, inside long words when
 * allowed, or ellipsizes an unwrapped line. runPositionPass then links all lines, gives each a
 * whole-pixel slot, builds the y index and applies middle alignment.
 */
#include "UI/Text/TextWrapper.h"

#include "Core/Error.h"
#include "Core/Rounding.h"
#include "Core/TextMarkup.h"
#include "Other/Font.h"
#include "UI/Resources/FontObject.h"
#include "UI/Resources/ImageSetObject.h"
#include "UI/Text/GlyphOverhang.h"
#include "UI/Views/LayoutFormulaEngine.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Also stands for the end of the text, so the scan treats the end like a hard break.
constexpr std::uint32_t kLineFeed = 10;

// The dump's numbers: hundredths, rounded half away from zero, with two implied decimals.
CString hundredths(double value) { return CString::fromFixed(std::int64_t(roundHalfAway(value * 100.0)), 2); }

CString labelled(const char* a, const CString& b) { return CString::concat(a, b); }

// The next place of one character in a text. Each search resumes where the previous one ended
// and a step back (a line break rescans from its space) searches only what it stepped over, so
// one wrap reads the text about once however many "[" have no "]".
class CCharCursor {
public:
    // start at the text's length means nothing has been scanned yet, so the first call scans from
    // its argument to the end.
    CCharCursor(const CString& text, std::uint32_t c)
        : text(text), c(c), start(std::int32_t(text.length())), hit(start)
    {
    }

    // The first place at or after `from` that holds the character, or the text's length.
    std::int32_t firstFrom(std::int32_t from)
    {
        // Invariant: hit is the first place at or after start that holds the character.
        if (from < start)
            hit = scan(from, start, hit);
        else if (hit < from)
            hit = scan(from, std::int32_t(text.length()), std::int32_t(text.length()));
        else
            return hit;
        // After either scan the searched range begins at from, which keeps the invariant for the
        // next call.
        start = from;
        return hit;
    }

private:
    // In a step back, none is the old hit: nothing before start was found, so the old hit is still
    // the first one.
    std::int32_t scan(std::int32_t from, std::int32_t end, std::int32_t none) const
    {
        for (std::int32_t k = from; k < end; ++k)
            if (text.charAt(k) == c)
                return k;
        return none;
    }

    const CString& text;
    std::uint32_t c;
    std::int32_t start;
    std::int32_t hit;
};

// The parts of a text between separators, empty parts dropped.
void splitNonEmpty(const CString& source, std::int32_t separator, CStringArray& parts)
{
    parts.clear();
    source.split(parts, separator, true, true);
}

} // namespace

// The style switches of a scan; plain flags, not counters.
struct CTextWrapper::CStyleState {
    bool bold = false;
    bool italic = false;
    // c1 and c2 become a run's colorStyle 1 and 2, with c2 taking precedence.
    bool c1 = false;
    bool c2 = false;
    bool superscript = false;
    // Set by a horizontal-rule image and cleared when its line ends.
    bool rule = false;
};

bool CTextPosition::sameAs(const CTextPosition& other) const
{
    // A relative tolerance near double epsilon; two zeros therefore compare equal only when
    // exactly equal.
    auto near = [](double a, double b) { return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16; };
    return near(y, other.y) && near(x, other.x) && index == other.index;
}

CTextWrapper::~CTextWrapper() = default;

// --- Settings

CError* CTextWrapper::setFontObject(const CFontObject* fontObject)
{
    // A null font object is rejected and the current fonts are kept.
    if (!fontObject)
        return addError(nullptr, ZEL_HERE, emptyString,
                        "@zelstr_CTextWrapper_setFontObject_NoFontObject Font object is empty.");
    const CFont* styles[kFontStyleCount];
    for (std::int32_t i = 0; i < kFontStyleCount; ++i)
        styles[i] = fontObject->getFont(i);
    setStyleFonts(styles);
    return nullptr;
}

void CTextWrapper::setStyleFonts(const CFont* const (&styles)[5])
{
    for (std::int32_t i = 0; i < 5; ++i) {
        // A missing style falls back to the regular font; if that is missing too the slot stays
        // null.
        const CFont* font = styles[i] ? styles[i] : styles[kFontRegular];
        if (fonts[i] != font) {
            fonts[i] = font;
            relayoutAll = true;
        }
    }
}

void CTextWrapper::setWrapped(bool value)
{
    // Each setter flags a relayout only when the value really changes, so setting the same value
    // costs nothing.
    if (wrapped != value) {
        wrapped = value;
        relayoutAll = true;
    }
}

void CTextWrapper::setLongWordsBroken(bool value)
{
    if (longWordsBroken != value) {
        longWordsBroken = value;
        relayoutAll = true;
    }
}

void CTextWrapper::setEllipsized(bool value)
{
    if (ellipsized != value) {
        ellipsized = value;
        relayoutAll = true;
    }
}

void CTextWrapper::setAlignment(std::int32_t value)
{
    if (alignment != value) {
        alignment = value;
        relayoutAll = true;
    }
}

void CTextWrapper::setVerticalAlignment(std::int32_t value)
{
    if (verticalAlignment != value) {
        verticalAlignment = value;
        relayoutAll = true;
    }
}

void CTextWrapper::setWidth(double value)
{
    // Compared through sameLayoutValue rather than ==.
    if (!sameLayoutValue(width, value)) {
        width = value;
        relayoutAll = true;
    }
}

void CTextWrapper::setHeight(double value)
{
    if (sameLayoutValue(availableHeight, value))
        return;
    availableHeight = value;
    // The height matters only for middle alignment; other alignments keep their layout when it
    // changes.
    if (verticalAlignment == kMiddle)
        relayoutAll = true;
}

void CTextWrapper::setLineHeightModifier(double value)
{
    if (!sameLayoutValue(lineHeightModifier, value)) {
        lineHeightModifier = value;
        // The pad is part of every run's offset, not only of the slots: wrap again.
        relayoutAll = true;
        positionsDirty = true;
    }
}

void CTextWrapper::setParagraphSpacing(double value)
{
    if (!sameLayoutValue(paragraphSpacing, value)) {
        paragraphSpacing = value;
        // Spacing moves paragraphs but does not change how they wrap, so only the vertical pass
        // reruns.
        positionsDirty = true;
    }
}

void CTextWrapper::setInnerBorders(double left, double right, double top, double bottom)
{
    // Only the left and right borders narrow the wrap width; top and bottom are stored without any
    // relayout.
    if (!sameLayoutValue(leftBorder, left) || !sameLayoutValue(rightBorder, right))
        relayoutAll = true;
    leftBorder = left;
    rightBorder = right;
    topBorder = top;
    bottomBorder = bottom;
}

// Applies to texts assigned later; paragraphs already assigned keep their current cut.
void CTextWrapper::setMaxParagraphLength(std::int32_t value) { maxParagraphLength = value; }

void CTextWrapper::setPassword(bool value)
{
    if (password != value) {
        password = value;
        relayoutAll = true;
    }
}

void CTextWrapper::setHighlightPrefix(const CString& prefix)
{
    highlightPrefix = prefix;
    // Only the highlighted paragraph shows the prefix, so only it is queued for wrapping.
    if (highlighted >= 0)
        appendDirty(highlighted);
}

// --- Paragraphs

const CTextParagraph& CTextWrapper::getParagraph(std::int32_t index) const
{
    // Out-of-range indices get a fallback paragraph instead of failing.
    return index >= 0 && index < getParagraphCount() ? *paragraphs[std::size_t(index)] : fallbackParagraph;
}

std::int32_t CTextWrapper::addParagraph(const CString& text)
{
    paragraphs.push_back(std::make_unique<CTextParagraph>());
    const std::int32_t index = getParagraphCount() - 1;
    assignParagraphText(index, text);
    return index;
}

void CTextWrapper::insertParagraph(std::int32_t index, const CString& text)
{
    // Out-of-range indices clamp: -3 inserts first, anything past the end appends.
    index = std::clamp(index, 0, getParagraphCount());
    paragraphs.insert(paragraphs.begin() + index, std::make_unique<CTextParagraph>());
    // Queued indices at or after the new one now name the paragraph one further on.
    for (std::int32_t& queued : dirtyParagraphs)
        if (queued >= index)
            ++queued;
    assignParagraphText(index, text);
    // Lines record their paragraph's index, so every later paragraph's lines are renumbered.
    renumberLinesFrom(index + 1);
    positionsDirty = true;
}

void CTextWrapper::removeParagraph(std::int32_t index)
{
    if (index < 0 || index >= getParagraphCount())
        return;
    paragraphs.erase(paragraphs.begin() + index);
    // Drop the removed paragraph's queue entries and shift the later ones down.
    std::erase(dirtyParagraphs, index);
    for (std::int32_t& queued : dirtyParagraphs)
        if (queued > index)
            --queued;
    renumberLinesFrom(index);
    positionsDirty = true;
}

void CTextWrapper::clear()
{
    paragraphs.clear();
    dirtyParagraphs.clear();
    lineIndex.clear();
    lineCount = 0;
    positionsDirty = true;
    relayoutAll = true;
}

bool CTextWrapper::setParagraphText(std::int32_t index, const CString& text)
{
    // Compared with the source text, before "[N/A]" is stripped or the length cut; an unchanged
    // text queues nothing and returns false.
    if (index < 0 || index >= getParagraphCount() || paragraphs[std::size_t(index)]->sourceText == text)
        return false;
    assignParagraphText(index, text);
    return true;
}

void CTextWrapper::assignParagraphText(std::int32_t index, const CString& text)
{
    CTextParagraph& paragraph = *paragraphs[std::size_t(index)];
    paragraph.disabled = false;
    paragraph.sourceText = text;
    paragraph.displayText = text;
    // "[N/A]Off" marks the paragraph disabled and shows "Off".
    if (text.length() >= 5 && text.mid(0, 5) == "[N/A]") {
        paragraph.disabled = true;
        paragraph.displayText = text.mid(5);
    }
    if (maxParagraphLength > 0) {
        // The limit counts what the reader sees: an escaped "[[" is one character, and a cut
        // never halves one (half of one would be a "[" that opens a tag).
        const std::int64_t kept = shownPrefixLength(paragraph.displayText, maxParagraphLength);
        if (kept < paragraph.displayText.length())
            paragraph.displayText = paragraph.displayText.mid(0, std::int32_t(kept));
    }
    // Queued without checking for an existing entry; appendDirty is the form that skips
    // duplicates.
    dirtyParagraphs.push_back(index);
}

void CTextWrapper::setHighlightedParagraph(std::int32_t index)
{
    if (index == highlighted)
        return;
    // Both the old and the new paragraph rewrap because the prefix moves; an index of -1 is
    // ignored later by wrapParagraph.
    appendDirty(highlighted);
    appendDirty(index);
    highlighted = index;
    if (owner)
        owner->requestTextLayout();
}

void CTextWrapper::appendDirty(std::int32_t index)
{
    if (std::find(dirtyParagraphs.begin(), dirtyParagraphs.end(), index) == dirtyParagraphs.end())
        dirtyParagraphs.push_back(index);
}

void CTextWrapper::renumberLinesFrom(std::int32_t index)
{
    for (std::int32_t k = std::max(index, 0); k < getParagraphCount(); ++k)
        for (auto& line : paragraphs[std::size_t(k)]->lines)
            line->paragraph = std::uint32_t(k);
}

// --- Layout

double CTextWrapper::currentScale() const { return owner ? owner->getTextScale() : 1.0; }

void CTextWrapper::updateLayout()
{
    // Unless allowed otherwise there is always one paragraph, so empty text still lays out one
    // empty line.
    while (paragraphs.empty() && !allowNoParagraphs)
        addParagraph(CString());
    const double s = currentScale();
    const bool scaleChanged = !sameLayoutValue(s, layoutScale);
    // Without a regular font the full relayout waits, relayoutAll stays set, and only queued
    // paragraphs are wrapped.
    if ((relayoutAll || scaleChanged) && regularFont()) {
        relayoutAll = false;
        // dumpLayout reports this same product as FontAscent.
        ascent = regularFont()->fontAscent * s * 0.9998;
        descent = regularFont()->fontDescent * s;
        fontHeight = regularFont()->fontHeight * s;
        // Set before wrapping, since wrapParagraph reads layoutScale rather than the owner's
        // scale.
        layoutScale = s; // the wrap reads the scale of this pass
        for (std::int32_t k = 0; k < getParagraphCount(); ++k)
            wrapParagraph(k);
    } else {
        layoutScale = scaleChanged ? s : layoutScale;
        for (std::int32_t index : dirtyParagraphs)
            wrapParagraph(index);
    }
    // Cleared after either branch, so a full relayout also consumes the queue.
    dirtyParagraphs.clear();
    if (positionsDirty || scaleChanged) {
        positionsDirty = false;
        layoutScale = s;
        lineIndex.clear();
        textWidth = 0.0;
        textNaturalWidth = 0.0;
        runPositionPass(s);
    }
}

void CTextWrapper::runPositionPass(double s)
{
    // Half the modifier at the scale, rounded half away: modifier 3 at scale 1 gives 2 per side,
    // so each slot grows by 4.
    const double pad = double(roundHalfAway(lineHeightModifier * 0.5 * s));
    double y = 0.0;
    CTextLine* previous = nullptr;
    lineCount = 0;
    for (std::int32_t k = 0; k < getParagraphCount(); ++k) {
        CTextParagraph& paragraph = *paragraphs[std::size_t(k)];
        if (k > 0)
            y += paragraphSpacing * s;
        paragraph.y = y;
        paragraph.height = 0.0;
        for (auto& owned : paragraph.lines) {
            CTextLine* line = owned.get();
            line->previous = previous;
            if (previous)
                previous->next = line;
            previous = line;
            const double t = line->contentHeight + 2.0 * pad;
            line->slotHeight = std::ceil(t);
            // Content 17.3 with pad 2 gives t = 21.3, a slot of 22 and the line drawn 0.35 below
            // the slot's top.
            line->y = y + (std::ceil(t) - t) / 2.0;
            // Lines that start at the same y, such as zero-height slots, share one index entry
            // that names the last of them.
            if (!lineIndex.empty() && lineIndex.back().first == y)
                lineIndex.back().second = line;
            else
                lineIndex.emplace_back(y, line);
            y += line->slotHeight;
            paragraph.height += line->slotHeight;
            textWidth = std::max(textWidth, line->width);
            textNaturalWidth = std::max(textNaturalWidth, line->naturalWidth);
            ++lineCount;
        }
    }
    if (previous)
        previous->next = nullptr;
    // With no lines the text is as tall as one font band.
    textHeight = lineCount > 0 ? y : ascent + descent;
    alignOffsetY = 0.0;
    if (verticalAlignment == kMiddle && !paragraphs.empty()) {
        // Negative when the text is taller than the available height, which moves it above the
        // top.
        const double shift = (availableHeight - textHeight) / 2.0;
        alignOffsetY = shift;
        for (auto& paragraph : paragraphs) {
            paragraph->y += shift;
            for (auto& line : paragraph->lines)
                line->y += shift;
        }
    }
}

bool CTextWrapper::parseTag(const CString& text, std::int32_t open, std::int32_t close, CStyleState& state,
                            bool& lineFeed, const CImage*& image, CString& colourName, bool& isRule) const
{
    // The text between the brackets; all comparisons below are exact and case-sensitive.
    const CString tag = text.mid(open + 1, close - open - 1);
    struct Switch {
        const char* on;
        const char* off;
        bool CStyleState::*flag;
    };
    static const Switch switches[] = { { "B", "/B", &CStyleState::bold },
                                       { "I", "/I", &CStyleState::italic },
                                       { "C1", "/C1", &CStyleState::c1 },
                                       { "C2", "/C2", &CStyleState::c2 },
                                       { "SUP", "/SUP", &CStyleState::superscript } };
    for (const Switch& s : switches) {
        if (tag == s.on || tag == s.off) {
            state.*s.flag = tag == s.on;
            return true;
        }
    }
    // A line break carries no image, so wrapParagraph treats it as a layer-less item that ends the
    // line.
    if (tag == "BR") {
        lineFeed = true;
        return true;
    }
    if (tag.length() < 4 || !(tag.mid(0, 4) == "IMG="))
        return false;
    CStringArray body;
    CStringArray reference;
    // For "is.button#HR:Line" the set is "is.button", the name "HR" and the colour "Line", which
    // also marks a rule.
    splitNonEmpty(tag.mid(4), ':', body);
    if (body.count() > 0)
        splitNonEmpty(body[0], '#', reference);
    const CString path = reference.count() > 0 ? reference[0] : CString();
    const CString name = reference.count() > 1 ? reference[1] : CString();
    image = CImageSetObject::findImage(path, name, true);
    // A tag naming an unknown image counts as unrecognised, so its characters are shown.
    if (!image)
        return false;
    colourName = body.count() > 1 ? body[1] : CString();
    isRule = path == "is.button" && name == "HR";
    return true;
}

std::int32_t CTextWrapper::glyphImages(const CStyleState& style, std::uint32_t c,
                                      const CImage* (&images)[CFont::kMaxGlyphsPerCharacter]) const
{
    // Control characters have no glyph.
    if (c < 32)
        return 0;
    // Superscript takes precedence over bold and italic.
    const std::int32_t fontIndex = style.superscript              ? kFontSuperscript
                                   : style.bold && style.italic ? kFontBoldItalic
                                   : style.bold                 ? kFontBold
                                   : style.italic               ? kFontItalic
                                                                : kFontRegular;
    const CFont* font = fonts[fontIndex];
    return font ? font->getTextGlyphs(std::int32_t(c), images) : 0;
}

void CTextWrapper::wrapParagraph(std::int32_t index)
{
    if (index < 0 || index >= getParagraphCount())
        return;
    CTextParagraph& paragraph = *paragraphs[std::size_t(index)];
    paragraph.colorNames.clear();
    // Old lines and colour names are dropped first, so an early return leaves the paragraph with
    // no lines and no height.
    paragraph.lines.clear();
    positionsDirty = true;

    const double s = layoutScale;
    const double available = width - leftBorder - rightBorder;
    if (wrapped && available < 1.0)
        return;

    CString text = paragraph.displayText;
    if (password) {
        CString masked;
        for (std::uint32_t k = 0; k < paragraph.displayText.length(); ++k)
            masked.appendChar('*');
        text = masked;
    }
    if (index == highlighted)
        text = CString::concat(highlightPrefix, text);

    const double band = ascent + descent;
    const double pad = double(roundHalfAway(lineHeightModifier * 0.5 * s));
    auto alignedX = [&](double lineWidth) {
        switch (alignment) {
        case kLeft:
        case kJustify:
            return leftBorder;
        case kRight:
            return width - lineWidth - 2.0 * s - rightBorder;
        default:
            return (width - lineWidth) * 0.5;
        }
    };
    const std::int32_t length = std::int32_t(text.length());
    if (length == 0) {
        auto line = std::make_unique<CTextLine>();
        line->contentHeight = band;
        line->paragraph = std::uint32_t(index);
        // A line without runs is placed by its own rule: half the width when centred.
        line->x = alignment == kCentre ? width * 0.5 : alignedX(0.0);
        paragraph.lines.push_back(std::move(line));
        return;
    }

    CStyleState style;
    std::vector<CTextRun> runs;
    double penX = 0.0;
    double gapX = 0.0;
    // A separator paragraph starts with zero height, so only an image on it can give the line
    // height.
    double lineHeight = text == kSeparatorText ? 0.0 : band;
    double baselineShift = 0.0;
    std::int32_t spaceCount = 0;
    std::uint32_t lineStart = 0;
    // The state at the last space, restored when a line breaks there.
    struct {
        std::int32_t index = 0;
        double gapX = 0.0;
        double lineHeight = 0.0;
        double baselineShift = 0.0;
    } breakMemory;
    // The baseline's offset inside the band: ascent 11.2 and descent 2.6 give 14 - 3 = 11.
    const double bandCeil = std::ceil(band) - std::ceil(descent);

    auto endLine = [&](std::int32_t nextStart, bool atBreak) {
        // Recorded before ellipsizing, so the natural width keeps the full unshortened line.
        const double naturalWidth = penX;
        if (ellipsized && !wrapped && penX > available)
            ellipsize(runs, penX, available, s);
        auto line = std::make_unique<CTextLine>();
        line->naturalWidth = naturalWidth;
        line->runs = std::move(runs);
        runs.clear();
        line->contentHeight = lineHeight;
        line->start = lineStart;
        line->paragraph = std::uint32_t(index);
        line->baselineShift = baselineShift;
        line->width = penX;
        const bool hasRule = std::any_of(line->runs.begin(), line->runs.end(), [](const CTextRun& r) { return r.isRule; });
        // Lines holding a rule skip alignment, the overhang shift and justification.
        if (!hasRule) {
            line->x = alignedX(penX);
            if ((alignment == kLeft || alignment == kJustify) && !line->runs.empty() && line->runs.front().isText)
                line->x += leadingOverhang(*line->runs.front().layer, s);
            if (alignment == kJustify && atBreak && spaceCount > 0)
                line->justifyExtra = (available - penX) / double(spaceCount);
        }
        paragraph.lines.push_back(std::move(line));
        lineHeight = band;
        baselineShift = 0.0;
        // A rule's effect ends with its line.
        style.rule = false;
        lineStart = std::uint32_t(nextStart);
        spaceCount = 0;
        penX = 0.0;
        gapX = 0.0;
    };

    // Both cursors live for the whole scan, so finding each tag's "]" and a "[" before it reads
    // the text about once.
    CCharCursor closeCursor(text, ']');
    CCharCursor openCursor(text, '[');
    // The extra step at i == length reads as a line feed and closes the last line.
    for (std::int32_t i = 0; i <= length; ++i) {
        const std::int32_t itemStart = i; // a tag's item ends further on
        const std::uint32_t c = i < length ? text.charAt(i) : kLineFeed;
        if (c == ' ') {
            // Each space is recorded before it is placed, so a later overflow can rewind to it.
            ++spaceCount;
            breakMemory = { i, gapX, lineHeight, baselineShift };
        }
        bool lineFeed = c == kLineFeed;
        const std::uint32_t character = std::uint32_t(i);
        const CImageLayer* layer = nullptr;
        bool isImage = false;
        bool isRule = false;
        bool isTag = false;
        CString colourName;
        const CImage* image = nullptr;
        if (isEscapedBracketAt(text, i)) {
            ++i; // "[[" is an escaped "[", shown as one (escapeMarkup)
        } else if (c == '[') {
            // A tag holds no "[": a "[" with another one before its "]" is text.
            const std::int32_t close = closeCursor.firstFrom(i + 1);
            // "[a[B]" shows its first "[" as text, because another "[" comes before the "]".
            if (close < length && close < openCursor.firstFrom(i + 1)
                && parseTag(text, i, close, style, lineFeed, image, colourName, isRule)) {
                isTag = true;
                // i jumps to the "]", and the loop's increment moves past the tag.
                i = close;
                isImage = image != nullptr;
                layer = firstLayer(image);
            }
        }
        // An ordinary character, also the "[" of a tag that was not recognised; a character
        // that a stand-in draws takes a run per glyph of it.
        const bool superscript = !isTag && style.superscript;
        // A tag's image becomes the single entry, so an image makes one run.
        const CImage* glyphs[CFont::kMaxGlyphsPerCharacter] = { image };
        std::int32_t glyphCount = 1;
        if (!isTag) {
            glyphCount = glyphImages(style, c, glyphs);
            image = glyphCount > 0 ? glyphs[0] : nullptr;
            layer = firstLayer(image);
        }
        // Style tags, line breaks, control characters and missing glyphs place nothing; a line
        // feed among them still ends the line.
        if (!layer) {
            gapX = penX;
            if (lineFeed)
                endLine(i + 1, false);
            continue;
        }

        double advance = 0.0;
        double advances[CFont::kMaxGlyphsPerCharacter] = {};
        double imageHeight = 0.0;
        if (isImage) {
            imageHeight = double(layer->y + layer->height) * s * layer->invScale;
            if (imageHeight > lineHeight) {
                // fontHeight 16, image height 24 and ascent 12 shift the baseline by 8 + 12 - 12 =
                // 8.
                baselineShift = 0.5 * fontHeight + 0.5 * imageHeight - ascent;
                lineHeight = imageHeight;
            }
            if (isRule) {
                baselineShift = 0.0;
                style.rule = true;
            }
            // Image advances are truncated; a rule advances nothing.
            advance = style.rule ? 0.0 : std::trunc(double(layer->x + layer->width) * s * layer->invScale);
            advances[0] = advance;
        } else {
            const std::uint32_t next = i + 1 < length ? text.charAt(i + 1) : kLineFeed;
            for (std::int32_t k = 0; k < glyphCount; ++k) {
                const CImageLayer& glyph = *firstLayer(glyphs[k]);
                const double raw = glyph.advance * s * glyph.invScale;
                // Only the last glyph before a line feed rounds half away; others round down, so a
                // raw 6.6 is 6 mid-line and 7 at the line's end.
                advances[k] = next == kLineFeed && k + 1 == glyphCount ? double(roundHalfAway(raw)) : std::floor(raw);
                advance += advances[k];
            }
        }

        const double end = penX + advance;
        // A glyph breaks the line where its ink, not only its advance, would pass the width; a
        // line at the left edge moves right by its first glyph's overhang, which counts too.
        double inkEnd = end;
        if (!isImage) {
            const CImageLayer& last = *firstLayer(glyphs[glyphCount - 1]);
            // The ink end adds the last glyph's reach beyond its advance.
            inkEnd = std::max(end, end - advances[glyphCount - 1] + double(last.x + last.width) * s * last.invScale);
            const CTextRun* first = runs.empty() ? nullptr : &runs.front();
            if ((alignment == kLeft || alignment == kJustify) && (!first || first->isText))
                inkEnd += leadingOverhang(first ? *first->layer : *layer, s);
        }
        if (wrapped && inkEnd > available) {
            std::size_t breakRun = 0;
            if (c == ' ' && !isImage) {
                breakRun = runs.size();
            } else {
                // The first run is never a break point, so a break never leaves a line empty.
                for (std::size_t r = runs.size(); r-- > 1;)
                    if (runs[r].isSpace) {
                        breakRun = r;
                        break;
                    }
            }
            if (breakRun > 0) {
                runs.resize(breakRun);
                // The scan rewinds to the space, runs and state revert to before it, and the next
                // line starts after it; the break space is not justified.
                i = breakMemory.index;
                --spaceCount;
                penX = breakMemory.gapX;
                lineHeight = breakMemory.lineHeight;
                baselineShift = breakMemory.baselineShift;
                endLine(i + 1, true);
                continue;
            }
            if (longWordsBroken && !runs.empty()) {
                // No space to break at: the item that overflows starts the next line.
                i = itemStart - 1;
                endLine(itemStart, true);
                continue;
            }
        }

        CTextRun run;
        run.colorStyle = style.c2 ? 2 : style.c1 ? 1 : 0;
        run.character = character;
        run.isText = !isImage;
        run.isRule = style.rule;
        run.isSpace = c == ' ' && !isImage;
        if (isImage && !colourName.isEmpty()) {
            // Each named image adds its name to the paragraph's list and the run keeps its index.
            paragraph.colorNames.add(colourName);
            run.colorIndex = paragraph.colorNames.count() - 1;
            run.followsStyleColor = false;
        }
        if (!isImage)
            run.y = pad + (superscript ? -0.5 * fontHeight : 0.0) + bandCeil;
        else if (isRule)
            run.y = pad;
        else
            run.y = pad + 0.5 * band - 0.5 * imageHeight;
        // One run per glyph: all share the character index and y, and each takes its own advance.
        for (std::int32_t k = 0; k < glyphCount; ++k) {
            run.image = glyphs[k];
            run.layer = firstLayer(glyphs[k]);
            run.advance = advances[k];
            runs.push_back(run);
        }
        penX = end;
        gapX = end + 1.0;
        if (lineFeed)
            endLine(i + 1, false);
    }
}

void CTextWrapper::ellipsize(std::vector<CTextRun>& runs, double& lineWidth, double available, double scale) const
{
    const CImage* glyphs[CFont::kMaxGlyphsPerCharacter] = {};
    // Dots always use the regular style, whatever the line's style.
    const CImage* dotImage = glyphImages(CStyleState {}, '.', glyphs) > 0 ? glyphs[0] : nullptr;
    const CImageLayer* dot = firstLayer(dotImage);
    // Without a dot glyph the line stays as wide as it is.
    if (!dot || runs.empty())
        return;
    const double dotAdvance = std::floor(dot->advance * scale * dot->invScale);
    const double room = available - 3.0 * dotAdvance;
    // The longest start that fits, ended before a space; a first word that does not fit
    // is cut where it must be.
    std::size_t wordEnd = 0;
    std::size_t charEnd = 0;
    double width = 0.0;
    double wordWidth = 0.0;
    double charWidth = 0.0;
    // Runs "ab cd" of 5 each with room 18 keep 10 pixels at the word end after "ab"; "c" fits, "d"
    // does not.
    for (std::size_t r = 0; r < runs.size() && width + runs[r].advance <= room; ++r) {
        width += runs[r].advance;
        charEnd = r + 1;
        charWidth = width;
        const bool wordEnds = !runs[r].isSpace && (r + 1 == runs.size() || runs[r + 1].isSpace);
        if (wordEnds) {
            wordEnd = r + 1;
            wordWidth = width;
        }
    }
    const bool cutInWord = wordEnd == 0;
    // When nothing fits, run 0 is the template and every run is replaced by the dots.
    CTextRun last = runs[cutInWord ? std::max<std::size_t>(charEnd, 1) - 1 : wordEnd - 1];
    runs.resize(cutInWord ? charEnd : wordEnd);
    lineWidth = cutInWord ? charWidth : wordWidth;
    // The dots keep the template run's character, y and colour style but use the style colour.
    last.image = dotImage;
    last.layer = dot;
    last.advance = dotAdvance;
    last.isText = true;
    last.isSpace = false;
    last.isRule = false;
    last.colorIndex = -1;
    last.followsStyleColor = true;
    for (int k = 0; k < 3; ++k)
        runs.push_back(last);
    lineWidth += 3.0 * dotAdvance;
}

void CTextWrapper::getTextSize(double& outWidth, double& outHeight)
{
    // Both getters bring the layout up to date first.
    updateLayout();
    outWidth = textWidth;
    outHeight = textHeight;
}

double CTextWrapper::getNaturalWidth()
{
    updateLayout();
    return textNaturalWidth;
}

void CTextWrapper::dumpLayout(CStringArray& lines)
{
    if (!regularFont())
        return;
    const double s = currentScale();
    const CFont& font = *regularFont();
    const double pad = double(roundHalfAway(lineHeightModifier * 0.5 * s));
    lines.add(labelled("FontAscent ", hundredths(font.fontAscent * s * 0.9998)));
    lines.add(labelled("FontDescent ", hundredths(font.fontDescent * s)));
    lines.add(labelled("FontHeight ", hundredths(font.fontHeight * s)));
    // Reports 2 * pad, the growth each slot really gets, followed by the raw modifier and the
    // scale.
    CString modifier = labelled("LineHeightModifier ", hundredths(2.0 * pad));
    modifier.append(labelled(" (original ", hundredths(lineHeightModifier)));
    modifier.append(labelled(", winscale ", hundredths(s)));
    modifier.appendChar(')');
    lines.add(modifier);
    updateLayout();
    CString size = labelled("TextSize ", hundredths(textWidth));
    size.append(labelled(" x ", hundredths(textHeight)));
    lines.add(size);
    lines.add(labelled("AvailableHeight ", hundredths(availableHeight)));
    lines.add(labelled("AlignOffsetY ",
                   hundredths(verticalAlignment == kMiddle ? (availableHeight - textHeight) / 2.0 : 0.0)));
    for (std::int32_t k = 0; k < getParagraphCount(); ++k) {
        const CTextParagraph& paragraph = *paragraphs[std::size_t(k)];
        const CString p = CString::concat(labelled("Paragraph[", CString::fromInt(k)), "]");
        lines.add(CString::concat(p, labelled(".StartY ", hundredths(paragraph.y))));
        for (std::size_t j = 0; j < paragraph.lines.size(); ++j) {
            const CTextLine& line = *paragraph.lines[j];
            const CString l = CString::concat(p, CString::concat(labelled(".Line[", CString::fromInt(std::int32_t(j))), "]"));
            lines.add(CString::concat(l, labelled(".StartY ", hundredths(line.y))));
            lines.add(CString::concat(l, labelled(".Height ", hundredths(line.slotHeight))));
            // One line per run, giving its vertical offset.
            for (std::size_t r = 0; r < line.runs.size(); ++r)
                lines.add(CString::concat(CString::concat(l, labelled(".Char[", CString::fromInt(std::int32_t(r)))),
                                          labelled("].ShiftY ", hundredths(line.runs[r].y))));
        }
    }
}

} // namespace zel
