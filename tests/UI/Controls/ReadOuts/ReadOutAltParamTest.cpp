// The editable readout on the product's link: an accepted edit writes the parameter as one undo
// entry, and leaving it with the text the parameter already shows writes nothing; the "paste"
// event writes at once, the paste key only when the focus goes; an empty text writes the
// default value; a proxy that is not active disables the readout.

#include "UI/Controls/ParamControlTestSupport.h"

#include "Core/ObjectTestSupport.h"

#include "Platform/Clipboard.h"
#include "UI/Controls/ReadOuts/CReadOutAlt.h"

namespace zel::test {

namespace {

class ReadOutAltParamTest : public CParamControlTest {
protected:
    CReadOutAlt* addReadOut(const char* name, const char* param, const char* defaultValue = "")
    {
        const std::string& bridgePath = addBridge(name, param);
        CObject* window = editor->root->findObjectByPath(CString("ui.main-window"));
        CObject* made = nullptr;
        EXPECT_EQ(messageOf(buildNode(*window, { "ui:readout-alt",
                                                 name,
                                                 { { "placement", "overlay" }, { "alignment-h", "left" },
                                                   { "alignment-v", "top" }, { "outer-border", "L20 T40" },
                                                   { "width", "60" }, { "height", "16" },
                                                   { "font-name", "shared::font.base" }, { "text-color", "PanelText" },
                                                   { "accept-chars", "0123456789.-" }, { "ui-param-tag", "ui:ui-param" },
                                                   { "bridge", bridgePath.c_str() },
                                                   { "default-value", defaultValue } },
                                                 {} },
                                      &made)),
                  "");
        editor->layOut();
        return dynamic_cast<CReadOutAlt*>(made);
    }
    // Focus by Tab (all selected), type, leave.
    void edit(CReadOutAlt& readout, const std::u32string& keys)
    {
        CAttrMap focus;
        focus.getOrAdd("is-tab").setInt(1);
        ASSERT_EQ(readout.runEvent(CString("focus"), focus), nullptr);
        type(readout, keys);
        ASSERT_EQ(readout.runEvent(CString("blur")), nullptr);
        editor->pollLink();
    }
    void type(CReadOutAlt& readout, const std::u32string& keys)
    {
        for (char32_t k : keys) {
            CAttrMap press;
            press.getOrAdd("keycode").setInt(std::int32_t(k));
            ASSERT_EQ(readout.runEvent(CString("key-press"), press), nullptr);
        }
        editor->pollLink();
    }
    std::string paramText(const char* control)
    {
        CString text;
        proxy(control)->getStringData(0, text, -1);
        return narrow(text);
    }
    std::size_t historySize() { return instance.product.history().size(); }
};

} // namespace

TEST_F(ReadOutAltParamTest, AnAcceptedEditIsOneUndoEntryAndTheSameTextNone)
{
    CReadOutAlt* readout = addReadOut("gain", "modPlinkar.ingain");
    ASSERT_NE(readout, nullptr);
    ASSERT_NE(proxy("gain"), nullptr);
    const std::size_t before = historySize();

    edit(*readout, U"3.5");
    EXPECT_EQ(paramText("gain").substr(0, 3), "3.5");
    ASSERT_EQ(historySize(), before + 1);
    EXPECT_EQ(instance.product.history().back(), "Input Gain change (STEREO)");

    edit(*readout, U"");
    edit(*readout, U"3.5");
    EXPECT_EQ(historySize(), before + 1);
    EXPECT_EQ(narrow(readout->getAttrString("title")).substr(0, 3), "3.5");
}

TEST_F(ReadOutAltParamTest, ThePasteEventWritesAtOnceThePasteKeyWhenTheFocusGoes)
{
    CReadOutAlt* readout = addReadOut("gain", "modPlinkar.ingain");
    ASSERT_NE(readout, nullptr);
    const std::size_t before = historySize();
    const std::string shown = paramText("gain");

    CAttrMap focus;
    focus.getOrAdd("is-tab").setInt(1);
    ASSERT_EQ(readout->runEvent(CString("focus"), focus), nullptr);
    setClipboardText(CString("4.5"));
    type(*readout, { char32_t(0xE017) });
    EXPECT_EQ(narrow(readout->getEditText()), "4.5");
    EXPECT_EQ(paramText("gain"), shown) << "the key only edits";
    EXPECT_EQ(historySize(), before);
    ASSERT_EQ(readout->runEvent(CString("blur")), nullptr);
    editor->pollLink();
    EXPECT_EQ(paramText("gain").substr(0, 3), "4.5");
    EXPECT_EQ(historySize(), before + 1);

    setClipboardText(CString("2.5"));
    ASSERT_EQ(readout->runEvent(CString("paste")), nullptr);
    editor->pollLink();
    EXPECT_EQ(paramText("gain").substr(0, 3), "2.5");
    EXPECT_EQ(historySize(), before + 2);
}

TEST_F(ReadOutAltParamTest, AnEmptyTextWritesTheDefaultValueAndAnInactiveProxyDisables)
{
    CReadOutAlt* readout = addReadOut("gain", "modPlinkar.ingain", "1.5");
    ASSERT_NE(readout, nullptr);
    edit(*readout, U"6");
    ASSERT_EQ(paramText("gain").substr(0, 1), "6");
    const std::size_t before = historySize();
    edit(*readout, { char32_t(0xE004) }); // the selected text erased
    EXPECT_EQ(paramText("gain").substr(0, 3), "1.5");
    EXPECT_EQ(historySize(), before + 1);

    // Without an element every reload shows the default value.
    ASSERT_EQ(messageOf(readout->setAttrString(CString("element"), CString("-1"), true)), "");
    EXPECT_EQ(narrow(readout->getEditText()), "1.5");
    ASSERT_EQ(messageOf(readout->setAttrString(CString("element"), CString("0"), true)), "");

    EXPECT_FALSE(readout->isViewDisabled());
    ASSERT_EQ(messageOf(proxy("gain")->setAttrString(CString("element"), CString("-1"), true)), "");
    EXPECT_TRUE(readout->isViewDisabled());
    ASSERT_EQ(messageOf(proxy("gain")->setAttrString(CString("element"), CString("0"), true)), "");
    EXPECT_FALSE(readout->isViewDisabled());
}

} // namespace zel::test
