// A list button of three or more items opens its popup on press: while the popup is open
// the button is active and no longer pushed, a second press leaves the open popup alone,
// and the popup's closing makes the button inactive again.

#include "UI/Views/PopupTestSupport.h"

#include "support/ObjectPasses.h"

#include "Core/StringArray.h"
#include "UI/Binding/DynList.h"
#include "UI/Binding/ValueList.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/ControlCreators.h"
#include "UI/Resources/ResourceCreators.h"
#include "UI/Views/ViewCreators.h"

namespace zel::test {

namespace {

// The list a button makes over a value list; the value list's class comes with the tree's.
const CCreatorTableRecord listCreators[] = {
    { "ui:dynlist-value-list", CDynListValueList::create, CDynListValueList::initClassInfo },
    { "", nullptr, nullptr },
};

class ButtonPopupTest : public CUITreeTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(setUpTree({ popupTestCreators, viewCreators, graphicsResourceCreators,
                                            controlCreators, listCreators },
                                          zeltest::popupTestResources));
        loadTreeFrom("PopupTest.xml");
        CObject& main = *root->findObjectByPath(CString("ui.main"));

        CObject* items = nullptr;
        ASSERT_EQ(main.addChild(items, CString("ui:value-list-manual"), CString("items"), false), nullptr);
        ASSERT_EQ(runObjectPasses(*items, nullptr), nullptr);
        CStringArray texts;
        for (const char* text : { "Small", "Medium", "Large" })
            texts.add(CString(text));
        ASSERT_EQ(dynamic_cast<CValueList*>(items)->setValues(texts), nullptr);

        CObject* made = nullptr;
        ASSERT_EQ(main.addChild(made, CString("ui:button-base"), CString("list"), false), nullptr);
        for (const auto& [name, value] : { std::pair { "placement", "left" }, { "width", "40" }, { "height", "20" },
                                           { "item-list", "^items" }, { "selected-item", "0" },
                                           { "dynlist-value-list-tag", "ui:dynlist-value-list" } })
            ASSERT_EQ(made->setAttrString(CString(name), CString(value), false), nullptr);
        ASSERT_EQ(runObjectPasses(*made, nullptr, [made]() -> CError* {
                      CObject* command = nullptr;
                      if (CError* error = made->addChild(command, CString("ui:view-command"), CString("open"), false))
                          return error;
                      for (const auto& [name, value] : { std::pair { "on-event", "mouse-press" },
                                                         { "run-event", "popup-toggle-check-press" },
                                                         { "run-event-target", "." },
                                                         { "run-event-params", ".params" } }) {
                          if (CError* error = command->setAttrString(CString(name), CString(value), false))
                              return error;
                      }
                      return runObjectPasses(*command, nullptr, [command]() -> CError* {
                          CObject* params = nullptr;
                          if (CError* error = command->addChild(params, CString("core:object"), CString("params"), false))
                              return error;
                          if (CError* error = params->setAttrString(CString("popup-tag"), CString("test:menu-popup"), false))
                              return error;
                          return runObjectPasses(*params, nullptr);
                      });
                  }),
                  nullptr);
        button = dynamic_cast<CButton*>(made);
        ASSERT_NE(button, nullptr);
    }

    CError* press()
    {
        CAttrMap params;
        params.getOrAdd("x").setDouble(5.0);
        params.getOrAdd("y").setDouble(5.0);
        return button->runEvent(CString("mouse-press"), params);
    }

    CButton* button = nullptr;
};

} // namespace

TEST_F(ButtonPopupTest, ALongListOpensItsPopupOnPressAndShowsActiveUntilItCloses)
{
    ASSERT_EQ(press(), nullptr);
    EXPECT_TRUE(button->popupOpen);
    EXPECT_NE(button->findChild(CString("popup-1")), nullptr);
    EXPECT_TRUE(button->isActive());
    EXPECT_EQ(button->getAttrInt("is-active"), 1);
    EXPECT_FALSE(button->isPressed()) << "the popup takes the rest of the click";
    EXPECT_FALSE(button->isStateActive(CString("pushed")));

    ASSERT_EQ(press(), nullptr);
    EXPECT_EQ(button->findChild(CString("popup-2")), nullptr) << "the open popup stays";
    EXPECT_NE(button->findChild(CString("popup-1")), nullptr);

    ASSERT_EQ(button->runEvent(CString("popup-closed")), nullptr);
    EXPECT_FALSE(button->isActive());
    EXPECT_EQ(button->getAttrInt("is-active"), 0);
}

} // namespace zel::test
