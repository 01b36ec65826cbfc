// The readout on the product's link: the product's readouts open an edit box on a click and
// write an accepted text once (one undo entry, none for the text the parameter shows), tell
// the knob above them about the mouse and follow the channel group; a readout built here shows
// its fallback and default texts, follows its element, keeps clicks from its controller when
// asked while the wheel still turns the value, and fails to build without its templates.

#include "UI/Controls/ParamControlTestSupport.h"

#include "Core/ObjectTestSupport.h"

#include "UI/Binding/UIParam.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Controls/ReadOuts/CReadOut.h"
#include "UI/Text/TextWrapper.h"
#include "Platform/Clipboard.h"

namespace zel::test {

namespace {

class ReadOutTest : public CParamControlTest {
protected:
    // A readout "name" in the main window with the attributes given over plain ones.
    CReadOut* addReadOut(const char* name, const Attrs& attrs, std::string* error = nullptr)
    {
        Attrs all = { { "placement", "overlay" },   { "alignment-h", "left" },    { "alignment-v", "top" },
                      { "outer-border", "L20 T40" }, { "width", "64" },           { "height", "16" },
                      { "font-name", "shared::font.base" }, { "text-color", "/PanelText" },
                      { "ui-param-tag", "ui:ui-param" },    { "ui-param-controller-tag", "ui:ui-param-controller" },
                      { "is-read-only", "true" } };
        all.insert(all.end(), attrs.begin(), attrs.end());
        CObject* window = editor->root->findObjectByPath(CString("ui.main-window"));
        CObject* made = nullptr;
        const std::string message = messageOf(buildNode(*window, { "ui:readout", name, all, {} }, &made));
        if (error)
            *error = message;
        else
            EXPECT_EQ(message, "");
        editor->layOut();
        return dynamic_cast<CReadOut*>(made);
    }
    const char* bridge(const char* control, const char* param) { return addBridge(control, param).c_str(); }

    // An edit accepted by the readout's edit box.
    static void accept(CReadOut& readout, const char* text)
    {
        CAttrMap done;
        done.getOrAdd("text").setString(CString(text));
        done.getOrAdd("is-cancelled").setInt(0);
        ASSERT_EQ(messageOf(readout.runEvent(CString("editbox-text-changed"), done)), "");
    }
    static std::string title(const CObject& view) { return narrow(view.getAttrString("title")); }
    std::string paramText(CReadOut& readout)
    {
        CString text;
        readout.getParam()->getStringData(0, text, -1);
        return narrow(text);
    }
    std::size_t historySize() { return instance.product.history().size(); }

