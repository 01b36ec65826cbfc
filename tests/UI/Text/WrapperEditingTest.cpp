// The wrapper's editing: key scripts give the paragraphs, caret, clipboard and undo state they
// must leave; pointer, selection and list-selection rules; copy and paste through the
// platform's clipboard.

#include "TextTestSupport.h"

#include "Platform/Clipboard.h"

namespace zel::test {

namespace {

// Key codes as the window layer sends them.
enum : std::int32_t {
    Escape = 0xE001, Delete = 0xE003, Backspace = 0xE004, Tab = 0xE005, Return = 0xE006, Home = 0xE007,
    End = 0xE008, Left = 0xE00B, Right = 0xE00C, Up = 0xE00D, Down = 0xE00E, SelectAll = 0xE014,
    Cut = 0xE015, Copy = 0xE016, Paste = 0xE017, Undo = 0xE018, Redo = 0xE019,
};

// One step of a script: a key with its modifiers, or a run of typed characters.
struct Key {
    std::int32_t code = 0;
    bool ctrl = false;
    bool shift = false;
    const char* typed = nullptr;
};
Key typed(const char* text) { return { 0, false, false, text }; }
Key ctrl(std::int32_t code) { return { code, true, false }; }
Key shift(std::int32_t code) { return { code, false, true }; }
Key key(std::int32_t code) { return { code, false, false }; }

std::string clipboard()
{
    CString text;
    getClipboardText(text);
    return narrow(text);
}

class WrapperEditingTest : public TextTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TextTest::SetUp());
        ASSERT_EQ(wrapper().setFontObject(&fontObject()), nullptr);
        wrapper().setWidth(400.0);
        wrapper().setAlignment(CTextWrapper::kLeft);
        setClipboardText(CString("(clipboard)"));
    }

    void setText(std::vector<std::string> texts)
    {
        wrapper().clear();
        for (const std::string& text : texts)
            wrapper().addParagraph(CString(text.c_str()));
        wrapper().updateLayout();
    }
    // The caret at an index of a paragraph, reached as a user would: a click at the start of
    // the text, then Right over the paragraphs before (each boundary is one step).
    void caretTo(std::int32_t paragraph, std::int32_t index)
    {
        const CTextLine* first = wrapper().getParagraph(0).lines[0].get();
        wrapper().onPointerPress(false, 0.0, first->y + 1.0);
        std::int32_t steps = index;
        for (std::int32_t k = 0; k < paragraph; ++k)
            steps += std::int32_t(wrapper().getParagraph(k).displayText.length()) + 1;
        for (std::int32_t i = 0; i < steps; ++i)
            run({ key(Right) });
    }
    void run(std::vector<Key> script)
    {
        for (const Key& k : script) {
            bool finished = false;
            if (k.typed) {
                CString text;
                text.fromUtf8(k.typed);
                for (std::uint32_t i = 0; i < text.length(); ++i)
                    wrapper().handleKey(std::int32_t(text.charAt(std::int32_t(i))), false, false, finished);
            } else {
                wrapper().handleKey(k.code, k.ctrl, k.shift, finished);
            }
        }
    }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (std::int32_t k = 0; k < wrapper().getParagraphCount(); ++k)
            out.push_back(narrow(wrapper().getParagraph(k).displayText));
        return out;
    }
    std::pair<std::int32_t, std::uint32_t> caret()
    {
        return { wrapper().paragraphOf(wrapper().getCaret()), wrapper().getCaret().index };
    }

    CRecordingOwner owner;
    CTextWrapper& wrapper() { return *wrapperPtr; }
    std::unique_ptr<CTextWrapper> wrapperPtr = std::make_unique<CTextWrapper>(&owner);
};

