// The class tables of the controls, meters and binding objects: which attributes and events
// each tag answers by a handler of its own class (the view's and the object's base entries
// aside), and texts that do not convert stored as 0.

#include "ParamControlTestSupport.h"

#include "Core/ClassInfo.h"
#include "UI/Binding/MinMax.h"
#include "UI/Binding/ParamGroupSelector.h"

#include <set>

namespace zel::test {

namespace {

std::set<std::string> namesOf(const CTreeMap<CString, AttrHandler>& map)
{
    std::set<std::string> names;
    for (const auto& entry : map)
        names.insert(str(entry.key));
    return names;
}

// Events as "name" or "name(params)".
std::set<std::string> namesOf(const CTreeMap<CString, CEventHandlerEntry>& map)
{
    std::set<std::string> names;
    for (const auto& entry : map)
        names.insert(str(entry.key) + (entry.value.takesParams ? "(params)" : ""));
    return names;
}

template <typename Set>
Set without(Set all, const Set& base)
{
    for (const auto& name : base)
        all.erase(name);
    return all;
}

} // namespace

TEST_F(CParamControlTest, EachTagsTableHoldsItsOwnHandlers)
{
    ClassInfo objectInfo;
    CObject::initClassInfo(objectInfo);
    ClassInfo viewInfo;
    CView::initClassInfo(viewInfo);
    EXPECT_EQ(namesOf(objectInfo.eventHandlers), std::set<std::string> { "release-child-bridged(params)" });

    using Names = std::set<std::string>;
    struct Case {
        const char* tag;
        bool isView;
        Names attrs;
        Names events;
    } cases[] = {
        { "ui:level-meter-listener", false, {}, { "audio-channels-list-update", "group-per-channel-list-update", "update-timer" } },
        { "ui:level-meter-simple", true, { "accept-single-band" }, { "freeze(params)", "group-change" } },
        { "ui:param-group-selector", false, { "group-index" }, { "update-group-count" } },
        { "ui:min-max", false, { "max", "min", "scale-power" }, {} },
        { "ui:state-switch", false, {}, {} },
        { "ui:color-swatch", false, {}, {} },
        { "ui:ui-param-controller", true, { "update-fps" },
          { "advance-scale(params)", "advance-shift(params)", "finish-scale", "finish-shift", "scale(params)",
            "start-scale(params)", "start-shift(params)", "update-timer" } },
        { "ui:frame-base", true, {}, { "caption-changed" } },
        { "ui:shadow", true, {}, { "caption-changed" } },
        { "ui:simple-slider", true, { "ui-style-shadow-hidden" }, {} },
        { "ui:multichange-display", true, { "element" }, { "caption-changed" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const CCreatorRecord* creator = CObject::findCreator(CString(c.tag));
        ASSERT_TRUE(creator && creator->info);
        const ClassInfo& base = c.isView ? viewInfo : objectInfo;
        EXPECT_EQ(without(namesOf(creator->info->attrHandlers), namesOf(base.attrHandlers)), c.attrs);
        EXPECT_EQ(without(namesOf(creator->info->eventHandlers), namesOf(base.eventHandlers)), c.events);
        // Every base entry is there as well.
        for (const std::string& name : namesOf(base.eventHandlers))
            EXPECT_TRUE(namesOf(creator->info->eventHandlers).count(name)) << name;
    }
    // The display's "offset-y" replaces the view's own handler.
    EXPECT_NE(CObject::findCreator(CString("ui:multichange-display"))->info->attrHandlers.find(CString("offset-y"))->value,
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
