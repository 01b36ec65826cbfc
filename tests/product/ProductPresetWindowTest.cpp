// The product's own windows: the preset manager, opened from the editor's main window, lists
// the instance's programs and the shared banks; its error events open message windows and its
// deleting buttons ask first in confirmation windows. The top bar's preset button opens the
// product's popup list, and a text view its on-screen keyboard. Names from the state and the
// stored banks show as written in the top bar, the manager and the popup list. The manager's
// buttons keep their frames visible around their titles, enabled, disabled and held down;
// pictures of the windows as their renderers show them are left for a look.

#include "UI/Presets/PresetTestSupport.h"

#include "Core/RunLoop.h"
#include "Core/TextMarkup.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Controls/Windows/CQuickPresetSelector.h"
#include "UI/Controls/Windows/CWinDrag.h"
#include "UI/Resources/FontObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"
#include "support/AllocationFailure.h"
#include "support/LargeBlockLimit.h"
#include "support/PngWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace zel::test {

namespace {

class ProductPresetWindowTest : public CPresetWindowTest {
protected:
    CPresetManager* openFromTheEditor()
    {
        auto* opener = editor->find<CView>("ui.main-window.preset-manager-button");
        EXPECT_NE(opener, nullptr);
        if (!opener)
            return nullptr;
        CAttrMap release;
        EXPECT_EQ(messageOf(opener->runEvent(CString("mouse-release"), release)), "");
        settle();
        for (std::int32_t i = 0; i < opener->getChildCount(); ++i)
            if (auto* manager = dynamic_cast<CPresetManager*>(opener->getChild(i)))
                return manager;
        return nullptr;
    }

    // The user's bank "Mine" of three presets beside the session and factory banks, in the
    // product's own entry of shared banks (the test's configuration folder is its own); then
    // the window as the editor opens it.
    CPresetManager* openWithTheUsersBank()
    {
        storeName = "shared-banks";
        CAudioPresetBank bank;
        fillBank(bank, "Mine", { 0, 1, 2 });
        storeBanks({ &bank });
        return openFromTheEditor();
    }

    // The window that a view opened last: popups are made as children of their opener.
    static CWinDrag* popupOf(CObject& opener)
    {
        for (std::int32_t i = opener.getChildCount() - 1; i >= 0; --i)
            if (auto* window = dynamic_cast<CWinDrag*>(opener.getChild(i)))
                return window;
        return nullptr;
    }

    // A click on a button of the window, pressed and released in place.
    void click(CObject& button)
    {
        CAttrMap press;
        EXPECT_EQ(messageOf(button.runEvent(CString("mouse-press"), press)), "") << button.getFullName().text();
        CAttrMap release;
        EXPECT_EQ(messageOf(button.runEvent(CString("mouse-release"), release)), "") << button.getFullName().text();
        settle();
    }

    template <typename T>
    static T* child(CObject& parent, const char* path)
    {
        return dynamic_cast<T*>(parent.findObjectByPath(CString(path)));
    }

    static std::string text(const CObject& object, const char* attribute)
    {
        return object.getAttrString(CString(attribute)).text();
    }

    // Where a row's text begins: after the marker of the current row.
    static std::uint32_t textStart(CTextView& list, std::int32_t row)
    {
        return list.getWrapper().getHighlightedParagraph() == row ? list.getAttrString("active-paragraph-prefix").length()
                                                                 : 0u;
    }
    // A row's text as written, without the marker: its "[[" show one "[".
    static std::u32string shownText(CTextView& list, std::int32_t row)
    {
        const CString text = unescapeMarkup(list.getWrapper().getParagraph(row).displayText);
        std::u32string out;
        for (std::uint32_t i = textStart(list, row); i < text.length(); ++i)
            out += char32_t(text.charAt(std::int32_t(i)));
        return out;
    }
    // A row drawn as written: one plain glyph per character after the marker, no image.
    static void expectDrawnAsWritten(CTextView& list, std::int32_t row, std::size_t characters)
    {
        CTextWrapper& wrapper = list.getWrapper();
        wrapper.updateLayout();
        std::size_t glyphs = 0;
        for (const auto& line : wrapper.getParagraph(row).lines)
            for (const CTextRun& run : line->runs)
                if (run.character >= textStart(list, row)) {
                    EXPECT_TRUE(run.isText) << "an image in the row";
                    ++glyphs;
                }
        EXPECT_EQ(glyphs, characters) << str(wrapper.getParagraph(row).displayText);
    }

