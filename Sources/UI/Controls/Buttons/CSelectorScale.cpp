/*
 * Keeps a drop-down button in step with the "scale" attribute and turns a chosen entry into a
 * stored factor. The attribute handlers and initChilds go through updateButton, which titles the
 * button and selects the matching entry. "select-scale" and "scale-usesr" go through applyScale,
 * which checks and clamps the factor and writes it to the shared attribute. When the host gives no
 * scale, applyScale also wraps that write in window events.
 */
#include "UI/Controls/Buttons/CSelectorScale.h"

#include "Core/Rounding.h"
#include "Core/SharedAttribute.h"
#include "Core/UIScale.h"
#include "UI/Binding/ValueList.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowSharedData.h"

#include <cmath>

namespace zel {

void CSelectorScale::initClassInfo(ClassInfo& info)
{
    CView::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "scale", CSelectorScale, attrScale);
    ZEL_ATTR_HANDLER(info, "scale2", CSelectorScale, attrScale2);
    ZEL_ATTR_HANDLER(info, "scale-usesr", CSelectorScale, attrScaleUsesr);
    ZEL_EVENT_HANDLER_PARAMS(info, "select-scale", CSelectorScale, onSelectScale);
}

CError* CSelectorScale::initChilds()
{
    if (CError* error = CView::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // Targets are bound only here, after the base children exist, so the updateButton call below
    // is the first one that can find the button.
    dropdownButton.init(this, emptyString, emptyString, nullptr, "dropdown-button-path");
    sharedAttr.init(this, emptyString, emptyString, nullptr, "shared-attribute");
    sharedAttr2.init(this, emptyString, emptyString, nullptr, "shared-attribute2");
    if (CError* error = updateButton())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CString CSelectorScale::percentText(double scale)
{
    // Rounded to a whole percent: 1.333 gives 133.3 and so "133%".
    return CString::fromInt(roundToInt64(scale * 100.0)) + "%";
}

CString CSelectorScale::storedText(double scale)
{
    return CString::fromFixed(roundToInt64(scale * 10000.0), 4);
}

CError* CSelectorScale::updateButton()
{
    // Unbound (null) while the attribute handlers run before initChilds.
    CObject* button = dropdownButton.resolve();
    if (!button)
        return nullptr;
    // The size the editor has, also where the stored setting is damaged.
    const CString percent = percentText(clampUIScale(getAttrDouble("scale")));
    if (CError* error = button->setAttrString("title", percent, true))
        return addError(error, ZEL_HERE, getFullName());

    auto* titles = dynamic_cast<CValueList*>(findObjectByPath(".ui-scale-titles"));
    if (!titles)
        return nullptr;
    const CStringArray& entries = titles->getValues();
    for (std::int32_t i = 0; i < entries.count(); ++i) {
        // Entries are "label;factor", and the label before the last ';' is compared with the
        // title, so "125%;1.25" cut at 4 gives "125%". The first match sets "selected-item"; with
        // no match the previous selection stays.
        const std::int32_t cut = entries[i].findLast(";");
        if (cut >= 0 && entries[i].mid(0, cut) == percent) {
            if (CError* error = button->setAttrInt("selected-item", i, true))
                return addError(error, ZEL_HERE, getFullName());
            break;
        }
    }
    return nullptr;
}

CError* CSelectorScale::attrScale(CAttrValue&)
{
    return updateButton();
}

CError* CSelectorScale::attrScale2(CAttrValue&)
{
    return updateButton();
}

CError* CSelectorScale::attrScaleUsesr(CAttrValue&)
{
    if (CError* error = updateButton())
        return addError(error, ZEL_HERE, getFullName());
    // Also pushes the current "scale" through applyScale, so it reaches the shared attribute.
    return applyScale(getAttrDouble("scale"));
}

CError* CSelectorScale::onSelectScale(CAttrMap& params)
{
    const CAttrValue* text = params.get("text");
    CStringArray parts;
    if (text)
        text->getString().split(parts, ';', false, true);
    // Anything but exactly two parts, including a missing "text", is ignored; "125%;1.25" yields
    // the factor 1.25 from the second part.
    if (parts.count() != 2)
        return nullptr;
    bool isNumber = false;
    const double scale = parts[1].toDouble(&isNumber);
    if (!isNumber)
        return nullptr;
    return applyScale(scale);
}

CError* CSelectorScale::applyScale(double scale)
{
    // 0, negatives, infinities and NaN are dropped before clamping.
    if (!(std::isfinite(scale) && scale > 0.0))
        return nullptr;
    scale = clampUIScale(scale);
    CSharedAttribute* shared = sharedAttr.resolve();
    if (!shared || !sharedAttr2.resolve())
        return nullptr;
    const double hostScale = getRoot() ? getRoot()->getAttrDouble("VisualScale") : 0.0;
    // True when the host scale is exactly 0, which is also the case with no root; no finite
    // non-zero value passes this test.
    const bool noHostScale = std::fabs(hostScale) <= std::fabs(hostScale) * 2.2204461e-16;
    // Mode 1 goes to the windows before the store and mode 2 after it.
    if (noHostScale) {
        if (CError* error = notifyWindows(1))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (CError* error = shared->storeValue(storedText(scale)))
        return addError(error, ZEL_HERE, getFullName());
    if (noHostScale) {
        if (CError* error = notifyWindows(2))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CSelectorScale::notifyWindows(std::int32_t mode)
{
    auto* shared = dynamic_cast<CWindowSharedData*>(findObjectByPath("ui.window-shared-data"));
    if (!shared)
        return nullptr;
    // Copied: a window may leave the list while it lays itself out.
    const CStringArray windows(shared->getWindowList());
    for (const CString& name : windows) {
        // Names that no longer resolve to a window renderer are skipped; the first failing event
        // stops the remaining windows.
        auto* window = dynamic_cast<CWindowRenderer*>(findObjectByPath(name));
        if (!window)
            continue;
        CAttrMap params;
        params.getOrAdd("mode").setInt(mode);
        if (CError* error = window->runEvent("update-window-scale", params))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

} // namespace zel
