/*
 * Declares, as pure interfaces without data, the controller side of a plug-in: the edit controller
 * the host drives for parameters, state and views, the unit and program-list queries a controller
 * may also offer, and the handlers the host implements for the controller to call back. Edits
 * travel from controller to host through IComponentHandler, and structural changes are announced
 * through restartComponent with a mask of RestartFlags. The order of methods in each class is the
 * vtable layout the other side expects, so no member may be moved, inserted between others or
 * removed.
 */
#pragma once

// The edit side: edit controller, parameter information, units and program lists, and the
// host's handlers for edits and program-list changes.

#include "Audio/VST/VstBaseInterfaces.h"

namespace zel::vst {

class IPlugView;

// All 32 bits set: the ParamID that stands for no parameter, so it cannot serve as the id of a
// real one.
inline constexpr ParamID kNoParamId = 0xFFFFFFFF;

struct ParameterInfo {
    // Each flag is a single bit of the int32 flags field, so several combine with bitwise or.
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount; // 0: continuous
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// Flags of IComponentHandler::restartComponent.
enum RestartFlags : int32 {
    // Each flag is one bit, so one restartComponent call can announce several changes:
    // kParamValuesChanged | kLatencyChanged gives 4 | 8 = 12.
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
    kKeyswitchChanged = 1 << 10,
    kParamIDMappingChanged = 1 << 11,
};

// Implemented by the host.
class IComponentHandler : public FUnknown {
public:
    using Base = FUnknown;
    static constexpr Uid iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;
};

// Deriving from IPluginBase puts initialize and terminate in the vtable slots before
// setComponentState.
class IEditController : public IPluginBase {
public:
    using Base = IPluginBase;
    static constexpr Uid iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

    // Receives the processor's state (IComponent::getState).
    virtual tresult setComponentState(IBStream* state) = 0;
    // The controller's own state. The signature equals IComponent's: one override in a
    // class that implements both serves both vtables.
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    // Normalized values span 0 to 1; these two convert between that range and the parameter's
    // plain units.
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    // The handler is the host's end of beginEdit, performEdit, endEdit and restartComponent.
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // Null when there is no view of that name.
    virtual IPlugView* createView(FIDString name) = 0;
};

// --- Units and program lists

inline constexpr UnitID kRootUnitId = 0;
// The parent recorded for the root unit, whose own id is kRootUnitId.
inline constexpr UnitID kNoParentUnitId = -1;
// A unit's programListId when it has no program list.
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitInfo : public FUnknown {
public:
    using Base = FUnknown;
    static constexpr Uid iid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

    virtual int32 getUnitCount() = 0;
    // unitIndex runs from 0 to getUnitCount() minus one; the UnitID in the filled info, not the
    // index, is what selectUnit and the other unit calls take.
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, const char8* attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                 UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

// Implemented by the host; found by queryInterface on its component handler.
class IUnitHandler : public FUnknown {
public:
    using Base = FUnknown;
    static constexpr Uid iid = makeUid(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);

    virtual tresult notifyUnitSelection(UnitID unitId) = 0;
    // programIndex kAllProgramInvalid: every program of the list changed.
    virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;
};

} // namespace zel::vst
