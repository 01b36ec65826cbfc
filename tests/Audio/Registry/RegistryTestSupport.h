#pragma once

// What the registry tests share: the application started once with the product's classes,
// shared data and resources (the factory bank among them), app data kept in a temporary
// folder, and plug-in instances made from the product's "plugin" template.

#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioParamUndo.h"
#include "Audio/AudioPreset.h"
#include "Core/Error.h"
#include "Core/Object.h"
#include "Core/WriteSeqBuffer.h"

#include "support/ProductTestApp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

using Values = std::vector<double>;
using Texts = std::vector<std::string>;
using Attrs = std::vector<std::pair<const char*, const char*>>;

// The product's plug-in code: the master registry's id and the prefix of its presets.
inline constexpr const char* kCode = "ZPLK";

// A value entry of a preset decoded: the definition name and group 0's values (doubles) or
// texts (strings). ok is false when the entry does not read as a value record.
struct CDecodedEntry {
    bool ok = false;
    std::string definition;
    std::int32_t groups = 0;
    Values values;
    Texts texts;
};
CDecodedEntry decodeEntry(const CByteBuffer& entry);

// One plug-in instance: the "plugin" child of a new root, made from the product's template,
// with all parameters bound and the initial program applied, as the wrapper starts it.
class CProductInstance {
public:
    // Without start, the instance is made but its parameters are not bound yet.
    explicit CProductInstance(bool start = true);
    // Binds all parameters and applies the initial programs, as the wrapper does once started.
    void start();
    ~CProductInstance();
    CProductInstance(const CProductInstance&) = delete;
    CProductInstance& operator=(const CProductInstance&) = delete;

    // A parameter by its name below "plugin.modMain.".
    CAudioParam& param(const char* name);
    Values values(const char* name, std::int32_t group = 0);
    Texts texts(const char* name, std::int32_t group = 0);
    // What the audio side sees of group 0 once the queue is drained.
    Values audioValues(const char* name);

    // Edits as the editor makes them: group 0 replaced, one undo record per edit.
    void edit(const char* name, const Values& values, const char* label = "Edit");
    void editText(const char* name, const char* text, const void* sender = nullptr);

    // The undo history's names (after "Undo history start") and its position.
    Texts history(std::uint32_t* position = nullptr);
    // Writes the current program as the plug-in state: a compressed "aprs" block.
    Bytes saveState();
    CError* loadState(const Bytes& state);

    CObject* root = nullptr;
    CObject* plugin = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioParamUndo* undo = nullptr;
    CAudioParamRegistry* master = nullptr;
    CAudioParamRegistry* io = nullptr;
    CAudioParamRegistry* color = nullptr;
};

// Counts the registry updates a registry sends and remembers their senders.
class CRegistryUpdates final : public CUpdateListener {
public:
    explicit CRegistryUpdates(CAudioParamRegistry& registry) { setNotifier(&registry, 0); }
    ~CRegistryUpdates() override { setNotifier(nullptr); }
    void update(const CUpdateMessage* message) override { senders.push_back(message ? message->sender : nullptr); }

    std::vector<const void*> senders;
};

// A registry made below parent as the data-set loader makes objects (attributes that are
// empty or "false" are not stored), with its three passes run; a failed one is released.
CError* makeRegistry(CObject& parent, const char* name, const Attrs& attrs, CAudioParamRegistry** made = nullptr);

// A preset in its stream form.
Bytes presetBytes(const CAudioPreset& preset);
Bytes bankBytes(const CAudioPresetBank& bank);

} // namespace zel::test
