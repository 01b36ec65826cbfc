#pragma once

#include "Audio/AudioParamConverter.h"
#include "Core/StringArray.h"

#include <cstdint>

namespace zel {

struct ClassInfo;

// The concrete value converters, one class tag each ("audio:cvt-gain" and so on). Texts
// parse with CString::toDouble (',' or '.' as the decimal separator, no units or blanks).

// Real value: a linear amplitude factor; display and text in dB.
class CAudioParamConverterGain final : public CAudioParamConverterLog {
public:
    // Also reads "decimals" (0 to 10), the decimals of normal texts.
    [[nodiscard]] CError* init() override;
    double textToReal(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
    double textToRealRaw(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                         bool* ok) const override;
    CString realToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData& data,
                       std::int32_t mode, double value) const override;
    double normToDisplay(const CAudioParamInfo& info, std::int32_t element, double norm) const override;
    double displayToNorm(const CAudioParamInfo& info, std::int32_t element, double display) const override;

private:
    std::int32_t decimals = 0;
};

// Real value and display in Hz; texts switch to kilohertz ("1.50k"), and a typed trailing
// 'k' multiplies by 1000. The parameter's first switch entry has a name of its own.
class CAudioParamConverterFreq final : public CAudioParamConverterLog {
public:
    double textToReal(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
    double textToRealRaw(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                         bool* ok) const override;
    CString realToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData& data,
                       std::int32_t mode, double value) const override;

private:
    double parse(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool& ok) const;
};

// Text and display in the converter's unit, real value = text value x "scale" (seconds for
// the product's "ms" converter). Mapping: logarithmic ("is-log"), linear ("is-exact") or
// square law; "is-precise" adds one decimal to the texts.
class CAudioParamConverterTime final : public CAudioParamConverter {
public:
    [[nodiscard]] CError* init() override;
    double textToReal(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
    double textToRealRaw(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                         bool* ok) const override;
    CString realToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData& data,
                       std::int32_t mode, double value) const override;
    double normToReal(const CAudioParamInfo& info, std::int32_t element, double norm) const override;
    double realToNorm(const CAudioParamInfo& info, std::int32_t element, double real) const override;
    double normToDisplay(const CAudioParamInfo& info, std::int32_t element, double norm) const override;
    double displayToNorm(const CAudioParamInfo& info, std::int32_t element, double display) const override;

private:
    bool isLog = false;
    double scale = 0;
    bool isExact = false;
    std::int32_t precise = 0; // 0 or 1: extra decimals
};

// Real value: a fraction; text and display in percent.
class CAudioParamConverterPercent final : public CAudioParamConverter {
public:
    double textToReal(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
    double textToRealRaw(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                         bool* ok) const override;
    CString realToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData& data,
                       std::int32_t mode, double value) const override;
    double normToDisplay(const CAudioParamInfo& info, std::int32_t element, double norm) const override;
    double displayToNorm(const CAudioParamInfo& info, std::int32_t element, double display) const override;
};

// Real value, display and text are the same number, written with "decimals" (0 to 10).
class CAudioParamConverterReal final : public CAudioParamConverter {
public:
    [[nodiscard]] CError* init() override;
    double textToReal(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
    double textToRealRaw(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                         bool* ok) const override;
    CString realToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData& data,
                       std::int32_t mode, double value) const override;

private:
    std::int32_t decimals = 0;
};

// Real value: a state number (lo + position in the name list). Names come from the
// converter's "state-names" ("Name|Short;..."), else from the parameter's own; a boolean
// converter also reads true/false/1/0.
class CAudioParamConverterEnum final : public CAudioParamConverterRound {
public:
    static void initClassInfo(ClassInfo& info);

    double textToReal(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
    double textToRealRaw(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                         bool* ok) const override;
    CString realToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData& data,
                       std::int32_t mode, double value) const override;

    // Attribute handlers of "is-boolean" and "state-names".
    [[nodiscard]] virtual CError* attrIsBoolean(CAttrValue& value);
    [[nodiscard]] virtual CError* attrStateNames(CAttrValue& value);

    // The state index (offset by base) that the text names; false when it names none.
    [[nodiscard]] bool parseStateName(const CString& text, const CAudioParamInfo& info, std::int32_t base,
                        std::int32_t& index) const;

    bool isBoolean() const noexcept { return boolean; }
    const CStringArray& getStateNames() const noexcept { return stateNames; }
    const CStringArray& getStateShortNames() const noexcept { return stateShortNames; }

private:
    double parseText(const CAudioParamInfo& info, const CString& text, std::int32_t base, bool* ok) const;

    bool boolean = false;
    CStringArray stateNames;
    CStringArray stateShortNames;
};

// Real value: the id of one of the parameter's string items, whose text it reads. Typed text
// is stored as an item by the parameter itself, so both parses give 0.
class CAudioParamConverterText final : public CAudioParamConverter {
public:
    double textToReal(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
    double textToRealRaw(const CAudioParamInfo& info, std::int32_t element, const CString& text,
                         bool* ok) const override;
    CString realToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData& data,
                       std::int32_t mode, double value) const override;
};

} // namespace zel