    // A click on the product's readout opens the edit box over it; its field, or null.
    CTextView* openEditBox(CReadOut& readout)
    {
        CAttrMap press;
        press.getOrAdd("x").setDouble(10.0);
        press.getOrAdd("y").setDouble(5.0);
        EXPECT_EQ(messageOf(readout.runEvent(CString("mouse-press"), press)), "");
        EXPECT_EQ(messageOf(readout.runEvent(CString("mouse-release"), press)), "");
        EXPECT_EQ(messageOf(readout.updateViewArea()), "");
        editor->layOut();
        return dynamic_cast<CTextView*>(readout.findObjectByPath(CString(".temp-editbox.readout")));
    }
    // Types into the product's readout as a user does: the keys go to the edit box's field,
    // and leaving the field accepts the text.
    void typeInto(CReadOut& readout, const std::u32string& keys)
    {
        CTextView* field = openEditBox(readout);
        ASSERT_NE(field, nullptr) << "the click opens the edit box";
        EXPECT_EQ(narrow(field->getAttrString("title")), title(readout));
        CAttrMap focus;
        focus.getOrAdd("is-tab").setInt(1);
        ASSERT_EQ(messageOf(field->runEvent(CString("focus"), focus)), "");
        for (char32_t key : keys) {
            CAttrMap typed;
            typed.getOrAdd("keycode").setInt(std::int32_t(key));
            ASSERT_EQ(messageOf(field->runEvent(CString("key-press"), typed)), "");
        }
        ASSERT_EQ(messageOf(field->runEvent(CString("blur"))), "");
        editor->loop.pump(); // the closed box goes on the next turn
        editor->pollLink();
        EXPECT_EQ(readout.findObjectByPath(CString(".temp-editbox")), nullptr);
    }
};

} // namespace

TEST_F(ReadOutTest, TheProductsReadoutsAcceptAnEditOnceAndNothingForTheSameText)
{
    for (const char* path : { "ui.main-window.clipper-panel.ingain-readout", "ui.main-window.clipper-panel.hardness-readout",
                              "ui.main-window.out-panel.outgain-readout" }) {
        SCOPED_TRACE(path);
        CReadOut* readout = editor->find<CReadOut>(path);
        ASSERT_NE(readout, nullptr);
        ASSERT_NE(readout->getParam(), nullptr);
        EXPECT_TRUE(readout->getParam()->checkActive());
        EXPECT_FALSE(readout->isViewDisabled());
        EXPECT_NE(readout->getController(), nullptr);
        EXPECT_EQ(title(*readout), paramText(*readout)) << "the value's own text";
    }

    CReadOut& gain = *editor->find<CReadOut>("ui.main-window.clipper-panel.ingain-readout");
    const std::size_t before = historySize();
    typeInto(gain, U"3.5");
    EXPECT_EQ(paramText(gain).substr(0, 3), "3.5");
    EXPECT_EQ(title(gain), paramText(gain));
    ASSERT_EQ(historySize(), before + 1);
    EXPECT_EQ(instance.product.history().back(), "Input Gain change (STEREO)");

    // "3.5" again, and the shown text: the parameter shows them already.
    typeInto(gain, U"3.5");
    const std::string shown = title(gain);
    typeInto(gain, std::u32string(shown.begin(), shown.end()));
    EXPECT_EQ(historySize(), before + 1) << shown;

    // The open box, focused, over the readout.
    CTextView* field = openEditBox(gain);
    ASSERT_NE(field, nullptr);
    CAttrMap focus;
    ASSERT_EQ(messageOf(field->runEvent(CString("focus"), focus)), "");
    CPaintedSector sector(0, 0, 480, 192);
    for (const char* view : { "ui.main-window.panel", "ui.main-window.clipper-panel" })
        sector.paintTree(*editor->find<CView>(view));
    sector.save("readout-edit-box.png");
    ASSERT_EQ(messageOf(field->runEvent(CString("blur"))), "");
    editor->loop.pump();

    // Letters are not accepted: "x-2y" is "-2", at most 7 characters stay.
    typeInto(gain, U"x-2y");
    EXPECT_EQ(paramText(gain).substr(0, 2), "-2");
    EXPECT_EQ(historySize(), before + 2);
}

// A right click on a product's readout opens the copy-and-paste label window: the value's name
// and text, a Copy that puts the text on the clipboard and a Paste that makes the clipboard's
// value the parameter's, as one undo entry; either closes the window. An empty clipboard, or
// one without a number, changes nothing.
TEST_F(ReadOutTest, TheProductsReadoutsCopyAndPasteTheirValueInTheLabelWindow)
{
    CReadOut& gain = *editor->find<CReadOut>("ui.main-window.clipper-panel.ingain-readout");
    const auto labelWindow = [&]() -> CView* {
        for (std::int32_t i = 0; i < gain.getChildCount(); ++i)
            if (auto* view = dynamic_cast<CView*>(gain.getChild(i)); view && view->getAttrBool("is-root-view"))
                return view;
        return nullptr;
    };
    const auto pick = [&](const char* button) {
        CAttrMap at;
        at.getOrAdd("x").setDouble(10.0);
        at.getOrAdd("y").setDouble(5.0);
        ASSERT_EQ(messageOf(gain.runEvent(CString("mouse-release-r"), at)), "");
        CView* window = labelWindow();
        ASSERT_NE(window, nullptr) << "the window opened";
        ASSERT_EQ(messageOf(window->updateViewArea()), "");
        EXPECT_EQ(title(*window), "Input Gain");
        const auto* shown = dynamic_cast<const CObject*>(window->findObjectByPath(CString(".value.text")));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(title(*shown), title(gain)) << "the label's text";
        if (std::string(button) == ".copy") {
            CPaintedSector sector(0, 0, 200, 84);
            sector.paintTree(*window);
            sector.save("label-window.png");
        }
        auto* pressed = dynamic_cast<CView*>(window->findObjectByPath(CString(button)));
        ASSERT_NE(pressed, nullptr) << button;
        CAttrMap onButton;
        ASSERT_EQ(messageOf(pressed->runEvent(CString("mouse-press"), onButton)), "");
        ASSERT_EQ(messageOf(pressed->runEvent(CString("mouse-release"), onButton)), "");
        editor->loop.pump();
        editor->pollLink();
        EXPECT_EQ(labelWindow(), nullptr) << "the pick closes the window";
    };
    const std::size_t before = historySize();
    setClipboardText(CString("6.5 dB"));
    pick(".paste");
    EXPECT_EQ(paramText(gain).substr(0, 3), "6.5");
    EXPECT_EQ(title(gain), paramText(gain));
    ASSERT_EQ(historySize(), before + 1);
    EXPECT_EQ(instance.product.history().back(), "Input Gain change (STEREO)");

    for (const char* clipboard : { "", "none" }) {
        SCOPED_TRACE(clipboard);
        setClipboardText(CString(clipboard));
        pick(".paste");
        EXPECT_EQ(paramText(gain).substr(0, 3), "6.5");
        EXPECT_EQ(historySize(), before + 1);
    }

    pick(".copy");
    CString copied;
    getClipboardText(copied);
    EXPECT_EQ(narrow(copied), title(gain));
    EXPECT_EQ(historySize(), before + 1) << "a copy changes nothing";
}

// The knob above a product's readout hears when the mouse comes onto the readout and leaves it.
TEST_F(ReadOutTest, TheProductsReadoutsTellTheirKnobAboutTheMouse)
{
    const struct {
        const char* readout;
        const char* knob;
    } pairs[] = {
        { "ui.main-window.clipper-panel.ingain-readout", "ui.main-window.fr-clip.ingain.knob-base" },
        { "ui.main-window.clipper-panel.hardness-readout", "ui.main-window.fr-clip.hardness.knob-base" },
        { "ui.main-window.out-panel.outgain-readout", "ui.main-window.fr-meter.outgain.knob-base" },
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.readout);
        CReadOut& readout = *editor->find<CReadOut>(pair.readout);
        const CKnob& knob = *editor->find<CKnob>(pair.knob);
        ASSERT_EQ(messageOf(readout.runEvent(CString("mouse-enter"))), "");
        EXPECT_TRUE(knob.isReadoutHovered());
        ASSERT_EQ(messageOf(readout.runEvent(CString("mouse-exit"))), "");
        EXPECT_FALSE(knob.isReadoutHovered());
    }
}

