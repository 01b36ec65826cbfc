// The wrapper's layout: markup, line breaking, alignment and the position pass, checked
// against the dump the layout must give and against line contents built from the font's own
// advances and metrics.

#include "TextTestSupport.h"

#include <cstdio>

namespace zel::test {

namespace {

// The dump's number form: hundredths, half away from zero, two decimals.
std::string hundredths(double v)
{
    // Rounds to the nearest hundredth with halves going away from zero, so both signs round the
    // same way: 0.125 gives 12.5, then floor(13.0) = 13, which is "0.13"; -0.125 gives -floor(0.5
    // + 12.5) = -13, which is "-0.13".
    const double h = v >= 0 ? std::floor(v * 100.0 + 0.5) : -std::floor(0.5 - v * 100.0);
    char text[32];
    // The sign is printed on its own because the integer part of -13 hundredths is 0 and would
    // lose it. llabs / 100 and % 100 then split the value into whole units and exactly two
    // fraction digits.
    std::snprintf(text, sizeof text, "%s%lld.%02lld", h < 0 ? "-" : "", std::llabs((long long)h) / 100,
                  std::llabs((long long)h) % 100);
    return text;
}

// Every test gets a fresh wrapper on the test font, 300 wide and left-aligned, with a recording
// owner that supplies the scale the layout reads.
class WrapperLayoutTest : public TextTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base setup stops here, so the wrapper is never given a font that
        // failed to load.
        ASSERT_NO_FATAL_FAILURE(TextTest::SetUp());
        // setFontObject answers with an error object, and null means the font was accepted.
        ASSERT_EQ(wrapper.setFontObject(&fontObject()), nullptr);
        wrapper.setWidth(300.0);
        wrapper.setAlignment(CTextWrapper::kLeft);
    }

    // Tests change settings first and then call this. It clears the old paragraphs, adds one
    // paragraph per string and lays out once, so the layout sees every setting made before the
    // call.
    void setText(std::initializer_list<const char*> texts)
    {
        wrapper.clear();
        for (const char* text : texts)
            wrapper.addParagraph(CString(text));
        wrapper.updateLayout();
    }
    // What each line of a paragraph shows: its glyphs' characters, "#" for an inline image.
    std::vector<std::string> lines(std::int32_t paragraph = 0)
    {
        std::vector<std::string> out;
        const CTextParagraph& p = wrapper.getParagraph(paragraph);
        for (const auto& line : p.lines) {
            std::string shown;
            for (const CTextRun& run : line->runs)
                shown += run.isText ? char(p.displayText.charAt(std::int32_t(run.character))) : '#';
            out.push_back(shown);
        }
        return out;
    }
    std::vector<std::string> dump()
    {
        CStringArray text;
        wrapper.dumpLayout(text);
        std::vector<std::string> out;
        for (const CString& line : text)
            out.push_back(narrow(line));
        return out;
    }

    // The owner is declared before the wrapper that holds its address, so it is built first and
    // destroyed last.
    CRecordingOwner owner;
    CTextWrapper wrapper { &owner };
};

