// The messages of the colour editor's Load on a private X server, bare and with a window
// manager, as a user meets them through XTest with the file dialog's stand-in: a file that is
// no color scheme is named so under a title that names what was loaded, with no numbers of its
// bytes; a file that cannot be opened says why, and so does a dialog program that fails, under
// the same kind of file. A message of the dialog program with typographic punctuation the fonts
// lack („ “ … –) shows it in its nearest drawn form. The error window closes on a click beside it.

#include "OpenEditorFixture.h"

#include "Audio/AudioPreset.h"
#include "UI/Resources/FontObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextWrapper.h"
#include "support/Conversions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace zel::test {
namespace {

class EditorMessages : public COpenEditorTest {
protected:
    void SetUp() override
    {
        COpenEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CView* colours = driver->openColourEditor(driver->openSettings()).root;
        ASSERT_NE(colours, nullptr) << "no colour editor";
        load = dynamic_cast<CView*>(colours->findObjectByPath(CString(".scheme-buttons.load")));
        ASSERT_NE(load, nullptr);
    }
    // Load clicked with the dialog program answering so: the message window it opens, shown.
    CView* messageOfLoad(const CStandInProgram::CAnswer& answer)
    {
        fileDialog.answer({ answer });
        const COpenedWindow opened = driver->openFrom(*load);
        return opened.root;
    }
    static std::string text(const CObject& object, const char* attr) { return utf8Of(object.getAttrString(attr)); }
    void close(CView& message)
    {
        const xcb_window_t native = CEditorDriver::nativeOf(&message);
        driver->clickAt(driver->centreOf(*dynamic_cast<CView*>(message.findObjectByPath(CString(".buttons.close")))));
        ASSERT_TRUE(driver->runUntil("the message to close", [&] { return !windowOpenedBy(*load) && !driver->isShown(native); }));
    }
    CView* load = nullptr;
};

TEST_P(EditorMessages, AFileThatIsNoColourSchemeIsNamedSo)
{
    const std::string folder = fileDialog.folder();
    std::FILE* file = std::fopen((folder + "notes.ccf").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("A note, not a color scheme.\n", file);
    std::fclose(file);
    CAudioPresetBank bank;
    bank.name = "Bank";
    ASSERT_EQ(messageOf(bank.saveFile(CString((folder + "bank.cbf").c_str()))), "");
    CAudioPreset preset;
    preset.name = "ZPLK:Plinkar's";
    ASSERT_EQ(messageOf(preset.saveFile(CString((folder + "plinkar.cpf").c_str()))), "");

    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        { "notes.ccf", "The file is not a color scheme file." },
        { "bank.cbf", "The file is not a color scheme file." },
        { "plinkar.cpf", "The file holds a preset, but no color scheme." },
        { "missing.ccf", "Unable to open" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CView* message = messageOfLoad({ folder + c.file + "\n", 0 });
        ASSERT_NE(message, nullptr) << "no message";
        EXPECT_EQ(text(*message, "title"), "Color scheme file load");
        const std::string said = text(*message, "title-message");
        EXPECT_EQ(said.rfind(c.message, 0), 0u) << said;
        EXPECT_EQ(said.find("Invalid ID"), std::string::npos) << said;
        driver->picture(CEditorDriver::nativeOf(message), named(std::string("message-load-") + c.file));
        ASSERT_NO_FATAL_FAILURE(close(*message));
    }
}

// The dialog program fails: the message says what it said, under the kind of file that Load was
// for, as the other messages of Load are titled, in the editor and in the window manager's title.
TEST_P(EditorMessages, AFailingDialogProgramIsToldUnderTheColourSchemeFile)
{
    const std::string said = "(zenity:7): Gtk-WARNING **: cannot open display: :99";
    CView* message = messageOfLoad({ "", 2, said + "\n" });
    ASSERT_NE(message, nullptr) << "no message";
    EXPECT_EQ(text(*message, "title"), "Color scheme file");
    EXPECT_NE(text(*message, "title-message").find(said), std::string::npos) << text(*message, "title-message");
    xcb_connection_t* conn = user->connection();
    xcb_get_property_reply_t* name = xcb_get_property_reply(
        conn,
        xcb_get_property(conn, 0, CEditorDriver::nativeOf(message), user->intern("_NET_WM_NAME"),
                         user->intern("UTF8_STRING"), 0, 256),
        nullptr);
    ASSERT_NE(name, nullptr);
    const std::string title(static_cast<const char*>(xcb_get_property_value(name)),
                            std::size_t(xcb_get_property_value_length(name)));
    std::free(name);
    EXPECT_EQ(title, "Plinkar \u2013 Color scheme file");
    ASSERT_NO_FATAL_FAILURE(close(*message));
}

TEST_P(EditorMessages, TypographicPunctuationTheFontsLackShowsInItsNearestForm)
{
    const std::string said = "(zenity:7): \xe2\x80\x9e" "Datei\xe2\x80\x9c konnte nicht ge\xc3\xb6" "ffnet werden "
                             "\xe2\x80\x93 \xe2\x80\x98" "Portal\xe2\x80\x99 antwortet nicht\xe2\x80\xa6";
    CView* message = messageOfLoad({ "", 2, said + "\n" });
    ASSERT_NE(message, nullptr) << "no message";
    auto* body = dynamic_cast<CTextView*>(message->findObjectByPath(CString(".message")));
    ASSERT_NE(body, nullptr);
    ASSERT_NE(text(*body, "title").find(said), std::string::npos) << text(*body, "title");
    driver->picture(CEditorDriver::nativeOf(message), named("message-typographic"));

    auto* fonts = dynamic_cast<CFontObject*>(message->findObjectByPath(CString("shared::font.base")));
    ASSERT_NE(fonts, nullptr);
    const CFont& font = *fonts->getFont(kFontRegular);
    // The runs drawn for the message, as text: each run's glyph named by the character it is.
    std::map<const CImage*, char32_t> characterOf;
    for (char32_t c = U' '; c <= U'~'; ++c)
        characterOf[font.getImage(std::int32_t(c))] = c;
    for (char32_t c : { U'\u00a4', U'\u00f6' })
        characterOf[font.getImage(std::int32_t(c))] = c;
    std::u32string drawn;
    CTextWrapper& wrapper = body->getWrapper();
    wrapper.updateLayout();
    for (std::int32_t p = 0; p < wrapper.getParagraphCount(); ++p)
        for (const auto& line : wrapper.getParagraph(p).lines)
            for (const CTextRun& run : line->runs)
                drawn += characterOf.count(run.image) ? characterOf[run.image] : U'?';
    EXPECT_EQ(drawn.find(U'\u00a4'), std::u32string::npos) << "a character shows the fallback glyph";
    const struct {
        std::u32string part;
        const char* what;
    } parts[] = {
        { U"\"Datei\"", "low and high double quotes as \"" }, { U"ge\u00f6ffnet", "the font's own \u00f6" },
        { U"-", "the dash as -" }, { U"'Portal'", "single quotes as '" }, { U"nicht...", "the ellipsis as ..." },
    };
    for (const auto& p : parts)
        EXPECT_NE(drawn.find(p.part), std::u32string::npos) << p.what;
}

// The error window is a popup: a click beside it closes it, and only it.
TEST_P(EditorMessages, AClickBesideTheErrorWindowClosesIt)
{
    CView* message = messageOfLoad({ fileDialog.folder() + "missing.ccf\n", 0 });
    ASSERT_NE(message, nullptr) << "no message";
    const xcb_window_t native = CEditorDriver::nativeOf(message);
    CView* colours = load->getRootViewOfTree();
    const xcb_rectangle_t shown = driver->screenRectOf(native);
    const xcb_rectangle_t editorRect = driver->screenRectOf(CEditorDriver::nativeOf(colours));
    // A point of the colour editor's title row that the message does not cover.
    CScreenPoint point = driver->pointOf(*colours, 0.02, 0.02);
    ASSERT_FALSE(point.first >= shown.x && point.first < shown.x + shown.width && point.second >= shown.y
                 && point.second < shown.y + shown.height);
    ASSERT_TRUE(point.first >= editorRect.x && point.second >= editorRect.y);
    driver->clickAt(point);
    EXPECT_TRUE(driver->runUntil("the message to close", [&] { return !windowOpenedBy(*load) && !driver->isShown(native); }));
    EXPECT_TRUE(driver->isShown(colours)) << "the colour editor closed too";
}

INSTANTIATE_TEST_SUITE_P(, EditorMessages, ::testing::Values(false, true), windowManagerRunName);

} // namespace
} // namespace zel::test