    // The window as its renderer shows it after a few frames; saved as a picture.
    const CHeadlessFramebuffer* showWindow(CView& root, const char* picture)
    {
        for (int frame = 0; frame < 4; ++frame) {
            editor->clock.advance(0.05);
            editor->loop.pump();
            editor->platform.displayIfNeeded();
        }
        const CHeadlessFramebuffer* pixels = editor->platform.framebuffer(*root.getWindow()->getContentView());
        EXPECT_NE(pixels, nullptr);
        if (pixels) {
            leavePicture(pictureFolder() + picture, *pixels);
        }
        return pixels;
    }

    static std::vector<CView*> buttonsOf(CPresetManager& manager)
    {
        std::vector<CView*> out;
        for (std::int32_t i = 0; i < CPresetManager::kBankButtonCount; ++i)
            out.push_back(manager.getBankButton(i));
        for (std::int32_t i = 0; i < CPresetManager::kPresetButtonCount; ++i)
            out.push_back(manager.getPresetButton(i));
        out.push_back(child<CView>(manager, ".c.presets.buttons.sort"));
        return out;
    }

    // How far the darkest pixel of the button's left edge stands out from the window beside
    // it, at half its height: the largest difference of a colour channel.
    static int edgeContrast(const CHeadlessFramebuffer& pixels, CView& button)
    {
        const CLayoutRect& total = button.getLastTotal();
        const std::int32_t x = std::int32_t(std::lround(total.x));
        const std::int32_t y = std::int32_t(std::lround(total.y + total.height / 2));
        const std::uint8_t* outside = pixels.pixel(x - 2, y);
        int contrast = 0;
        for (std::int32_t edge = x; edge <= x + 1; ++edge)
            for (int c = 0; c < 3; ++c)
                contrast = std::max(contrast, outside[c] - pixels.pixel(edge, y)[c]);
        return contrast;
    }
};

TEST_F(ProductPresetWindowTest, OpensFromTheEditorOnTheInstancesRegistry)
{
    CPresetManager* manager = openFromTheEditor();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(manager->getListenId(), CPresetManager::kNotListening);
    EXPECT_EQ(rowsOf(*manager, true)[0], "Session Bank");
    CStringArray programs;
    std::int32_t current = -1;
    instance.product.master->getProgramNames(false, programs, current);
    EXPECT_EQ(rowsOf(*manager, false).size(), std::size_t(programs.count()));
    // Its buttons are the editor's buttons, each with a hint for the status line.
    for (std::int32_t i = 0; i < CPresetManager::kBankButtonCount; ++i) {
        ASSERT_NE(dynamic_cast<CButton*>(manager->getBankButton(i)), nullptr) << i;
        EXPECT_NE(text(*manager->getBankButton(i), "hint"), "") << i;
    }
    for (std::int32_t i = 0; i < CPresetManager::kPresetButtonCount; ++i) {
        ASSERT_NE(dynamic_cast<CButton*>(manager->getPresetButton(i)), nullptr) << i;
        EXPECT_NE(text(*manager->getPresetButton(i), "hint"), "") << i;
    }

    showWindow(*manager, "preset-manager.png");
}

// Names from the state and the stored banks are shown as written, markup and all: in the top
// bar's preset button, in both lists of the manager and in the button's popup list every
// character is a glyph of the regular font, and nothing is an image.
TEST_F(ProductPresetWindowTest, NamesAreShownAsWrittenWhateverMarkupTheyHold)
{
    const std::string program = "[B]B[/B] [I]i[IMG=a#b]"; // 26 characters escaped: the list takes 28
    const std::string bankName = "[B]Mine";
    const std::string preset = "[[ [C1]c";
    instance.product.master->setProgramName(0, CString(program.c_str()), this);
    storeName = "shared-banks";
    CAudioPresetBank bank;
    fillBank(bank, bankName.c_str(), { 0 });
    bank.getPreset(0).name = CString(("ZPLK:" + preset).c_str());
    storeBanks({ &bank });
    settle();

    auto* selector = editor->find<CQuickPresetSelector>("ui.main-window.preset-selector");
    auto* caption = editor->find<CCaption>("ui.main-window.preset-selector.frame.caption");
    ASSERT_TRUE(selector && caption);
    ASSERT_TRUE(caption->prepare());
    const auto& placed = caption->getRenderer().getPlacements();
    EXPECT_EQ(placed.size(), program.size())
        << str(caption->getAttrString("title"));
    auto* mainWindow = editor->find<CView>("ui.main-window");
    ASSERT_NE(mainWindow, nullptr);
    showWindow(*mainWindow, "main-window-names-as-written.png");

    CPresetManager* manager = openFromTheEditor();
    ASSERT_NE(manager, nullptr);
    const std::vector<std::string> banks = rowsOf(*manager, true);
    ASSERT_EQ(banks.size(), 3u);
    expectDrawnAsWritten(*manager->getBankList(), 2, bankName.size());
    expectDrawnAsWritten(*manager->getPresetList(), 0, program.size());
    select(*manager->getBankList(), 2);
    ASSERT_EQ(rowsOf(*manager, false).size(), 1u);
    expectDrawnAsWritten(*manager->getPresetList(), 0, preset.size());
    showWindow(*manager, "preset-manager-names-as-written.png");

    CAttrMap press;
    EXPECT_EQ(messageOf(selector->runEvent(CString("mouse-press"), press)), "");
    settle();
    CWinDrag* popup = popupOf(*selector);
    ASSERT_NE(popup, nullptr);
    auto* list = child<CTextView>(*popup, ".list");
    ASSERT_NE(list, nullptr);
    expectDrawnAsWritten(*list, 0, preset.size());
    storeBanks({});
}

// The characters a name may hold: the Latin letters, those of Latin-1 and some of Latin
// Extended and Greek, digits, the space and common punctuation.
std::u32string nameCharacters()
{
    std::u32string set;
    const auto add = [&](char32_t first, char32_t last) {
        for (char32_t c = first; c <= last; ++c)
            set += c;
    };
    add(U'a', U'z');
    add(U'A', U'Z');
    set += U"ªµº";
    add(U'À', U'Ö');
    add(U'Ø', U'ö');
    add(U'ø', U'ÿ');
    set += U"ıŁłŒœŠšŸŽžƒ";
    set += U"ΓΘΣΦΩαδεμπστφ";
    add(U'0', U'9');
    set += U" .,!?:;-+=()<>/\\|\"'@#$%&*_^[]~";
    return set;
}

// Both lists' rename boxes take every character of a name, as typed into the box that a click
// on the selected row opens: each one lands in the name, which the list then shows as written,
// one glyph of the font a character; every font of the editor draws each one as its own glyph,
// not as its fallback box; and the box refuses every other character that a key can type.
TEST_F(ProductPresetWindowTest, TheRenameBoxesTakeEveryCharacterOfANameAndRefuseTheRest)
{
    CPresetManager* manager = openWithTheUsersBank();
    ASSERT_NE(manager, nullptr);
    select(*manager->getBankList(), 2);
    const std::u32string accepted = nameCharacters();

    // The rename box that a click on the selected row opens once the wait is over, its field
    // focused as the click leaves it (its text selected).
    const auto openRenameBox = [&](CTextView& list, std::int32_t row) -> CTextView* {
        select(list, row);
        const CTextParagraph& paragraph = list.getWrapper().getParagraph(row);
        CAttrMap at;
        at.getOrAdd("x").setDouble(20.0);
        at.getOrAdd("y").setDouble(paragraph.y + paragraph.height / 2);
        for (const char* event : { "mouse-move", "mouse-press", "mouse-release" })
            EXPECT_EQ(messageOf(list.runEvent(CString(event), at)), "") << event;
        // The wait is an interval timer that the window's frames drive.
        CObject& window = list.getViewWindow()->getWindowObject();
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(messageOf(window.broadcastEvent(CString("render"), false)), "");
            editor->clock.advance(2.0);
        }
        EXPECT_EQ(messageOf(window.broadcastEvent(CString("render"), false)), "");
        EXPECT_EQ(messageOf(list.updateViewArea()), "");
        settle();
        auto* field = child<CTextView>(list, ".temp-editbox.readout");
        if (field) {
            CAttrMap focus;
            focus.getOrAdd("is-tab").setInt(0);
            EXPECT_EQ(messageOf(field->runEvent(CString("focus"), focus)), "");
        }
        return field;
    };
    const auto type = [](CTextView& field, const std::u32string& keys) {
        for (const char32_t key : keys) {
            CAttrMap typed;
            typed.getOrAdd("keycode").setInt(std::int32_t(key));
            ASSERT_EQ(messageOf(field.runEvent(CString("key-press"), typed)), "");
        }
    };
    for (const bool banks : { true, false }) {
        CTextView& list = banks ? *manager->getBankList() : *manager->getPresetList();
        const std::int32_t row = banks ? 2 : 0;
        SCOPED_TRACE(banks ? "bank list" : "preset list");
        CTextView* field = openRenameBox(list, row);
        ASSERT_NE(field, nullptr) << "no rename box";
        const auto longest = std::size_t(list.getAttrInt("max-paragraph-length"));
        ASSERT_GT(longest, 0u);
        std::u32string name;
        for (std::size_t from = 0; from < accepted.size(); from += longest) {
            name = accepted.substr(from, longest);
            type(*field, { char32_t(kKeyCodeSelectAll) });
            type(*field, name);
            EXPECT_EQ(shownText(*field, 0), name) << "the box refused some of them";
            expectDrawnAsWritten(*field, 0, name.size());
        }
        // Every other character that a key can type, over the name selected.
        type(*field, { char32_t(kKeyCodeSelectAll) });
        std::u32string refused;
        for (char32_t c = 1; c < char32_t(kKeyCodeEscape); ++c)
            if (accepted.find(c) == std::u32string::npos)
                refused += c;
        type(*field, refused);
        EXPECT_EQ(shownText(*field, 0), name) << "the box took a character outside the names'";

        EXPECT_EQ(messageOf(field->runEvent(CString("blur"))), "");
        settle();
        EXPECT_EQ(shownText(list, row), name) << "the row shows the name as written";
        expectDrawnAsWritten(list, row, name.size());
    }