TEST_F(WrapperLayoutTest, DumpOfTwoLinesAtScaleOne)
{
    setText({ "Release[BR]Time" });
    const CFont& f = font();
    // The line band is the ascent (the dump scales it by 0.9998) plus the descent. The slot is the
    // band rounded up, and the line's top sits at half the leftover. For a band of 13.4 the slot
    // is 14 and the top is 0.3. With a descent of 3.2 the baseline is 14 - 4 = 10.
    const double band = f.fontAscent * 0.9998 + f.fontDescent;
    const double slot = std::ceil(band);
    const double top = (slot - band) / 2.0;
    const double baseline = std::ceil(band) - std::ceil(f.fontDescent);
    double release = 0.0;
    for (char32_t c : std::u32string(U"Release"))
        release += std::floor(rawAdvance(c)); // the "e" before [BR] is rounded down too
    // The text is as wide as its wider line and two slots high.
    const double width = std::max(release, lineWidth(U"Time"));

    std::vector<std::string> expected = {
        "FontAscent " + hundredths(f.fontAscent * 0.9998),
        "FontDescent " + hundredths(f.fontDescent),
        "FontHeight " + hundredths(f.fontHeight),
        "LineHeightModifier 0.00 (original 0.00, winscale 1.00)",
        "TextSize " + hundredths(width) + " x " + hundredths(2 * slot),
        "AvailableHeight 0.00",
        "AlignOffsetY 0.00",
        "Paragraph[0].StartY 0.00",
        "Paragraph[0].Line[0].StartY " + hundredths(top),
        "Paragraph[0].Line[0].Height " + hundredths(slot),
    };
    // All seven characters of "Release" sit on the same baseline shift.
    for (int r = 0; r < 7; ++r)
        expected.push_back("Paragraph[0].Line[0].Char[" + std::to_string(r) + "].ShiftY " + hundredths(baseline));
    // The second line starts one whole slot down, plus the same half-leftover top as the first.
    expected.push_back("Paragraph[0].Line[1].StartY " + hundredths(slot + top));
    expected.push_back("Paragraph[0].Line[1].Height " + hundredths(slot));
    for (int r = 0; r < 4; ++r)
        expected.push_back("Paragraph[0].Line[1].Char[" + std::to_string(r) + "].ShiftY " + hundredths(baseline));
    EXPECT_EQ(dump(), expected);
}

TEST_F(WrapperLayoutTest, DumpOfSuperscriptAndATallImageCentredAtScaleTwo)
{
    owner.scale = 2.0;
    // At layer scale 2 the modifier of 3 is dumped as 6, with its original value and the scale
    // alongside. Half of it, rounded, pads each side of every line.
    wrapper.setLineHeightModifier(3.0);
    wrapper.setParagraphSpacing(4.0);
    wrapper.setVerticalAlignment(CTextWrapper::kMiddle);
    wrapper.setHeight(200.0);
    setText({ "x[SUP]2[/SUP]", "[IMG=is.button#Tall]" });

    const CFont& f = font();
    const double s = 2.0;
    const double ascent = f.fontAscent * s * 0.9998;
    const double descent = f.fontDescent * s;
    const double height = f.fontHeight * s;
    const double band = ascent + descent;
    const double pad = 3.0; // round(3 × 0.5 × 2)
    // The text line is the band plus the padding above and below, and its slot is that total
    // rounded up.
    const double t0 = band + 2 * pad;
    const double slot0 = std::ceil(t0);
    const double image = 30.0 * s; // 60 layer pixels at layer scale 2
    // The image line's height comes from the image and not the font: 60 + 6 = 66, which is already
    // whole.
    const double slot1 = std::ceil(image + 2 * pad);
    // Paragraph spacing is scaled too, so the total is the two slots plus 8.
    const double text = slot0 + 4.0 * s + slot1;
    // Middle alignment within 200 moves everything down by half the room left over. The same shift
    // appears as AlignOffsetY and as the first paragraph's start.
    const double shift = (200.0 - text) / 2.0;
    // Each line's width is its floored advances, with the superscript glyph measured in the
    // superscript font. The image line is 10 layer pixels at scale 2, so 20.
    const double width0 = std::floor(rawAdvance('x', s)) + std::floor(rawAdvance('2', s, kFontSuperscript));
    const double width1 = 10.0 * s;

    // The image line's slot equals its content, so that line starts right at its paragraph. The
    // superscript is raised by half the font height. The image is centred on the text band.
    const std::vector<std::string> expected = {
        "FontAscent " + hundredths(ascent),
        "FontDescent " + hundredths(descent),
        "FontHeight " + hundredths(height),
        "LineHeightModifier 6.00 (original 3.00, winscale 2.00)",
        "TextSize " + hundredths(std::max(width0, width1)) + " x " + hundredths(text),
        "AvailableHeight 200.00",
        "AlignOffsetY " + hundredths(shift),
        "Paragraph[0].StartY " + hundredths(shift),
        "Paragraph[0].Line[0].StartY " + hundredths(shift + (slot0 - t0) / 2),
        "Paragraph[0].Line[0].Height " + hundredths(slot0),
        "Paragraph[0].Line[0].Char[0].ShiftY " + hundredths(pad + std::ceil(band) - std::ceil(descent)),
        "Paragraph[0].Line[0].Char[1].ShiftY " + hundredths(pad - 0.5 * height + std::ceil(band) - std::ceil(descent)),
        "Paragraph[1].StartY " + hundredths(shift + slot0 + 4.0 * s),
        "Paragraph[1].Line[0].StartY " + hundredths(shift + slot0 + 4.0 * s),
        "Paragraph[1].Line[0].Height " + hundredths(slot1),
        "Paragraph[1].Line[0].Char[0].ShiftY " + hundredths(pad + 0.5 * band - 0.5 * image),
    };
    EXPECT_EQ(dump(), expected);
    const CTextLine& tall = *wrapper.getParagraph(1).lines[0];
    // The tall line's baseline moves down by how far half the image plus half the font height
    // exceeds the ascent.
    EXPECT_DOUBLE_EQ(tall.baselineShift, 0.5 * height + 0.5 * image - ascent);
}

