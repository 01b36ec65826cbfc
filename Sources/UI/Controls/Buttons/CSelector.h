#pragma once

#include "Core/Target.h"
#include "UI/Views/View.h"

#include <cstdint>
#include <vector>

namespace zel {

class CSharedAttribute;
class CValueList;

// A row of generated buttons, one per title of the value list "button-title-list" (else
// "button-count" buttons titled "?"), of which at most one is active. Each button ("button"
// + index, from the run-time template "button-tag") carries the whole title as "real-title"
// and shows it up to the last "separator-char"; its view commands raise "button-released",
// "button-enter", ... with its "index" on the selector. The buttons are made again whenever
// the title list changes; when the title under the active index changed, the first button
// becomes the active one. Main thread only.
class CSelector : public CView {
public:
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* initChilds() override;

    [[nodiscard]] virtual CError* reapplyActiveButton();
    [[nodiscard]] virtual CError* setActiveButton(std::int32_t index, bool byUser);
    [[nodiscard]] virtual CError* attrActiveButton(CAttrValue& value);
    [[nodiscard]] virtual CError* onButtonEnter() { return nullptr; }
    [[nodiscard]] virtual CError* onButtonExit() { return nullptr; }
    [[nodiscard]] virtual CError* onButtonCancelledR() { return nullptr; }
    [[nodiscard]] virtual CError* onButtonPressedR() { return nullptr; }
    [[nodiscard]] virtual CError* onButtonReleased(CAttrMap& params);
    [[nodiscard]] virtual CError* onButtonReleasedR() { return nullptr; }
    [[nodiscard]] virtual CError* onButtonXbutton() { return nullptr; }
    [[nodiscard]] virtual CError* onRebuildButtons();
    [[nodiscard]] virtual CError* checkActiveTitle(const CString& previousTitle);

    [[nodiscard]] CError* rebuildButtons();

    std::int32_t getActiveIndex() const noexcept { return activeIndex; }
    std::int32_t getButtonCount() const noexcept { return std::int32_t(buttons.size()); }
    CObject* getButton(std::int32_t i) const noexcept { return buttons[std::size_t(i)]; }

protected:
    // -2 matches no index, so the first selection always runs.
    std::int32_t activeIndex = -2;
    std::vector<CObject*> buttons; // children of the selector

private:
    [[nodiscard]] CError* makeButton(std::int32_t index, const CStringArray& titles, CAttrMap& attrs);
    // The text after the last separator, or all of it.
    CString afterSeparator(const CString& title) const;

    CTarget<CValueList*> titleList;
    CString separatorChar;
};

// The frame-rate choice (class tag "ui:selector-fps"): a click stores the button's title in
// the shared attribute "shared-attribute"; "value" (bound to that attribute) selects the
// button whose title reads as the same whole number, or none.
class CSelectorFPS : public CSelector {
public:
    static CObject* create() { return new CSelectorFPS(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* setActiveButton(std::int32_t index, bool byUser) override;
    [[nodiscard]] virtual CError* attrValue(CAttrValue& value);

    [[nodiscard]] CError* selectByValue();

private:
    CTarget<CSharedAttribute*> sharedAttr;
};

} // namespace zel
