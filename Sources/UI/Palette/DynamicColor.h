#pragma once

#include "Core/Array.h"
#include "Core/Object.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

#include <cstdint>

namespace zel {

class CColor;
class CDynamicPalette;
class CInputStream;
class COutputStream;

// The computed ramps of one named colour: one per gradient step and, for hoverable colours,
// one for the hovered state, with the inputs they were built from. Owned by the palette,
// which keeps it in its cache from one run to the next.
class CDynamicColorData {
public:
    static constexpr std::uint32_t kNoTone = 0xFFFFFFFFu;
    // More gradient steps than any colour asks for; a record claiming more is damaged.
    static constexpr std::int32_t kMaxGradientSize = 256;

    CDynamicColorData(std::int32_t gradientSize, bool hoverable);
    ~CDynamicColorData();
    CDynamicColorData(const CDynamicColorData&) = delete;
    CDynamicColorData& operator=(const CDynamicColorData&) = delete;

    // Starting values that no colour produces, so that the first update builds the ramps.
    void reset(std::int32_t gradientSize, bool hoverable);
    // Rebuilds the ramps when any input differs from the last applied one; true when it did.
    bool update(std::uint32_t tone, std::uint32_t tone2, std::uint32_t tone3, double brightness, double contrast,
                double opacity, double hoverBrightness);

    [[nodiscard]] CError* read(CInputStream& stream);
    [[nodiscard]] CError* write(COutputStream& stream) const;

    std::int32_t getGradientSize() const noexcept { return gradientCount; }
    CColor* getGradientColor(std::int32_t i) const noexcept { return gradientColors[i]; }
    CColor* getHoverColor() const noexcept { return hoverColor; }

    double brightness = -1.0;
    double contrast = -1.0;
    double hoverBrightness = 0.0;
    double opacity = -1.0;
    std::uint32_t tone = kNoTone;
    std::uint32_t tone2 = kNoTone;
    std::uint32_t tone3 = kNoTone;

private:
    // Destroys surplus colours and leaves new slots null; false (the count unchanged) when
    // the memory for a larger count cannot be had.
    [[nodiscard]] bool setGradientCount(std::int32_t count);
    void setHoverColor(CColor* color);

    CArray<CColor*> gradientColors;
    std::int32_t gradientCount = 0;
    CColor* hoverColor = nullptr;
};

// A named colour of the user interface ("ui:dynamic-color"), a child of the dynamic palette.
// Its tones, brightness, contrast and opacity (usually live links to the palette's own
// attributes) become ramps in the record the palette keeps for its name. It recomputes only
// once the palette has made it live. A copy colour stands in for its parent under its own
// name. Main thread only.
class CDynamicColor : public CObject {
public:
    static CObject* create() { return new CDynamicColor(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] virtual CError* attrColorValue(CAttrValue& value);
    [[nodiscard]] virtual CError* attrHoverBrightness(CAttrValue& value);

    [[nodiscard]] CError* updateColor();

    // A tone text as hexadecimal RGB ("f6edce"); empty or unreadable text gives kNoTone.
    static std::uint32_t parseTone(const CString& text);
    // The name under which the hovered variant is looked up.
    static CString hoverNameOf(const CString& name);
    // Whether a list item may be hovered and chosen: CValueList::isItemAvailable, under the
    // name the controls use.
    static bool isHoverName(const CString& text);

    bool hasEditableFeature() const noexcept
    {
        return editableBrightness || editableContrast || editableOpacity || editableTone;
    }
    // The colour this one stands for: its parent colour chain for copy colours, else itself.
    CDynamicColor* resolveCopy();

    CDynamicColorData* colorData = nullptr;
    CString name;
    CString hoverName;
    CString copyDefaultFrom;
    double editableBrightnessMin = 0.0;
    double editableBrightnessMax = 0.0;
    CDynamicPalette* palette = nullptr;
    bool live = false;
    bool copyParent = false;
    bool editableBrightness = false;
    bool editableContrast = false;
    bool editableEnabled = false;
    bool editableOpacity = false;
    bool editableTone = false;
    bool bright = false;
    bool found = false;
    double defaultBrightness = 0.0;
    double defaultContrast = 0.0;
    double defaultOpacity = 0.0;
    std::uint32_t defaultTone = CDynamicColorData::kNoTone;
    std::uint32_t defaultTone2 = CDynamicColorData::kNoTone;
    std::uint32_t defaultTone3 = CDynamicColorData::kNoTone;

private:
    [[nodiscard]] CError* parseEditableFeatures(const CString& text);
};

// Maps small indices to colour names for controls that pick a colour by number
// ("ui:color-swatch"), filled from its children that have "is-color".
class CColorSwatch : public CObject {
public:
    static CObject* create() { return new CColorSwatch(); }

    [[nodiscard]] CError* initChilds() override;
    // The colour name of an index; empty when the swatch has none.
    const CString& getColorName(std::int32_t index) const;

private:
    CTreeMap<std::int32_t, CString> colors;
};

} // namespace zel
