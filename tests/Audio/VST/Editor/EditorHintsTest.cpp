// Hints as the user meets them in the editor on a private X server, bare and with a window
// manager, through XTest: with the pointer resting on each view that has a hint in the main
// window, the settings and the preset manager, the window's status line shows it in its one
// line, which keeps its place below the controls and covers none of them, the one under the
// pointer among them; a hint wider than the line slides through to its end while the pointer
// rests. A label window closed by its Copy or Paste leaves no hint of its buttons behind.

#include "OpenEditorFixture.h"

#include "UI/Controls/Pictures/CStatusLineHint.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Views/ViewArea.h"
#include "UI/Windows/WindowLinks.h"
#include "support/Conversions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zel::test {
namespace {

constexpr const char* kGainReadout = "ui.main-window.clipper-panel.ingain-readout";

std::string rectText(const CLayoutRect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height);
}

class EditorHints : public COpenEditorTest {
protected:
    static CStatusLineHint* statusLineOf(CView& window)
    {
        return dynamic_cast<CStatusLineHint*>(
            window.findObjectByPath(CString::concat(".", window.getAttrString("window-status-path"))));
    }

    // The hint the status line shows with the pointer on a view: the nearest one up its
    // parents, unless a disabled view on the way says why it is disabled.
    static std::string hintOf(CViewLink* view)
    {
        for (; view; view = view->getParentView()) {
            const CObject& object = view->getViewObject();
            if (view->isViewDisabled() && !object.getAttrString("hint-disabled").isEmpty())
                return str(object.getAttrString("hint-disabled"));
            if (!object.getAttrString("hint").isEmpty())
                return str(object.getAttrString("hint"));
        }
        return {};
    }

    // The views of the window with a hint, shown and topmost at their middle: its controls.
    static std::vector<CView*> controlsOf(CView& window)
    {
        std::vector<CView*> found;
        CWindowLink* link = window.getViewWindow();
        const std::function<void(CView&)> collect = [&](CView& view) {
            if (view.getRootViewOfTree() != &window || (view.area && !view.area->isEffectivelyVisible()))
                return;
            const CLayoutRect& clip = view.getLastClip();
            if (!view.getAttrString("hint").isEmpty() && clip.width >= 2.0 && clip.height >= 2.0) {
                CViewLink* under = link->findViewAtPixel(clip.x + clip.width / 2, clip.y + clip.height / 2, true, false);
                while (under && under->getViewObject().getAttrString("hint").isEmpty())
                    under = under->getParentView();
                if (under && &under->getViewObject() == &view)
                    found.push_back(&view);
            }
            for (std::int32_t i = 0; i < view.getChildCount(); ++i)
                if (auto* inner = dynamic_cast<CView*>(view.getChild(i)))
                    collect(*inner);
        };
        collect(window);
        return found;
    }

    // A point of the window where no view has a hint, on the screen.
    std::optional<CScreenPoint> placeWithoutHint(CView& window)
    {
        CWindowLink* link = window.getViewWindow();
        const CLayoutRect& box = window.getLastTotal();
        for (double down = 0.05; down < 1.0; down += 0.1)
            for (double across = 0.05; across < 1.0; across += 0.1)
                if (hintOf(link->findViewAtPixel(box.x + box.width * across, box.y + box.height * down, true, false)).empty())
                    return driver->pointOf(window, across, down);
        return std::nullopt;
    }

