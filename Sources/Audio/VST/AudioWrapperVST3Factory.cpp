/*
 * Offers the product to a VST3 host as one audio effect class. getPluginFactory hands out the
 * current factory if there is one. Otherwise it loads the shared data, fills the factory and class
 * records from the project object through describePluginFactory, and registers
 * CAudioWrapperVST3::createInstance under that class. Any exception stops at its catch handler, so
 * the host gets null rather than an exception.
 */
#include "Audio/VST/AudioWrapperVST3Factory.h"

#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/VstHostEntry.h"
#include "Audio/VST/VstPluginFactory.h"
#include "Audio/VST/VstStrings.h"
#include "Core/Application.h"
#include "Core/Error.h"
#include "Core/Object.h"
#include "Core/System.h"

#include <algorithm>

namespace zel {

using namespace vst;

bool describePluginFactory(const CObject& project, PFactoryInfo& factoryInfo, PClassInfo2& classInfo)
{
    // These are the 16 bytes of the class id; the uuid is parsed first, so a bad one returns false
    // before either record is written.
    std::uint8_t cid[16];
    if (!CSystem::parseUuid(project.getAttrString("plugin-uuid"), cid))
        return false;

    // Zeroing the record first leaves each field not set below zero or empty.
    factoryInfo = {};
    copyText(factoryInfo.vendor, project.getAttrString("app-vendor"));
    copyText(factoryInfo.url, project.getAttrString("app-vendor-url"));
    copyText(factoryInfo.email, project.getAttrString("app-vendor-email"));
    factoryInfo.flags = PFactoryInfo::kUnicode;

    classInfo = {};
    // The class id is copied byte for byte in the order parseUuid produced.
    std::copy(cid, cid + 16, reinterpret_cast<std::uint8_t*>(classInfo.cid));
    classInfo.cardinality = PClassInfo::kManyInstances;
    copyText(classInfo.category, kVstAudioEffectClass);
    copyText(classInfo.name, project.getAttrString("app-name"));
    classInfo.classFlags = 0;
    copyText(classInfo.subCategories, project.getAttrString("plugin-category-vst3"));
    copyText(classInfo.version, project.getAttrString("app-version"));
    copyText(classInfo.sdkVersion, "VST 3.6.5");
    return true;
}

IPluginFactory* getPluginFactory()
try {
    if (CPluginFactory* factory = CPluginFactory::current()) {
        // The caller gets its own reference to the existing factory, so each call hands out one
        // more reference.
        factory->addRef();
        return factory;
    }
    if (CError* error = ensureSharedData()) {
        showErrorMessage("The plug-in could not be offered to the host: its shared data could not be loaded. The host "
                         "is told that this file holds no plug-in.",
                         error);
        return nullptr;
    }
    const CObject* root = getSharedRoot();
    const CObject* project = root ? root->findObjectByPath("project") : nullptr;
    PFactoryInfo factoryInfo;
    PClassInfo2 classInfo;
    if (!project || !describePluginFactory(*project, factoryInfo, classInfo))
        return nullptr;
    CPluginFactory* factory = new CPluginFactory(factoryInfo);
    if (!factory)
        return nullptr;
    factory->registerClass(classInfo, CAudioWrapperVST3::createInstance);
    return factory;
} catch (...) {
    return failedHostCall("GetPluginFactory", "The plug-in could not be offered to the host",
                          "the host finds no plug-in in this file", static_cast<IPluginFactory*>(nullptr));
}

} // namespace zel
