// The keyboard in hosts that route it their own way, as GTK hosts do: they pass every key their
// windows get on to the editor.

#include "EditorDriver.h"
#include "EditorHostFixture.h"
#include "OpenEditorFixture.h"
#include "Platform/PlatformWindow.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowCocoaContent.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <string>

namespace zel::test {
namespace {

// Keysyms and views of the tests below; the names are each test's own (the test programs
// compile as one batch).
namespace hostKeys {
enum : std::uint32_t { kLetter = 0x61, kTab = 0xff09, kReturn = 0xff0d };
constexpr const char* kReadout = "ui.main-window.clipper-panel.hardness-readout";
constexpr const char* kNoControl = "ui.main-window.status-strip.status-line.hint";
} // namespace hostKeys

// A click on a readout opens its field, which takes the keys.
void openField(CEditorDriver& driver, const char* readout) { EXPECT_TRUE(driver.openForTyping(*driver.viewAt(readout))); }

// The editor open in a host that passes every key its window gets on to the editor.
class EditorHostKeys : public COpenEditorTest {
protected:
    void beforeEditorOpens() override { socket->passKeysOn(); }
};

// One key press in such a host: what the editor has no use for goes to the host once, comes
// back once, and stops there. An editor that passed on the keys the host passed on would send
// them back and forth for as long as the session lasts.
TEST_P(EditorHostKeys, OneKeyPressMakesABoundedNumberOfEvents)
{
    struct CCase {
        const char* name;
        std::function<void(CEditorDriver&)> before;
        std::uint32_t keysym;
        int keysToTheHost; // what the host gets of the press and the release, and passes back
    };
    const auto giveTheEditorTheKeyboard
        = [](CEditorDriver& driver) { driver.clickAt(driver.centreOf(hostKeys::kNoControl)); };
    const CCase cases[] = {
        { "Tab with no field open", giveTheEditorTheKeyboard, hostKeys::kTab, 2 },
        { "Return after a value typed into a readout",
          [](CEditorDriver& driver) {
              openField(driver, hostKeys::kReadout);
              driver.type({ 0x34u, 0x32u });
          },
          hostKeys::kReturn, 1 },
        { "a plain key with no responder",
          [&](CEditorDriver& driver) {
              giveTheEditorTheKeyboard(driver);
              driver.mainWindow()->getContentView()->window()->makeFirstResponder(nullptr);
          },
          hostKeys::kLetter, 2 },
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.before(*driver);
        const CXEmbedSocketStandIn::CTraffic before = socket->traffic();
        driver->tap(c.keysym);
        const auto more = [&](const CXEmbedSocketStandIn::CTraffic& now) {
            return std::make_pair(now.keysReceived - before.keysReceived, now.keysPassedOn - before.keysPassedOn);
        };
        EXPECT_TRUE(driver->runUntil("the host to pass the keys back", [&] {
            return more(socket->traffic()).second >= c.keysToTheHost;
        }));
        // Rounds through the editor and the host: keys going back and forth would add up.
        for (int round = 0; round < 2; ++round)
            driver->settle();
        EXPECT_EQ(more(socket->traffic()), std::make_pair(c.keysToTheHost, c.keysToTheHost));
    }
}

INSTANTIATE_TEST_SUITE_P(, EditorHostKeys, ::testing::Values(false, true), windowManagerRunName);

} // namespace
} // namespace zel::test
