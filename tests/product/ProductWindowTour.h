#pragma once

// The windows a user reaches from a window of the product's editor: each one that a popup
// command of its views opens (run as the click or the error raises it), and what that one
// opens in turn, to a depth. Each is visited while it is open and closed again before the next; each command
// once a tour, so a window that several views open is visited once. Windows are found by
// walking the trees, so a window added to the description is visited by itself.

#include "ProductEditorFixture.h"

#include "UI/Controls/ReadOuts/CReadOut.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewCommand.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

// The root views of every window in the tree, open or opened under another one.
inline void collectWindowRoots(CObject& object, std::vector<CView*>& roots)
{
    auto* view = dynamic_cast<CView*>(&object);
    if (view && view->getRootViewOfTree() == view)
        roots.push_back(view);
    for (std::int32_t i = 0; i < object.getChildCount(); ++i)
        collectWindowRoots(*object.getChild(i), roots);
}

// Every run-time template of the tree, by the object it makes: what tells the windows apart.
inline std::map<const CObject*, std::string> runTimeTemplateNames(const CObject& root)
{
    std::map<const CObject*, std::string> names;
    std::function<void(const CObject&)> collect = [&](const CObject& object) {
        for (const auto& entry : object.getRunTimeTemplates())
            names[entry.value] = str(entry.key);
        for (std::int32_t i = 0; i < object.getChildCount(); ++i)
            collect(*object.getChild(i));
    };
    collect(root);
    return names;
}

// The on-screen keyboard that the field opened, if it did.
inline CView* keyboardOf(CTextView& field)
{
    for (std::int32_t i = field.getChildCount() - 1; i >= 0; --i)
        if (auto* view = dynamic_cast<CView*>(field.getChild(i)); view && view->getAttrBool("is-root-view"))
            return view;
    return nullptr;
}

// Each enabled readout of the window that is typed into in an edit box, as a click opens the
// box, with the box's field focused as the click leaves it (its text selected, and the virtual
// keyboard opened where the user wants one); `visit` sees each box while it is open, and the
// field loses the focus after it.
inline void forEachEditBox(CProductEditorTree& editor, CView& window, const std::function<void()>& settle,
                           const std::function<void(CReadOut& readout, CView& box, CTextView& field)>& visit)
{
    std::vector<CReadOut*> readouts;
    std::function<void(CObject&)> collect = [&](CObject& object) {
        auto* view = dynamic_cast<CView*>(&object);
        if (view
            && ((view != &window && view->getRootViewOfTree() != &window)
                || (view->area && !view->area->isEffectivelyVisible())))
            return;
        if (auto* readout = dynamic_cast<CReadOut*>(&object);
            readout && !readout->getAttrString("editbox-popup-tag").isEmpty() && !readout->isDisabledInTree())
            readouts.push_back(readout);
        for (std::int32_t i = 0; i < object.getChildCount(); ++i)
            collect(*object.getChild(i));
    };
    collect(window);
    for (CReadOut* readout : readouts) {
        CAttrMap press;
        press.getOrAdd("x").setDouble(10.0);
        press.getOrAdd("y").setDouble(5.0);
        ASSERT_EQ(messageOf(readout->runEvent(CString("mouse-press"), press)), "");
        ASSERT_EQ(messageOf(readout->runEvent(CString("mouse-release"), press)), "");
        ASSERT_EQ(messageOf(readout->updateViewArea()), "");
        editor.layOut();
        settle();
        auto* box = dynamic_cast<CView*>(readout->findObjectByPath(CString(".temp-editbox")));
        auto* field = dynamic_cast<CTextView*>(readout->findObjectByPath(CString(".temp-editbox.readout")));
        ASSERT_TRUE(box && field) << str(readout->getFullName()) << ": a click opens no edit box";
        CAttrMap focus;
        focus.getOrAdd("is-tab").setInt(1);
        ASSERT_EQ(messageOf(field->runEvent(CString("focus"), focus)), "");
        editor.clock.advance(0.1);
        settle();
        ASSERT_EQ(messageOf(window.updateViewArea()), "");
        settle();
        visit(*readout, *box, *field);
        ASSERT_EQ(messageOf(field->runEvent(CString("blur"))), "");
        settle();
    }
}

class CProductWindowTour {
public:
    using Visit = std::function<void(CView& window, const std::string& where)>;

    // `settle` runs what the editor posted until it is quiet.
    CProductWindowTour(CProductEditorTree& editor, std::function<void()> settle, Visit visit)
        : editor(editor), settle(std::move(settle)), visit(std::move(visit))
    {
    }

    // Visits the window, then every window it leads to, `depth` windows deep.
    void run(CView& window, const std::string& where, int depth)
    {
        visit(window, where);
        ++visitedWindows;
        if (depth == 0)
            return;
        std::vector<CViewCommand*> commands;
        collectPopupCommands(window, window, commands);
        for (CViewCommand* command : commands) {
            const std::string name = str(command->getFullName());
            if (!visitedCommands.insert(name).second)
                continue;
            const std::vector<CView*> before = openWindows();
            // Run itself, as its event runs it: an error's event is not one the view takes.
            auto* owner = dynamic_cast<CView*>(command->getParent());
            CAttrMap params;
            EXPECT_EQ(messageOf(command->run(*owner, command->getAttrString("on-event"), &params)), "") << name;
            settle();
            for (CView* opened : openWindows()) {
                if (std::find(before.begin(), before.end(), opened) != before.end())
                    continue;
                run(*opened, where + " > " + name, depth - 1);
                EXPECT_EQ(messageOf(opened->runEvent(CString("close-window"))), "");
                settle();
            }
        }
    }

    std::vector<CView*> openWindows()
    {
        std::vector<CView*> roots;
        collectWindowRoots(*editor.root, roots);
        return roots;
    }

    int visited() const { return visitedWindows; }

private:
    // The commands of the window's shown views that open a popup: on a click, a right click (a
    // value's label window) or an error the view reports (its error window).
    static void collectPopupCommands(CView& window, CObject& object, std::vector<CViewCommand*>& commands)
    {
        if (auto* view = dynamic_cast<CView*>(&object)) {
            if (view != &window && view->getRootViewOfTree() != &window)
                return;
            if (view->area && !view->area->isEffectivelyVisible())
                return;
        }
        auto* command = dynamic_cast<CViewCommand*>(&object);
        const CString onEvent = object.getAttrString("on-event");
        const bool opens = onEvent == "mouse-press" || onEvent == "mouse-release" || onEvent == "mouse-release-r"
            || str(onEvent).starts_with("error-");
        if (command && dynamic_cast<CView*>(object.getParent()) && command->getAttrString("run-event") == "popup-toggle" && opens)
            commands.push_back(command);
        for (std::int32_t i = 0; i < object.getChildCount(); ++i)
            collectPopupCommands(window, *object.getChild(i), commands);
    }

    CProductEditorTree& editor;
    std::function<void()> settle;
    Visit visit;
    std::set<std::string> visitedCommands;
    int visitedWindows = 0;
};

} // namespace zel::test
