#pragma once

// Reference counting and interface lookup for classes that implement VST3 interfaces.

#include "Audio/VST/VstBaseInterfaces.h"

#include <atomic>
#include <type_traits>

namespace zel::vst {

namespace detail {

// Matches the queried identifier against I and its bases up to FUnknown. A base identifier
// is answered through I's own subobject, which keeps the cast unambiguous when two of an
// object's interfaces share a base (IComponent and IEditController both derive from
// IPluginBase).
template <typename I>
bool findInChain(I* self, const char* queried, void** obj) noexcept
{
    if (uidEquals(queried, I::iid)) {
        self->addRef();
        *obj = self;
        return true;
    }
    if constexpr (std::is_same_v<I, FUnknown>)
        return false;
    else
        return findInChain<typename I::Base>(self, queried, obj);
}

} // namespace detail

// Replaces a held reference: the new object gains a reference first, then the old one loses
// its own (so assigning the object already held is safe).
template <typename T>
void assignReference(T*& slot, T* object) noexcept
{
    if (object)
        object->addRef();
    if (slot)
        slot->release();
    slot = object;
}

// queryInterface over the listed interfaces of self, in order: each answers its own
// identifier and those of its bases. Answers kResultOk with a reference added, or
// kNoInterface with *obj null.
template <typename... Interfaces, typename Object>
tresult queryInterfaceIn(Object* self, const char* queried, void** obj) noexcept
{
    if (!obj)
        return kInvalidArgument;
    if ((detail::findInChain<Interfaces>(static_cast<Interfaces*>(self), queried, obj) || ...))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

// The FUnknown part of an object implementing Interfaces: one reference count shared by
// all of them, starting at 1 for the creator, and the lookup above. Releasing the last
// reference deletes the object, so such objects are made with `new` (the class's own
// operator new where it has one). A class that adds interfaces overrides queryInterface,
// answers its own through queryInterfaceIn and hands the rest to this one.
template <typename... Interfaces>
class CVstObject : public Interfaces... {
public:
    CVstObject() noexcept = default;
    CVstObject(const CVstObject&) = delete;
    CVstObject& operator=(const CVstObject&) = delete;

    tresult queryInterface(const TUID queried, void** obj) override
    {
        return queryInterfaceIn<Interfaces...>(this, queried, obj);
    }
    uint32 addRef() override { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32 release() override
    {
        const uint32 left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

    uint32 referenceCount() const noexcept { return refCount.load(std::memory_order_relaxed); }

protected:
    // Virtual for `delete this`; its vtable slots come after every interface method.
    virtual ~CVstObject() = default;

private:
    std::atomic<uint32> refCount { 1 };
};

} // namespace zel::vst