    CObject* fonts = manager->findObjectByPath(CString("shared::font"));
    ASSERT_NE(fonts, nullptr);
    std::int32_t checked = 0;
    for (std::int32_t f = 0; f < fonts->getChildCount(); ++f) {
        auto* font = dynamic_cast<CFontObject*>(fonts->getChild(f));
        for (std::int32_t style = 0; font && style < kFontStyleCount; ++style) {
            const CFont* face = font->getFont(style);
            for (const char32_t c : accepted)
                if (face) {
                    EXPECT_NE(face->getOwnGlyph(std::int32_t(c)), nullptr)
                        << str(font->getFullName()) << " style " << style << " lacks " << std::uint32_t(c);
                }
            checked += face ? 1 : 0;
        }
    }
    EXPECT_GE(checked, 9) << "every font of the editor";
    storeBanks({});
}

// Banks added and named while memory is short: the stored banks cannot be read (reading their
// file takes a large block), and each allocation of the add fails in turn. A name typed into
// the rename box that opens is stored with the new bank once memory is back, never given to
// another bank; the bank list keeps its fixed rows throughout.
TEST_F(ProductPresetWindowTest, ANameTypedWhileMemoryIsShortIsStoredWithItsBank)
{
    CPresetManager* manager = openWithTheUsersBank();
    ASSERT_NE(manager, nullptr);
    CAudioPresetBank mine, other;
    fillBank(mine, "Mine", { 0 });
    fillBank(other, "Other", { 1 });
    const std::vector<std::string> fixedRows = { "Session Bank", "Factory ROM" };
    const auto add = [&] { destroyError(manager->runEvent(CString("bank-add"))); };
    // The rename box that the add opened on the bank list, as the list's next layout opens it.
    const auto renameBox = [&]() -> CTextView* {
        CTextView& list = *manager->getBankList();
        EXPECT_EQ(messageOf(list.updateViewArea()), "");
        settle();
        return child<CTextView>(list, ".temp-editbox.readout");
    };
    storeBanks({ &mine, &other });
    const std::uint64_t count = allocationsOf(add);
    // The store tries a change that waits again once its pause has passed: the test moves time.
    CManualClock clock;
    const struct CStoreClock {
        explicit CStoreClock(const CManualClock& clock) { appDataLocal.setClock(&clock); }
        ~CStoreClock() { appDataLocal.setClock(nullptr); }
    } storeClock(clock);
    std::int32_t named = 0;
    for (const std::uint64_t n : failingAllocations(count)) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        storeBanks({ &mine, &other });
        appDataLocal.flush();
        settle();
        ASSERT_EQ(rowsOf(*manager, true).size(), 4u);
        CTextView* field = nullptr;
        {
            CLargeBlockLimit shortOfMemory(16384);
            {
                CAllocationFailure failure(n, false);
                add();
            }
            settle();
            const std::vector<std::string> rows = rowsOf(*manager, true);
            ASSERT_GE(rows.size(), 2u);
            EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 2), fixedRows);
            field = renameBox();
            if (field) {
                CAttrMap focus;
                focus.getOrAdd("is-tab").setInt(0);
                EXPECT_EQ(messageOf(field->runEvent(CString("focus"), focus)), "");
                const std::u32string keys = std::u32string(1, char32_t(kKeyCodeSelectAll)) + U"Named";
                for (const char32_t key : keys) {
                    CAttrMap typed;
                    typed.getOrAdd("keycode").setInt(std::int32_t(key));
                    EXPECT_EQ(messageOf(field->runEvent(CString("key-press"), typed)), "");
                }
                EXPECT_EQ(messageOf(field->runEvent(CString("blur"))), "");
                settle();
            }
        }
        clock.advance(60);
        appDataLocal.flush();
        CAppDataLocal anotherProcess("Zelmora", "Audio Plug-Ins", "Plinkar");
        const std::vector<std::string> stored = storedBankNames(anotherProcess);
        if (field) {
            ++named;
            EXPECT_EQ(stored, (std::vector<std::string> { "Mine", "Other", "Named" }));
        } else {
            // No box on a row that does not show the new bank; a change that found no memory
            // at all is lost, and said so.
            EXPECT_TRUE(stored == (std::vector<std::string> { "Mine", "Other", "Bank" })
                        || (stored == (std::vector<std::string> { "Mine", "Other" }) && log.contains("memory ran out")))
                << testing::PrintToString(stored);
        }
    }
    EXPECT_GT(named, 0) << "a box opened";
    storeBanks({});
}

