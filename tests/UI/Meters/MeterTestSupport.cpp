/*
 * Test support for the meter tests: a builder for visualisation replies in link format, a listener
 * that logs each packet it receives, an editor tree built from UserInterface.xml on the headless
 * platform, and a sector that paints views into a bitmap and counts pixels. CVizReply writes the
 * processor time, then one block per meter (packet count, meter name, framed packets), and feed
 * ends the message with a zero count before handing it to the exchange. CProductEditorTree
 * installs the platform and a clock it drives, starts the root object, finds the exchange and the
 * two meters, and, for a bare instance, gives it parameter definitions and channel counts before
 * anything is painted; its destructor undoes those installs. CPaintedSector draws views into its
 * own bitmap in the editor's pixel space, and its checks read the pixels back.
 */
#include "MeterTestSupport.h"

#include "Audio/AudioParamDef.h"
#include "Audio/AudioVizData.h"
#include "Audio/LinkMessages.h"
#include "Core/Application.h"
#include "Core/MemoryReader.h"
#include "Other/Color.h"
#include "UI/Binding/UIParam.h"
#include "UI/Controls/Pictures/CCaption.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Windows/UIClock.h"
#include "UI/Windows/WindowSharedData.h"
#include "support/PngWriter.h"

#include <cmath>

