/*
 * Loads a VST3 shared object with dlopen, requires its three entry points, calls ModuleEntry with
 * the handle, takes the factory and queries its optional version 2 and 3 interfaces. The
 * destructor undoes this in reverse: it releases the factory interfaces, calls ModuleExit, then
 * unloads. CPluginInstance takes an audio effect class from a loaded module, creates and
 * initialises its component with the host object, and queries the processor and controller from
 * that same object. close undoes all of that. The describe methods print factory, class, bus and
 * parameter data, turning fixed-size 8-bit and UTF-16 fields into std::string.
 */
#include "plinkar-render-plugin.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>

namespace plinkar {

namespace {

using GetFactoryFunction = IPluginFactory* (*)();
using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();

// Returns the exception rather than throwing it, so callers write `throw failure(...)` and the
// compiler sees that the path ends.
std::runtime_error failure(const std::string& message) { return std::runtime_error(message); }

// A path that stat cannot read counts as no directory, so a missing bundle is passed on as a
// library path and fails later at dlopen with its error.
bool isDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "<Name>.vst3" holds Contents/<machine>-linux/<Name>.so; anything else is taken as the
// shared object itself.
std::string libraryPathOf(std::string bundle)
{
    // Drops trailing slashes but keeps a lone "/": "Foo.vst3/" becomes "Foo.vst3", so the suffix
    // test and the name cut below still match.
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();
    const std::string suffix = ".vst3";
    if (!isDirectory(bundle))
        return bundle;
    // A size equal to the suffix's rejects a folder named just ".vst3", which would give an empty
    // library name.
    if (bundle.size() <= suffix.size() || bundle.compare(bundle.size() - suffix.size(), suffix.size(), suffix) != 0)
        throw failure(bundle + ": a folder that is not a .vst3 bundle");
    const std::size_t slash = bundle.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // For "/p/Foo.vst3" (11 characters): slash 2, start 3, length 11 - 5 - 3 = 3, so name is
    // "Foo".
    const std::string name = bundle.substr(start, bundle.size() - suffix.size() - start);
    struct utsname machine;
    if (uname(&machine) != 0)
        throw failure("cannot tell the machine's architecture");
    // With a machine of x86_64 this gives "/p/Foo.vst3/Contents/x86_64-linux/Foo.so".
    return bundle + "/Contents/" + machine.machine + "-linux/" + name + ".so";
}

// Reads exactly 16 bytes and gives 32 uppercase hex digits; the cast through uint8_t keeps a
// negative char from sign-extending into a wide number.
std::string hexOf(const char* uid)
{
    std::string text;
    char digits[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", unsigned(std::uint8_t(uid[i])));
        text += digits;
    }
    return text;
}

// An 8-bit field that the plug-in may have filled to the last byte.
template <std::size_t N>
std::string textOf(const char8 (&field)[N])
{
    // strnlen stops at N when there is no terminating zero, so a full field yields all N bytes and
    // nothing past the array is read.
    return std::string(field, strnlen(field, N));
}

template <std::size_t N>
std::string textOf(const char16 (&field)[N])
{
    // The array's size is the capacity, so conversion stops at the end of the field even without a
    // zero unit.
    return toUtf8(field, N);
}

// Gives null when the object does not offer the interface; a pointer it does return is released by
// its owner, as the destructor and close do.
template <typename Interface>
Interface* query(FUnknown* object)
{
    void* obj = nullptr;
    if (object->queryInterface(Interface::iid.data(), &obj) != kResultOk)
        return nullptr;
    return static_cast<Interface*>(obj);
}

const char* busTypeName(BusType type) { return type == kMain ? "main" : type == kAux ? "aux" : "other"; }

} // namespace

// --- Module

CPluginModule::CPluginModule(const std::string& bundle)
    : path(libraryPathOf(bundle))
{
    // RTLD_LOCAL keeps the plug-in's symbols out of the global namespace, and RTLD_LAZY binds its
    // functions only when they are first called.
    handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        throw failure(std::string("cannot load ") + dlerror());
    // Linux hosts refuse a module without all three entry points.
    auto getFactory = reinterpret_cast<GetFactoryFunction>(dlsym(handle, "GetPluginFactory"));
    auto moduleEntry = reinterpret_cast<ModuleEntryFunction>(dlsym(handle, "ModuleEntry"));
    // Kept in a member because the destructor must call it after the factory is released.
    moduleExit = reinterpret_cast<ModuleExitFunction>(dlsym(handle, "ModuleExit"));
    if (!getFactory || !moduleEntry || !moduleExit) {
        dlclose(handle);
        throw failure(path + ": GetPluginFactory, ModuleEntry or ModuleExit is missing");
    }
    // A constructor that throws runs no destructor, so each failure path from here on must dlclose
    // itself. When ModuleEntry fails, ModuleExit is not called.
    if (!moduleEntry(handle)) {
        dlclose(handle);
        throw failure(path + ": ModuleEntry failed");
    }
    pluginFactory = getFactory();
    if (!pluginFactory) {
        // ModuleEntry succeeded, so it is paired with ModuleExit before the library is unloaded.
        moduleExit();
        dlclose(handle);
        throw failure(path + ": GetPluginFactory returned no factory (the plug-in failed to start)");
    }
    // Either may stay null; describe and CPluginInstance check before use.
    pluginFactory2 = query<IPluginFactory2>(pluginFactory);
    pluginFactory3 = query<IPluginFactory3>(pluginFactory);
}

// The factory's code lives in the library, so every factory interface is released before
// ModuleExit, and dlclose comes last.
CPluginModule::~CPluginModule()
{
    if (pluginFactory3)
        pluginFactory3->release();
    if (pluginFactory2)
        pluginFactory2->release();
    pluginFactory->release();
    moduleExit();
    dlclose(handle);
}

void CPluginModule::describe(std::ostream& out) const
{
    out << "Module: " << path << "\n";
    // Zeroed first, so fields the plug-in leaves unwritten print as empty text.
    PFactoryInfo info {};
    if (pluginFactory->getFactoryInfo(&info) == kResultOk)
        out << "Factory: vendor \"" << textOf(info.vendor) << "\", url \"" << textOf(info.url) << "\", email \""
            << textOf(info.email) << "\", flags 0x" << std::hex << info.flags << std::dec << "\n";
    const int32 count = pluginFactory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        PClassInfo basic {};
        // Classes whose info cannot be read are skipped, but the printed index stays the
        // factory's, as --class expects.
        if (pluginFactory->getClassInfo(i, &basic) != kResultOk)
            continue;
        out << "Class " << i << ": \"" << textOf(basic.name) << "\", category \"" << textOf(basic.category)
            << "\", cid " << hexOf(basic.cid) << ", cardinality " << basic.cardinality << "\n";
        PClassInfoW wide {};
        PClassInfo2 info2 {};
        // Prefers the UTF-16 info of factory 3 and falls back to the 8-bit info of factory 2; with
        // neither, only the basic line is printed.
        if (pluginFactory3 && pluginFactory3->getClassInfoUnicode(i, &wide) == kResultOk)
            out << "  sub-categories \"" << textOf(wide.subCategories) << "\", vendor \"" << textOf(wide.vendor)
                << "\", version \"" << textOf(wide.version) << "\", sdk \"" << textOf(wide.sdkVersion)
                << "\", flags " << wide.classFlags << "\n";
        else if (pluginFactory2 && pluginFactory2->getClassInfo2(i, &info2) == kResultOk)
            out << "  sub-categories \"" << textOf(info2.subCategories) << "\", vendor \"" << textOf(info2.vendor)
                << "\", version \"" << textOf(info2.version) << "\", sdk \"" << textOf(info2.sdkVersion)
                << "\", flags " << info2.classFlags << "\n";
    }
}

