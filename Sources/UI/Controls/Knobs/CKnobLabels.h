#pragma once

#include "Audio/CountedArray.h"
#include "Core/Target.h"
#include "UI/Controls/Pictures/CPicture.h"

namespace zel {

class CCaption;
class CValueList;

// "ui:knob-labels": the ring of value labels a knob shows around itself: one caption per
// title of its value list ".scale", on a 252-degree arc of "label-radius" units around the
// knob's rotation centre (the parent's "center-x", "center-y"), over a background picture
// aligned on the knob. With "use-small-circles" only every third slot holds a caption and
// the background is not drawn. Main thread only, but for draw.
class CKnobLabels : public CPicture {
public:
    static CObject* create() { return new CKnobLabels(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip) override;
    void draw(CDrawContext& context) override;

    // Event "scale-values-change": the captions are made again from the list.
    [[nodiscard]] virtual CError* onScaleValuesChange();

    // One slot per value; null for the slots that small-circle mode leaves empty.
    const CCountedArray<CCaption*>& getLabels() const noexcept { return labels; }

private:
    [[nodiscard]] CError* layoutLabels();
    [[nodiscard]] CError* matchSlotsTo(std::int32_t count);
    void placeLabels();

    bool isLabelListDirty = false;
    double centerX = 0.0;
    double centerY = 0.0;
    CCountedArray<CCaption*> labels;
    double labelRadius = 0.0;
    CTarget<CValueList*> scaleList;
    bool useSmallCircles = false;
};

} // namespace zel
