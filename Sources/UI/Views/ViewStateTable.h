#pragma once

#include "Core/Array.h"
#include "Core/AttrValue.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

namespace zel {

class CViewCommand;
class CViewState;

// What a view draws from its states: one look.
struct CViewVisualState {
    CString stateNames; // active state names joined by single blanks, in name order
    CString colorState;
    CString imageSetRange;

    // Two records are the same look when their state names are.
    bool sameLook(const CViewVisualState& other) const { return stateNames == other.stateNames; }
};

// One numeric morph ("opacity", "width" or "height").
struct CMorphChannel {
    const char* name = "";
    double value = 0.0;
    bool done = true;
    bool fromIsPercent = false;
    bool toIsPercent = false;
    double from = 0.0;
    double to = 0.0;
    double startTime = 0.0;
    double endTime = 0.0;
};

// The commands of one event name, in registration order.
struct CViewCommandList {
    CArray<CViewCommand*> items;
    std::int32_t count = 0;
};

// A view's commands by event, its declared and active states, and the looks and numeric
// morphs that its state changes animate.
struct CViewStateTable {
    enum EChannel : std::int32_t { OpacityChannel, WidthChannel, HeightChannel, kChannelCount };

    CViewStateTable()
    {
        channels[OpacityChannel].name = "opacity";
        channels[WidthChannel].name = "width";
        channels[HeightChannel].name = "height";
    }
    ~CViewStateTable()
    {
        for (auto* node = commands.first(); node; node = node->next())
            delete node->value;
    }
    CViewStateTable(const CViewStateTable&) = delete;
    CViewStateTable& operator=(const CViewStateTable&) = delete;

    bool isMorphing() const noexcept { return colorMorphActive || numericMorphActive; }

    CTreeMap<CString, CViewCommandList*> commands;
    CTreeMap<CString, bool> activeStates;
    CViewVisualState base;
    CAttrMap baseValues;
    bool colorMorphActive = false;
    bool numericMorphActive = false;
    CViewVisualState current;
    double fraction = 0.0;
    CViewVisualState next;
    CViewVisualState queued;
    double colorMorphDuration = 0.0;
    double colorMorphStart = 0.0;
    double colorMorphEnd = 0.0;
    CMorphChannel channels[kChannelCount];
    CTreeMap<CString, CViewState*> stateObjects;
};

} // namespace zel
