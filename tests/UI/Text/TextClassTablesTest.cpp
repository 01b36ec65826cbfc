// The class tables of the text views and of the readout and window frames built on them: the
// handlers each tag adds to its base's table, whether its events take parameters, and the
// class location that a handler's error gains on its way out.

#include "TextTestSupport.h"

#include "Core/ClassInfo.h"

#include <set>

namespace zel::test {

namespace {

using Names = std::set<std::string>;

Names namesOf(const CTreeMap<CString, AttrHandler>& map)
{
    Names names;
    for (const auto& entry : map)
        names.insert(narrow(entry.key));
    return names;
}

// Events as "name" or "name(params)".
Names namesOf(const CTreeMap<CString, CEventHandlerEntry>& map)
{
    Names names;
    for (const auto& entry : map)
        names.insert(narrow(entry.key) + (entry.value.takesParams ? "(params)" : ""));
    return names;
}

Names without(Names all, const Names& base)
{
    for (const std::string& name : base)
        all.erase(name);
    return all;
}

const ClassInfo& infoOf(const char* tag)
{
    const CCreatorRecord* creator = CObject::findCreator(CString(tag));
    EXPECT_TRUE(creator && creator->info) << tag;
    static const ClassInfo none;
    return creator && creator->info ? *creator->info : none;
}

class TextClassTablesTest : public TextTest {};

} // namespace

TEST_F(TextClassTablesTest, EachTagAddsItsOwnHandlersToItsBasesTable)
{
    ClassInfo viewInfo;
    CView::initClassInfo(viewInfo);
    const Names textViewAttrs = { "font-name", "is-paragraph-hoverable", "is-paragraph-selectable", "is-text-wrapped",
                                  "line-height-modifier", "max-text-height", "paragraph-hover-color",
                                  "paragraph-select-color", "paragraph-select-text-color", "paragraph-spacing",
                                  "text-alignment", "text-alignment-v", "text-color", "text-color1", "text-color2",
                                  "title" };
    const Names textViewEvents = { "auto-click(params)", "copy", "cursor-timer", "editbox-text-changed(params)",
                                   "editbox-timer", "paste", "text-source-update", "virtual-keyboard-press(params)" };
    const Names frameEvents = { "caption-changed" };

    struct Case {
        const char* tag;
        Names attrs;
        Names events;
    } cases[] = {
        { "ui:textview", textViewAttrs, textViewEvents },
        { "ui:caption", { "font-name", "text-alignment", "text-alignment-v", "text-color", "title" }, {} },
        { "ui:readout-alt", { "element", "font-name", "text-alignment", "text-alignment-v", "text-color", "title" },
          { "copy", "cursor-timer", "paste", "virtual-keyboard-press(params)" } },
        { "ui:last-check-date", textViewAttrs, [&] {
             Names events = textViewEvents;
             events.insert("check");
             return events;
         }() },
        { "ui:readout", [&] {
             Names attrs = textViewAttrs;
             attrs.insert("element");
             return attrs;
         }(),
          textViewEvents },
        { "ui:window-drag", {}, frameEvents },
        { "ui:status-line-controller", {}, frameEvents },
        { "ui:win-error-message", {}, { "caption-changed", "copy-to-clipboard" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const ClassInfo& info = infoOf(c.tag);
        EXPECT_EQ(without(namesOf(info.attrHandlers), namesOf(viewInfo.attrHandlers)), c.attrs);
        EXPECT_EQ(without(namesOf(info.eventHandlers), namesOf(viewInfo.eventHandlers)), c.events);
        for (const std::string& name : namesOf(viewInfo.eventHandlers))
            EXPECT_TRUE(namesOf(info.eventHandlers).count(name)) << name;
    }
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
