// The product's parameter bridges against an instance, and the status line's notices for
// offline rendering and a changed latency: shown only while the instance says so, at the
// line's right end beside the hint, with a picture of the line left for a look.

#include "ProductEditorFixture.h"

#include "Audio/AudioParam.h"
#include "Core/Application.h"
#include "UI/Binding/ParamBridge.h"

#include <set>

using namespace zel;
using namespace zel::test;

namespace {

constexpr const char* kStatusLine = "ui.main-window.status-strip.status-line";

class ProductStatusLineTest : public CProductEditorTest {
protected:
    void SetUp() override
    {
        writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);
        CProductEditorTest::SetUp();
    }

    std::vector<CParamBridge*> bridges()
    {
        std::vector<CParamBridge*> found;
        CObject* ui = find("ui");
        for (std::int32_t i = 0; ui && i < ui->getChildCount(); ++i)
            if (auto* bridge = dynamic_cast<CParamBridge*>(ui->getChild(i)))
                found.push_back(bridge);
        return found;
    }

    CView& view(const std::string& path)
    {
        auto* found = dynamic_cast<CView*>(find(path));
        EXPECT_NE(found, nullptr) << path;
        return *found;
    }
    static const CLayoutRect& rect(CView& of) { return of.area->getDeliveredTotal(); }
};

TEST_F(ProductStatusLineTest, EveryBridgeNamesAParameterAndReceivesItsDescription)
{
    // The parameters the editor follows, the host's and the wrapper's among them.
    const char* const expected[] = {
        "modPlinkar.ingain", "modPlinkar.hardness", "modPlinkar.residue", "modPlinkar.outgain",
        "ab-state", "bypass-enable", "groupsel",
        "channel-counts", "instance-name", "host-track-name",
        "host-oversampling-mode", "host-offline", "host-latency-change",
        "io-params.in-channel-names", "io-params.group-names", "io-params.show-all-channels",
        "io-params.in-routing", "io-params.out-routing", "io-params.grouping", "io-params.channel-group-solo",
        "uicolor-params.palette", "uicolor-params.mode-name",
        "meter-rmstime", "meter-releasetime", "meter-peaktime",
    };
    std::set<std::string> bridged;
    for (CParamBridge* bridge : bridges()) {
        EXPECT_EQ(str(bridge->getAttrString("interface-client")), "ui.interface-client");
        bridged.insert(str(bridge->getAttrString("param")));
    }
    for (const char* name : expected)
        EXPECT_EQ(bridged.count(std::string("plugin.modMain.") + name), 1u) << name;

    // A bare instance lacks the descriptions that the graph and the wrapper give; the graph
    // binds them from the processor's definitions, which must exist for every bridge.
    CAudioParamNameRemaps remaps;
    remaps.add(CAudioParamNameRemap { CString("plugin"), CString("audio") });
    for (CParamBridge* bridge : bridges())
        if (!bridge->hasParamInfo()) {
            const CString name = bridge->getAttrString("param");
            EXPECT_TRUE(instance.product.collector->getParam(name).bindInfo(remaps, nullptr, nullptr)) << str(name);
        }
    settle();
    for (CParamBridge* bridge : bridges())
        EXPECT_TRUE(bridge->hasParamInfo()) << str(bridge->getAttrString("param"));
}

