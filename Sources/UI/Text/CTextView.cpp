/*
 * A text view that lays out paragraphs through a CTextWrapper and fills them from a title, a
 * dynamic list, a value list or paragraph children. initClassInfo binds the attributes and events.
 * init reads the behaviour flags, makes sure the draw areas exist and creates the wrapper, which
 * the attribute handlers and setters below use. initChilds then picks the text source, listens to
 * it and limits the height by item count. updateFromTextSource rebuilds the paragraphs in place
 * from the source, and source changes are routed to the "text-source-update" event.
 */
#include "UI/Text/CTextView.h"

#include "Core/Log.h"
#include "Other/ImageSet.h"
#include "UI/Binding/DynList.h"
#include "UI/Binding/ValueList.h"
#include "UI/Resources/FontObject.h"
#include "UI/Resources/ImageSetObject.h"
#include "UI/Text/TabGroup.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Windows/GlobalSettings.h"

#include <cmath>

namespace zel {

namespace {

// Colour slots of the table, in the order of their attributes.
enum : std::int32_t { kHoverSlot = 0, kSelectSlot, kSelectTextSlot, kTextSlot, kText1Slot, kText2Slot };

} // namespace

void CTextView::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "font-name", CTextView, attrFontName);
    ZEL_ATTR_HANDLER(info, "is-text-wrapped", CTextView, attrIsTextWrapped);
    ZEL_ATTR_HANDLER(info, "max-text-height", CTextView, attrMaxTextHeight);
    ZEL_ATTR_HANDLER(info, "text-alignment", CTextView, attrTextAlignment);
    ZEL_ATTR_HANDLER(info, "text-alignment-v", CTextView, attrTextAlignmentV);
    ZEL_ATTR_HANDLER(info, "title", CTextView, attrTitle);
    ZEL_EVENT_HANDLER_PARAMS(info, "auto-click", CTextView, onAutoClick);
    ZEL_EVENT_HANDLER(info, "copy", CTextView, onCopy);
    ZEL_EVENT_HANDLER(info, "cursor-timer", CTextView, onCursorTimer);
    ZEL_EVENT_HANDLER_PARAMS(info, "editbox-text-changed", CTextView, onEditboxTextChanged);
    ZEL_EVENT_HANDLER(info, "editbox-timer", CTextView, onEditboxTimer);
    ZEL_EVENT_HANDLER(info, "paste", CTextView, onPaste);
    ZEL_EVENT_HANDLER(info, "text-source-update", CTextView, onTextSourceUpdate);
    ZEL_EVENT_HANDLER_PARAMS(info, "virtual-keyboard-press", CTextView, onVirtualKeyboardPress);
    // Attributes that need no work beyond one call go through this table. setWrapperAttr forwards
    // to a wrapper setter and setColorSlotAttr to a colour slot, with one instantiation per entry.
    static constexpr CAttrSetter setters[] = {
        { "is-paragraph-hoverable", setWrapperAttr<&CTextWrapper::setParagraphsHoverable> },
        { "is-paragraph-selectable", setWrapperAttr<&CTextWrapper::setParagraphsSelectable> },
        { "line-height-modifier", setWrapperAttr<&CTextWrapper::setLineHeightModifier> },
        { "paragraph-hover-color", setColorSlotAttr<kHoverSlot> },
        { "paragraph-select-color", setColorSlotAttr<kSelectSlot> },
        { "paragraph-select-text-color", setColorSlotAttr<kSelectTextSlot> },
        { "paragraph-spacing", setWrapperAttr<&CTextWrapper::setParagraphSpacing> },
        { "text-color", setColorSlotAttr<kTextSlot> },
        { "text-color1", setColorSlotAttr<kText1Slot> },
        { "text-color2", setColorSlotAttr<kText2Slot> },
    };
    addAttrSetters(info, setters);
}

CTextView::~CTextView() = default;

