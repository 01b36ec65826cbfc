// The class tables of the text views and of the readout and window frames built on them: each
// tag answers what a view answers, and a handler's error gains its class's location on its way
// out. What each tag's own handlers do is tested with the class.

#include "TextTestSupport.h"
#include "support/ClassTableChecks.h"

#include "Core/ClassInfo.h"

namespace zel::test {

namespace {

class TextClassTablesTest : public TextTest {};

} // namespace

TEST_F(TextClassTablesTest, EachTagAnswersWhatAViewAnswers)
{
    ClassInfo viewInfo;
    CView::initClassInfo(viewInfo);
    for (const char* tag : { "ui:textview", "ui:caption", "ui:readout-alt", "ui:last-check-date", "ui:readout",
                             "ui:window-drag", "ui:status-line-controller", "ui:win-error-message" })
        expectAnswersWhatItsBaseAnswers(tag, viewInfo);
}

TEST_F(TextClassTablesTest, AHandlersErrorLeavesWithItsClassLocation)
{
    const struct {
        const char* tag;
        const char* location;
    } cases[] = { { "ui:textview", "UI/Text/CTextView.cpp" }, { "ui:caption", "UI/Controls/Pictures/CCaption.cpp" },
                  { "ui:readout-alt", "UI/Controls/ReadOuts/CReadOutAlt.cpp" }, { "ui:readout", "UI/Text/CTextView.cpp" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        CView* view = addView(c.tag, "view", { { "width", "40" }, { "height", "12" } });
        ASSERT_NE(view, nullptr);
        for (const auto& [font, message] : { std::pair { "", "Attribute 'font-name' is empty" },
                                             std::pair { "font.nothing", "Font 'font.nothing' not found." } }) {
            CError* error = view->setAttrString(CString("font-name"), CString(font), true);
            ASSERT_NE(error, nullptr);
            const CStringArray& lines = error->getLines();
            EXPECT_EQ(narrow(lines[0]), message);
            bool located = false;
            for (std::int32_t i = 1; i < lines.count(); ++i)
                located = located || narrow(lines[i]).find(c.location) != std::string::npos;
            EXPECT_TRUE(located) << narrow(joinErrors(*error));
            destroyError(error);
        }
        view->release();
    }
}

} // namespace zel::test
