#pragma once

// The parameters an edit controller shows its host, and the container that owns them.

#include "Audio/VST/VstControllerInterfaces.h"
#include "Audio/VST/VstStrings.h"
#include "Core/Array.h"
#include "Core/CheckedObject.h"

#include <atomic>
#include <cmath>

namespace zel::vst {

// An information record; texts are cut to the fields and presented as 8-bit characters.
inline ParameterInfo makeParameterInfo(ParamID id, const CString& title, const CString& units, int32 stepCount,
                                       ParamValue defaultNormalized, int32 flags, UnitID unitId = kRootUnitId)
{
    ParameterInfo info {};
    info.id = id;
    copyText(info.title, title);
    copyText(info.units, units);
    info.stepCount = stepCount;
    info.defaultNormalizedValue = defaultNormalized;
    info.unitId = unitId;
    info.flags = flags;
    return info;
}

// One parameter: its information record and its normalised value in 0..1. The value is
// read and written from the host's main thread and from the audio thread, hence atomic.
class CVstParameter : public CCheckedObject {
public:
    CVstParameter(const ParameterInfo& info, ParamValue initialNormalized) noexcept
        : info(info)
        , value(clampNormalized(initialNormalized))
    {
    }

    const ParameterInfo& getInfo() const noexcept { return info; }
    ParamID getId() const noexcept { return info.id; }
    ParamValue getNormalized() const noexcept { return value.load(std::memory_order_relaxed); }

    // Clamps to 0..1; a value other than the current one is stored and announced through
    // changed(). A value that is not finite changes nothing. Returns whether the value changed.
    bool setNormalized(ParamValue normalized)
    {
        if (!std::isfinite(normalized))
            return false;
        const ParamValue clamped = clampNormalized(normalized);
        if (value.exchange(clamped, std::memory_order_relaxed) == clamped)
            return false;
        changed();
        return true;
    }

    // Stores the clamped value without announcing it: for values that come from the
    // parameter's own source and must not echo back to it.
    void setNormalizedQuietly(ParamValue normalized) noexcept
    {
        if (std::isfinite(normalized))
            value.store(clampNormalized(normalized), std::memory_order_relaxed);
    }

    // The display text of a normalised value.
    virtual void toString(ParamValue normalized, String128 text) const = 0;
    // False when the text does not parse.
    virtual bool fromString(const TChar* text, ParamValue& normalized) const = 0;
    virtual ParamValue toPlain(ParamValue normalized) const { return normalized; }
    virtual ParamValue toNormalized(ParamValue plain) const { return plain; }

protected:
    // Called after each change of the normalised value, on the thread that made it.
    virtual void changed() {}

private:
    static ParamValue clampNormalized(ParamValue v) noexcept { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

    ParameterInfo info;
    std::atomic<ParamValue> value;
};

// Owns its parameters, in the order they were added, and answers the parameter queries of
// IEditController for them.
class CVstParameterContainer {
public:
    CVstParameterContainer() noexcept = default;
    CVstParameterContainer(const CVstParameterContainer&) = delete;
    CVstParameterContainer& operator=(const CVstParameterContainer&) = delete;
    ~CVstParameterContainer() { removeAll(); }

    // Takes ownership in every case. A parameter that cannot be added (null, as after a
    // failed allocation, or with an id already present) is deleted and false returned.
    bool add(CVstParameter* parameter)
    {
        if (!parameter || find(parameter->getId())) {
            delete parameter;
            return false;
        }
        items.growToHold(n);
        items[n++] = parameter;
        return true;
    }

    // Deletes every parameter, the last added first.
    void removeAll()
    {
        while (n > 0)
            delete items[--n];
    }

    int32 count() const noexcept { return n; }
    // Null when index is out of range.
    CVstParameter* at(int32 index) const noexcept { return index >= 0 && index < n ? items[index] : nullptr; }
    // Null for an unknown id. A linear search: a controller has a handful of parameters.
    CVstParameter* find(ParamID id) const noexcept
    {
        for (int32 i = 0; i < n; ++i)
            if (items[i]->getId() == id)
                return items[i];
        return nullptr;
    }

    // --- The parameter queries of an edit controller

    tresult getParameterInfo(int32 index, ParameterInfo& info) const noexcept
    {
        const CVstParameter* parameter = at(index);
        if (!parameter)
            return kResultFalse;
        info = parameter->getInfo();
        return kResultTrue;
    }

    tresult getParamStringByValue(ParamID id, ParamValue normalized, String128 text) const
    {
        const CVstParameter* parameter = find(id);
        if (!parameter || !text)
            return kResultFalse;
        parameter->toString(normalized, text);
        return kResultTrue;
    }

    tresult getParamValueByString(ParamID id, const TChar* text, ParamValue& normalized) const
    {
        const CVstParameter* parameter = find(id);
        return parameter && text && parameter->fromString(text, normalized) ? kResultTrue : kResultFalse;
    }

    // Unknown ids pass the value through.
    ParamValue normalizedParamToPlain(ParamID id, ParamValue normalized) const
    {
        const CVstParameter* parameter = find(id);
        return parameter ? parameter->toPlain(normalized) : normalized;
    }

    ParamValue plainParamToNormalized(ParamID id, ParamValue plain) const
    {
        const CVstParameter* parameter = find(id);
        return parameter ? parameter->toNormalized(plain) : plain;
    }

    // 0 for an unknown id.
    ParamValue getParamNormalized(ParamID id) const noexcept
    {
        const CVstParameter* parameter = find(id);
        return parameter ? parameter->getNormalized() : 0.0;
    }

    tresult setParamNormalized(ParamID id, ParamValue normalized)
    {
        CVstParameter* parameter = find(id);
        if (!parameter)
            return kResultFalse;
        parameter->setNormalized(normalized);
        return kResultTrue;
    }

private:
    CArray<CVstParameter*> items;
    int32 n = 0;
};

} // namespace zel::vst
