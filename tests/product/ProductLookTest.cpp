// The product's look switches as the user meets them: the panels' grain shows only while the
// style asks for textures; the push buttons and check boxes cast a light and a hard drop
// shadow, the hard one gone while a button is held down, both gone with the shadows switched
// off; a held button's caption sinks by a pixel; the label beside a check box works the box;
// and the colour editor's code goes onto the clipboard and comes from it. A picture of the main window with textures is left for a look.

#include "ProductEditorFixture.h"

#include "Core/SharedAttribute.h"
#include "Platform/Clipboard.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Pictures/CColorPicker.h"

using namespace zel;
using namespace zel::test;

namespace {

class ProductLookTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
        storeSwitches("true", "false");
        CProductEditorTest::SetUp();
    }
    void TearDown() override
    {
        CProductEditorTest::TearDown();
        storeSwitches("true", "false");
    }
    static void storeSwitches(const char* shadows, const char* textures)
    {
        writeAppDataString(appDataGlobal, CString("ui-shadows"), CString(shadows), nullptr);
        writeAppDataString(appDataGlobal, CString("ui-textures"), CString(textures), nullptr);
    }

    void setSwitch(const char* name, const char* value)
    {
        auto* shared = editor->find<CSharedAttribute>((std::string("ui.global-data.") + name).c_str());
        ASSERT_NE(shared, nullptr) << name;
        ASSERT_EQ(messageOf(shared->storeValue(CString(value))), "");
        settle();
    }
    CView& view(const std::string& path)
    {
        auto* found = dynamic_cast<CView*>(find(path));
        EXPECT_NE(found, nullptr) << path;
        return *found;
    }
    static bool shown(const CView& view) { return view.area && view.area->isEffectivelyVisible(); }
    void lay() { ASSERT_EQ(messageOf(view("ui.main-window").updateViewArea()), ""); }

    static void collectTextures(CObject& object, std::vector<CView*>& out)
    {
        for (std::int32_t i = 0; i < object.getChildCount(); ++i) {
            CObject* child = object.getChild(i);
            if (auto* view = dynamic_cast<CView*>(child); view && str(child->getShortName()) == "overlay-texture")
                out.push_back(view);
            collectTextures(*child, out);
        }
    }
};

} // namespace

TEST_F(ProductLookTest, TheGrainShowsOnlyWhileTheStyleAsksForTextures)
{
    std::vector<CView*> textures;
    collectTextures(view("ui.main-window"), textures);
    ASSERT_EQ(textures.size(), 3u) << "the window's background and its two panels";
    for (CView* texture : textures)
        EXPECT_LT(texture->effectiveOpacity, 0.005) << str(texture->getFullName()) << ": not drawn by default";

    setSwitch("ui-textures", "true");
    for (CView* texture : textures)
        EXPECT_GT(texture->effectiveOpacity, 0.5) << str(texture->getFullName());
    editor->paintMainWindow("main-window-textures.png");

    setSwitch("ui-textures", "false");
    for (CView* texture : textures)
        EXPECT_LT(texture->effectiveOpacity, 0.005) << str(texture->getFullName());
}

