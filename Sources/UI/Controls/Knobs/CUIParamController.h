#pragma once

#include "Audio/CountedArray.h"
#include "Core/Target.h"
#include "UI/Binding/UIParamUndoGroup.h"
#include "UI/Views/DragInfo.h"
#include "UI/Views/View.h"

#include <cstdint>
#include <map>

namespace zel {

class CAudioInterfaceClient;
class CControlSurfaceExtern;
class CGlobalSettings;
class CUIParam;

// "ui:ui-param-controller": turns the gestures of a parameter control into normalised values
// of one or several consecutive elements of its proxy ("ui-param"). A drag moves them by
// scaling around a centre, by shifting, or sets them outright; the whole drag is one undo
// entry; with the multi-group flag (set by the multi-change display) the same element moves
// in every active group; with "update-fps" the writes of a drag wait for the next tick of a
// refresh timer. An external control surface ("control-surface") sets that rate in place of
// "update-fps" and may hold elements out of scale drags. Draws nothing. Main thread only.
class CUIParamController : public CView {
public:
    enum Mode : std::uint32_t { kScale = 0, kShift = 1, kAbsolute = 2 };
    static constexpr std::uint32_t kNone = 0xffffffffu;

    static CObject* create() { return new CUIParamController(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    void detachListeners() override;
    bool prepare() override { return true; }

    [[nodiscard]] virtual CError* attrUpdateFps(CAttrValue& value);
    [[nodiscard]] virtual CError* onAdvanceScale(CAttrMap& params);
    [[nodiscard]] virtual CError* onAdvanceShift(CAttrMap& params);
    [[nodiscard]] virtual CError* onFinishScale();
    [[nodiscard]] virtual CError* onFinishShift();
    [[nodiscard]] virtual CError* onScale(CAttrMap& params);
    [[nodiscard]] virtual CError* onStartScale(CAttrMap& params);
    [[nodiscard]] virtual CError* onStartShift(CAttrMap& params);
    [[nodiscard]] virtual CError* onUpdateTimer();

    // --- The gestures of the controls; errors on the way are logged

    void beginEdit(std::uint32_t mode, std::uint32_t first, std::int32_t count, CUIParamController* master,
                   bool useAxis, std::uint8_t axis);
    void applyDrag(bool fine, bool invert, bool limit);
    void setAllValues(double value);
    void endEdit();
    // One wheel step, an undo entry of its own.
    void applyWheel(std::uint32_t first, std::int32_t count, bool fine, double delta);
    void resetElements(std::uint32_t first, std::int32_t count);
    void scaleElements(std::uint32_t first, std::int32_t count, double factor);
    // A linked control's proxy joins the open edit's undo entry.
    void addLinkedParam(CUIParam* param);

    CUIParam* getParam();
    bool isEditing() const noexcept { return editing; }
    double getSensitivity() const noexcept { return sensitivity; }
    CDragInfo& getDragInfo() noexcept { return dragInfo; }
    const CCountedArray<std::int32_t>& getActiveGroups() const noexcept { return activeGroups; }

    // Written by the controls: the slider replaces the factor after beginEdit, the
    // multi-change display sets the flag while it is shown.
    double dragFactor = 0.0;
    bool isMultiGroupEnabled = false;

private:
    bool resolveReferences();
    // Settles a request without an explicit range: every element (or the count proxy's).
    void settleRange(std::uint32_t& first, std::int32_t& count);
    std::int32_t defaultCount();
    double scaleCentre();
    void collectActiveGroups();
    void openChangeGroup();
    // Writes the element's value in the current group and moves it by the same amount in
    // every other active group.
    void writeValue(std::int32_t element, double value);
    // A dragged value on a discrete parameter snaps to whole plain units, and stays within
    // the plain range when asked.
    double adjustDragged(double value);
    bool isDiscrete();
    [[nodiscard]] CError* setRefreshRate(std::int32_t fps);
    void flushPending();
    CGlobalSettings* settings();
    // The readout is looked up once, at the first scale edit.
    void resolveScaleReadout();

    CUIParam* param = nullptr;
    CUIParam* countParam = nullptr;
    CControlSurfaceExtern* controlSurface = nullptr;
    CObject* scaleReadout = nullptr;
    bool scaleReadoutLooked = false;
    CObject* refreshTimer = nullptr;
    CTarget<CUIParamController*> forcedMaster;
    CTarget<CGlobalSettings*> globalSettings;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    CUIParamUndoGroup undoGroup;
    bool hasUndoGroup = false;
    CDragInfo dragInfo;
    CUIParamController* master = nullptr;
    CCountedArray<std::int32_t> activeGroups;
    std::map<std::int32_t, double> pendingValues;
    CCountedArray<double> startValues;
    std::uint32_t mode = kShift;
    std::uint32_t firstElement = 0;
    std::int32_t elementCount = 0;
    double centre = 0.5;
    double sensitivity = 1.0;
    std::uint8_t valueIndex = 0;
    std::uint8_t dragAxis = 1;
    bool editing = false;
    bool changeGroupOpen = false;
    bool cursorHandling = false;
    bool isAxisZero = false;
    bool isParamMinMaxEnabled = false;
    bool useFirstElementReset = false;
    bool isVertical = true;
};

} // namespace zel