    // With the pointer resting on each control of the window, its status line shows the
    // control's hint in the line's one place, clear of every control. Returns the control whose
    // hint is wider than the line and has the least to go, or null.
    CView* checkHintsOf(CView& window, const std::string& name)
    {
        SCOPED_TRACE(name);
        CStatusLineHint* status = statusLineOf(window);
        auto* line = status ? dynamic_cast<CView*>(status->getParent()) : nullptr;
        EXPECT_NE(line, nullptr) << "no status line";
        if (!line)
            return nullptr;
        const CLayoutRect place = line->getLastClip();
        std::vector<CView*> controls;
        for (CView* control : controlsOf(window))
            if (!control->isInside(line->getFullName()))
                controls.push_back(control);
        EXPECT_GE(controls.size(), 5u);
        for (CView* control : controls)
            EXPECT_FALSE(overlap(place, control->getLastClip()))
                << "the status line " << rectText(place) << " covers " << str(control->getFullName());

        CWindowLink* link = window.getViewWindow();
        CView* quickest = nullptr;
        double quickestTravel = 0.0;
        for (CView* control : controls) {
            const CScreenPoint at = driver->centreOf(*control);
            const CLayoutRect& clip = control->getLastClip();
            const std::string hint = hintOf(link->findViewAtPixel(clip.x + clip.width / 2, clip.y + clip.height / 2, true, false));
            SCOPED_TRACE(hint);
            driver->moveTo(driver->pointOf(window, 0.01, 0.01));
            driver->moveTo(at);
            EXPECT_TRUE(driver->runUntil("the hint in the status line", [&] { return str(status->getAttrString("title")) == hint; }))
                << "the status line shows \"" << str(status->getAttrString("title")) << "\"";
            EXPECT_TRUE(driver->runUntil("the window laid out and painted with the hint",
                                         [&] { return CEditorDriver::isQuiet(window); }));
            const CLayoutRect& now = line->getLastClip();
            EXPECT_TRUE(now.x == place.x && now.y == place.y && now.width == place.width && now.height == place.height)
                << "the line moved or grew to " << rectText(now) << " from " << rectText(place);
            EXPECT_FALSE(overlap(status->getLastClip(), clip)) << "the hint covers the control under the pointer";
            if (status->getTravel() > 0.0 && (!quickest || status->getTravel() < quickestTravel)) {
                quickest = control;
                quickestTravel = status->getTravel();
            }
        }
        driver->moveTo(driver->pointOf(window, 0.01, 0.01));
        return quickest;
    }

    // While the pointer rests on the control, its hint, wider than the line, shows its start,
    // then slides on to show its end.
    void expectTheHintToSlideToItsEnd(CView& window, CView& control, const std::string& name)
    {
        CStatusLineHint* status = statusLineOf(window);
        ASSERT_NE(status, nullptr);
        driver->moveTo(driver->centreOf(control));
        EXPECT_TRUE(driver->runUntil("the hint to show its start", [&] {
            return status->getTravel() > 0.0 && status->getShift() == 0.0;
        }));
        const double scale = window.area->getScale().totalScale;
        const auto slide = std::chrono::milliseconds(std::lround(
            1000.0 * (CStatusLineHint::kRestAtStart + status->getTravel() / (CStatusLineHint::kPace * scale))));
        EXPECT_TRUE(driver->runUntil("the hint to slide on", [&] { return status->getShift() > 0.0; }, slide + kWaitDeadline));
        driver->picture(CEditorDriver::nativeOf(&window), named("hints-" + name + "-sliding"));
        EXPECT_TRUE(driver->runUntil("the hint's end to show", [&] { return status->getShift() == status->getTravel(); },
                                     slide + kWaitDeadline));
        EXPECT_TRUE(driver->runUntil("the end painted", [&] { return CEditorDriver::isQuiet(window); }));
        const auto& drawn = status->getPreparedLines();
        const CLayoutRect& shown = status->getLastClip();
        EXPECT_TRUE(!drawn.empty() && !drawn.front().glyphs.empty()
                    && drawn.front().glyphs.back().right <= shown.x + shown.width)
            << "the hint's end is cut";
        driver->picture(CEditorDriver::nativeOf(&window), named("hints-" + name + "-end"));
        driver->moveTo(driver->pointOf(window, 0.01, 0.01));
    }

    const CAppDataEntryGuard restoreBanks { "shared-banks" };
};

