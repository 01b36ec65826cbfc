// The VST3 binding's parts that need no instance: the factory and its descriptions, the
// picking of automation points, the stream adapters and the single-component base.

#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/AudioWrapperVST3Factory.h"
#include "Audio/VST/VstPluginFactory.h"
#include "Audio/VST/VstSingleComponentEffect.h"
#include "Audio/VST/VstStreams.h"
#include "Core/Application.h"
#include "Core/Error.h"
#include "Core/Object.h"
#include "PlinkarClassInfo.h"
#include "plinkar-render-host.h"
#include "support/ChunkedStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::vst;
using zel::test::CChunkedStream;

namespace {

// --- Automation points

TEST(VstBinding, AQueueYieldsAtMost32EvenlySpreadPointsAndItsLast)
{
    // Builds the expected picks for 40 points: k × 40 / 32 for k = 0 to 30, then the last index.
    // For k = 4 this gives 160 / 32 = 5, so index 4 is skipped; k = 30 gives 37, and 39 is
    // appended.
    std::vector<int32> forty;
    for (int32 k = 0; k < 31; ++k)
        forty.push_back(k * 40 / 32);
    forty.push_back(39);
    ASSERT_EQ(forty[4], 5); // the spread skips points once there are more than 32

    struct Case {
        int32 count;
        std::vector<int32> expected;
    };
    // Up to 32 points, every index is picked in order. Zero points give an empty list and leave
    // `picked` unwritten.
    const Case cases[] = {
        { 0, {} },
        { 1, { 0 } },
        { 2, { 0, 1 } },
        { 5, { 0, 1, 2, 3, 4 } },
        { 40, forty },
    };
    for (const Case& c : cases) {
        // Sized to the maximum, because pickQueuePoints writes up to that many indices. Only the
        // first n returned are read.
        int32 picked[CAudioWrapperVST3::kMaxPointsPerQueue];
        const int32 n = CAudioWrapperVST3::pickQueuePoints(c.count, picked);
        EXPECT_EQ(std::vector<int32>(picked, picked + n), c.expected) << c.count << " points";
    }
    int32 picked[CAudioWrapperVST3::kMaxPointsPerQueue];
    // A very large count is still capped at 32 entries. The last entry is the final point, 99999,
    // not the spread value k × 100000 / 32.
    EXPECT_EQ(CAudioWrapperVST3::pickQueuePoints(100000, picked), 32);
    EXPECT_EQ(picked[31], 99999);
}

// --- The module's factory

TEST(VstBinding, WithoutASharedRootThereIsNoFactory)
{
    // This program starts no application, as after a failed start-up of the library.
    ASSERT_EQ(getSharedRoot(), nullptr);
    // Both the module's factory entry and the current-factory lookup must yield null, not a
    // factory without data.
    EXPECT_EQ(getPluginFactory(), nullptr);
    EXPECT_EQ(CPluginFactory::current(), nullptr);
}

TEST(VstBinding, TheProjectDescribesFactoryAndClass)
{
    // createPlain hands out a reference that the test releases at its end.
    CObject* project = CObject::createPlain();
    ASSERT_NE(project, nullptr);
    const std::pair<const char*, const char*> attributes[] = {
        { "app-vendor", "Zelmora" },
        { "app-vendor-url", "https://www.zelmora.example/" },
        { "app-vendor-email", "support@zelmora.example" },
        { "app-name", "Plinkar" },
        { "app-version", "1.0.0" },
        { "plugin-category-vst3", "Fx|Distortion" },
        { "plugin-uuid", "12b0cbe9-5004-496d-8c17-28bc09e13a0a" },
    };
    // setAttrString returns an error object on failure and null on success.
    for (const auto& [name, value] : attributes)
        ASSERT_EQ(project->setAttrString(name, value, false), nullptr);

    // Left uninitialized on purpose. describePluginFactory must fill every checked field itself.
    PFactoryInfo factoryInfo;
    PClassInfo2 classInfo;
    ASSERT_TRUE(describePluginFactory(*project, factoryInfo, classInfo));
    EXPECT_STREQ(factoryInfo.vendor, "Zelmora");
    EXPECT_STREQ(factoryInfo.url, "https://www.zelmora.example/");
    EXPECT_STREQ(factoryInfo.email, "support@zelmora.example");
    EXPECT_EQ(factoryInfo.flags, PFactoryInfo::kUnicode);
    expectPlinkarClassInfo(classInfo);

    // Upper-case digits give the same bytes; one character short gives no factory.
    ASSERT_EQ(project->setAttrString("plugin-uuid", "12B0CBE9-5004-496D-8C17-28BC09E13A0A", false), nullptr);
    // Cleared so the second check cannot pass on what the first call left behind.
    classInfo = {};
    ASSERT_TRUE(describePluginFactory(*project, factoryInfo, classInfo));
    expectPlinkarClassInfo(classInfo);
    // One hex digit short of a full identifier makes describePluginFactory return false.
    ASSERT_EQ(project->setAttrString("plugin-uuid", "12B0CBE9-5004-496D-8C17-28BC09E13A0", false), nullptr);
    EXPECT_FALSE(describePluginFactory(*project, factoryInfo, classInfo));
    // Releases the reference from createPlain.
    project->release();
}

// A counted object of its own, created by the factory below.
class CCreated final : public CVstObject<IPluginBase> {
public:
    // Counts live instances, so a test can see that an object was destroyed, not just released.
    static inline int alive = 0;
    // Casts to IPluginBase* first, then converts to FUnknown*, so the pointer handed to the
    // factory points at the interface's subobject.
    static FUnknown* create(void*) { return static_cast<IPluginBase*>(new CCreated()); }

    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }

private:
    // The constructor and destructor are private. Instances can only be made through create and
    // ended through release.
    CCreated() { ++alive; }
    ~CCreated() override { --alive; }
};

