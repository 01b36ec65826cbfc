#pragma once

// An effect whose component, audio processor and edit controller are one object: the host
// context, the component handler, the bus lists, the parameter container and the
// processing set-up, with the host calls that need nothing more. A subclass supplies
// states, bus arrangements, processing, latency, tail and views.

#include "Audio/VST/VstBuses.h"
#include "Audio/VST/VstObject.h"
#include "Audio/VST/VstParameters.h"

namespace zel::vst {

class CSingleComponentEffect : public CVstObject<IComponent, IAudioProcessor, IEditController> {
public:
    // --- IPluginBase

    // Keeps the host context; kResultFalse while one is kept already (initialised twice
    // without a terminate between).
    tresult initialize(FUnknown* context) override;
    // Empties the buses and the parameters and lets go of the host's objects.
    tresult terminate() override;

    // --- IComponent

    // The controller is this object: there is no controller class.
    tresult getControllerClassId(TUID) override { return kNotImplemented; }
    tresult setIoMode(IoMode) override { return kNotImplemented; }
    int32 getBusCount(MediaType type, BusDirection dir) override { return buses.getBusCount(type, dir); }
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override
    {
        return buses.getBusInfo(type, dir, index, bus);
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override
    {
        return buses.activateBus(type, dir, index, state);
    }
    tresult setActive(TBool) override { return kResultOk; }

    // --- IAudioProcessor

    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override
    {
        return buses.getBusArrangement(dir, index, arr);
    }
    tresult setupProcessing(ProcessSetup& setup) override;

    // --- IEditController

    // The component's state is this object's own state already.
    tresult setComponentState(IBStream*) override { return kNotImplemented; }
    int32 getParameterCount() override { return parameters.count(); }
    tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override
    {
        return parameters.getParameterInfo(paramIndex, info);
    }
    // The conversions run the parameters' own code: see VstHostEntry.h.
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override { return parameters.getParamNormalized(id); }
    tresult setParamNormalized(ParamID id, ParamValue value) override { return parameters.setParamNormalized(id, value); }
    tresult setComponentHandler(IComponentHandler* handler) override;

    // --- Class names of the object chain

    // Whether this object's class has that name or, when askBaseClass is set, one of its
    // base classes has it.
    virtual bool isTypeOf(FIDString name, bool askBaseClass) const;

protected:
    CSingleComponentEffect() noexcept = default;
    ~CSingleComponentEffect() override;

    // Edits towards the host, through its component handler; kResultFalse without one.
    tresult beginEdit(ParamID id);
    tresult performEdit(ParamID id, ParamValue valueNormalized);
    tresult endEdit(ParamID id);

    FUnknown* getHostContext() const noexcept { return hostContext; }
    IComponentHandler* getComponentHandler() const noexcept { return componentHandler; }
    const ProcessSetup& getProcessSetup() const noexcept { return processSetup; }

    CVstBuses buses;
    CVstParameterContainer parameters;

private:
    FUnknown* hostContext = nullptr;
    IComponentHandler* componentHandler = nullptr;
    ProcessSetup processSetup { kRealtime, kSample32, 1024, 44100.0 };
};

} // namespace zel::vst
