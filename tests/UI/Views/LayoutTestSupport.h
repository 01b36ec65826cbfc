#pragma once

#include "Core/Error.h"
#include "UI/Views/ViewArea.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// Stands in for a view: records what its area delivers and can answer content requests.
class CFakeView : public CViewAreaUpdateHandler {
public:
    explicit CFakeView(const char* viewName = "") { name = viewName; }

    CError* handleViewAreaUpdate(const CLayoutRect& newTotal, const CLayoutRect& newClip) override
    {
        ++deliveries;
        total = newTotal;
        clip = newClip;
        if (onDelivery)
            return onDelivery();
        return CViewAreaUpdateHandler::handleViewAreaUpdate(newTotal, newClip);
    }

    CError* updateContentSize() override
    {
        ++contentUpdates;
        return onContent ? onContent() : nullptr;
    }

    CLayoutRect total;
    CLayoutRect clip;
    int deliveries = 0;
    int contentUpdates = 0;
    std::function<CError*()> onDelivery;
    std::function<CError*()> onContent;
};

// A view with its area, owned together; children are destroyed before their parents.
struct CAreaView {
    CFakeView view;
    std::unique_ptr<CViewArea> area;

    CAreaView(const char* name, CViewArea* parent, bool scrolling = false)
        : view(name), area(new CViewArea(&view, parent, scrolling))
    {
    }
};

// A tree of test views built in order; destroyed in reverse.
class CTestTree {
public:
    ~CTestTree()
    {
        while (!views.empty())
            views.pop_back();
    }

    CViewArea& add(const char* name, CViewArea* parent, bool scrolling = false)
    {
        views.push_back(std::make_unique<CAreaView>(name, parent, scrolling));
        return *views.back()->area;
    }
    // Destroys a view that has no children left.
    void remove(const CViewArea& area)
    {
        for (auto it = views.begin(); it != views.end(); ++it) {
            if ((*it)->area.get() == &area) {
                views.erase(it);
                return;
            }
        }
    }
    CFakeView& view(std::size_t i) { return views[i]->view; }
    CViewArea& area(std::size_t i) { return *views[i]->area; }
    std::size_t size() const { return views.size(); }

private:
    std::vector<std::unique_ptr<CAreaView>> views;
};

// A 400 × 300 root at scale 1, and views hung under it.
struct CLayoutFixture : ::testing::Test {
    CTestTree tree;
    CViewArea& root = tree.add("root", nullptr);

    CLayoutFixture()
    {
        root.setWidth(400.0);
        root.setHeight(300.0);
    }
    // A child with a placement and, unless negative, an absolute width and height.
    CViewArea& add(CViewArea& parent, std::int32_t placement, double width, double height, const char* name = "view",
                   bool scrolling = false)
    {
        CViewArea& a = tree.add(name, &parent, scrolling);
        a.setPlacement(placement);
        if (width >= 0)
            a.setWidth(width);
        if (height >= 0)
            a.setHeight(height);
        return a;
    }
    static CFakeView& viewOf(const CViewArea& area) { return *static_cast<CFakeView*>(area.getHandler()); }
};

inline void expectRect(const CLayoutRect& r, double x, double y, double w, double h, const std::string& what = "")
{
    EXPECT_DOUBLE_EQ(r.x, x) << what;
    EXPECT_DOUBLE_EQ(r.y, y) << what;
    EXPECT_DOUBLE_EQ(r.width, w) << what;
    EXPECT_DOUBLE_EQ(r.height, h) << what;
}

// Runs a pass and fails the test on an error.
inline void layOut(CViewArea& area)
{
    CError* error = area.updateLayout();
    CString text;
    EXPECT_FALSE(takeErrorText(error, text, true)) << text.text();
}

} // namespace zel::test
