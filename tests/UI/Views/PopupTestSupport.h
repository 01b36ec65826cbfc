#pragma once

// What the tests of this folder share: a window renderer that journals what views ask of it,
// a view that paints a colour per colour row, and a fixture with the tree of PopupTest.xml on
// the headless platform, a clock the test moves and a log console.

#include "support/UITreeFixture.h"

#include "Other/Color.h"
#include "UI/Views/View.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/WindowSharedData.h"

#include <string>
#include <vector>

namespace zeltest {
extern const zel::CResourceRecord popupTestResources[];
}

namespace zel::test {

// Every journaled event appends "<short name of the window's root view>.<event>".
inline std::vector<std::string>& popupJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// "test:window-renderer": a window that registers with the shared data while it lives,
// journals "close-window", "popup-changed" and "popup-close", closes through the window closer and, when the close
// is performed, has its root view released later, as the renderer does.
class CJournalWindow : public CWindowRenderer {
public:
    static CObject* create() { return new CJournalWindow(); }
    static void initClassInfo(ClassInfo& info);

    CError* initChilds() override;
    // A stand-in: no native window opens.
    CError* onContentReady() override { return nullptr; }
    CError* onCloseWindow() override;
    CError* onPopupChanged(CAttrMap& params) override;
    CError* onPerformCloseWindow() override;
    CError* onPopupClose() override;

private:
    CWindowSharedData* shared() const;
    CError* note(const char* event);
};

// "test:popup-root": the root view of a popup; its "window" names its own window renderer
// by full name, as the popup templates of the description do.
class CPopupRoot : public CView {
public:
    static CObject* create() { return new CPopupRoot(); }

    CError* init() override;
};

// "test:paint-view": fills its whole clip with red on colour row 0 and blue on any other
// row, and remembers the range name it was last drawn with.
class CPaintView : public CView {
public:
    static CObject* create() { return new CPaintView(); }

    void draw(CDrawContext& context) override;

    static const CColor& red();
    static const CColor& blue();
    CString lastRangeName;
    std::int32_t drawCount = 0;
};

extern const CCreatorTableRecord popupTestCreators[];

class CPopupTest : public CUITreeTest {
protected:
    void SetUp() override;

    void loadTree();
    template <typename T = CView>
    T& object(const char* path)
    {
        return *dynamic_cast<T*>(root->findObjectByPath(CString(path)));
    }
    CWindowSharedData& shared() { return object<CWindowSharedData>("ui.window-shared-data"); }
};

} // namespace zel::test