TEST_F(WrapperLayoutTest, MarkupShowsWhatItDoesNotRecogniseAsText)
{
    // Each case pairs a source text with the characters each line must show, one string per line.
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        { "", { "" } },
        { "[B]Bold[/B] [X] [IMG=nope#Square] [", { "Bold [X] [IMG=nope#Square] [" } },
        // A tag holds no "[": the first "[" of each pair is text.
        { "[[B]b[/B] [IMG=is.button#Squ[are] [C1[I]i", { "[b [IMG=is.button#Squ[are] [C1i" } },
        { "[IMG=is.empty#Nothing]a", { "[IMG=is.empty#Nothing]a" } },
        { "a[IMG=is.button#NoSuchImage]b", { "a#b" } },
        { "[I]it[/I][C1]c[C2]d[/C2][/C1]", { "itcd" } },
        { "Release[BR]Time", { "Release", "Time" } },
        { "Release\nTime", { "Release", "Time" } },
        { "[BR]", { "", "" } },
        { "tab\there", { "tabhere" } },
    };
    // SCOPED_TRACE tags any failure with the source text of the case that made it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setText({ c.text });
        EXPECT_EQ(lines(), c.lines);
    }

    setText({ "[B]Bold[/B] [X]" });
    const auto& runs = wrapper.getParagraph(0).lines[0]->runs;
    // Runs 0 to 3 are "Bold" and take their glyphs from the bold font. Run 4 is the space after
    // [/B], and run 5 opens the unrecognised [X], both in the regular font.
    EXPECT_EQ(runs[0].layer, font(kFontBold).getGlyph('B'));
    EXPECT_EQ(runs[4].layer, font().getGlyph(' '));
    EXPECT_EQ(runs[5].layer, font().getGlyph('['));

    // An unknown image name in a known set shows the set's first image.
    setText({ "a[IMG=is.button#NoSuchImage]b" });
    const CTextRun& image = wrapper.getParagraph(0).lines[0]->runs[1];
    // The fallback run uses the first layer of the set's "Square" image and advances by 6, and the
    // missing name is logged.
    EXPECT_EQ(image.layer, CImageSetObject::findImage(CString("is.button"), CString("Square"), false)->layers.get(0));
    EXPECT_EQ(image.advance, 6.0);
    EXPECT_TRUE(log.contains("Range not found"));

    // Colour styles and palette colours of images.
    setText({ "a[C1]b[C2]c[/C2][/C1][IMG=is.button#ArrowSm:Accent][IMG=is.button#IconLMB]" });
    const CTextParagraph& p = wrapper.getParagraph(0);
    const auto& styled = p.lines[0]->runs;
    ASSERT_EQ(styled.size(), 5u);
    EXPECT_EQ(styled[0].colorStyle, 0u);
    EXPECT_EQ(styled[1].colorStyle, 1u);
    EXPECT_EQ(styled[2].colorStyle, 2u);
    EXPECT_EQ(styled[3].colorIndex, 0);
    EXPECT_FALSE(styled[3].followsStyleColor);
    EXPECT_EQ(styled[4].colorIndex, -1);
    EXPECT_TRUE(styled[4].followsStyleColor);
    ASSERT_EQ(p.colorNames.count(), 1);
    EXPECT_EQ(narrow(p.colorNames[0]), "Accent");
}