// The product's readouts show the channel group that the editor shows.
TEST_F(ReadOutTest, TheProductsReadoutsFollowTheChannelGroup)
{
    CReadOut& gain = *editor->find<CReadOut>("ui.main-window.clipper-panel.ingain-readout");
    CUIParam& proxy = *gain.getParam();
    proxy.beginChange(false, -1, nullptr, false);
    proxy.setNormValue(0, 1, valuesOf(1.0));
    proxy.endChange(false);
    editor->pollLink();
    const std::string group0 = title(gain);

    ASSERT_EQ(messageOf(editor->root->findObjectByPath(CString("ui.groupsel"))
                            ->setAttrString(CString("group-index"), CString("1"), true)),
              "");
    editor->pollLink();
    EXPECT_NE(title(gain), group0);
    EXPECT_EQ(title(gain), paramText(gain));
    EXPECT_EQ(title(gain).substr(0, 2), "24");
}

TEST_F(ReadOutTest, WithoutAProxyAnAcceptedEditIsTheTitle)
{
    CReadOut* readout = addReadOut("plain", { { "element", "3" }, { "title", "abc" } });
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->getParam(), nullptr);
    EXPECT_EQ(readout->getElement(), -1) << "no element without a proxy";
    EXPECT_FALSE(readout->isViewDisabled());
    accept(*readout, "typed");
    EXPECT_EQ(title(*readout), "typed");
}