// A file that is no bank gets the window's words (the numbers of its first block go to the
// log); one that cannot be opened gives the cause. The message window's button closes it.
TEST_F(ProductPresetWindowTest, AFileErrorOpensAMessageWindowThatItsButtonCloses)
{
    CPresetManager* manager = openFromTheEditor();
    ASSERT_NE(manager, nullptr);
    const std::string junk = folder() + "junk.cbf";
    std::ofstream(junk) << "not a bank";
    const struct {
        std::string file;
        const char* message;
    } cases[] = {
        { junk, "Unsupported file or file read error." },
        { folder() + "missing.cbf", "Unable to open" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        panel.answers.push_back({ c.file });
        EXPECT_EQ(messageOf(manager->runEvent(CString("bank-load"))), "");
        settle();

        CWinDrag* message = popupOf(*manager);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(text(*message, "title"), "Bank file load");
        auto* body = child<CTextView>(*message, ".message");
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(text(*body, "title").rfind(c.message, 0), 0u) << text(*body, "title");

        EXPECT_EQ(messageOf(message->updateViewArea()), "");
        const CLayoutRect& box = message->getLastClip();
        CPaintedSector sector(0, 0, std::int32_t(box.width), std::int32_t(box.height));
        sector.paintTree(*message);
        sector.save("message-window.png");

        auto* ok = child<CButton>(*message, ".buttons.close");
        ASSERT_NE(ok, nullptr);
        click(*ok);
        EXPECT_EQ(popupOf(*manager), nullptr);
    }
}

TEST_F(ProductPresetWindowTest, ADeletionAsksFirstAndOnlyTheConfirmingButtonDeletes)
{
    CPresetManager* manager = openWithTheUsersBank();
    ASSERT_NE(manager, nullptr);
    select(*manager->getBankList(), 2);
    select(*manager->getPresetList(), 0);
    ASSERT_EQ(rowsOf(*manager, false).size(), 3u);
    CView* remove = manager->getPresetButton(1);
    ASSERT_NE(remove, nullptr);

    struct Case {
        const char* button;
        std::size_t rowsAfter;
    };
    for (const Case& c : { Case { ".close", 3u }, Case { ".confirm", 2u } }) {
        SCOPED_TRACE(c.button);
        click(*remove);
        CWinDrag* confirmation = popupOf(*remove);
        ASSERT_NE(confirmation, nullptr);
        EXPECT_EQ(text(*confirmation, "title"), "Delete preset?");
        EXPECT_EQ(text(*confirmation, "owner-window"), text(*manager, "full-name"));
        auto* button = child<CButton>(*confirmation, c.button);
        ASSERT_NE(button, nullptr);
        click(*button);
        EXPECT_EQ(popupOf(*remove), nullptr);
        EXPECT_EQ(rowsOf(*manager, false).size(), c.rowsAfter);
    }
    storeBanks({});
}

TEST_F(ProductPresetWindowTest, ThePresetButtonOpensAndClosesTheProductsPopupList)
{
    auto* selector = editor->find<CView>("ui.main-window.preset-selector");
    ASSERT_NE(selector, nullptr);
    CAttrMap press;
    EXPECT_EQ(messageOf(selector->runEvent(CString("mouse-press"), press)), "");
    settle();
    CWinDrag* popup = popupOf(*selector);
    ASSERT_NE(popup, nullptr);
    auto* list = child<CTextView>(*popup, ".list");
    ASSERT_NE(list, nullptr);
    // The list reads the button's own items and answers the view that opened it.
    EXPECT_EQ(text(*list, "text-source"), text(*selector, "full-name"));
    EXPECT_EQ(text(*popup, "opener"), text(*selector, "full-name"));
    EXPECT_EQ(messageOf(popup->updateViewArea()), "");

    // A second press on the button closes the list it opened.
    EXPECT_EQ(messageOf(selector->runEvent(CString("mouse-press"), press)), "");
    settle();
    EXPECT_EQ(popupOf(*selector), nullptr);
}

TEST_F(ProductPresetWindowTest, TheVirtualKeyboardSendsItsKeysToTheTextViewThatOpenedIt)
{
    CPresetManager* manager = openFromTheEditor();
    ASSERT_NE(manager, nullptr);
    CTextView* list = manager->getPresetList();
    CAttrMap open;
    open.getOrAdd("popup-tag").setString(CString("ui:virtual-keyboard"));
    open.getOrAdd("is-popup-toggle-always-create").setInt(1);
    EXPECT_EQ(messageOf(list->runEvent(CString("popup-toggle"), open)), "");
    settle();
    CWinDrag* keyboard = popupOf(*list);
    ASSERT_NE(keyboard, nullptr);
    auto* caps = child<CButton>(*keyboard, ".main.alpha.caps");
    ASSERT_NE(caps, nullptr);

    EXPECT_EQ(messageOf(keyboard->updateViewArea()), "");
    CPaintedSector sector(0, 0, 374, 98);
    sector.paintTree(*keyboard);
    sector.save("virtual-keyboard.png");

    // The caps key reaches the text view, which switches the keyboard's caps key.
    click(*caps);
    EXPECT_TRUE(caps->getAttrBool("is-active"));
    click(*caps);
    EXPECT_FALSE(caps->getAttrBool("is-active"));
}

TEST_F(ProductPresetWindowTest, ItsButtonsShowTheirFramesAroundTheirTitlesInEveryState)
{
    CPresetManager* manager = openWithTheUsersBank();
    ASSERT_NE(manager, nullptr);
    // Each button's outline stands out from the window, disabled or not, held down or not.
    auto expectFrames = [&](const CHeadlessFramebuffer* pixels) {
        ASSERT_NE(pixels, nullptr);
        for (CView* button : buttonsOf(*manager))
            if (button && !button->getAttrBool("is-hidden")) {
                EXPECT_GE(edgeContrast(*pixels, *button), 8) << text(*button, "title");
            }
    };

    // The session bank disables the commands that change banks and presets.
    EXPECT_EQ(disabledButtons(*manager), (std::vector<std::string> { "bank-delete", "add", "delete", "replace" }));
    expectFrames(showWindow(*manager, "preset-manager-disabled.png"));

    // A shared bank with a preset selected enables them all and shows the sort button.
    select(*manager->getBankList(), 2);
    select(*manager->getPresetList(), 0);
    EXPECT_TRUE(disabledButtons(*manager).empty());
    EXPECT_EQ(messageOf(manager->updateViewArea()), "");

    // A title as wide as its button hides the frame: each keeps a margin on both sides.
    for (CView* button : buttonsOf(*manager)) {
        ASSERT_NE(button, nullptr);
        auto* label = child<CCaption>(*button, ".label");
        ASSERT_NE(label, nullptr) << text(*button, "full-name");
        double width = 0.0;
        double height = 0.0;
        label->measureText(width, height, true);
        EXPECT_LE(width + 8.0, button->getLastTotal().width) << text(*button, "title");
    }

    CView* activate = manager->getPresetButton(5);
    CAttrMap press;
    EXPECT_EQ(messageOf(activate->runEvent(CString("mouse-press"), press)), "");
    expectFrames(showWindow(*manager, "preset-manager-enabled.png"));
    CAttrMap cancel;
    EXPECT_EQ(messageOf(activate->runEvent(CString("mouse-cancel"), cancel)), "");
    storeBanks({});
}

} // namespace

} // namespace zel::test