TEST_F(WrapperEditingTest, KeyScripts)
{
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::int32_t paragraph, index; // where the caret starts
        std::vector<Key> script;
        std::vector<std::string> after;
        std::int32_t caretParagraph, caretIndex;
        std::string clipboard = "(clipboard)";
        std::int32_t snapshots = 0;
    } cases[] = {
        { "typing over a selection", { "abcd" }, 0, 1, { shift(Right), shift(Right), typed("x") }, { "axd" }, 0, 2 },
        { "a space over a selection", { "abcd" }, 0, 1, { shift(Right), shift(Right), typed(" ") }, { "a d" }, 0, 2,
          "(clipboard)", 1 },
        { "into an empty text", { "" }, 0, 0, { typed("a") }, { "a" }, 0, 1 },
        { "backspace at the very start", { "ab", "cd" }, 0, 0, { key(Backspace) }, { "ab", "cd" }, 0, 0, "(clipboard)", 1 },
        { "backspace merges", { "ab", "cd" }, 1, 0, { key(Backspace) }, { "abcd" }, 0, 2, "(clipboard)", 1 },
        { "delete at the very end", { "ab", "cd" }, 1, 2, { key(Delete) }, { "ab", "cd" }, 1, 2, "(clipboard)", 1 },
        { "delete merges", { "ab", "cd" }, 0, 2, { key(Delete) }, { "abcd" }, 0, 2, "(clipboard)", 1 },
        { "word backspace", { "one two three" }, 0, 13, { ctrl(Backspace) }, { "one two " }, 0, 8, "(clipboard)", 1 },
        { "word delete", { "one two" }, 0, 0, { ctrl(Delete) }, { " two" }, 0, 0, "(clipboard)", 1 },
        { "return splits", { "abcd" }, 0, 2, { key(Return) }, { "ab", "cd" }, 1, 0, "(clipboard)", 1 },
        { "ctrl return breaks the line", { "abcd" }, 0, 2, { ctrl(Return) }, { "ab\ncd" }, 0, 3, "(clipboard)", 1 },
        { "tab", { "ab" }, 0, 1, { key(Tab) }, { "a    b" }, 0, 5, "(clipboard)", 1 },
        // A typed "[" is text: it goes in escaped, and one key removes the pair.
        { "a typed tag is text", { "ab" }, 0, 1, { typed("[B]") }, { "a[[B]b" }, 0, 5 },
        { "backspace over an escaped [", { "a[[b" }, 0, 0, { key(End), key(Left), key(Backspace) }, { "ab" }, 0, 1,
          "(clipboard)", 1 },
        { "delete of an escaped [", { "a[[[[b" }, 0, 1, { key(Delete) }, { "a[[b" }, 0, 1, "(clipboard)", 1 },
        { "backspace over a lone [ after an escaped one", { "a[[[b" }, 0, 0, { key(End), key(Left), key(Backspace) },
          { "a[[b" }, 0, 3, "(clipboard)", 1 },
        { "right over an escaped [ at the end", { "a[[" }, 0, 1, { key(Right), typed("x") }, { "a[[x" }, 0, 4 },
        { "a click after an escaped [ at the end", { "a[[" }, 0, 0, { key(End), typed("x") }, { "a[[x" }, 0, 4 },
        { "control left into the previous paragraph", { "a", "one two", "x" }, 2, 0, { ctrl(Left) },
          { "a", "one two", "x" }, 1, 4 },
        { "control right to the next space, then the end", { "ab cd" }, 0, 0, { ctrl(Right), ctrl(Right) },
          { "ab cd" }, 0, 5 },
        { "shift right three times, then right", { "abcdef" }, 0, 1, { shift(Right), shift(Right), shift(Right),
          key(Right), typed("x") }, { "abcdexf" }, 0, 6 },
        { "home and end", { "abc" }, 0, 1, { key(End), typed("x"), key(Home), typed("y") }, { "yabcx" }, 0, 1 },
        { "escape changes nothing", { "abc" }, 0, 1, { key(Escape) }, { "abc" }, 0, 1 },
        { "select all and type", { "ab", "cd" }, 0, 0, { ctrl(SelectAll), typed("z") }, { "z" }, 0, 1 },
        { "copy across paragraphs", { "ab\ncd", "efgh" }, 0, 1, { shift(Right), shift(Right), shift(Right),
          shift(Right), shift(Right), shift(Right), ctrl(Copy) }, { "ab\ncd", "efgh" }, 1, 1, "b[BR]cd\r\ne" },
        { "cut", { "abcd" }, 0, 1, { shift(Right), shift(Right), ctrl(Cut) }, { "ad" }, 0, 1, "bc", 1 },
        { "undo and redo", { "" }, 0, 0, { typed("ab cd"), ctrl(Undo) }, { "ab" }, 0, 2, "(clipboard)", 2 },
        { "undo twice", { "" }, 0, 0, { typed("ab cd"), ctrl(Undo), ctrl(Undo) }, { "ab" }, 0, 2, "(clipboard)", 2 },
        { "undo, redo, redo", { "" }, 0, 0, { typed("ab cd"), ctrl(Undo), ctrl(Redo), ctrl(Redo) }, { "ab cd" }, 0,
          5, "(clipboard)", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setClipboardText(CString("(clipboard)"));
        wrapperPtr = std::make_unique<CTextWrapper>(&owner);
        ASSERT_EQ(wrapper().setFontObject(&fontObject()), nullptr);
        wrapper().setWidth(400.0);
        wrapper().setAlignment(CTextWrapper::kLeft);
        setText(c.before);
        caretTo(c.paragraph, c.index);
        const std::int32_t before = wrapper().getSnapshotCount();
        run(c.script);
        EXPECT_EQ(texts(), c.after);
        EXPECT_EQ(caret(), std::make_pair(c.caretParagraph, std::uint32_t(c.caretIndex)));
        EXPECT_EQ(clipboard(), c.clipboard);
        EXPECT_EQ(wrapper().getSnapshotCount() - before, c.snapshots);
    }
}