namespace zel::test {

// The processor time has to come first; every block that add writes follows it.
CVizReply::CVizReply(double processorTime) { EXPECT_EQ(messageOf(writeLinkField(buffer, processorTime)), ""); }

// Writes one meter's block: its packet count, then its name, then each packet framed. The packet's
// band goes into stack and its slot into exportSlot; the scratch buffer is reused for every
// packet.
CVizReply& CVizReply::add(const char* name, const std::vector<CMeterPacket>& packets)
{
    EXPECT_EQ(messageOf(writeLinkField(buffer, std::uint32_t(packets.size()))), "");
    EXPECT_EQ(messageOf(writeLinkField(buffer, CString(name))), "");
    CWriteSeqBuffer scratch;
    for (const CMeterPacket& p : packets) {
        CAudioVizDataMeter packet;
        packet.channel = std::uint32_t(p.channel);
        packet.group = std::uint32_t(p.group);
        packet.stack = std::uint32_t(p.band);
        packet.time = p.time;
        packet.exportSlot = std::uint32_t(p.slot);
        packet.level = p.level;
        packet.peak = p.peak;
        EXPECT_EQ(messageOf(CAudioVizData::writeFramed(buffer, packet, scratch)), "");
    }
    return *this;
}

std::string CVizReply::feed(CVizExchange& exchange)
{
    // A block count of zero ends the message; the bytes are then copied into one contiguous array
    // for the reader, and the exchange's message is returned, empty on success.
    EXPECT_EQ(messageOf(writeLinkField(buffer, std::uint32_t(0))), "");
    std::vector<std::uint8_t> bytes(buffer.getSize());
    buffer.copyTo(bytes.data());
    CMemoryReader reader(bytes.data(), std::int32_t(bytes.size()));
    return messageOf(exchange.processVizData(reader));
}

void CJournalVizListener::receiveVizData(const CString& name, const CAudioVizData& packet)
{
    // Each line reads as name, channel and time, the time in %g form, so 0.5 gives "out 1 0.5".
    char time[32];
    std::snprintf(time, sizeof time, "%g", packet.time);
    journal.push_back(str(name) + " " + std::to_string(std::int32_t(packet.channel)) + " " + time);
}

CProductEditorTree::CProductEditorTree(CObject** instanceRoot, CLinkedInstance* bare)
{
    ensureProduct();
    if (bare) {
        CAudioParamChangeContext direct;
        direct.direct = true;
        // Each listed parameter of the bare instance takes its information from the matching
        // definition under audio.modMain in the shared root; a missing definition fails the test
        // and is skipped.
        for (const char* name : { "uicolor-params.palette", "io-params.in-channel-names", "io-params.group-names",
                                  "io-params.grouping", "io-params.in-routing", "ab-state", "meter-rmstime",
                                  "meter-releasetime", "meter-peaktime" }) {
            const auto* definition = dynamic_cast<const CAudioParamDef*>(
                getSharedRoot()->findObjectByPath(CString("audio.modMain.") + name));
            EXPECT_NE(definition, nullptr) << name;
            if (definition)
                bare->product.param(name).setInfo(definition->getInfo(), nullptr, &direct);
        }
        countsBase = bare->base;
        // Counts are served from this tree's provider until the destructor detaches it.
        countsBase->setDataProvider(&counts);
    }
    // The platform and the clock are installed before the root starts, so every object the XML
    // creates uses them.
    CPlatform::install(&platform);
    overrideUIClock(&clock);
    clock.set(100.0);
    EXPECT_EQ(messageOf(CApplication::initRootObject(root, "")), "");
    // The instance root has to be set before the XML loads, since the interface objects it creates
    // connect through it.
    EXPECT_EQ(messageOf(root->setAttrPtr("BaseConnectorRootPtr", instanceRoot, false)), "");
    EXPECT_EQ(messageOf(root->loadXMLData(CString("UserInterface.xml"), true)), "");
    exchange = find<CVizExchange>("ui.viz-exchange");
    outMeter = find<CLevelMeterSimple>("ui.main-window.out-panel.level-meter-simple");
    clipperMeter = find<CLevelMeterSimple>("ui.main-window.clipper-panel.level-meter-simple");
    EXPECT_TRUE(exchange && outMeter && clipperMeter);
    pollLink();
    if (countsBase) {
        // The counts are sent only after the first poll, once the editor's clients are on the
        // link, and a second poll delivers them.
        countsBase->sendInternalChannelCount(kAllClients);
        countsBase->sendGroupCount(kAllClients);
        countsBase->sendIOChannelCounts(kAllClients);
        pollLink();
    }
    givePaletteData();
    layOut();
}

void CProductEditorTree::givePaletteData()
{
    // A palette block without records: every colour takes the description's values.
    CWriteSeqBuffer buffer;
    ASSERT_EQ(buffer.writeU32(1), nullptr);
    ASSERT_EQ(buffer.writeString(CString()), nullptr);
    CByteBuffer block;
    ASSERT_EQ(messageOf(buffer.moveTo(block)), "");
    auto* proxy = find<CUIParam>("ui.palette.ui-param-palette");
    ASSERT_NE(proxy, nullptr);
    // The raw block is set between beginChange and endChange so that it arrives as one change; the
    // poll then sends it over the link.
    proxy->beginChange(false, 0, nullptr, false);
    proxy->setRawData(0, 0, static_cast<CByteBuffer&&>(block));
    proxy->endChange(false);
    pollLink();
}

CProductEditorTree::~CProductEditorTree()
{
    // The root goes first, while the platform and clock it was built on are still installed.
    if (root)
        root->release();
    if (countsBase)
        countsBase->setDataProvider(nullptr);
    overrideUIClock(nullptr);
    CPlatform::install(nullptr);
}

void CProductEditorTree::pollLink()
{
    auto* connector = find<CParamInterfaceClientConnectorUni>("ui.interface-client-connector");
    ASSERT_NE(connector, nullptr);
    EXPECT_EQ(messageOf(connector->poll()), "");
}

// Up to ten turns, each advancing the clock by tick, pumping the loop and polling the link; the
// loop ends early once a turn ran nothing and a second pump runs nothing either.
void CProductEditorTree::settle(double tick)
{
    for (int turn = 0; turn < 10; ++turn) {
        clock.advance(tick);
        const int ran = loop.pump();
        pollLink();
        if (ran == 0 && loop.pump() == 0)
            break;
    }
}

void CProductEditorTree::layOut()
{
    auto* window = find<CView>("ui.main-window");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(messageOf(window->updateViewArea()), "");
}

std::unique_ptr<CPaintedSector> CProductEditorTree::paintMainWindow(const char* picture, double scale)
{
    // Advancing the clock by a tenth of a second and pumping lets timed work run before the layout
    // is taken.
    clock.advance(0.1);
    loop.pump();
    layOut();
    // The sector is the main window's 480 x 192 points scaled, so a scale of 2 gives 960 x 384
    // pixels.
    auto sector = std::make_unique<CPaintedSector>(0, 0, std::int32_t(480 * scale), std::int32_t(192 * scale));
    sector->paintTree(*find<CView>("ui.main-window"));
    sector->save(picture);
    return sector;
}

CPaintedSector::CPaintedSector(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    EXPECT_EQ(bitmap.setSize(width, height, true), nullptr);
    context.windowRect = { x, y, width, height };
    context.clip = { 0, 0, width, height };
    context.target = &bitmap;
}

void CPaintedSector::paint(CView& view)
{
    view.prepare();
    // The shared window data must prepare its layers before any view renders.
    static_cast<CWindowSharedData*>(view.getRoot()->findObjectByPath(CString("ui.window-shared-data")))
        ->prepareLayers(0);
    // The renderer clips each view to its drawing area: a view that fills "its" clip (a
    // disabled face, a layer at an opacity) fills that area only, not the whole sector.
    const CDrawingArea* drawing = view.getArea(1);
    if (!drawing)
        return;
    const CPixelRect& area = drawing->current;
    // The view's area is moved into the sector's coordinates and cut to the bitmap: with the
    // sector at (0, 0, 480, 192), an area at x 500 gives an empty clip and the view is not drawn.
    context.clip = CPixelRect { area.x - context.windowRect.x, area.y - context.windowRect.y, area.width, area.height }
                       .intersect(bitmap.getBounds());
    if (!context.clip.isEmpty())
        view.renderView(context);
}

void CPaintedSector::paintTree(CView& view)
{
    // Hidden views and everything under them stay out of the window.
    if (view.area && !view.area->isEffectivelyVisible())
        return;
    // Parents are drawn before their children, so children end up on top.
    paint(view);
    for (std::int32_t i = 0; i < view.getChildCount(); ++i)
        if (auto* child = dynamic_cast<CView*>(view.getChild(i)))
            paintTree(*child);
}

void CPaintedSector::save(const char* name) const { leavePicture(pictureFolder() + name, bitmap); }

std::int32_t CPaintedSector::countFullShade(CView& view, std::int32_t slot, int tolerance, const CLayoutRect& area) const
{
    view.getColorTable()->update();
    const CColor* colour = view.getColorTable()->getColor(slot);
    if (!colour || !colour->getRamp())
        return 0;
    // Entry 255 of the colour's ramp is taken as its full shade; its first three bytes are
    // compared with each pixel's, each within the tolerance.
    const auto* full = reinterpret_cast<const std::uint8_t*>(colour->getRamp() + 255);
    // The area is clamped to the bitmap: a left edge at 10.5 truncates to 10, and a right edge at
    // 10.5 + 20 rounds up to 31.
    const std::int32_t left = std::max(0, std::int32_t(area.x) - context.windowRect.x);
    const std::int32_t top = std::max(0, std::int32_t(area.y) - context.windowRect.y);
    const std::int32_t right = std::min(bitmap.getWidth(), std::int32_t(std::ceil(area.x + area.width)) - context.windowRect.x);
    const std::int32_t bottom =
        std::min(bitmap.getHeight(), std::int32_t(std::ceil(area.y + area.height)) - context.windowRect.y);
    std::int32_t count = 0;
    for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = left; x < right; ++x) {
            const std::uint8_t* p = bitmap.pixelAt(x, y);
            count += std::abs(p[0] - full[0]) <= tolerance && std::abs(p[1] - full[1]) <= tolerance
                && std::abs(p[2] - full[2]) <= tolerance;
        }
    return count;
}

void CPaintedSector::expectCaptionsInked(CView& tree) const
{
    if (tree.area && !tree.area->isEffectivelyVisible())
        return;
    // Titles that are pictures and captions without a colour of their own draw no text ink.
    auto* caption = dynamic_cast<CCaption*>(&tree);
    const bool isText = caption && !caption->getRenderer().text.isEmpty()
        && caption->getRenderer().text.find(CString("[IMG=")) != 0 && !caption->getAttrString("text-color").isEmpty();
    if (isText) {
        // Slot 0 with a tolerance of 24 must match at least one pixel in the caption's area.
        EXPECT_GT(countFullShade(*caption, 0, 24), 0) << str(caption->getFullName()) << " shows no ink of its colour";
    }
    for (std::int32_t i = 0; i < tree.getChildCount(); ++i)
        if (auto* child = dynamic_cast<CView*>(tree.getChild(i)))
            expectCaptionsInked(*child);
}

std::string summaryOf(const CLevelMeterSimple& meter)
{
    // Joins the meter's sum-peak and sum-value readouts with one space between them.
    return str(meter.getAttrString("sum-peak")) + " " + str(meter.getAttrString("sum-value"));
}

} // namespace zel::test
