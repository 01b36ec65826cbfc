#pragma once

#include "Core/Object.h"
#include "Core/String.h"

#include <cstdint>

namespace zel {

class CAudioParamData;
class CAudioParamInfo;

// Maps one element of a parameter between its real value (what the parameter stores and the
// processing reads), its normalised value 0..1 (hosts, automation, controls), its display
// value (the number a user reads) and text. A converter is an object of the shared tree that
// keeps no state per parameter: every operation takes the parameter info and the element
// index, and reads the element's range lo..hi from there. Read-only once initialised, so
// any thread may call it without a lock.
//
// The base maps linearly and displays the real value; subclasses provide the texts.
class CAudioParamConverter : public CObject {
public:
    // Text styles of realToText.
    enum TextMode : std::int32_t {
        kTextNormal = 0,  // readouts and lists
        kTextShort = 1,   // inside knob circles
        kTextHost = 2,    // the parameter text handed to the host
        kTextPrecise = 3, // two decimals (gain and frequency; the others read it as normal)
    };

    // Reads the label and the discrete flag.
    [[nodiscard]] CError* initChilds() override;

    // Text typed by a user as a real value clamped to the element's range; on failure a
    // fallback (as a rule the element's minimum). ok, when given, receives the success.
    virtual double textToReal(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                              bool* ok) const = 0;
    // The same without clamping, for the texts of ranges and defaults; on failure a fixed
    // fallback (as a rule 0 in the text unit).
    virtual double textToRealRaw(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                                 bool* ok) const = 0;
    // The text of a real value; data holds the parameter's items (read by the text converter).
    virtual CString realToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData& data,
                               std::int32_t mode, double value) const = 0;
    // The mappings clamp nothing; displayToNorm clamps the real value it derives.
    virtual double normToReal(const CAudioParamInfo& info, std::int32_t element, double norm) const;
    virtual double realToNorm(const CAudioParamInfo& info, std::int32_t element, double real) const;
    virtual double normToDisplay(const CAudioParamInfo& info, std::int32_t element, double norm) const;
    virtual double displayToNorm(const CAudioParamInfo& info, std::int32_t element, double display) const;

    // The unit shown after values ("dB", "%", "ms" or empty).
    const CString& getLabel() const noexcept { return label; }
    // The parameter moves in whole steps only.
    bool isDiscrete() const noexcept { return discrete; }

protected:
    static double lowOf(const CAudioParamInfo& info, std::int32_t element);
    static double highOf(const CAudioParamInfo& info, std::int32_t element);
    // x limited to the element's range, whichever way round its bounds are given; NaN stays.
    static double clampToElement(const CAudioParamInfo& info, std::int32_t element, double x);

private:
    CString label;
    bool discrete = false;
};

// Logarithmic mapping. A scale power p above 1 gives the upper part of the range more of the
// normalised travel. A positive scale threshold s pins the real value 1.0 to the normalised
// position s: lo..1 fills 0..s, shaped by the power, and 1..hi fills s..1 geometrically.
// Without a threshold (s <= 0) the range is one geometric segment.
class CAudioParamConverterLog : public CAudioParamConverter {
public:
    // Reads "scale-power" (above 0, default 1) and "scale-threshold" (at most 1, default -1).
    [[nodiscard]] CError* init() override;

    double normToReal(const CAudioParamInfo& info, std::int32_t element, double norm) const override;
    double realToNorm(const CAudioParamInfo& info, std::int32_t element, double real) const override;

    double getScalePower() const noexcept { return scalePower; }
    double getScaleThreshold() const noexcept { return scaleThreshold; }

private:
    double scalePower = 0;
    double scaleThreshold = 0;
};

// Linear mapping whose real values are whole numbers (rounded half away from zero).
class CAudioParamConverterRound : public CAudioParamConverter {
public:
    double normToReal(const CAudioParamInfo& info, std::int32_t element, double norm) const override;
};

} // namespace zel