TEST_F(ReadOutTest, ElementsDefaultAndFallbackTexts)
{
    // Element -1: no value read, the default text shown, disabled.
    CReadOut* none = addReadOut("none", { { "bridge", bridge("none", "modPlinkar.ingain") }, { "element", "-1" },
                                          { "default-value", "--" } });
    ASSERT_NE(none, nullptr);
    ASSERT_EQ(messageOf(none->updateDisabledState()), "");
    EXPECT_TRUE(none->isViewDisabled());
    ASSERT_EQ(messageOf(none->onUIParamValues(none->getParam(), 0, 0)), "");
    EXPECT_EQ(title(*none), "--");
    // Setting it to 0 selects the parameter's value; setting it again changes nothing.
    ASSERT_EQ(messageOf(none->setAttrString(CString("element"), CString("0"), true)), "");
    EXPECT_EQ(none->getElement(), 0);
    EXPECT_FALSE(none->isViewDisabled());
    EXPECT_EQ(title(*none), paramText(*none));

    // A proxy that yields no text shows the fallback proxy's, and the view is disabled.
    CReadOut* fallback = addReadOut("fallback", { { "bridge", bridge("fallback", "modPlinkar.no-such") },
                                                  { "bridge-def", bridge("fallback-def", "modPlinkar.hardness") } });
    ASSERT_NE(fallback, nullptr);
    ASSERT_NE(fallback->getDefaultParam(), nullptr);
    EXPECT_TRUE(fallback->isViewDisabled());
    CString hardness;
    fallback->getDefaultParam()->getStringData(0, hardness, -1);
    EXPECT_FALSE(hardness.isEmpty());
    EXPECT_EQ(title(*fallback), narrow(hardness));
}

TEST_F(ReadOutTest, AnEmptyEditWritesTheDefaultTextUnlessItIsShownAlready)
{
    CReadOut* readout = addReadOut("gain", { { "bridge", bridge("gain", "modPlinkar.ingain") }, { "default-value", "6" } });
    ASSERT_NE(readout, nullptr);
    const std::size_t before = historySize();
    accept(*readout, "");
    editor->pollLink();
    EXPECT_EQ(paramText(*readout).substr(0, 1), "6");
    EXPECT_EQ(historySize(), before + 1);

    // The default is compared as text: once it is the text shown, an empty edit writes nothing.
    const std::string shown = title(*readout);
    ASSERT_EQ(messageOf(readout->setAttrString(CString("default-value"), CString(shown.c_str()), false)), "");
    accept(*readout, "");
    editor->pollLink();
    EXPECT_EQ(historySize(), before + 1) << shown;
}

TEST_F(ReadOutTest, WithDragDisabledOnlyTheWheelReachesTheController)
{
    CReadOut* readout = addReadOut("gain", { { "bridge", bridge("gain", "modPlinkar.ingain") },
                                             { "needs-ui-param-controller", "true" },
                                             { "is-ui-param-controller-drag-disabled", "true" } });
    ASSERT_NE(readout, nullptr);
    ASSERT_NE(readout->getController(), nullptr);
    const double start = readout->getParam()->getNormValue(0, -1)[0];
    CAttrMap press;
    press.getOrAdd("x").setDouble(5.0);
    press.getOrAdd("y").setDouble(5.0);
    ASSERT_EQ(messageOf(readout->runEvent(CString("mouse-press"), press)), "");
    EXPECT_FALSE(readout->getController()->isEditing());
    ASSERT_EQ(messageOf(readout->runEvent(CString("mouse-release"), press)), "");

    CAttrMap wheel;
    wheel.getOrAdd("delta").setDouble(1.0);
    ASSERT_EQ(messageOf(readout->runEvent(CString("mouse-wheel"), wheel)), "");
    editor->pollLink();
    EXPECT_GT(readout->getParam()->getNormValue(0, -1)[0], start);
    EXPECT_EQ(title(*readout), paramText(*readout));

    // Without the flag a press starts the controller's edit.
    CReadOut* dragged = addReadOut("dragged", { { "bridge", bridge("dragged", "modPlinkar.ingain") },
                                                { "needs-ui-param-controller", "true" } });
    ASSERT_NE(dragged, nullptr);
    ASSERT_EQ(messageOf(dragged->runEvent(CString("mouse-press"), press)), "");
    EXPECT_TRUE(dragged->getController()->isEditing());
    ASSERT_EQ(messageOf(dragged->runEvent(CString("mouse-release"), press)), "");
    EXPECT_FALSE(dragged->getController()->isEditing());
}

TEST_F(ReadOutTest, AMissingTemplateFailsTheReadout)
{
    std::string error;
    addReadOut("broken", { { "bridge", bridge("broken", "modPlinkar.ingain") }, { "ui-param-tag", "ui:no-such" } },
               &error);
    EXPECT_NE(error.find("Run-time template 'ui:no-such' does not exist."), std::string::npos) << error;
}

} // namespace zel::test
