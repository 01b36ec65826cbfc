#pragma once

#include "Core/Object.h"
#include "Core/ProblemLedger.h"
#include "Core/String.h"
#include "Core/TreeMap.h"
#include "Other/Color.h"
#include "UI/Binding/UIParamUpdateHandler.h"

#include <cstdint>

namespace zel {

class CByteBuffer;
class CDynamicColor;
class CDynamicColorData;
class CInputStream;
class CUIParam;

// The colour scheme of one user-interface tree ("ui:dynamic-palette"). It owns the computed
// records of the named colours below it and keeps them as a cache in the local app data
// store, so that the next opening takes the ramps as they were; it answers colour look-ups
// by name or hover name; it applies the palette parameter (the user's settings of the
// editable colours) to its colours and writes their settings back into it, one undoable
// change per write; and it fills the colour editor's list. Main thread only.
class CDynamicPalette : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CDynamicPalette(); }

    static constexpr const char* kCacheName = "ui-palette-cache";
    static constexpr std::uint32_t kCacheVersion = 2;
    static constexpr std::uint32_t kParamVersion = 1;
    // More entries than any palette has; a cache claiming more is damaged.
    static constexpr std::uint32_t kMaxCacheEntries = 4096;
    // A stored cache that states more is not read: the palette is worked out anew.
    static constexpr std::uint32_t kMaxCacheBytes = kMaxCacheEntries * 1024;

    ~CDynamicPalette() override;

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    void detachFromParent() override;
    [[nodiscard]] CError* onUIParamUpdate(const CUIParamUpdateInfo& info) override;

    // The ramp of a colour at a gradient position 0..1; the grey default for unknown names
    // (logged once per name: the views' colours are looked up again with every change). Never
    // null.
    CColor* getColor(const CString& name, double level);
    // The record of a name, made anew when missing or of another size or hover presence; null
    // when memory ran out.
    CDynamicColorData* getColorData(const CString& name, std::int32_t gradientSize, bool hoverable);
    void registerColor(CDynamicColor* color, const CString& name, const CString& hoverName);
    // A colour's record changed: marks the cache and, outside an application, writes the
    // palette into its parameter.
    [[nodiscard]] CError* onColorChanged();

    static CString formatTone(std::uint32_t tone);

    CDynamicColor* findColor(const CString& name) const;
    bool isCacheModified() const noexcept { return cacheModified; }
    bool isApplying() const noexcept { return applying; }
    const CTreeMap<CString, CDynamicColorData*>& getColorDataMap() const noexcept { return colorData; }

private:
    // One colour's settings in the palette parameter's block.
    struct CParamRecord {
        CString name;
        double brightness = 0.0;
        double contrast = 0.0;
        double opacity = 0.0;
        std::uint32_t tone = 0;
    };

    [[nodiscard]] CError* readCache();
    [[nodiscard]] CError* readCacheEntries(CInputStream& stream);
    void writeCache();
    [[nodiscard]] CError* applyParam();
    [[nodiscard]] CError* applyRecords(const CByteBuffer& block);
    [[nodiscard]] CError* applyDefaults(CDynamicColor& color);
    [[nodiscard]] CError* writeParam();
    [[nodiscard]] CError* buildColorList();
    // The proxy bound to the palette slot while the binding is active, else null.
    CUIParam* findPaletteParam() const;
    // The palette has come through its own last pass.
    bool isBuilt() const noexcept { return getState() >= kInitChildsDone; }
    void clearColorData();
    void logTime(const char* label, double startSeconds) const;

    CTreeMap<CString, CDynamicColorData*> colorData;
    CTreeMap<CString, CDynamicColor*> colors;
    CTreeMap<CString, CDynamicColor*> hoverColors;
    CColor defaultColor;
    CProblemLedger missingColors;
    bool cacheModified = false;
    std::int32_t paletteSlot = -1;
    bool applying = false;
};

} // namespace zel
