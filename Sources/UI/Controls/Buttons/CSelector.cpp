/*
 * Builds a row of buttons from a value list's titles, or from a fixed "button-count", and keeps at
 * most one of them active. Each generated button carries its own index and view commands that turn
 * its mouse events into the selector's "button-*" events, and "button-released" makes the clicked
 * index active. rebuildButtons runs at init and whenever the title list's values change. It hides
 * the old buttons and makes new ones, and it keeps the active index only while the title there
 * still matches after the separator. CSelectorFPS picks its button by matching "value" numerically
 * against the button titles, and it stores a user's pick in a shared attribute.
 */
#include "UI/Controls/Buttons/CSelector.h"

#include "Core/SharedAttribute.h"
#include "UI/Binding/ValueList.h"
#include "UI/Windows/UIEventParams.h"

namespace zel {

namespace {

// The view commands of every generated button: which of its events raises which of the
// selector's, and the parameters of the triggering event that go along.
struct CButtonCommand {
    // Name of the view-command child made on each button.
    const char* name;
    // The button's own event that triggers the command.
    const char* onEvent;
    // The selector event it raises.
    const char* runEvent;
    // Name of a triggering-event parameter that is passed on, or null when none is.
    const char* forwardParams;
};

constexpr CButtonCommand kButtonCommands[] = {
    { "cmd-release", "mouse-release", "button-released", nullptr },
    { "cmd-cancel", "mouse-cancel-r", "button-cancelled-r", nullptr },
    { "cmd-press-r", "mouse-press-r", "button-pressed-r", nullptr },
    { "cmd-release-r", "mouse-release-r", "button-released-r", nullptr },
    { "cmd-enter", "mouse-enter", "button-enter", nullptr },
    { "cmd-exit", "mouse-exit", "button-exit", nullptr },
    { "cmd-xbutton", "mouse-xbutton-release", "button-xbutton", "xbutton" },
};

void setText(CAttrMap& attrs, const char* name, const CString& text)
{
    // getOrAdd replaces an earlier value, so one map can be reused from button to button.
    attrs.getOrAdd(name).setString(text);
}

// Copies the selector's attribute into the buttons' set when it is not empty.
void copyIfSet(CAttrMap& attrs, const CObject& from, const char* fromName, const char* toName)
{
    const CString& text = from.getAttrString(fromName);
    if (!text.isEmpty())
        setText(attrs, toName, text);
}

} // namespace

void CSelector::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "active-button", CSelector, attrActiveButton);
    ZEL_EVENT_HANDLER_PARAMS(info, "button-released", CSelector, onButtonReleased);
    ZEL_EVENT_HANDLER(info, "button-enter", CSelector, onButtonEnter);
    ZEL_EVENT_HANDLER(info, "button-exit", CSelector, onButtonExit);
    ZEL_EVENT_HANDLER(info, "button-cancelled-r", CSelector, onButtonCancelledR);
    ZEL_EVENT_HANDLER(info, "button-pressed-r", CSelector, onButtonPressedR);
    ZEL_EVENT_HANDLER(info, "button-released-r", CSelector, onButtonReleasedR);
    ZEL_EVENT_HANDLER(info, "button-xbutton", CSelector, onButtonXbutton);
    ZEL_EVENT_HANDLER(info, "rebuild-buttons", CSelector, onRebuildButtons);
}

