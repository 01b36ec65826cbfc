// The product's own preset manager window: opened from the editor's main window, it lists
// the instance's programs and the shared banks, and its error events open message windows.

#include "PresetTestSupport.h"

#include "Core/Application.h"
#include "UI/CTextView.h"
#include "UI/WindowOpener.h"

#include <fstream>

namespace zel::test {

namespace {

const CCreatorTableRecord buttonStandIn[] = {
    { "ui:button", CView::create, CView::initClassInfo },
    { "", nullptr, nullptr },
};

class ProductPresetWindowTest : public CPresetWindowTest {
protected:
    void SetUp() override
    {
        // The window's buttons are of the editor's button class; a plain view stands in where
        // the program has none, since these tests raise the buttons' events themselves.
        if (!CObject::findCreator(CString("ui:button"))) {
            ASSERT_EQ(messageOf(CApplication::registerCreators(buttonStandIn)), "");
        }
        ASSERT_NO_FATAL_FAILURE(CPresetWindowTest::SetUp());
    }

    CPresetManager* openFromTheEditor()
    {
        auto* opener = editor->find<CView>("ui.main-window.preset-manager-button");
        EXPECT_NE(opener, nullptr);
        if (!opener)
            return nullptr;
        CAttrMap release;
        EXPECT_EQ(messageOf(opener->runEvent(CString("mouse-release"), release)), "");
        settle();
        for (std::int32_t i = 0; i < opener->getChildCount(); ++i)
            if (auto* manager = dynamic_cast<CPresetManager*>(opener->getChild(i)))
                return manager;
        return nullptr;
    }
};

TEST_F(ProductPresetWindowTest, OpensFromTheEditorOnTheInstancesRegistry)
{
    CPresetManager* manager = openFromTheEditor();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(manager->getListenId(), CPresetManager::kNotListening);
    EXPECT_EQ(rowsOf(*manager, true)[0], "Session Bank");
    CStringArray programs;
    std::int32_t current = -1;
    instance.product.master->getProgramNames(false, programs, current);
    EXPECT_EQ(rowsOf(*manager, false).size(), std::size_t(programs.count()));
    for (std::int32_t i = 0; i < CPresetManager::kBankButtonCount; ++i)
        EXPECT_NE(manager->getBankButton(i), nullptr) << i;
    for (std::int32_t i = 0; i < CPresetManager::kPresetButtonCount; ++i)
        EXPECT_NE(manager->getPresetButton(i), nullptr) << i;

    EXPECT_EQ(messageOf(manager->updateViewArea()), "");
    CPaintedSector sector(0, 0, 430, 240);
    sector.paintTree(*manager);
    sector.save("preset-manager.png");
}

TEST_F(ProductPresetWindowTest, AFileErrorAsksForItsMessageWindow)
{
    CPresetManager* manager = openFromTheEditor();
    ASSERT_NE(manager, nullptr);
    log.clear();
    const std::string junk = folder() + "junk.cbf";
    std::ofstream(junk) << "not a bank";
    panel.answers.push_back({ junk });
    EXPECT_EQ(messageOf(manager->runEvent(CString("bank-load"))), "");
    settle();
    // The message window is the error window engineer's template; the request names it.
    const auto* opener = editor->find<CWindowOpener>("ui.window-shared-data.window-opener");
    ASSERT_NE(opener, nullptr);
    bool asked = opener->getRequestCount() > 0;
    for (const std::string& line : log.lines)
        asked = asked || line.find("ui:win-message") != std::string::npos;
    EXPECT_TRUE(asked);
}

} // namespace

} // namespace zel::test