TEST_F(WrapperEditingTest, MaximumLengthAndAcceptedCharacters)
{
    wrapper().setMaxParagraphLength(4);
    setText({ "abcd" });
    caretTo(0, 2);
    run({ typed("x") });
    EXPECT_EQ(texts(), std::vector<std::string> { "abcd" });
    run({ shift(Right), typed("x") });
    EXPECT_EQ(texts(), std::vector<std::string> { "abxd" });

    setText({ "ab" });
    caretTo(0, 2);
    run({ key(Tab) });
    EXPECT_EQ(texts(), std::vector<std::string> { "ab  " });
    EXPECT_EQ(caret().second, 4u);

    // The limit counts what the user sees: a typed "[" goes in escaped, as one character; a
    // pasted one too, and a paste stops where the limit is.
    setText({ "abc" });
    caretTo(0, 3);
    run({ typed("[") });
    EXPECT_EQ(texts(), std::vector<std::string> { "abc[[" });
    run({ typed("x") });
    EXPECT_EQ(texts(), std::vector<std::string> { "abc[[" });
    setText({ "[[" });
    caretTo(0, 1);
    setClipboardText(CString("[[B]x"));
    run({ ctrl(Paste) });
    EXPECT_EQ(texts(), std::vector<std::string> { "[[[[[[B" });
    run({ ctrl(SelectAll), ctrl(Copy) });
    EXPECT_EQ(clipboard(), "[[[B");
    // A text set longer than the limit keeps as many shown characters.
    setText({ "[[[[[[[[[[[[" });
    EXPECT_EQ(texts(), std::vector<std::string> { "[[[[[[[[" });

    wrapper().setMaxParagraphLength(0);
    wrapper().setAcceptChars(CString("0123456789"));
    setText({ "" });
    caretTo(0, 0);
    run({ typed("a5") });
    setClipboardText(CString("1a\n2"));
    run({ ctrl(Paste) });
    EXPECT_EQ(texts(), std::vector<std::string> { "512" });
}