CError* CSelector::initChilds()
{
    if (CError* error = CView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // Read before the buttons are built, because makeButton cuts titles at it.
    separatorChar = getAttrString("separator-char");
    titleList.init(this, emptyString, emptyString, nullptr, "button-title-list");
    titleList.listen("values-changed", "rebuild-buttons");
    if (CError* error = rebuildButtons())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = setActiveButton(getAttrInt("active-button"), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CString CSelector::afterSeparator(const CString& title) const
{
    // Uses the last occurrence: with separator "|" the title "Low|30" gives "30". With no
    // separator, or none found, the whole title is returned.
    const std::int32_t at = separatorChar.isEmpty() ? -1 : title.findLast(separatorChar);
    return at < 0 ? title : title.mid(at + std::int32_t(separatorChar.length()));
}

CError* CSelector::rebuildButtons()
{
    CString previousTitle;
    // The active button's full title is kept so checkActiveTitle can tell whether the same choice
    // still sits at that index.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        CObject* button = buttons[i];
        if (std::int32_t(i) == activeIndex)
            previousTitle = button->getAttrString("real-title");
        if (CError* error = button->setAttrInt("is-hidden", 1, true))
            return addError(error, ZEL_HERE, getFullName());
        button->releaseBridged();
    }
    buttons.clear();

    CStringArray titles;
    // Without a resolving title list, "button-count" buttons are made and each is titled "?".
    std::int32_t count = getAttrInt("button-count");
    if (CValueList* list = titleList.resolve()) {
        titles = list->getTitles();
        count = titles.count();
    }

    // These attributes are shared by all buttons; makeButton adds the per-button "is-active" and
    // the titles.
    CAttrMap attrs;
    copyIfSet(attrs, *this, "button-inner-border", "inner-border");
    attrs.getOrAdd("is-right-click-allowed").setInt(getAttrBool("is-right-click-allowed") ? 1 : 0);
    setText(attrs, "placement", "left");
    setText(attrs, "width", getAttrString("button-width"));
    copyIfSet(attrs, *this, "button-height", "height");
    copyIfSet(attrs, *this, "button-color", "color");
    for (std::int32_t i = 0; i < count; ++i) {
        if (CError* error = makeButton(i, titles, attrs))
            return addError(error, ZEL_HERE, getFullName());
    }

    if (CError* error = updateViewArea())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = reapplyActiveButton())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = checkActiveTitle(previousTitle))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelector::makeButton(std::int32_t index, const CStringArray& titles, CAttrMap& attrs)
{
    const bool titled = index < titles.count();
    const CString title = titled ? titles[index] : CString("?");
    attrs.getOrAdd("is-active").setInt(index == activeIndex ? 1 : 0);
    setText(attrs, "real-title", title);
    // "title" shows the part before the last separator and "real-title" keeps the whole text:
    // "Low|30" is shown as "Low". A "?" title is never cut.
    const std::int32_t cut = separatorChar.isEmpty() || !titled ? -1 : title.findLast(separatorChar);
    setText(attrs, "title", cut < 0 ? title : title.mid(0, cut));

    const CString number = CString::fromInt(index);
    CObject* button = nullptr;
    // Buttons are named "button0", "button1", and so on, made with the tag held in "button-tag".
    if (CError* error = createChild(button, getAttrString("button-tag"), "button" + number, false, &attrs))
        return error;

    // This holder carries one parameter, "index", and every command points at it, so each selector
    // handler receives the index of the button that raised it.
    CObject* holder = nullptr;
    if (CError* error = button->createChild(holder, getAttrString("run-event-params-tag"), "run-event-params", false))
        return error;
    CAttrMap paramAttrs;
    setText(paramAttrs, "attr", "index");
    paramAttrs.getOrAdd("value").setInt(index);
    CObject* param = nullptr;
    if (CError* error = holder->createChild(param, getAttrString("param-data-tag"), "param", false, &paramAttrs))
        return error;

    const CString& commandTag = getAttrString("view-command-tag");
    for (const CButtonCommand& command : kButtonCommands) {
        CAttrMap commandAttrs;
        setText(commandAttrs, "on-event", command.onEvent);
        setText(commandAttrs, "run-event", command.runEvent);
        setText(commandAttrs, "run-event-target", getFullName());
        setText(commandAttrs, "run-event-params", holder->getFullName());
        if (command.forwardParams)
            setText(commandAttrs, "run-event-forward-params", command.forwardParams);
        CObject* made = nullptr;
        if (CError* error = button->createChild(made, commandTag, command.name, false, &commandAttrs))
            return error;
    }
    buttons.push_back(button);
    return nullptr;
}

CError* CSelector::reapplyActiveButton()
{
    return setActiveButton(activeIndex, false);
}

CError* CSelector::setActiveButton(std::int32_t index, bool)
{
    if (index == activeIndex)
        return nullptr;
    // Starts at -1 so an index outside the buttons leaves none active. With 3 buttons and index 5,
    // activeIndex ends at -1 and all three get "is-active" 0.
    activeIndex = -1;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const bool active = std::int32_t(i) == index;
        if (active)
            activeIndex = index;
        if (CError* error = buttons[i]->setAttrInt("is-active", active ? 1 : 0, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CSelector::attrActiveButton(CAttrValue& value)
{
    return setActiveButton(value.getInt(), false);
}

CError* CSelector::onButtonReleased(CAttrMap& params)
{
    // A release without an "index" gives -1, which clears the active button.
    return setActiveButton(getEventParamInt(params, "index", -1), true);
}

CError* CSelector::onRebuildButtons()
{
    return rebuildButtons();
}

CError* CSelector::checkActiveTitle(const CString& previousTitle)
{
    // With no previous active title there is nothing to compare.
    if (activeIndex < 0 || previousTitle.isEmpty())
        return nullptr;
    // A list that shrank below the active index has no title there to keep.
    const bool gone = activeIndex >= std::int32_t(buttons.size());
    // Only the part after the separator must match: "Low|30" and "High|30" keep the index.
    if (!gone
        && afterSeparator(previousTitle)
               == afterSeparator(buttons[std::size_t(activeIndex)]->getAttrString("real-title")))
        return nullptr;
    // -2 never equals 0, so the call below cannot be skipped; it selects the first button, or none
    // when there are no buttons.
    activeIndex = -2;
    return setActiveButton(0, false);
}

// --- The frame-rate choice

void CSelectorFPS::initClassInfo(ClassInfo& info)
{
    CSelector::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "value", CSelectorFPS, attrValue);
}

CError* CSelectorFPS::initChilds()
{
    if (CError* error = CSelector::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // Set up after the base has built the buttons, and before selectByValue.
    sharedAttr.init(this, emptyString, emptyString, nullptr, "shared-attribute");
    if (CError* error = selectByValue())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorFPS::attrValue(CAttrValue&)
{
    return selectByValue();
}

CError* CSelectorFPS::selectByValue()
{
    // A value that does not parse counts as 0.
    const std::int32_t value = getAttrString("value").toInt(0);
    std::int32_t match = -1;
    // The first button whose shown title has the same number wins; with no match, -1 clears the
    // selection.
    for (std::size_t i = 0; i < buttons.size() && match < 0; ++i) {
        if (buttons[i]->getAttrString("title").toInt(0) == value)
            match = std::int32_t(i);
    }
    // Goes through the "active-button" attribute, whose handler passes byUser false, so a value
    // set from outside is not stored back.
    return setAttrInt("active-button", match, true);
}

CError* CSelectorFPS::setActiveButton(std::int32_t index, bool byUser)
{
    const std::int32_t previous = activeIndex;
    if (CError* error = CSelector::setActiveButton(index, byUser))
        return addError(error, ZEL_HERE, getFullName());
    // Stores only a user's pick that changed the active index and lies within the buttons.
    if (activeIndex == previous || !byUser || index < 0 || index >= getButtonCount())
        return nullptr;
    if (CSharedAttribute* shared = sharedAttr.resolve()) {
        // Stores the shown title text, such as "30".
        if (CError* error = shared->storeValue(buttons[std::size_t(index)]->getAttrString("title")))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

} // namespace zel