// --- Instance

CPluginInstance::CPluginInstance(CPluginModule& module, int classIndex, CHostApplication& host,
                                 CComponentHandler& handler)
{
    IPluginFactory& factory = module.factory();
    PClassInfo info {};
    const int32 count = factory.countClasses();
    int32 chosen = -1;
    // With classIndex -1 every class is tried; otherwise only that index. The loop ends at the
    // first match, so info still holds the chosen class's data and cid. An index past the count
    // leaves chosen at -1.
    for (int32 i = 0; i < count && chosen < 0; ++i) {
        if ((classIndex < 0 || i == classIndex) && factory.getClassInfo(i, &info) == kResultOk
            && textOf(info.category) == kVstAudioEffectClass)
            chosen = i;
    }
    if (chosen < 0)
        throw failure(classIndex < 0 ? "the factory has no audio effect class"
                                     : "class " + std::to_string(classIndex) + " is not an audio effect class");

    // The host context is set before createInstance, so the factory already has it when it builds
    // the component.
    if (IPluginFactory3* factory3 = module.factory3())
        factory3->setHostContext(&host);
    void* obj = nullptr;
    if (factory.createInstance(info.cid, IComponent::iid.data(), &obj) != kResultOk || !obj)
        throw failure("the factory did not create class " + std::to_string(chosen));
    componentPtr = static_cast<IComponent*>(obj);
    // Only the component exists yet, so it is released directly: close would also call terminate
    // on a component that never initialised.
    if (componentPtr->initialize(&host) != kResultOk) {
        componentPtr->release();
        throw failure("the component refused to initialise");
    }
    // Both come from the component object itself; each query holds its own reference, which close
    // releases.
    processorPtr = query<IAudioProcessor>(componentPtr);
    controllerPtr = query<IEditController>(componentPtr);
    // close terminates and releases the component, and releases the controller if one was found.
    if (!processorPtr) {
        close();
        throw failure("the component is not an audio processor");
    }
    if (controllerPtr)
        controllerPtr->setComponentHandler(&handler);
}

