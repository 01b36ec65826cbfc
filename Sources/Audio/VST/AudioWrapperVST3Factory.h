#pragma once

// The module side of the VST3 binding: the process-wide class factory that offers the
// product as one audio effect class. The product's shared object exports the entry points
// and calls these.

#include "Audio/VST/VstBaseInterfaces.h"

namespace zel {

class CObject;

// The factory and class descriptions of the product, from its project object ("app-vendor",
// "app-vendor-url", "app-vendor-email", "app-name", "plugin-uuid", "plugin-category-vst3",
// "app-version"). False, with the records undefined, when "plugin-uuid" does not parse.
bool describePluginFactory(const CObject& project, vst::PFactoryInfo& factoryInfo, vst::PClassInfo2& classInfo);

// The body of GetPluginFactory: the factory with one more reference, made on the first
// call; null without a shared root (the library's start-up failed) or with an unusable
// "plugin-uuid", in which case nothing is kept and the next call tries again.
vst::IPluginFactory* getPluginFactory();

} // namespace zel