TEST(VstBinding, TheFactoryCreatesByClassIdAndIsGoneAfterItsLastRelease)
{
    PFactoryInfo factoryInfo {};
    std::strcpy(factoryInfo.vendor, "Vendor");
    PClassInfo2 classInfo {};
    // The class id is 16 raw bytes with no terminator, so it is copied with memcpy, not strcpy.
    std::memcpy(classInfo.cid, "0123456789abcdef", 16);
    // The byte 0xE9 in the narrow name must come back as the single UTF-16 unit U+00E9 from
    // getClassInfoUnicode.
    std::strcpy(classInfo.name, "Caf\xE9");
    std::strcpy(classInfo.category, "Audio Module Class");

    // Construction alone makes this factory the current one. The final release below clears it
    // again.
    CPluginFactory* factory = new CPluginFactory(factoryInfo);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(CPluginFactory::current(), factory);
    ASSERT_TRUE(factory->registerClass(classInfo, CCreated::create));
    EXPECT_EQ(factory->countClasses(), 1);

    PClassInfoW wide;
    ASSERT_EQ(factory->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(std::u16string(wide.name), u"Caf\u00E9");
    EXPECT_STREQ(wide.category, "Audio Module Class");
    PClassInfo plain;
    // With one registered class, index 1 is out of range and is refused as an invalid argument.
    EXPECT_EQ(factory->getClassInfo(1, &plain), kInvalidArgument);

    // Starts non-null, so the checks below prove that a failed call writes null into `obj`.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->createInstance("fedcba9876543210", IPluginBase::iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // The class id is known, but the created object lacks this interface. The call fails, and the
    // object made for it must already be gone.
    EXPECT_EQ(factory->createInstance("0123456789abcdef", IPluginFactory::iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(CCreated::alive, 0); // the refused instance did not outlive the call
    // This call succeeds and hands back one reference, which the test owns.
    ASSERT_EQ(factory->createInstance("0123456789abcdef", IPluginBase::iid.data(), &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(CCreated::alive, 1);
    // The single reference is released, so release returns 0 and the destructor lowers `alive`.
    EXPECT_EQ(static_cast<IPluginBase*>(obj)->release(), 0u);
    EXPECT_EQ(CCreated::alive, 0);

    // The factory answers for the whole chain of factory interfaces.
    IPluginFactory2* factory2 = nullptr;
    // A successful query adds one reference to the same factory. Releasing it returns 1, and the
    // original reference's release then returns 0.
    ASSERT_EQ(factory->queryInterface(IPluginFactory2::iid.data(), reinterpret_cast<void**>(&factory2)), kResultOk);
    EXPECT_EQ(factory2->release(), 1u);
    // The last release destroys the factory, after which no factory is current.
    EXPECT_EQ(factory->release(), 0u);
    EXPECT_EQ(CPluginFactory::current(), nullptr);
}

// --- Stream adapters over a host stream

// Reads go on until the count is reached: only a stream that ends early fails a read.
TEST(VstBinding, AHostStreamThatDeliversInPiecesIsReadWhole)
{
    // The source holds nine bytes and hands them out in pieces, so every read below spans several
    // calls to it.
    CChunkedStream source({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 2);
    CInputStreamVST in(source);
    char bytes[16] = {};
    // A read with a plain count must deliver all five bytes, or it returns an error. Null means it
    // did.
    EXPECT_EQ(in.read(bytes, 5), nullptr);
    EXPECT_EQ(std::memcmp(bytes, "\1\2\3\4\5", 5), 0);
    // Passing the count by pointer asks for up to 16 bytes. The four bytes left are delivered, and
    // the count is lowered to 4.
    std::int32_t count = 16;
    EXPECT_EQ(in.read(bytes, &count), nullptr);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::memcmp(bytes, "\6\7\10\11", 4), 0);
}

TEST(VstBinding, AShortReadOrWriteOfTheHostStreamFails)
{
    plinkar::CMemoryStream source(std::vector<char> { 1, 2, 3, 4, 5 });
    CInputStreamVST in(source);
    char bytes[8] = {};
    EXPECT_EQ(in.read(bytes, 3), nullptr);
    EXPECT_EQ(std::memcmp(bytes, "\1\2\3", 3), 0);
    // An exact read that finds too few bytes returns an error object. The caller owns it and must
    // free it with destroyError.
    CError* error = in.read(bytes, 3); // two bytes left
    ASSERT_NE(error, nullptr);
    destroyError(error);

    plinkar::CMemoryStream rest(std::vector<char> { 7, 8 });
    CInputStreamVST upTo(rest);
    // An up-to read that finds fewer bytes than asked still succeeds. It reports 2 here and 0 at
    // the end, with no error.
    std::int32_t count = 8;
    EXPECT_EQ(upTo.read(bytes, &count), nullptr);
    EXPECT_EQ(count, 2);
    count = 8;
    EXPECT_EQ(upTo.read(bytes, &count), nullptr);
    EXPECT_EQ(count, 0);

    // A host stream that takes only part of each write.
    class CHalfStream final : public plinkar::CHostOwned<IBStream> {
    public:
        tresult read(void*, int32, int32*) override { return kResultFalse; }
        // Reports half of each write as taken. A 4-byte write gets 2.
        tresult write(void*, int32 n, int32* written) override
        {
            *written = n / 2;
            return kResultOk;
        }
        tresult seek(int64, int32, int64*) override { return kResultFalse; }
        tresult tell(int64*) override { return kResultFalse; }
    } half;
    COutputStreamVST out(half);
    // The write wanted 4 bytes and the stream took 2, so the exact write returns an error.
    error = out.write("abcd", 4);
    ASSERT_NE(error, nullptr);
    destroyError(error);
    // Unlike reaching the end, a host read that returns kResultFalse makes even the up-to read
    // fail.
    CInputStreamVST failing(half);
    count = 4;
    error = failing.read(bytes, &count);
    ASSERT_NE(error, nullptr);
    destroyError(error);

    // The memory stream collects what is written. Its contents prove that all four bytes arrived
    // in order.
    plinkar::CMemoryStream sink;
    COutputStreamVST whole(sink);
    EXPECT_EQ(whole.write("abcd", 4), nullptr);
    EXPECT_EQ(std::string(sink.data().begin(), sink.data().end()), "abcd");
}

// --- Single-component base

class CTestEffect final : public CSingleComponentEffect {
public:
    // Gives the effect one stereo input bus and one parameter, with id 7. The test then counts
    // these before and after terminate.
    CTestEffect()
    {
        buses.audioInputs.addAudioBus("In", arrangement::kStereo, kMain, BusInfo::kDefaultActive);
        parameters.add(new CTestParameter());
    }

    tresult setState(IBStream*) override { return kResultOk; }
    tresult getState(IBStream*) override { return kResultOk; }
    tresult setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { return kResultFalse; }
    tresult canProcessSampleSize(int32) override { return kResultFalse; }
    uint32 getLatencySamples() override { return 0; }
    tresult setProcessing(TBool) override { return kResultOk; }
    tresult process(ProcessData&) override { return kResultOk; }
    uint32 getTailSamples() override { return 0; }
    IPlugView* createView(FIDString) override { return nullptr; }

    // Sends an edit of parameter `id` to the host through performEdit. The result shows whether a
    // component handler is currently held.
    tresult edit(ParamID id) { return performEdit(id, 0.5); }

private:
    class CTestParameter final : public CVstParameter {
    public:
        // The id 7 given to makeParameterInfo is the id the test edits.
        CTestParameter() : CVstParameter(makeParameterInfo(7, CString("P"), CString(), 0, 0.0, 0), 0.0) {}
        void toString(ParamValue, String128 text) const override { text[0] = 0; }
        bool fromString(const TChar*, ParamValue&) const override { return false; }
    };
};

TEST(VstBinding, TheSingleComponentBaseKeepsTheHostsObjectsUntilTerminate)
{
    // The host and handler live on the stack. The effect may hold references only until terminate
    // lets them go.
    plinkar::CHostApplication host;
    plinkar::CComponentHandler handler;
    CTestEffect* effect = new CTestEffect();
    ASSERT_EQ(effect->initialize(&host), kResultOk);
    EXPECT_EQ(effect->initialize(&host), kResultFalse); // twice without terminate
    EXPECT_EQ(effect->edit(7), kResultFalse);            // no handler yet
    // setComponentHandler returns kResultTrue. From then on, edits reach the handler and return
    // kResultOk.
    EXPECT_EQ(effect->setComponentHandler(&handler), kResultTrue);
    EXPECT_EQ(effect->edit(7), kResultOk);
    // With false, only the class's own name matches. With true, base class names match too, but an
    // unrelated class name still does not.
    EXPECT_TRUE(effect->isTypeOf("SingleComponentEffect", false));
    EXPECT_FALSE(effect->isTypeOf("FObject", false));
    EXPECT_TRUE(effect->isTypeOf("FObject", true));
    EXPECT_FALSE(effect->isTypeOf("CAudioWrapperVST3", true));

    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(effect->getParameterCount(), 1);
    // terminate empties the buses and parameters, so both counts drop to 0.
    EXPECT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(effect->getParameterCount(), 0);
    EXPECT_EQ(effect->edit(7), kResultFalse); // the handler is let go
    // After terminate, the effect accepts initialize again. The earlier second call was refused
    // only because it came without a terminate between.
    EXPECT_EQ(effect->initialize(&host), kResultOk);
    effect->release();
}

// --- An instance without the product around it

TEST(VstBinding, AnInstanceIsOneObjectBehindAllItsInterfacesAndRefusesToStartWithoutTheApplication)
{
    // createInstance hands out one reference, which is released last at the end of the test.
    FUnknown* created = CAudioWrapperVST3::createInstance(nullptr);
    ASSERT_NE(created, nullptr);
    // The create function hands out the processor interface.
    IAudioProcessor* processor = nullptr;
    ASSERT_EQ(created->queryInterface(IAudioProcessor::iid.data(), reinterpret_cast<void**>(&processor)), kResultOk);
    // The processor obtained by query is the same pointer createInstance returned.
    EXPECT_EQ(static_cast<FUnknown*>(processor), created);
    // Every interface below belongs to this one object, so the processor pointer can be downcast
    // to the class itself.
    auto* instance = static_cast<CAudioWrapperVST3*>(processor);

    IComponent* component = nullptr;
    IEditController* controller = nullptr;
    IUnitInfo* units = nullptr;
    channelcontext::IInfoListener* listener = nullptr;
    ASSERT_EQ(created->queryInterface(IComponent::iid.data(), reinterpret_cast<void**>(&component)), kResultOk);
    ASSERT_EQ(component->queryInterface(IEditController::iid.data(), reinterpret_cast<void**>(&controller)), kResultOk);
    ASSERT_EQ(controller->queryInterface(IUnitInfo::iid.data(), reinterpret_cast<void**>(&units)), kResultOk);
    ASSERT_EQ(units->queryInterface(channelcontext::IInfoListener::iid.data(), reinterpret_cast<void**>(&listener)),
              kResultOk);
    void* none = nullptr;
    // A refused query writes null and adds no reference. The count of 7 below depends on that.
    EXPECT_EQ(listener->queryInterface(IPluginFactory::iid.data(), &none), kNoInterface);
    EXPECT_EQ(none, nullptr);
    // One count for all: the creation reference and five queries.
    EXPECT_EQ(listener->addRef(), 7u);
    EXPECT_EQ(units->release(), 6u);

    EXPECT_TRUE(instance->isTypeOf("CAudioWrapperVST3", false));
    EXPECT_FALSE(instance->isTypeOf("SingleComponentEffect", false));
    for (const char* base : { "SingleComponentEffect", "EditController", "ComponentBase", "FObject" })
        EXPECT_TRUE(instance->isTypeOf(base, true)) << base;
    EXPECT_FALSE(instance->isTypeOf("AudioEffect", true));

    // getSelectedUnit returns 0 and getUnitByBus returns kResultFalse, even though the instance
    // was never initialized.
    EXPECT_EQ(units->getSelectedUnit(), 0);
    UnitID unit = 0;
    EXPECT_EQ(units->getUnitByBus(kAudio, kInput, 0, 0, unit), kResultFalse);
    EXPECT_EQ(controller->createView("editor"), nullptr);

    // This program starts no application: the instance cannot be built and says so.
    plinkar::CHostApplication host;
    // initialize fails without the application, and the instance stays empty: no buses and no
    // parameters.
    EXPECT_EQ(component->initialize(&host), kResultFalse);
    EXPECT_EQ(component->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(controller->getParameterCount(), 0);

    // Releases the five references gained by the queries, leaving only the one from creation.
    for (FUnknown* i : std::initializer_list<FUnknown*> { processor, component, controller, units, listener })
        i->release();
    // Releasing the creation reference brings the count to 0 and ends the instance.
    EXPECT_EQ(created->release(), 0u);
}

} // namespace
