// The bundle in a host built from its own declarations of the interfaces: the host's objects
// have the slots the plug-in calls, but their classes are none of the plug-in's (no common
// base, other names), as in every real host.

#include "PlinkarBundleSupport.h"

using namespace plinkartest;

namespace {

// The root interface's three slots, declared by the host for itself.
class CForeignObject {
public:
    explicit CForeignObject(const Uid& offered) : offered(offered) {}

    // Answers the one interface id the object was built with, plus the root id. Before handing out
    // `this` it adds a reference, so every successful query must be matched by one release. Any
    // other id clears `*obj` and adds nothing.
    virtual tresult queryInterface(const TUID queried, void** obj)
    {
        if (!uidEquals(queried, offered) && !uidEquals(queried, FUnknown::iid)) {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        *obj = this;
        return kResultOk;
    }
    // The count is a plain int that nothing ever deletes on, because the test keeps these objects
    // on its stack. Starting the count at 1 stands for the host's own hold, which is the value the
    // test expects to see again at the end.
    virtual uint32 addRef() { return uint32(++references); }
    virtual uint32 release() { return uint32(--references); }

    int references = 1;

private:
    Uid offered;
};

class CForeignHostApplication final : public CForeignObject {
public:
    CForeignHostApplication() : CForeignObject(IHostApplication::iid) {}

    virtual tresult getName(String128 name)
    {
        name[0] = 0;
        return kResultOk;
    }
    virtual tresult createInstance(TUID, TUID, void** obj)
    {
        *obj = nullptr;
        return kResultFalse;
    }
};

class CForeignComponentHandler final : public CForeignObject {
public:
    CForeignComponentHandler() : CForeignObject(IComponentHandler::iid) {}

    virtual tresult beginEdit(ParamID) { return kResultOk; }
    virtual tresult performEdit(ParamID, ParamValue) { return kResultOk; }
    virtual tresult endEdit(ParamID) { return kResultOk; }
    virtual tresult restartComponent(int32) { return kResultOk; }
};

class CForeignStream final : public CForeignObject {
public:
    CForeignStream() : CForeignObject(IBStream::iid) {}

    virtual tresult read(void* buffer, int32 count, int32* done)
    {
        // Copies the bytes left after the position, clamped to between 0 and count. For example,
        // with 10 bytes, position 8 and count 4, it copies 2. A position at or past the end copies
        // nothing.
        const int32 n = std::clamp(int32(bytes.size()) - int32(position), 0, count);
        std::memcpy(buffer, bytes.data() + position, size_t(n));
        position += size_t(n);
        if (done)
            *done = n;
        return kResultOk;
    }
    virtual tresult write(void* buffer, int32 count, int32* done)
    {
        // Inserts at the position rather than overwriting, so any bytes after it move forward. The
        // test writes only into an empty stream, where this amounts to appending.
        bytes.insert(bytes.begin() + std::ptrdiff_t(position), static_cast<char*>(buffer),
                     static_cast<char*>(buffer) + count);
        position += size_t(count);
        if (done)
            *done = count;
        return kResultOk;
    }
    virtual tresult seek(int64 to, int32 mode, int64* result)
    {
        // Picks the base from the mode: the current position for kIBSeekCur, the size for
        // kIBSeekEnd, otherwise 0. For example, with 4 bytes, seek(-1, kIBSeekEnd) lands on 3.
        position = size_t(to + (mode == kIBSeekCur ? int64(position) : mode == kIBSeekEnd ? int64(bytes.size()) : 0));
        if (result)
            *result = int64(position);
        return kResultOk;
    }
    virtual tresult tell(int64* at)
    {
        *at = int64(position);
        return kResultOk;
    }

    std::vector<char> bytes;
    size_t position = 0;
};

template <typename Interface>
Interface* as(CForeignObject& object)
{
    // Hands the host object to the plug-in as one of the plug-in's interface types even though the
    // two share no base class. The plug-in's calls still land on the host's methods because both
    // sides declare the same virtual methods in the same order, so their vtable slots line up.
    return reinterpret_cast<Interface*>(&object);
}

TEST_F(PlinkarBundle, TakesTheObjectsOfAHostWithDeclarationsOfItsOwn)
{
    CForeignHostApplication host;
    CForeignComponentHandler handler;
    PClassInfo info;
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    IComponent* component = nullptr;
    ASSERT_EQ(factory->createInstance(info.cid, IComponent::iid.data(), reinterpret_cast<void**>(&component)),
              kResultOk);
    // The component receives the host through its root interface only; the plug-in must query the
    // host for anything more.
    ASSERT_EQ(component->initialize(as<FUnknown>(host)), kResultOk);
    IEditController* controller = nullptr;
    ASSERT_EQ(component->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&controller)),
              kResultOk);
    EXPECT_EQ(controller->setComponentHandler(as<IComponentHandler>(handler)), kResultOk);

    // The state goes out to the host's stream and comes back from it.
    ASSERT_EQ(controller->setParamNormalized(2, 0.25), kResultTrue);
    CForeignStream state;
    ASSERT_EQ(component->getState(as<IBStream>(state)), kResultOk);
    ASSERT_EQ(controller->setParamNormalized(2, 0.75), kResultTrue);
    // getState leaves the position at the end of what it wrote, so without this rewind setState
    // would read nothing.
    state.position = 0;
    ASSERT_EQ(component->setState(as<IBStream>(state)), kResultOk);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(2), 0.25);

    // Clearing the handler first makes the plug-in drop its hold on it before the objects go away.
    // The checks below of 1 on both host objects then show that every reference the plug-in took
    // on them was given back.
    controller->setComponentHandler(nullptr);
    controller->release();
    EXPECT_EQ(component->terminate(), kResultOk);
    EXPECT_EQ(component->release(), 0u);
    EXPECT_EQ(host.references, 1);
    EXPECT_EQ(handler.references, 1);
}

} // namespace