// Without an area the scale is 1, so text metrics and height limits stay in unscaled units.
double CTextView::windowScale() const { return area ? area->getScale().totalScale : 1.0; }

double CTextView::frameTime() const { return getFrameTime(); }

CError* CTextView::init()
{
    if (CError* error = CView::init())
        return addError(error, ZEL_HERE, getFullName());
    disabledOpacity = getAttrDouble("disabled-paragraph-opacity");
    separator = getAttrString("separator-char");
    acceptEnter = getAttrBool("is-accept-enter");
    editOnDoubleClick = getAttrBool("is-editbox-on-dblclick");
    // Editing on double click takes precedence: when it is set, both single-click flags stay false
    // whatever their attributes say.
    editOnSingleClick = !editOnDoubleClick && getAttrBool("is-editbox-on-singleclick");
    editOnClick = !editOnDoubleClick && getAttrBool("is-editbox-on-click");
    selectAllOnFocus = getAttrBool("is-select-all-on-focus");
    virtualKeyboardAllowed = getAttrBool("is-virtual-keyboard-allowed");
    sendSameResult = getAttrBool("do-send-same-result");
    updateWhenFocused = getAttrBool("do-update-when-focused");
    maxParagraphLength = getAttrInt("max-paragraph-length");
    if (CError* error = tabGroup::join(*this, tabGroupPath))
        return addError(error, ZEL_HERE, getFullName());

    // Areas are added until at least kSelectionArea + 3 exist; views that already have that many
    // keep theirs.
    while (getAreaCount() < kSelectionArea + 3)
        addArea();

    wrapper = std::make_unique<CTextWrapper>(this);
    // A font object already chosen by the time the wrapper exists is handed to it here.
    if (fontObject) {
        if (CError* error = wrapper->setFontObject(fontObject))
            return addError(error, ZEL_HERE, getFullName());
    }
    wrapper->setPassword(getAttrBool("is-password"));
    wrapper->setReadOnly(getAttrBool("is-read-only"));
    wrapper->setAcceptChars(getAttrString("accept-chars"));
    wrapper->setHighlightPrefix(getAttrString("active-paragraph-prefix"));
    wrapper->setAllowNoParagraphs(getAttrBool("allow-no-paragraphs"));
    wrapped = getAttrBool("is-text-wrapped");
    wrapper->setWrapped(wrapped);
    wrapper->setLongWordsBroken(getAttrBool("is-long-word-broken"));
    wrapper->setEllipsized(getAttrBool("is-text-ellipsized"));
    wrapper->setMaxParagraphLength(maxParagraphLength);

    globalSettings.init(this, CString("ui.global-settings"), emptyString, nullptr, emptyString);
    globalSettings.setRequired(true);

    // A removable paragraph needs both the image set object and the first layer of the glyph's
    // range; either one missing fails init.
    if (getAttrBool("is-paragraph-removable")) {
        CImageSetObject* imageSet = nullptr;
        if (CError* error = findObjectByAttr(imageSet, CString("remove-paragraph-image-set"), false))
            return addError(error, ZEL_HERE, getFullName());
        if (!imageSet)
            return addError(nullptr, ZEL_HERE, getFullName(),
                            "@zelstr_CTextView_init_BadRemoveParagraphImageSet Image set not found");
        const CImageSet* set = imageSet->getImageSet();
        removeGlyph = firstLayer(set ? set->getImage(set->findRange(getAttrString("remove-paragraph-glyph"))) : nullptr);
        if (!removeGlyph)
            return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CTextView_init_BadRemoveGlyph Glyph not found");
    }
    return nullptr;
}