TEST_F(WrapperLayoutTest, WrappingBreaksAtSpacesAndNeverBeforeTheFirstRun)
{
    // Lines end at spaces, and the spaces themselves appear on no line.
    wrapper.setWrapped(true);
    const double word = lineWidth(U"aaaa");
    // Room for one word and a bit: every space breaks.
    wrapper.setWidth(word + 4.0);
    setText({ "aaaa bbbb cccc" });
    EXPECT_EQ(lines(), (std::vector<std::string> { "aaaa", "bbbb", "cccc" }));
    const auto& broken = wrapper.getParagraph(0).lines;
    // Line starts are character offsets into the paragraph: "aaaa " is 5 characters, so the second
    // line starts at 5 and the third at 10.
    EXPECT_EQ(broken[1]->start, 5u);
    EXPECT_EQ(broken[2]->start, 10u);

    // A word longer than the width stays whole past it.
    setText({ "Supercalifragilistic" });
    EXPECT_EQ(lines(), (std::vector<std::string> { "Supercalifragilistic" }));
    // A word with no space in it is never split, so its line is wider than the wrapper.
    EXPECT_GT(wrapper.getParagraph(0).lines[0]->width, wrapper.getWidth());

    // No room at all: no lines.
    wrapper.setWidth(0.5);
    setText({ "abc" });
    EXPECT_TRUE(wrapper.getParagraph(0).lines.empty());
}

TEST_F(WrapperLayoutTest, JustifiedLinesEndedByABreakShareTheirRoom)
{
    wrapper.setWrapped(true);
    wrapper.setAlignment(CTextWrapper::kJustify);
    // Inner borders of 3 on the left and 5 on the right leave the set width minus 8 for text,
    // which is "available" below.
    wrapper.setInnerBorders(3.0, 5.0, 0.0, 0.0);
    const double available = 2.0 * lineWidth(U"aaaa aaaa") + 10.0;
    wrapper.setWidth(available + 8.0);
    // Only the lines the wrap ends are justified. The line the [BR] ends and the paragraph's last
    // line, "aa aa", keep their natural spacing.
    setText({ "aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa[BR]aa aa" });
    const auto& all = wrapper.getParagraph(0).lines;
    ASSERT_GE(all.size(), 3u);
    for (std::size_t j = 0; j < all.size(); ++j) {
        SCOPED_TRACE(j);
        // Justified lines start at the left inner border.
        EXPECT_EQ(all[j]->x, 3.0);
        const bool endedByBreak = j + 2 < all.size();
        if (!endedByBreak) {
            EXPECT_EQ(all[j]->justifyExtra, 0.0);
            continue;
        }
        int spaces = 0;
        for (const CTextRun& run : all[j]->runs)
            spaces += run.isSpace;
        ASSERT_GT(spaces, 0);
        // The room left on a line is split evenly among its spaces: an available width of 100, a
        // line width of 88 and 4 spaces give 3 extra per space.
        EXPECT_DOUBLE_EQ(all[j]->justifyExtra, (available - all[j]->width) / spaces);
    }
}

