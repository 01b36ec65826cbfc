#pragma once

#include "UI/Text/CTextView.h"

namespace zel {

// "ui:status-line-hint": the text of a status line, one line high whatever it shows, so that
// the line never grows over the controls of its window. A hint wider than the line rests at
// its start, slides left at a reading pace until its end shows, rests there and starts again:
// every hint reads whole in the one line.
class CStatusLineHint : public CTextView {
public:
    static CObject* create() { return new CStatusLineHint(); }
    static void initClassInfo(ClassInfo& info);

    // The pace of the slide, in layout units per second (window pixels at 100 %): about eight
    // characters a second, which a reader keeps up with. The rest at the start lets the eye
    // read ahead of the slide, so that a slower reader is not overtaken before the end.
    static constexpr double kPace = 50.0;
    static constexpr double kRestAtStart = 3.0;
    static constexpr double kRestAtEnd = 2.0;

    [[nodiscard]] CError* attrTitle(CAttrValue& value) override;
    [[nodiscard]] CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip) override;
    bool prepare() override;
    [[nodiscard]] virtual CError* onWindowRender();

    // How far the text is drawn left of its place now, and how far it goes to show its end
    // (0 while it fits); window pixels.
    double getShift() const noexcept { return shift; }
    double getTravel() const noexcept { return travel; }

protected:
    double textShift() const override { return shift; }

private:
    // Shows the start of the text and measures how far it slides from there.
    void restart();
    // The distance the text must slide for its last ink to show inside the line.
    double measureTravel();
    // Where the slide is at the frame time.
    double shiftNow() const;
    void followFrames(bool follow);

    double travel = 0.0;
    double shift = 0.0;
    double slideStart = 0.0;
    bool followsFrames = false;
};

} // namespace zel
