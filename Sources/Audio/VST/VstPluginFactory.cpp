#include "Audio/VST/VstPluginFactory.h"

#include "Audio/VST/VstHostEntry.h"

#include <algorithm>
#include <iterator>

namespace zel::vst {

namespace {

// An 8-bit field as UTF-16: each byte is one code point, as the binding's texts are.
template <int N, int M>
void widen(char16 (&out)[N], const char8 (&in)[M])
{
    static_assert(N >= M);
    const char8* end = std::find(in, in + M, '\0');
    char16* last = std::transform(in, end, out, [](char8 c) { return char16(std::uint8_t(c)); });
    std::fill(last, std::end(out), char16(0));
}

// The fields every class info shares with the plain one.
template <typename Info>
void copyBasicInfo(Info& out, const PClassInfo2& in)
{
    std::copy(std::begin(in.cid), std::end(in.cid), out.cid);
    out.cardinality = in.cardinality;
    std::copy(std::begin(in.category), std::end(in.category), out.category);
}

} // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) noexcept
    : factoryInfo(info)
{
    theFactory = this;
}

CPluginFactory::~CPluginFactory()
{
    if (theFactory == this)
        theFactory = nullptr;
}

bool CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction create) noexcept
{
    if (classCount == kMaxClasses || !create)
        return false;
    classes[classCount++] = { info, create };
    return true;
}

const CPluginFactory::ClassEntry* CPluginFactory::entry(int32 index) const noexcept
{
    return index >= 0 && index < classCount ? &classes[index] : nullptr;
}

tresult CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    *info = factoryInfo;
    return kResultOk;
}

tresult CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    const ClassEntry* e = entry(index);
    if (!e || !info)
        return kInvalidArgument;
    copyBasicInfo(*info, e->info);
    std::copy(std::begin(e->info.name), std::end(e->info.name), info->name);
    return kResultOk;
}

tresult CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    const ClassEntry* e = entry(index);
    if (!e || !info)
        return kInvalidArgument;
    *info = e->info;
    return kResultOk;
}

tresult CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    const ClassEntry* e = entry(index);
    if (!e || !info)
        return kInvalidArgument;
    copyBasicInfo(*info, e->info);
    widen(info->name, e->info.name);
    info->classFlags = e->info.classFlags;
    std::copy(std::begin(e->info.subCategories), std::end(e->info.subCategories), info->subCategories);
    widen(info->vendor, e->info.vendor);
    widen(info->version, e->info.version);
    widen(info->sdkVersion, e->info.sdkVersion);
    return kResultOk;
}

tresult CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
try {
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid)
        return kInvalidArgument;
    const ClassEntry* e = std::find_if(classes, classes + classCount,
                                       [&](const ClassEntry& c) { return std::equal(c.info.cid, c.info.cid + 16, cid); });
    if (e == classes + classCount)
        return kNoInterface;
    FUnknown* instance = e->create(nullptr);
    if (!instance)
        return kOutOfMemory;
    // The creation reference ends here: the caller keeps only the one of the interface.
    const tresult result = instance->queryInterface(iid, obj);
    instance->release();
    return result == kResultOk ? kResultOk : kNoInterface;
} catch (...) {
    return failedHostCall("createInstance", "A new instance of the plug-in could not be made", "the host is told so",
                          kOutOfMemory);
}

} // namespace zel::vst
