// The class tables of the controls, meters and binding objects: each tag answers what the
// class it builds on answers (a view's tag what a view answers), the multichange display with a
// vertical offset of its own; and texts that do not convert are stored as 0. What each tag's own
// handlers do is tested with the class.

#include "ParamControlTestSupport.h"
#include "support/ClassTableChecks.h"

#include "Core/ClassInfo.h"
#include "UI/Binding/MinMax.h"
#include "UI/Binding/ParamGroupSelector.h"

namespace zel::test {

TEST_F(CParamControlTest, EachTagAnswersWhatItsBaseAnswers)
{
    ClassInfo objectInfo;
    CObject::initClassInfo(objectInfo);
    ClassInfo viewInfo;
    CView::initClassInfo(viewInfo);
    for (const char* tag : { "ui:level-meter-listener", "ui:param-group-selector", "ui:min-max", "ui:state-switch",
                             "ui:color-swatch" })
        expectAnswersWhatItsBaseAnswers(tag, objectInfo);
    for (const char* tag : { "ui:level-meter-simple", "ui:ui-param-controller", "ui:frame-base", "ui:shadow",
                             "ui:simple-slider", "ui:multichange-display" })
        expectAnswersWhatItsBaseAnswers(tag, viewInfo);

    // The display's "offset-y" places it above its owner: its own handler, not the view's.
    const CCreatorRecord* display = CObject::findCreator(CString("ui:multichange-display"));
    ASSERT_TRUE(display && display->info);
    EXPECT_NE(display->info->attrHandlers.find(CString("offset-y"))->value,
              viewInfo.attrHandlers.find(CString("offset-y"))->value);
}

TEST_F(CParamControlTest, TextsThatDoNotConvertStoreZero)
{
    CObject* ui = editor->root->findObjectByPath(CString("ui"));
    ASSERT_EQ(messageOf(buildNode(*ui, { "ui:min-max", "range", { { "min", "0.5" }, { "max", "2" } }, {} })), "");
    auto* range = editor->find<CMinMax>("ui.range");
    ASSERT_NE(range, nullptr);
    ASSERT_EQ(messageOf(range->setAttrString(CString("min"), CString("low"), true)), "");
    EXPECT_EQ(range->getMin(), 0.0);

    auto* selector = editor->find<CParamGroupSelector>("ui.groupsel");
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(messageOf(selector->setAttrString(CString("group-index"), CString("3"), true)), "");
    EXPECT_EQ(selector->getGroup(), 3);
    ASSERT_EQ(messageOf(selector->setAttrString(CString("group-index"), CString("third"), true)), "");
    EXPECT_EQ(selector->getGroup(), 0);
}

} // namespace zel::test
