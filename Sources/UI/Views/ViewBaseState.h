#pragma once

#include "UI/Views/ViewBasePlacement.h"
#include "UI/Views/ViewStateTable.h"

namespace zel {

// The layer of every view that gives it named states: the look is the view's own attribute
// values overlaid by those of the active states, in name order. "opacity", "width" and
// "height" ease over the state's "duration", the colour state and the image-set range
// crossfade over its "morph-duration", everything else changes at once. The same table holds
// the view's commands by event name.
class CViewBaseState : public CViewBasePlacement {
public:
    ~CViewBaseState() override;
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;

    // The time of morphs in seconds; the view layer gives the window tree's frame clock.
    virtual double getFrameTime() const { return 0.0; }
    [[nodiscard]] virtual CError* onSetState(CAttrMap& params);
    [[nodiscard]] virtual CError* onTimer();
    [[nodiscard]] virtual CError* onUnsetState(CAttrMap& params);

    // Names separated by blanks; nothing happens on a view without a table.
    [[nodiscard]] CError* setState(const CString& names, bool immediate);
    [[nodiscard]] CError* unsetState(const CString& names, bool immediate);
    [[nodiscard]] CError* toggleState(const CString& name, bool immediate);
    bool isStateActive(const CString& name) const;

    // Done by the view's "ui:view-state" and "ui:view-command" children as they start and go;
    // the table is made on the first.
    [[nodiscard]] CError* registerViewState(const CString& stateName, CViewState* state);
    void unregisterViewState(const CString& stateName);
    [[nodiscard]] CError* registerCommand(const CString& eventName, CViewCommand* command);
    void unregisterCommand(const CString& eventName, CViewCommand* command);
    // Runs the commands bound to the event, in registration order; params may be null. A
    // command that releases this view (or other commands) ends (or skips) the rest.
    [[nodiscard]] CError* runCommand(const CString& eventName, CAttrMap* params);
    bool hasCommand(const CString& eventName) const;

    // Null until a state or command registers.
    CViewStateTable* getStateTable() const noexcept { return stateTable; }
    // The object named by the root view's "window", resolved from this view; null for none.
    CObject* findWindowObject() const;

protected:
    CViewStateTable& ensureStateTable();
    // Recomputes the look from the base values and the active states and starts the morphs.
    [[nodiscard]] CError* startMorph(bool immediate);

private:
    // The index of a command in a list; -1 when it is not there.
    static std::int32_t findCommand(const CViewCommandList* list, const CViewCommand* command);
    [[nodiscard]] CError* addViewState(CViewState& state, CAttrMap& out);
    [[nodiscard]] CError* startMorphChannel(CMorphChannel& channel, double duration, const CString& targetText);
    [[nodiscard]] CError* stepMorphChannels();
    [[nodiscard]] CError* stepMorphChannel(CMorphChannel& channel);
    [[nodiscard]] CError* startColorMorph(const CViewVisualState& target, double morphDuration);
    void stepColorMorph();
    // Listens to the window's render ticks as "timer", or runs "state-ready" when idle.
    [[nodiscard]] CError* followMorph();

    CViewStateTable* stateTable = nullptr;
    bool childsReady = false; // through initChilds: state changes now apply
};

} // namespace zel