TEST_F(ProductStatusLineTest, TheNoticesShowWhileTheHostSaysSoAndTheHintTakesTheRest)
{
    struct Case {
        const char* param;
        const char* notice;
    } cases[] = {
        { "host-offline", "ui.main-window.status-strip.status-line.frame" },
        { "host-latency-change", "ui.main-window.status-strip.status-line.frame-latency-view.frame-latency" },
    };
    // Before the instance describes its host parameters, the switches read 0 and hide both.
    for (const Case& c : cases)
        EXPECT_TRUE(view(c.notice).getAttrBool("is-hidden")) << c.notice;
    describeHostParams();

    CView& line = view(kStatusLine);
    CView& hint = view(std::string(kStatusLine) + ".hint");
    const double fullHint = rect(hint).width;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        CView& notice = view(c.notice);
        EXPECT_TRUE(notice.getAttrBool("is-hidden"));
        EXPECT_FALSE(str(notice.getAttrString("hint")).empty()) << "the status line says what it means";

        hostSets(c.param, 1.0);
        EXPECT_FALSE(notice.getAttrBool("is-hidden"));
        const CLayoutRect& shown = rect(notice);
        EXPECT_GT(shown.width, 20.0) << "wide enough for its title";
        EXPECT_LE(shown.x + shown.width, rect(line).x + rect(line).width);
        EXPECT_GE(shown.y, rect(line).y);
        EXPECT_LE(shown.y + shown.height, rect(line).y + rect(line).height);
        EXPECT_LE(rect(hint).x + rect(hint).width, shown.x) << "the hint ends where the notice begins";

        hostSets(c.param, 0.0);
        EXPECT_TRUE(notice.getAttrBool("is-hidden"));
        EXPECT_EQ(rect(hint).width, fullHint) << "a hidden notice leaves the hint its room";
    }
}

TEST_F(ProductStatusLineTest, PictureOfTheStatusLineWithBothNotices)
{
    // At the largest size, so that the small titles can be judged.
    editor.reset();
    writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.75"), nullptr);
    editor = std::make_unique<CProductEditorTree>(&instance.product.root, &instance);
    describeHostParams();
    hostSets("host-offline", 1.0);
    hostSets("host-latency-change", 1.0);
    // A hint beside them, as the line shows it while the mouse rests on a control.
    CView& hint = view(std::string(kStatusLine) + ".hint");
    EXPECT_EQ(messageOf(hint.setAttrString("title", CString("Swap between plug-in's A and B states."), true)), "");
    editor->layOut();
    CView& line = view(kStatusLine);
    const CLayoutRect& at = rect(line);
    const double width = rect(view("ui.main-window")).width;
    EXPECT_EQ(width, 480 * 1.75);
    CPaintedSector sector(0, std::int32_t(at.y) - 8, std::int32_t(width), std::int32_t(at.height) + 14);
    sector.paintTree(view("ui.main-window"));
    sector.save("status-line-notices.png");
    writeAppDataString(appDataLocal, CString("ui-scale"), CString("1.0"), nullptr);

    // From the right end: "Offline", then "Latency changed", then the hint.
    const std::string offline = std::string(kStatusLine) + ".frame";
    const std::string latency = std::string(kStatusLine) + ".frame-latency-view.frame-latency";
    EXPECT_EQ(str(view(offline + ".title").getAttrString("title")), "Offline");
    EXPECT_EQ(str(view(latency + ".title").getAttrString("title")), "Latency changed");
    const CLayoutRect& right = rect(view(offline));
    EXPECT_NEAR(right.x + right.width, at.x + at.width - 3 * 1.75, 1.0) << "at the line's right end";
    EXPECT_LE(rect(view(latency)).x + rect(view(latency)).width, right.x);
    EXPECT_LE(rect(hint).x + rect(hint).width, rect(view(latency)).x);
    // Each notice is filled with its own colour: inside its edge, behind and between the
    // letters of its title, a good part of it shows.
    for (const std::string& notice : { offline, latency }) {
        CLayoutRect centre = rect(view(notice));
        const double edge = 4.0 * 1.75;
        centre.x += edge;
        centre.y += edge;
        centre.width -= 2.0 * edge;
        centre.height -= 2.0 * edge;
        EXPECT_GT(sector.countFullShade(view(notice), 0, 24, centre), std::int32_t(centre.width * centre.height / 5))
            << notice << " is not filled with its colour";
    }
    sector.expectCaptionsInked(line);
}

} // namespace
