// The product's meters fed by a plug-in instance that processes audio: the editor's exchange
// asks at its frame rate, the instance's meters answer through the link, and the readouts
// show the levels that the test works out from its own signal.

#include "Audio/Wrapper/WrapperTestSupport.h"
#include "MeterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel::test {

namespace {

class EndToEndMeterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wrapper = CTestWrapper::make();
        instanceRoot = wrapper->getInstanceRoot();
        editor = std::make_unique<CProductEditorTree>(&instanceRoot);
        ASSERT_TRUE(editor->exchange && editor->outMeter && editor->clipperMeter);
    }

    // A stereo sine of the given peak level (dBFS), 997 Hz at 44.1 kHz, for `seconds`.
    static std::vector<Values> sine(double dbfs, double seconds)
    {
        const double amplitude = std::pow(10.0, dbfs / 20.0);
        Values x(std::size_t(seconds * 44100.0));
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = amplitude * std::sin(2.0 * std::numbers::pi * 997.0 * double(i) / 44100.0);
        return { x, x };
    }

    static double peakDb(const Values& x)
    {
        double peak = 0.0;
        for (double v : x)
            peak = std::max(peak, std::fabs(v));
        return 20.0 * std::log10(peak);
    }

    // Plays the signal in blocks of 512 while the editor ticks at 40 frames a second, each
    // tick asking the instance for data and taking its answer.
    void play(const std::vector<Values>& signal)
    {
        constexpr std::size_t kTickSamples = 44100 / 40;
        const std::size_t n = signal[0].size();
        for (std::size_t start = 0; start < n; start += kTickSamples) {
            const auto from = std::ptrdiff_t(start);
            const auto to = std::ptrdiff_t(std::min(n, start + kTickSamples));
            const std::vector<Values> part = { Values(signal[0].begin() + from, signal[0].begin() + to),
                                               Values(signal[1].begin() + from, signal[1].begin() + to) };
            wrapper->run(part, 512, true, false);
            editor->clock.advance(0.025);
            ASSERT_EQ(messageOf(editor->exchange->onTimer()), "");
            editor->pollLink();
        }
    }

    static double readout(const CLevelMeterSimple& meter, const char* attr)
    {
        return CString(meter.getAttrString(attr)).toDouble();
    }

    std::unique_ptr<CTestWrapper> wrapper;
    CObject* instanceRoot = nullptr;
    std::unique_ptr<CProductEditorTree> editor;
};

TEST_F(EndToEndMeterTest, TheReadoutsShowWhatTheInstanceMeasured)
{
    // At -6 dBFS the hard clipper (the default hardness) passes the sine untouched.
    const std::vector<Values> quiet = sine(-6.0, 0.6);
    play(quiet);
    EXPECT_NEAR(readout(*editor->outMeter, "sum-peak"), peakDb(quiet[0]), 0.05)
        << str(editor->outMeter->getAttrString("sum-peak"));
    EXPECT_EQ(str(editor->clipperMeter->getAttrString("sum-peak")), "0.00") << "no reduction";

    // At +6 dB the clipper holds the peaks at full scale: the gain at the largest sample. The
    // meter's release between the sampled peaks of a frame lifts it by hundredths of a dB.
    const std::vector<Values> loud = sine(6.0, 0.6);
    play(loud);
    EXPECT_NEAR(readout(*editor->clipperMeter, "sum-peak"), -peakDb(loud[0]), 0.1)
        << str(editor->clipperMeter->getAttrString("sum-peak"));
    for (std::int32_t c = 0; c < 2; ++c)
        EXPECT_EQ(editor->clipperMeter->lampFraction(c, 5), 1.0) << "6 dB lights the deepest row";

    CPaintedSector sector(0, 0, 480, 192);
    for (const char* view : { "ui.main-window.panel", "ui.main-window.mark" })
        sector.paint(*editor->find<CView>(view));
    sector.paintTree(*editor->clipperMeter);
    sector.paintTree(*editor->outMeter);
    sector.save("editor-meters.png");
}

} // namespace

} // namespace zel::test