TEST_F(ProductLookTest, ButtonsCastShadowsThatAHeldButtonAndTheSwitchTakeAway)
{
    const struct {
        const char* button;
        bool push; // a push button's shadow reaches around it and its caption sinks while held
    } cases[] = {
        { "ui.main-window.preset-manager-button", true },
        { "ui.main-window.clipper-panel.residue", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        lay();
        auto& button = dynamic_cast<CButton&>(view(c.button));
        CView& light = view(std::string(c.button) + ".shadow");
        CView& hard = view(std::string(c.button) + ".shadow-hard");
        EXPECT_TRUE(shown(light) && shown(hard));
        const CLayoutRect& face = button.getLastTotal();
        const CLayoutRect& under = light.getLastTotal();
        if (c.push) {
            EXPECT_TRUE(under.x < face.x && under.y + under.height > face.y + face.height)
                << "the light shadow reaches out beyond the button";
        }

        CView* caption = c.push ? dynamic_cast<CView*>(button.findObjectByPath(CString(".caption"))) : nullptr;
        const double captionX = caption ? caption->getLastTotal().x : 0.0;
        const double captionY = caption ? caption->getLastTotal().y : 0.0;
        CAttrMap at;
        ASSERT_EQ(messageOf(button.runEvent(CString("mouse-press"), at)), "");
        lay();
        EXPECT_TRUE(shown(light));
        EXPECT_FALSE(shown(hard)) << "a held button lies flat";
        if (caption) {
            EXPECT_EQ(caption->getLastTotal().x, captionX + 1);
            EXPECT_EQ(caption->getLastTotal().y, captionY + 1);
        }
        ASSERT_EQ(messageOf(button.runEvent(CString("mouse-cancel"), at)), "");
        lay();
        EXPECT_TRUE(shown(hard));
        if (caption) {
            EXPECT_EQ(caption->getLastTotal().x, captionX);
            EXPECT_EQ(caption->getLastTotal().y, captionY);
        }

        setSwitch("ui-shadows", "false");
        lay();
        EXPECT_FALSE(shown(light) || shown(hard));
        setSwitch("ui-shadows", "true");
    }
}

TEST_F(ProductLookTest, TheColourEditorsCheckBoxLabelAndClipboardButtonsWork)
{
    ASSERT_NE(openSettings(), nullptr);
    auto& opener = dynamic_cast<CButton&>(view("ui.main-window.settings.uicolor-editor-button"));
    CAttrMap none;
    ASSERT_EQ(messageOf(opener.runEvent(CString("mouse-press"), none)), "");
    ASSERT_EQ(messageOf(opener.runEvent(CString("mouse-release"), none)), "");
    settle();
    CObject* row = nullptr;
    for (std::int32_t i = 0; i < opener.getChildCount() && !row; ++i)
        if (opener.getChild(i)->getAttrBool("is-root-view"))
            row = opener.getChild(i)->findObjectByPath(
                CString(".color-picker.color-editor.color-frame.enabled-checkbox.checkbox"));
    ASSERT_NE(row, nullptr) << "the colour editor is open";
    auto* box = dynamic_cast<CButton*>(row->findObjectByPath(CString(".button")));
    CObject* notifier = row->findObjectByPath(CString(".label.notifier"));
    ASSERT_TRUE(box && notifier);
    EXPECT_EQ(row->findObjectByPath(CString(".label"))->getAttrString("title"), box->getAttrString("title"));

    const bool before = box->getAttrBool("is-active");
    CAttrMap at;
    at.getOrAdd("x").setDouble(4.0);
    at.getOrAdd("y").setDouble(4.0);
    for (const char* event : { "mouse-enter-top", "mouse-move", "mouse-press", "mouse-release", "mouse-exit-top" })
        ASSERT_EQ(messageOf(notifier->runEvent(CString(event), at)), "") << event;
    EXPECT_NE(box->getAttrBool("is-active"), before) << "a click on the label toggles the box";

    CObject* tone = row->findObjectByPath(CString("^^tone-editor"));
    ASSERT_NE(tone, nullptr);
    auto* code = dynamic_cast<CView*>(tone->findObjectByPath(CString(".editbox.readout")));
    auto* copy = dynamic_cast<CButton*>(tone->findObjectByPath(CString(".clipboard.copy")));
    ASSERT_TRUE(code && copy);
    const std::string shown = str(code->getAttrString("title"));
    setClipboardText(CString("nothing"));
    for (const char* event : { "mouse-press", "mouse-release" })
        ASSERT_EQ(messageOf(copy->runEvent(CString(event), none)), "") << event;
    CString copied;
    getClipboardText(copied);
    EXPECT_EQ(str(copied), shown);

    // Paste beside it takes a code from the clipboard: the colour being edited becomes it.
    auto* paste = dynamic_cast<CButton*>(tone->findObjectByPath(CString(".clipboard.paste")));
    auto* picker = dynamic_cast<CColorPicker*>(tone->findObjectByPath(CString("^^^")));
    ASSERT_TRUE(paste && picker);
    setClipboardText(CString("30c060"));
    for (const char* event : { "mouse-press", "mouse-release" })
        ASSERT_EQ(messageOf(paste->runEvent(CString(event), none)), "") << event;
    settle();
    EXPECT_EQ(str(code->getAttrString("title")), "30c060");
    EXPECT_NEAR(picker->getHsvValue(), 0xc0 / 255.0, 1e-9);
    EXPECT_NEAR(picker->getSaturation(), 0.75, 1e-9);
}