TEST_P(EditorHints, EveryHintReadsWholeInOneLineThatCoversNoControl)
{
    CView* main = driver->viewAt("ui.main-window");
    ASSERT_NE(main, nullptr);
    checkHintsOf(*main, "main");

    // The pointer on the status line makes it change sides, within a strip of its own.
    CStatusLineHint* status = statusLineOf(*main);
    ASSERT_NE(status, nullptr);
    auto* line = dynamic_cast<CView*>(status->getParent());
    const CLayoutRect place = line->getLastClip();
    const std::string before = str(line->getAttrString("placement"));
    driver->moveTo(driver->pointOf(*line, 0.05, 0.5));
    ASSERT_TRUE(driver->runUntil("the line to change sides", [&] { return str(line->getAttrString("placement")) != before; }));
    ASSERT_TRUE(driver->runUntil("the window laid out and painted", [&] { return CEditorDriver::isQuiet(*main); }));
    const CLayoutRect& now = line->getLastClip();
    EXPECT_TRUE(now.x == place.x && now.y == place.y && now.width == place.width && now.height == place.height)
        << "the line moved to " << rectText(now) << " from " << rectText(place);
    driver->picture(CEditorDriver::nativeOf(main), named("hints-main-status-line-entered"));

    const COpenedWindow settings = driver->openSettings();
    ASSERT_TRUE(settings);
    checkHintsOf(*settings.root, "settings");
    ASSERT_TRUE(driver->closeSettings());

    // With the Session Bank selected, where the buttons say most.
    const COpenedWindow manager = driver->openFrom("ui.main-window.preset-manager-button");
    ASSERT_TRUE(manager);
    auto* banks = dynamic_cast<CTextView*>(manager.root->findObjectByPath(CString(".c.banks.frame.list")));
    ASSERT_NE(banks, nullptr);
    driver->clickAt(driver->centreOfRow(*banks, 0));
    ASSERT_TRUE(driver->runUntil("the Session Bank selected", [&] { return banks->getWrapper().getSelectedParagraph() == 0; }));
    CView* wide = checkHintsOf(*manager.root, "preset-manager");
    ASSERT_NE(wide, nullptr) << "no hint is wider than the manager's line";
    expectTheHintToSlideToItsEnd(*manager.root, *wide, "preset-manager");
}

// After Copy or Paste closes the label window, the pointer on a place of the main window
// without a hint leaves the status line empty.
TEST_P(EditorHints, AClosedLabelWindowLeavesNoHintOfItsButtons)
{
    CView* main = driver->viewAt("ui.main-window");
    ASSERT_NE(main, nullptr);
    CStatusLineHint* status = statusLineOf(*main);
    ASSERT_NE(status, nullptr);
    const std::optional<CScreenPoint> bare = placeWithoutHint(*main);
    ASSERT_TRUE(bare) << "every place of the main window has a hint";
    driver->moveTo(*bare);
    ASSERT_TRUE(driver->runUntil("an empty status line", [&] { return status->getAttrString("title").isEmpty(); }))
        << "the place shows \"" << str(status->getAttrString("title")) << "\"";

    for (const char* button : { ".copy", ".paste" }) {
        SCOPED_TRACE(button);
        driver->moveTo(driver->centreOf(kGainReadout));
        user->click(3);
        CView* window = nullptr;
        ASSERT_TRUE(driver->runUntil("the label window", [&] {
            window = windowOpenedBy(*driver->viewAt(kGainReadout));
            return driver->isShown(window);
        }));
        ASSERT_TRUE(driver->waitUntilDrawn(*window->getWindow()));
        const auto* view = dynamic_cast<const CView*>(window->findObjectByPath(CString(button)));
        ASSERT_NE(view, nullptr);
        const std::string hint = str(view->getAttrString("hint"));
        ASSERT_FALSE(hint.empty());
        const xcb_window_t native = CEditorDriver::nativeOf(window);
        driver->moveTo(driver->centreOf(*view));
        ASSERT_TRUE(driver->runUntil("the button's hint", [&] { return str(status->getAttrString("title")) == hint; }));
        driver->clickAt(driver->centreOf(*view));
        ASSERT_TRUE(driver->runUntil("the window to close", [&] {
            return windowOpenedBy(*driver->viewAt(kGainReadout)) == nullptr && !driver->isShown(native);
        }));
        driver->moveTo(*bare);
        EXPECT_TRUE(driver->runUntil("the status line to empty", [&] { return status->getAttrString("title").isEmpty(); }))
            << "it shows \"" << str(status->getAttrString("title")) << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(, EditorHints, ::testing::Values(false, true), windowManagerRunName);

} // namespace
} // namespace zel::test
