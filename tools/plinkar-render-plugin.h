#pragma once

// Loading a VST3 bundle the way Linux hosts do, and one instance of an effect class in it.
// Failures throw std::runtime_error with a message for the user.

#include "plinkar-render-host.h"

#include <iosfwd>
#include <string>

namespace plinkar {

// The shared object of a bundle, its module entry and exit, and its factory.
class CPluginModule {
public:
    // bundle: a "<Name>.vst3" folder or the shared object itself.
    explicit CPluginModule(const std::string& bundle);
    ~CPluginModule();
    CPluginModule(const CPluginModule&) = delete;
    CPluginModule& operator=(const CPluginModule&) = delete;

    const std::string& libraryPath() const noexcept { return path; }
    IPluginFactory& factory() const noexcept { return *pluginFactory; }
    // Null when the factory does not offer them.
    IPluginFactory2* factory2() const noexcept { return pluginFactory2; }
    IPluginFactory3* factory3() const noexcept { return pluginFactory3; }

    // The factory and every class it describes.
    void describe(std::ostream& out) const;

private:
    std::string path;
    void* handle = nullptr;
    bool (*moduleExit)() = nullptr;
    IPluginFactory* pluginFactory = nullptr;
    IPluginFactory2* pluginFactory2 = nullptr;
    IPluginFactory3* pluginFactory3 = nullptr;
};

// An initialised instance of an audio effect class with its processor and, when the
// component is its own edit controller, the controller.
class CPluginInstance {
public:
    // classIndex -1 takes the factory's first audio effect class.
    CPluginInstance(CPluginModule& module, int classIndex, CHostApplication& host, CComponentHandler& handler);
    ~CPluginInstance();
    CPluginInstance(const CPluginInstance&) = delete;
    CPluginInstance& operator=(const CPluginInstance&) = delete;

    IComponent& component() const noexcept { return *componentPtr; }
    IAudioProcessor& processor() const noexcept { return *processorPtr; }
    // Null when the component is not its own controller: then there are no parameters.
    IEditController* controller() const noexcept { return controllerPtr; }

    // The parameter with that title, else the one whose id the text spells; throws when
    // there is none.
    ParamID findParameter(const std::string& titleOrId) const;

    void describeBuses(std::ostream& out) const;
    void describeParameters(std::ostream& out) const;

private:
    void close();

    IComponent* componentPtr = nullptr;
    IAudioProcessor* processorPtr = nullptr;
    IEditController* controllerPtr = nullptr;
};

} // namespace plinkar
