#pragma once

// What the meter tests share: the product's editor description loaded beside a product
// instance (its exchange, group selector and two meters live), on the headless platform
// with a clock that moves only when the test says; visualisation replies written with the
// link's own writer; a listener that journals what the exchange hands it; and painting of
// views into a sector that can be saved as a picture.

#include "Core/RunLoop.h"
#include "Other/LinkTransportUni.h"
#include "Other/Registry/ParamInterfaceTestSupport.h"
#include "Platform/HeadlessPlatform.h"
#include "UI/Binding/UIParamTestSupport.h"
#include "UI/Controls/ReadOuts/CLevelMeterSimple.h"
#include "UI/Meters/VizExchange.h"
#include "UI/Raster/DrawContext.h"
#include "UI/Raster/LinearBitmap.h"

#include <memory>
#include <string>
#include <vector>

namespace zel::test {

constexpr const char* kOutMeterSource = "plugin.modMain.modMeterOut";
constexpr const char* kClipperMeterSource = "plugin.modMain.modPlinkar.modPlinkarMeter";

// One meter packet as the processor frames it: linear level and peak.
struct CMeterPacket {
    std::int32_t channel = 0;
    double level = 0.0;
    double peak = 0.0;
    double time = 0.0;
    std::int32_t group = 0;
    std::int32_t band = 0;
    std::int32_t slot = -1;
};

// A "viz-data" reply: the processor's time, then groups of packets under their names.
class CVizReply {
public:
    explicit CVizReply(double processorTime);
    CVizReply& add(const char* name, const std::vector<CMeterPacket>& packets);
    // Ends the reply and hands it to the exchange; the error's first line, "" for none.
    std::string feed(CVizExchange& exchange);

private:
    CWriteSeqBuffer buffer;
};

// Journals "name channel time" for every packet and "reset" for every reset.
class CJournalVizListener final : public CVizListener {
public:
    void reset() override { journal.push_back("reset"); }
    void receiveVizData(const CString& name, const CAudioVizData& packet) override;

    std::vector<std::string> journal;
};

// The editor tree of the product's description, with the run loop, UI clock and headless
// platform of a test, linked to an instance whose root `instanceRoot` points at. An instance
// without a processing graph lacks the descriptions of the palette, routing and A/B parameters
// and the channel counts, which the graph and the wrapper give; `bare` gets them as a stereo
// instance would give them.
class CPaintedSector;

class CProductEditorTree {
public:
    explicit CProductEditorTree(CObject** instanceRoot, CLinkedInstance* bare = nullptr);
    ~CProductEditorTree();
    CProductEditorTree(const CProductEditorTree&) = delete;
    CProductEditorTree& operator=(const CProductEditorTree&) = delete;

    template <typename T>
    T* find(const char* path)
    {
        return root ? dynamic_cast<T*>(root->findObjectByPath(CString(path))) : nullptr;
    }
    // Runs what the instance queued for the editor.
    void pollLink();
    // Runs what is posted and what the instance answers until both are quiet: posted events
    // first, so that a store's notification reaches the windows before an answer of the
    // instance sent meanwhile (a file dialog's answer takes a few turns: the panel shows, its
    // result is raised, the request closes). With a `tick`, the clock moves on by it before
    // each turn, for what waits on timers.
    void settle(double tick = 0.0);
    // The palette parameter as a first start leaves it, so that colours have their shades.
    void givePaletteData();
    // Lays out the main window again.
    void layOut();
    // Paints the main window after its next tick (state looks finish there), at the window's
    // size for the scale, into a picture of the tests' folder; returns the painted sector.
    std::unique_ptr<CPaintedSector> paintMainWindow(const char* picture, double scale = 1.0);

    CHeadlessPlatform platform;
    CCountsProvider counts;
    CAudioInterfaceBase* countsBase = nullptr;
    CManualClock clock;
    CRunLoop loop { &clock };
    CObject* root = nullptr;
    CVizExchange* exchange = nullptr;
    CLevelMeterSimple* outMeter = nullptr;
    CLevelMeterSimple* clipperMeter = nullptr;
};

// A sector of the window, cleared to black, where views are painted as the render loop does.
class CPaintedSector {
public:
    CPaintedSector(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // Prepares the view and the tree's tinted images, then paints it.
    void paint(CView& view);
    // Paints the view, then the views under it in tree order, as a window shows them.
    void paintTree(CView& view);
    void save(const char* name) const;
    // Pixels inside the view's last clip (or inside `area`, in window pixels) within
    // `tolerance` per channel of the full shade of the colour in slot `slot` of its colour table.
    std::int32_t countFullShade(CView& view, std::int32_t slot, int tolerance) const
    {
        return countFullShade(view, slot, tolerance, view.getLastClip());
    }
    std::int32_t countFullShade(CView& view, std::int32_t slot, int tolerance, const CLayoutRect& area) const;
    // Every visible caption under the view with a title shows ink of its text colour inside
    // its own rectangle; fails the test naming each one that does not.
    void expectCaptionsInked(CView& tree) const;

    CLinearBitmap bitmap;
    CDrawContext context;
};

// The summary texts of a meter: "sum-peak sum-value".
std::string summaryOf(const CLevelMeterSimple& meter);

} // namespace zel::test