TEST_F(WrapperEditingTest, PasteSplitsLinesAndTurnsBreaksBack)
{
    struct Case {
        const char* clipboard;
        std::vector<std::string> after;
        std::int32_t caretParagraph, caretIndex;
    } cases[] = {
        { "ab\r\ncd[BR]e", { "ab", "cd\ne" }, 1, 4 },
        { "a\n\nb\n", { "a", "b" }, 1, 1 },
        { "x[BR]y", { "x\ny" }, 0, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        setText({ "" });
        caretTo(0, 0);
        setClipboardText(CString(c.clipboard));
        run({ ctrl(Paste) });
        EXPECT_EQ(texts(), c.after);
        EXPECT_EQ(caret(), std::make_pair(c.caretParagraph, std::uint32_t(c.caretIndex)));
    }
    EXPECT_GT(owner.wholeViewInvalidations, 0);

    // A line break inside a paragraph goes to the clipboard as [BR].
    setText({ "x\ny" });
    caretTo(0, 0);
    run({ shift(Right), shift(Right), shift(Right), ctrl(Copy) });
    EXPECT_EQ(clipboard(), "x[BR]y");
}

TEST_F(WrapperEditingTest, AMaskedTextNeverReachesTheClipboard)
{
    wrapper().setPassword(true);
    setText({ "secret" });
    caretTo(0, 0);
    run({ ctrl(SelectAll), ctrl(Copy) });
    EXPECT_EQ(clipboard(), "(clipboard)");
    run({ ctrl(Cut) });
    EXPECT_EQ(clipboard(), "(clipboard)");
    EXPECT_EQ(texts(), std::vector<std::string> { "secret" });
    // Typing over the selection still works.
    run({ typed("new") });
    EXPECT_EQ(texts(), std::vector<std::string> { "new" });
}

TEST_F(WrapperEditingTest, UndoKeepsTheMostRecentSnapshots)
{
    setText({ "" });
    caretTo(0, 0);
    for (int i = 0; i < 150; ++i)
        run({ typed(" ") });
    EXPECT_EQ(wrapper().getSnapshotCount(), CTextWrapper::kMaxSnapshots);
    // Undo walks back through the kept history only: the oldest text left is 50 spaces.
    for (int i = 0; i < 200; ++i)
        run({ ctrl(Undo) });
    EXPECT_EQ(texts(), std::vector<std::string> { std::string(51, ' ') });
    run({ ctrl(Redo) });
    EXPECT_EQ(texts(), std::vector<std::string> { std::string(52, ' ') });
}

TEST_F(WrapperEditingTest, VerticalMovesAndLineEdges)
{
    wrapper().setAlignment(CTextWrapper::kCentre);
    setText({ "" });
    wrapper().onPointerPress(false, 0.0, 1.0);
    // An empty centred line holds the caret at its middle.
    EXPECT_EQ(wrapper().getCaret().x, 200.0);

    wrapper().setAlignment(CTextWrapper::kLeft);
    setText({ "abc", "defgh" });
    caretTo(0, 2);
    run({ key(Up) });
    EXPECT_EQ(wrapper().getCaret().x, 0.0);
    EXPECT_EQ(caret(), std::make_pair(0, 0u));
    caretTo(1, 2);
    run({ key(Down) });
    EXPECT_EQ(caret(), std::make_pair(1, 5u));
    EXPECT_EQ(wrapper().getCaret().x, lineWidth(U"defgh"));
    // Down keeps the desired x: from after "ab" to the same x on the next line.
    caretTo(0, 2);
    run({ key(Down) });
    EXPECT_EQ(caret(), std::make_pair(1, 2u));
}

TEST_F(WrapperEditingTest, PointerPlacesSelectsAndDrags)
{
    setText({ "abcdefgh", "second" });
    const double y = wrapper().getParagraph(0).lines[0]->y + 1.0;
    const double x2 = std::floor(rawAdvance('a')) + std::floor(rawAdvance('b'));
    double x6 = x2;
    for (char32_t c : std::u32string(U"cdef"))
        x6 += std::floor(rawAdvance(c));
    wrapper().onPointerPress(false, x2 + 0.5, y);
    wrapper().onPointerMove(true, x6 + 0.5, y);
    EXPECT_EQ(wrapper().getCaret().index, 2u);
    EXPECT_EQ(wrapper().getAnchor().index, 2u);
    EXPECT_EQ(wrapper().getFocus().index, 6u);
    const CTextRect& rect = wrapper().getSelectionRects()[0];
    EXPECT_EQ(rect.x, x2);
    EXPECT_EQ(rect.width, x6 - x2 + 1.0);
    EXPECT_EQ(wrapper().getSelectionRects()[1].width, 0.0);

    // A double click selects everything and leaves the caret at the end of the first line.
    wrapper().onPointerPress(true, 3.0, y);
    EXPECT_EQ(wrapper().getCaret().index, 8u);
    EXPECT_EQ(wrapper().paragraphOf(wrapper().getAnchor()), 0);
    EXPECT_EQ(wrapper().paragraphOf(wrapper().getFocus()), 1);
    EXPECT_EQ(wrapper().getFocus().index, 6u);
    EXPECT_GT(wrapper().getSelectionRects()[2].width, 0.0);

    // Read-only: no keys and no selection rectangles.
    wrapper().setReadOnly(true);
    run({ typed("x"), key(Backspace), ctrl(SelectAll) });
    EXPECT_EQ(texts(), (std::vector<std::string> { "abcdefgh", "second" }));
    wrapper().selectAll(true);
    for (const CTextRect& r : wrapper().getSelectionRects())
        EXPECT_EQ(r.width, 0.0);
}

TEST_F(WrapperEditingTest, ListSelectionSkipsSeparatorsAndDisabledEntries)
{
    wrapper().setParagraphsSelectable(true);
    wrapper().setParagraphsHoverable(true);
    setText({ "first", CTextWrapper::kSeparatorText, "[N/A]unavailable", "last" });
    auto yOf = [&](std::int32_t k) { return wrapper().getParagraph(k).lines[0]->y + 0.5; };

    wrapper().onPointerRelease(yOf(0));
    EXPECT_EQ(wrapper().getSelectedParagraph(), 0);
    wrapper().onPointerRelease(yOf(1));
    wrapper().onPointerRelease(yOf(2));
    EXPECT_EQ(wrapper().getSelectedParagraph(), 0);
    EXPECT_FALSE(wrapper().setSelectedParagraph(2));
    EXPECT_TRUE(wrapper().setSelectedParagraph(3));
    EXPECT_TRUE(wrapper().setSelectedParagraph(-1));

    wrapper().onPointerMove(false, 5.0, yOf(3));
    EXPECT_EQ(wrapper().getHoveredParagraph(), 3);
    wrapper().onPointerMove(false, 5.0, yOf(2));
    EXPECT_EQ(wrapper().getHoveredParagraph(), -1);
    EXPECT_TRUE(wrapper().isDisabledAt(yOf(2)));
    EXPECT_TRUE(wrapper().isDisabledAt(yOf(1)));
    EXPECT_FALSE(wrapper().isDisabledAt(yOf(3)));

    // The separator never holds the caret: a press there places nothing.
    const CTextPosition before = wrapper().getCaret();
    wrapper().onPointerPress(false, 5.0, yOf(1));
    EXPECT_TRUE(wrapper().getCaret().sameAs(before));
}

TEST_F(WrapperEditingTest, WithoutParagraphsNothingChanges)
{
    wrapper().setAllowNoParagraphs(true);
    wrapper().clear();
    bool finished = false;
    wrapper().handleKey('a', false, false, finished);
    wrapper().onPointerPress(false, 1.0, 1.0);
    setClipboardText(CString("x"));
    wrapper().handleKey(Paste, true, false, finished);
    EXPECT_EQ(wrapper().getParagraphCount(), 0);

    // Escape ends editing as cancelled; the caret blinks only after one quiet tick.
    setText({ "abc" });
    wrapper().beginEditing(true, false);
    EXPECT_TRUE(wrapper().isCaretVisible());
    wrapper().blinkCaret();
    EXPECT_TRUE(wrapper().isCaretVisible());
    wrapper().blinkCaret();
    EXPECT_FALSE(wrapper().isCaretVisible());
    wrapper().handleKey(Escape, false, false, finished);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(wrapper().isCancelled());
    wrapper().endEditing();
    EXPECT_FALSE(wrapper().isCaretVisible());
    EXPECT_EQ(wrapper().getCaret().y, -1.0);
}

} // namespace

} // namespace zel::test