CError* CTextView::initChilds()
{
    if (CError* error = CView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // The text colour slots are set after the base children are initialised, from the attributes
    // as they stand then.
    setColorSlot(kTextSlot, getAttrString("text-color"));
    setColorSlot(kText1Slot, getAttrString("text-color1"));
    setColorSlot(kText2Slot, getAttrString("text-color2"));

    // With a non-empty title this whole block is skipped. Otherwise a dynamic list named by
    // "text-source" is tried first. If it does not resolve, the same attribute is tried as a value
    // list, and then the view's paragraph children are used.
    if (getAttrString("title").isEmpty()) {
        wrapper->clear();
        dynamicList.init(this, emptyString, emptyString, nullptr, CString("text-source"));
        if (dynamicList.resolve()) {
            parentListId = getAttrInt("dynamic-list-parent-id");
            parentItem = getAttrInt("dynamic-list-parent-item");
            dynamicList.listen(CString("dynamic-list-updated"), CString("text-source-update"));
            const CImage* arrow = CImageSetObject::findImage(CString("is.button"), CString("DynListArrow"), false);
            listArrow = firstLayer(arrow);
            if (CError* error = updateFromTextSource())
                return addError(error, ZEL_HERE, getFullName());
        } else {
            // The unresolved dynamic list is cleared, so dynamicSource stays null and valueSource
            // can answer.
            dynamicList.clear();
            valueList.init(this, emptyString, emptyString, nullptr, CString("text-source"));
            valueList.setRequired(getAttrBool("is-text-source-forced"));
            valueList.listen(CString("values-changed"), CString("text-source-update"));
            if (valueList.resolve()) {
                if (CError* error = updateFromTextSource())
                    return addError(error, ZEL_HERE, getFullName());
            } else {
                CStringArray texts;
                collectParagraphChildren(*this, texts);
                for (std::int32_t i = 0; i < texts.count(); ++i)
                    wrapper->addParagraph(texts[i]);
                if (CError* error = updateTextMetrics())
                    return addError(error, ZEL_HERE, getFullName());
            }
        }
    }

    const std::int32_t items = getAttrInt("max-item-count");
    wholeLines = items > 0;
    // The height fits items + 1 lines and items spacings, divided by the window scale. For
    // example, 3 items, ascent + descent 20, spacing 4 and scale 2 give (4 · 20 + 3 · 4) / 2 = 46.
    if (items > 0) {
        const double lineHeight = wrapper->getAscent() + wrapper->getDescent();
        const double spacing = getAttrDouble("paragraph-spacing");
        const double height = (double(items + 1) * lineHeight + double(items) * spacing) / windowScale();
        if (CError* error = setAttrDouble(CString("max-text-height"), height, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    // The selection from the attribute becomes the scroll target, and the deadline is set one unit
    // of frame time ahead.
    wrapper->setSelectedParagraph(getAttrInt("selected-paragraph"));
    scrollTargetParagraph = wrapper->getSelectedParagraph();
    scrollDeadline = frameTime() + 1.0;
    if (area)
        area->requestContentUpdate();
    return nullptr;
}

CDynList* CTextView::dynamicSource() { return dynamicList.resolve(); }

// A resolved dynamic list always wins, so the value list is consulted only without one.
CValueList* CTextView::valueSource() { return dynamicList.resolve() ? nullptr : valueList.resolve(); }

CError* CTextView::updateFromTextSource()
{
    CStringArray items;
    std::int32_t highlighted = -1;
    // Text from the last separator on is dropped; for example, separator "|" turns "Name|42" into
    // "Name". An empty separator keeps the whole item.
    auto cut = [this](const CString& item) {
        const std::int32_t at = separator.isEmpty() ? -1 : item.findLast(separator);
        return at >= 0 ? item.mid(0, at) : item;
    };
    if (CDynList* list = dynamicSource()) {
        listId = list->getSubListId(parentListId, parentItem);
        sourceItems.clear();
        list->clearItemFlags(listId);
        list->getItems(listId, sourceItems);
        for (std::int32_t i = 0; i < sourceItems.count(); ++i) {
            CString item = cut(sourceItems[i]);
            // Items flagged by the dynamic list are marked unavailable through CValueList, the
            // same as value-list items.
            if (list->getItemFlag(listId, i))
                item = CValueList::setItemAvailable(item, false);
            items.add(item);
        }
        highlighted = list->getSelectedItem(listId);
    } else if (CValueList* list = valueSource()) {
        sourceItems = list->getValues();
        const std::int32_t single = getAttrInt("text-source-single-value");
        // A negative "text-source-single-value" shows every value. An index shows that one value,
        // and an empty paragraph when the index is past the end.
        if (single < 0) {
            for (std::int32_t i = 0; i < sourceItems.count(); ++i)
                items.add(cut(sourceItems[i]));
        } else {
            items.add(single < sourceItems.count() ? cut(sourceItems[single]) : CString());
        }
    }

    // With no items the view is disabled, and the paragraphs are replaced by one "no-items-title"
    // paragraph.
    const bool noItems = items.count() == 0;
    if (CError* error = setAttrInt(CString("is-disabled"), noItems ? 1 : 0, true))
        return addError(error, ZEL_HERE, getFullName());
    if (noItems)
        wrapper->clear();
    // Paragraphs are trimmed from the end and then updated in place, so paragraphs whose text is
    // unchanged keep their state.
    while (wrapper->getParagraphCount() > items.count())
        wrapper->removeParagraph(wrapper->getParagraphCount() - 1);
    for (std::int32_t i = 0; i < items.count(); ++i) {
        // Compared with the source text, so that "[N/A]" coming or going re-assigns the
        // paragraph and with it its disabled flag.
        if (i >= wrapper->getParagraphCount())
            wrapper->addParagraph(items[i]);
        else if (!(wrapper->getParagraph(i).sourceText == items[i]))
            wrapper->setParagraphText(i, items[i]);
    }
    if (noItems)
        wrapper->addParagraph(getAttrString("no-items-title"));
    // Only the dynamic list supplies a highlighted item; the other sources leave -1, which changes
    // nothing.
    if (highlighted >= 0)
        wrapper->setHighlightedParagraph(highlighted);
    if (CError* error = updateTextMetrics())
        return addError(error, ZEL_HERE, getFullName());
    syncDrawAreas();
    invalidate();
    if (CError* error = broadcastEvent(CString("text-source-updated"), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::setSelectedParagraph(bool notify)
{
    // The layout is brought up to date before the count and selection are read.
    wrapper->updateLayout();
    const std::int32_t count = wrapper->getParagraphCount();
    const std::int32_t selected = wrapper->getSelectedParagraph();
    // The selection is clamped into the paragraphs: with 3 paragraphs, 5 becomes 2 and -1 becomes
    // 0. With no paragraphs the target is -1.
    const std::int32_t target = count == 0 ? -1 : selected < 0 ? 0 : std::min(selected, count - 1);
    // Nothing happens only when the selection already equals the target and that paragraph is
    // enabled. The event is broadcast before the new selection is set.
    if (target == selected && !wrapper->getParagraph(target).disabled)
        return nullptr;
    if (notify) {
        if (CError* error = broadcastEvent(CString("selected-paragraph-changed"), false))
            return addError(error, ZEL_HERE, getFullName());
    }
    wrapper->setSelectedParagraph(target);
    return nullptr;
}

// --- Attributes

void CTextView::setColorSlot(std::int32_t slot, const CString& name)
{
    // Without a colour table the slot is ignored.
    CViewColorTable* table = getColorTable();
    if (!table)
        return;
    // The table grows to hold the slot; both growing and a new name mark it stale.
    table->setColorName(slot, name);
}

template <std::int32_t Slot>
CError* CTextView::setColorSlotAttr(CObject& object, CAttrValue& value)
{
    // The object is the view whose ClassInfo registered this setter, so the static cast matches
    // its type.
    auto& view = static_cast<CTextView&>(object);
    view.setColorSlot(Slot, value.getString());
    view.invalidate();
    return nullptr;
}

template <auto Set>
CError* CTextView::setWrapperAttr(CObject& object, CAttrValue& value)
{
    (static_cast<CTextView&>(object).wrapper.get()->*Set)(readAttrFor<Set>(value));
    return nullptr;
}

CError* CTextView::attrFontName(CAttrValue& value)
{
    const CString path = value.getString();
    // An empty path is an error rather than a reset to no font.
    if (path.isEmpty())
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    if (path == fontPath)
        return nullptr;
    fontPath = path;
    // The path must name a CFontObject. Once it is found, the wrapper's font and the text metrics
    // are updated, in that order.
    auto* font = dynamic_cast<CFontObject*>(findObjectByPath(path));
    if (!font)
        return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CTextView_attrFontName_NoFont Font '%1' not found.",
                        path);
    fontObject = font;
    if (CError* error = wrapper->setFontObject(font))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = updateTextMetrics())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::attrIsTextWrapped(CAttrValue& value)
{
    // The wrapper is touched only when the flag actually changes.
    if (value.getBool() != wrapped) {
        wrapped = value.getBool();
        wrapper->setWrapped(wrapped);
    }
    return nullptr;
}

CError* CTextView::attrMaxTextHeight(CAttrValue& value)
{
    // The new limit takes effect on the next content update of the area.
    maxTextHeight = value.getDouble();
    if (area)
        area->requestContentUpdate();
    return nullptr;
}

CError* CTextView::attrTextAlignment(CAttrValue& value)
{
    const CString& text = value.getString();
    // Any text other than "left", "right" or "justify", including an empty one, centres the text.
    const std::int32_t alignment = text == "left"      ? CTextWrapper::kLeft
                                   : text == "right"   ? CTextWrapper::kRight
                                   : text == "justify" ? CTextWrapper::kJustify
                                                       : CTextWrapper::kCentre;
    wrapper->setAlignment(alignment);
    invalidate();
    return nullptr;
}

CError* CTextView::attrTextAlignmentV(CAttrValue& value)
{
    // Only "top" is recognised; anything else centres vertically.
    wrapper->setVerticalAlignment(value.getString() == "top" ? CTextWrapper::kTop : CTextWrapper::kMiddle);
    invalidate();
    return nullptr;
}

CError* CTextView::attrTitle(CAttrValue& value)
{
    // While focused, a new title is ignored unless "do-update-when-focused" is set.
    if (focused && !updateWhenFocused)
        return nullptr;
    const CString text = value.getString();
    // A title equal to the only paragraph's display text changes nothing and sends no event.
    if (text == wrapper->getParagraph(0).displayText && wrapper->getParagraphCount() < 2)
        return nullptr;
    title = text;
    // The title replaces every paragraph, including those from a text source.
    wrapper->clear();
    wrapper->addParagraph(title);
    if (CError* error = updateTextMetrics())
        return addError(error, ZEL_HERE, getFullName());
    invalidate();
    // A focused view selects the new text, so the next typing replaces it.
    if (focused)
        wrapper->selectAll(true);
    if (CError* error = broadcastEvent(CString("title-changed"), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::dumpDebug(CObject* object, std::int32_t depth, const CStringArray* extraLines)
{
    CStringArray lines;
    if (extraLines)
        lines = *extraLines;
    // The wrapper's layout lines are added after any lines passed in, then the base dump prints
    // them all.
    wrapper->dumpLayout(lines);
    return CView::dumpDebug(object, depth, &lines);
}

// --- Wrapper owner

double CTextView::getTextScale() const { return windowScale(); }

void CTextView::invalidateTextRect(double x, double y, double width, double height)
{
    // The draw areas are synced before the rectangle is invalidated, so the redraw uses the
    // current areas.
    syncDrawAreas();
    invalidateRect(x, y, width, height);
}

void CTextView::invalidateTextView()
{
    syncDrawAreas();
    invalidate();
}

void CTextView::requestTextLayout()
{
    // Layout requests made before the view has an area do nothing.
    if (area)
        area->requestContentUpdate();
}

} // namespace zel
