#pragma once

// The class factory a VST3 module hands its host: the factory information and the classes
// it can create, each with its create function.

#include "Audio/VST/VstObject.h"
#include "Core/ZelMemAllocator.h"

namespace zel::vst {

// The factory is the module's, made with the framework's allocator like its instances.
class CPluginFactory final : public CVstObject<IPluginFactory3>, public CMemAllocated {
public:
    // Makes a new object of a class and returns it with one reference, or null.
    using CreateFunction = FUnknown* (*)(void* context);
    static constexpr int32 kMaxClasses = 4;

    explicit CPluginFactory(const PFactoryInfo& info) noexcept;

    // Whether the class was added: false when the factory is full.
    bool registerClass(const PClassInfo2& info, CreateFunction create) noexcept;

    // The live factory of the process, or null. A factory removes itself when its last
    // reference is released, so the module never hands out a destroyed one.
    static CPluginFactory* current() noexcept { return theFactory; }

    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override { return classCount; }
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    // The factory needs nothing of the host.
    tresult setHostContext(FUnknown*) override { return kNotImplemented; }

private:
    ~CPluginFactory() override;

    struct ClassEntry {
        PClassInfo2 info;
        CreateFunction create;
    };

    const ClassEntry* entry(int32 index) const noexcept;

    static inline CPluginFactory* theFactory = nullptr;

    PFactoryInfo factoryInfo;
    ClassEntry classes[kMaxClasses];
    int32 classCount = 0;
};

} // namespace zel::vst
