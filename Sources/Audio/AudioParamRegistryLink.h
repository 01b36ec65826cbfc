#pragma once

#include <cstdint>

namespace zel {

class CAudioParam;
class CString;
struct CAudioParamChange;
struct CAudioParamChangeContext;

// What the parameter collector and the parameters use of a parameter registry: its place in
// the collector's order, membership, the initial program, the preset selector and the
// preset-name parameter. The registry class implements it; the collector and the parameters
// keep registries by this interface.
class CAudioParamRegistryLink {
public:
    virtual ~CAudioParamRegistryLink() = default;

    // The registry object's full name (findRegistry compares it).
    virtual const CString& getRegistryFullName() const = 0;
    // The length of the hierarchy prefix ("hierarchy" with "." appended): the collector asks
    // registries with longer prefixes first.
    virtual std::int32_t getHierarchyPrefixLength() const = 0;
    virtual bool isEnumeratedRegistry() const = 0;
    // Takes the parameter when its full name lies below the hierarchy prefix; called under
    // the collector's mutex. True when accepted.
    virtual bool offerParam(const CString& fullName, CAudioParam& param) = 0;
    // Once, when the plug-in instance has started.
    virtual void applyInitialProgram() = 0;
    // After every change of a parameter whose definition names this registry, with that
    // parameter's lock held.
    virtual void onSelectorChange(const CAudioParamChange& change, CAudioParamChangeContext* context) = 0;
    // The parameter that holds the registry's preset name, or null.
    virtual CAudioParam* getPresetNameParam() const = 0;
    // "is-global-param-storable": global parameters take part in its presets.
    virtual bool isGlobalParamStorable() const = 0;
};

} // namespace zel