TEST_F(WrapperLayoutTest, AlignmentPlacesLinesInTheWidth)
{
    const double w = lineWidth(U"abc");
    struct Case {
        std::int32_t alignment;
        double x;
    } cases[] = { { CTextWrapper::kCentre, (300.0 - w) * 0.5 },
                  { CTextWrapper::kLeft, 7.0 },
                  { CTextWrapper::kRight, 300.0 - w - 2.0 - 11.0 },
                  { CTextWrapper::kJustify, 7.0 } };
    wrapper.setInnerBorders(7.0, 11.0, 0.0, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        wrapper.setAlignment(c.alignment);
        // A second, empty paragraph is added, and only paragraph 0's line is checked.
        setText({ "abc", "" });
        EXPECT_DOUBLE_EQ(wrapper.getParagraph(0).lines[0]->x, c.x);
        EXPECT_DOUBLE_EQ(wrapper.getParagraph(0).lines[0]->width, w);
    }
    // An empty line sits in the middle of the width when centred.
    wrapper.setAlignment(CTextWrapper::kCentre);
    setText({ "" });
    // An empty line has no width, so centring puts it at exactly half of 300.
    EXPECT_EQ(wrapper.getParagraph(0).lines[0]->x, 150.0);
}

TEST_F(WrapperLayoutTest, SpecialParagraphs)
{
    wrapper.setAlignment(CTextWrapper::kCentre);
    setText({ "[N/A]My preset", CTextWrapper::kSeparatorText, "ab[IMG=is.button#HR]cd" });
    // The [N/A] prefix disables the paragraph and is dropped from the shown text, while sourceText
    // keeps it.
    EXPECT_TRUE(wrapper.getParagraph(0).disabled);
    EXPECT_EQ(narrow(wrapper.getParagraph(0).displayText), "My preset");
    EXPECT_EQ(narrow(wrapper.getParagraph(0).sourceText), "[N/A]My preset");

    // The separator is as high as the rule image and not aligned.
    const CTextLine& rule = *wrapper.getParagraph(1).lines[0];
    EXPECT_EQ(rule.contentHeight, 2.0);
    EXPECT_EQ(rule.slotHeight, 2.0);
    // The separator line stays at x 0 even under centred alignment.
    EXPECT_EQ(rule.x, 0.0);
    EXPECT_EQ(rule.runs[0].advance, 0.0);

    // A rule inside text: no advance for it or anything after it, and no alignment offset.
    const CTextLine& inText = *wrapper.getParagraph(2).lines[0];
    ASSERT_EQ(inText.runs.size(), 5u);
    EXPECT_EQ(inText.x, 0.0);
    // Runs are a, b, the rule image, c and d. The image advances by 0. Only the runs after the
    // rule are flagged isRule: run 3 is and run 1 is not.
    EXPECT_EQ(inText.runs[2].advance, 0.0);
    EXPECT_TRUE(inText.runs[3].isRule);
    EXPECT_FALSE(inText.runs[1].isRule);
}

TEST_F(WrapperLayoutTest, PasswordMasksTextButNotTheHighlightPrefix)
{
    wrapper.setPassword(true);
    wrapper.setHighlightPrefix(CString("[IMG=is.button#ArrowSm] "));
    setText({ "a[B]c", "x" });
    wrapper.setHighlightedParagraph(1);
    // By this point the owner has seen exactly one layout request. The highlight takes effect in
    // the updateLayout that follows.
    EXPECT_EQ(owner.layoutRequests, 1);
    wrapper.updateLayout();
    const auto& masked = wrapper.getParagraph(0).lines[0]->runs;
    // Masking works on the source text, so the markup is masked too: "a[B]c" gives five '*' runs
    // and no bold.
    ASSERT_EQ(masked.size(), 5u);
    for (const CTextRun& run : masked)
        EXPECT_EQ(run.layer, font().getGlyph('*'));
    const auto& prefixed = wrapper.getParagraph(1).lines[0]->runs;
    // The highlighted paragraph shows the prefix image, the prefix's space and then the masked
    // "x".
    ASSERT_EQ(prefixed.size(), 3u);
    EXPECT_FALSE(prefixed[0].isText);
    EXPECT_EQ(prefixed[2].layer, font().getGlyph('*'));
}

