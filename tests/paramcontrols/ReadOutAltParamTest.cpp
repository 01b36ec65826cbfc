// The editable readout on the product's link: an accepted edit writes the parameter as one undo
// entry, and leaving it with the text the parameter already shows writes nothing.

#include "ParamControlTestSupport.h"

#include "core/ObjectTestSupport.h"

#include "UI/Controls/ReadOuts/CReadOutAlt.h"

namespace zel::test {

namespace {

class ReadOutAltParamTest : public CParamControlTest {
protected:
    CReadOutAlt* addReadOut(const char* name, const char* param)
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
                                                   { "bridge", bridgePath.c_str() } },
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
        for (char32_t k : keys) {
            CAttrMap press;
            press.getOrAdd("keycode").setInt(std::int32_t(k));
            ASSERT_EQ(readout.runEvent(CString("key-press"), press), nullptr);
        }
        ASSERT_EQ(readout.runEvent(CString("blur")), nullptr);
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

} // namespace zel::test