CPluginInstance::~CPluginInstance() { close(); }

void CPluginInstance::close()
{
    // The handler is disconnected before the last reference goes, and the component is terminated
    // before its own release.
    if (controllerPtr) {
        controllerPtr->setComponentHandler(nullptr);
        controllerPtr->release();
    }
    if (processorPtr)
        processorPtr->release();
    componentPtr->terminate();
    componentPtr->release();
}

ParamID CPluginInstance::findParameter(const std::string& titleOrId) const
{
    if (!controllerPtr)
        throw failure("the plug-in shows no parameters");
    const int32 count = controllerPtr->getParameterCount();
    ParameterInfo info {};
    for (int32 i = 0; i < count; ++i)
        if (controllerPtr->getParameterInfo(i, info) == kResultOk && textOf(info.title) == titleOrId)
            return info.id;
    char* end = nullptr;
    const unsigned long id = std::strtoul(titleOrId.c_str(), &end, 10);
    // Used only when no title matched, so a parameter titled "3" hides the one with id 3. strtoul
    // accepts "-1" and wraps it, so a leading minus is rejected; the empty text is rejected too.
    // "7" with no such title finds id 7.
    if (!titleOrId.empty() && *end == 0 && titleOrId[0] != '-') {
        for (int32 i = 0; i < count; ++i)
            if (controllerPtr->getParameterInfo(i, info) == kResultOk && info.id == id)
                return info.id;
    }
    throw failure("no parameter with the title or id \"" + titleOrId + "\"");
}

void CPluginInstance::describeBuses(std::ostream& out) const
{
    out << "Buses:\n";
    for (MediaType type : { kAudio, kEvent }) {
        for (BusDirection dir : { kInput, kOutput }) {
            const int32 count = componentPtr->getBusCount(type, dir);
            for (int32 i = 0; i < count; ++i) {
                BusInfo bus {};
                // Buses whose info the plug-in does not give are left out of the list.
                if (componentPtr->getBusInfo(type, dir, i, bus) != kResultTrue)
                    continue;
                out << "  " << (type == kAudio ? "audio" : "event") << ' ' << (dir == kInput ? "input" : "output")
                    << ' ' << i << ": \"" << textOf(bus.name) << "\", " << bus.channelCount << " channel"
                    << (bus.channelCount == 1 ? "" : "s") << ", " << busTypeName(bus.busType)
                    << ((bus.flags & BusInfo::kDefaultActive) ? ", default active" : "");
                SpeakerArrangement arr = 0;
                // Only audio buses have an arrangement; it is printed as a hex bitmask, and 24
                // characters hold "0x", 16 digits and the terminator.
                if (type == kAudio && processorPtr->getBusArrangement(dir, i, arr) == kResultTrue) {
                    char hex[24];
                    std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(arr));
                    out << ", arrangement " << hex;
                }
                out << "\n";
            }
        }
    }
}

void CPluginInstance::describeParameters(std::ostream& out) const
{
    if (!controllerPtr) {
        out << "Parameters: none (the component is not its own edit controller)\n";
        return;
    }
    const int32 count = controllerPtr->getParameterCount();
    out << "Parameters: " << count << "\n";
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info {};
        if (controllerPtr->getParameterInfo(i, info) != kResultTrue)
            continue;
        // The current value, shown in the plug-in's own wording, or "?" when the plug-in cannot
        // format it.
        const ParamValue value = controllerPtr->getParamNormalized(info.id);
        String128 text {};
        const std::string shown
            = controllerPtr->getParamStringByValue(info.id, value, text) == kResultTrue ? textOf(text) : "?";
        out << "  id " << info.id << " \"" << textOf(info.title) << "\"";
        // Units are printed only when the field is not empty.
        if (info.units[0])
            out << " [" << textOf(info.units) << "]";
        out << ", steps " << info.stepCount << ", default " << info.defaultNormalizedValue << ", flags 0x" << std::hex
            << info.flags << std::dec << ", unit " << info.unitId << ", value " << value << " (" << shown << ")\n";
    }
}

} // namespace plinkar