TEST_F(WrapperLayoutTest, AdvancesRoundDownExceptBeforeALineFeed)
{
    // Each case's width, from the font's unrounded advances.
    struct Case {
        const char* text;
        double width;
    } cases[] = {
        { "ab", std::floor(rawAdvance('a')) + std::floor(rawAdvance('b') + 0.5) },
        { "a\nb", std::max(std::floor(rawAdvance('a') + 0.5), std::floor(rawAdvance('b') + 0.5)) },
        { "a[BR]", std::floor(rawAdvance('a')) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setText({ c.text });
        double width = 0.0, height = 0.0;
        wrapper.getTextSize(width, height);
        EXPECT_EQ(width, c.width);
    }
}

TEST_F(WrapperLayoutTest, AScaleChangeRewrapsEverything)
{
    setText({ "Hardness", "100 %" });
    double w1 = 0.0, h1 = 0.0;
    wrapper.getTextSize(w1, h1);
    EXPECT_EQ(w1, lineWidth(U"Hardness"));
    owner.scale = 2.0;
    double w2 = 0.0, h2 = 0.0;
    // The scale change is picked up by getTextSize itself, with no updateLayout call, and every
    // paragraph is measured again at scale 2.
    wrapper.getTextSize(w2, h2);
    EXPECT_EQ(w2, lineWidth(U"Hardness", 2.0));
    EXPECT_EQ(wrapper.getAscent(), font().fontAscent * 2.0 * 0.9998);
    // The height only needs to be nearly doubled, because slots are rounded up one by one.
    EXPECT_GT(h2, 1.9 * h1);

    // A new line-height modifier moves the runs with their slots.
    const double before = wrapper.getParagraph(0).lines[0]->runs[0].y;
    wrapper.setLineHeightModifier(2.0);
    wrapper.updateLayout();
    EXPECT_EQ(wrapper.getParagraph(0).lines[0]->runs[0].y, before + 2.0); // round(2 × 0.5 × 2)
}

TEST_F(WrapperLayoutTest, EditsRewrapOnlyTheirParagraphAndKeepTheLineIndex)
{
    setText({ "one", "two", "three" });
    const CTextLine* first = wrapper.getParagraph(0).lines[0].get();
    // setParagraphText is true only when the text changes. The same text again, or an index past
    // the last paragraph, gives false.
    EXPECT_TRUE(wrapper.setParagraphText(1, CString("second")));
    EXPECT_FALSE(wrapper.setParagraphText(1, CString("second")));
    EXPECT_FALSE(wrapper.setParagraphText(7, CString("x")));
    wrapper.updateLayout();
    // The untouched paragraph keeps its very line object, which shows it was not laid out again.
    EXPECT_EQ(wrapper.getParagraph(0).lines[0].get(), first);
    EXPECT_EQ(lines(1), std::vector<std::string> { "second" });

    // After inserting at 1 and removing 0 the paragraphs are "inserted", "second" and "three".
    // Each line's paragraph index and its place for lineAt follow the new order.
    wrapper.insertParagraph(1, CString("inserted"));
    wrapper.removeParagraph(0);
    wrapper.updateLayout();
    ASSERT_EQ(wrapper.getParagraphCount(), 3);
    for (std::int32_t k = 0; k < 3; ++k) {
        const CTextLine& line = *wrapper.getParagraph(k).lines[0];
        EXPECT_EQ(line.paragraph, std::uint32_t(k));
        EXPECT_EQ(wrapper.lineAt(false, line.y + 1.0), &line);
    }
    EXPECT_EQ(lines(0), std::vector<std::string> { "inserted" });
    // A point above the first line finds no line.
    EXPECT_EQ(wrapper.lineAt(false, -1.0), nullptr);

    CTextWrapper none(&owner);
    // Without this setting a wrapper is not shown to stay empty. With it, layout leaves zero
    // paragraphs.
    none.setAllowNoParagraphs(true);
    ASSERT_EQ(none.setFontObject(&fontObject()), nullptr);
    none.updateLayout();
    EXPECT_EQ(none.getParagraphCount(), 0);
    // A null font is refused with an error, and the test reads its first message.
    CError* error = none.setFontObject(nullptr);
    EXPECT_EQ(takeFirstMessage(error), "Font object is empty.\n");
}

} // namespace

} // namespace zel::test
