// The helpers under the VST3 binding: interface lookup and reference counts, texts, bus
// lists, parameters and their container.

#include "Audio/VST/VstBuses.h"
#include "Audio/VST/VstControllerInterfaces.h"
#include "Audio/VST/VstObject.h"
#include "Audio/VST/VstParameters.h"
#include "Audio/VST/VstStrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::vst;

namespace {

// Wraps a zero-terminated char16 field so gtest compares and prints the text only up to its first
// zero.
std::u16string unitsOf(const char16* text) { return std::u16string(text); }

// --- Interface lookup and reference counts

// Two interfaces that share IPluginBase, and one more, as a single-component effect has.
// Each method answers a code of its own so that a call through a raw vtable slot shows
// which method it reached.
class CTestComponent final : public CVstObject<IComponent, IEditController, IAudioProcessor> {
public:
    // The flag pointed to is set by the destructor, so a test can see the exact release that
    // deleted the object.
    explicit CTestComponent(bool* destroyed) : destroyed(destroyed) {}
    ~CTestComponent() override { *destroyed = true; }

    tresult initialize(FUnknown*) override { return 100; }
    tresult terminate() override { return 101; }
    tresult getControllerClassId(TUID) override { return 102; }
    tresult setIoMode(IoMode) override { return 103; }
    int32 getBusCount(MediaType, BusDirection) override { return 104; }
    tresult getBusInfo(MediaType, BusDirection, int32, BusInfo&) override { return 105; }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return 106; }
    tresult activateBus(MediaType, BusDirection, int32, TBool) override { return 107; }
    tresult setActive(TBool) override { return 108; }
    tresult setState(IBStream*) override { return 109; }
    tresult getState(IBStream*) override { return 110; }

    tresult setComponentState(IBStream*) override { return 200; }
    int32 getParameterCount() override { return 201; }
    tresult getParameterInfo(int32, ParameterInfo&) override { return 202; }
    tresult getParamStringByValue(ParamID, ParamValue, String128) override { return 203; }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return 204; }
    ParamValue normalizedParamToPlain(ParamID, ParamValue) override { return 205; }
    ParamValue plainParamToNormalized(ParamID, ParamValue) override { return 206; }
    ParamValue getParamNormalized(ParamID) override { return 207; }
    tresult setParamNormalized(ParamID, ParamValue) override { return 208; }
    tresult setComponentHandler(IComponentHandler*) override { return 209; }
    IPlugView* createView(FIDString) override { return nullptr; }

    tresult setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { return 300; }
    tresult getBusArrangement(BusDirection, int32, SpeakerArrangement&) override { return 301; }
    tresult canProcessSampleSize(int32) override { return 302; }
    uint32 getLatencySamples() override { return 303; }
    tresult setupProcessing(ProcessSetup&) override { return 304; }
    tresult setProcessing(TBool) override { return 305; }
    tresult process(ProcessData&) override { return 306; }
    uint32 getTailSamples() override { return 307; }

private:
    bool* destroyed;
};

// Calls slot `slot` of the vtable of the interface subobject at `self`, as a host does.
template <typename Result, typename... Args>
Result callSlot(void* self, int slot, Args... args)
{
    using Function = Result (*)(void*, Args...);
    // The first word of an interface subobject is its vtable pointer. Slots count from 0, with
    // queryInterface, addRef and release in slots 0 to 2 ahead of each interface's own methods.
    void** vtable = *static_cast<void***>(self);
    // Passes the subobject as the first argument the way a C-style host does. This relies on
    // `this` being passed like a leading pointer argument.
    return reinterpret_cast<Function>(vtable[slot])(self, args...);
}

TEST(VstObject, AnswersEachInterfaceAndItsBasesThroughTheRightSubobject)
{
    bool destroyed = false;
    auto* object = new CTestComponent(&destroyed);
    struct Case {
        const Uid& iid;
        void* expected;
    };
    const Case cases[] = {
        { IComponent::iid, static_cast<IComponent*>(object) },
        { IEditController::iid, static_cast<IEditController*>(object) },
        { IAudioProcessor::iid, static_cast<IAudioProcessor*>(object) },
        // Shared bases come from the first interface that has them.
        { IPluginBase::iid, static_cast<IPluginBase*>(static_cast<IComponent*>(object)) },
        { FUnknown::iid, static_cast<FUnknown*>(static_cast<IComponent*>(object)) },
    };
    // Each successful query adds one reference to the same shared count.
    for (const Case& c : cases) {
        void* obj = nullptr;
        EXPECT_EQ(object->queryInterface(c.iid.data(), &obj), kResultOk);
        EXPECT_EQ(obj, c.expected);
    }
    // 1 for the creation plus 5 successful queries gives 6.
    EXPECT_EQ(object->referenceCount(), 6u);

    // Seeded with a non-null address so the check below can see that a failed query clears it.
    void* obj = &destroyed;
    EXPECT_EQ(object->queryInterface(IUnitInfo::iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(object->queryInterface(nullptr, &obj), kNoInterface);
    EXPECT_EQ(object->queryInterface(IComponent::iid.data(), nullptr), kInvalidArgument);
    // None of the three refused queries added a reference.
    EXPECT_EQ(object->referenceCount(), 6u);

    // Five releases bring the count from 6 down to 1. The last release goes through a secondary
    // interface and must still reach the shared count and delete the object.
    for (int i = 0; i < 5; ++i)
        object->release();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(static_cast<IAudioProcessor*>(object)->release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST(VstObject, HostCallsThroughRawSlotsReachTheMethodsOfEachInterface)
{
    bool destroyed = false;
    auto* object = new CTestComponent(&destroyed);
    void* component = static_cast<IComponent*>(object);
    void* controller = static_cast<IEditController*>(object);
    void* processor = static_cast<IAudioProcessor*>(object);

    // IComponent's slot 3 is initialize from IPluginBase, and its setState and getState sit at 12
    // and 13.
    EXPECT_EQ(callSlot<tresult>(component, 3, static_cast<FUnknown*>(nullptr)), 100);
    EXPECT_EQ(callSlot<tresult>(component, 12, static_cast<IBStream*>(nullptr)), 109);
    EXPECT_EQ(callSlot<tresult>(component, 13, static_cast<IBStream*>(nullptr)), 110);
    // IEditController's slot 4 is the inherited terminate, which must reach the same method as the
    // component's.
    EXPECT_EQ(callSlot<tresult>(controller, 4), 101);
    EXPECT_EQ(callSlot<tresult>(controller, 5, static_cast<IBStream*>(nullptr)), 200);
    // After the three root slots and the two IPluginBase slots, setComponentHandler is the twelfth
    // IEditController method, which puts it at slot 16.
    EXPECT_EQ(callSlot<tresult>(controller, 16, static_cast<IComponentHandler*>(nullptr)), 209);
    // IAudioProcessor has no IPluginBase, so getLatencySamples is at 6 and getTailSamples at 10.
    EXPECT_EQ(callSlot<uint32>(processor, 6), 303u);
    EXPECT_EQ(callSlot<uint32>(processor, 10), 307u);

    // addRef and release through the slots of a secondary interface.
    EXPECT_EQ(callSlot<uint32>(processor, 1), 2u);
    EXPECT_EQ(callSlot<uint32>(controller, 2), 1u);
    EXPECT_EQ(callSlot<uint32>(component, 2), 0u);
    EXPECT_TRUE(destroyed);
}

// --- Texts

TEST(VstStrings, CopiesAreCutToTheFieldAndNarrowedToEightBits)
{
    String128 field;
    copyText(field, "Audio In");
    EXPECT_EQ(unitsOf(field), u"Audio In");

    // Each code point goes out as its low byte; Latin-1 survives unchanged.
    CString wide = CString::fromUtf16(u"\u00e9\u0141x", 3);
    copyText(field, wide);
    EXPECT_EQ(unitsOf(field), u"\u00e9\u0041x");

    // Four units hold three characters plus the terminating zero.
    char16 small[4];
    copyText(small, "Programs");
    EXPECT_EQ(unitsOf(small), u"Pro");

    // Eight bytes hold seven characters plus the zero; a null source then leaves an empty text.
    char8 name[8];
    copyText(name, CString("Zelmora Audio"));
    EXPECT_STREQ(name, "Zelmora");
    copyText(name, static_cast<const char*>(nullptr));
    EXPECT_STREQ(name, "");
}

TEST(VstStrings, ReadsUpToTheFirstZeroOrTheCapacity)
{
    const char16 text[] = { u'T', u'r', u'a', u'c', u'k', 0, u'x' };
    // Stops at the zero after five units even though seven are allowed. With a capacity of 3 it
    // cuts to "Tra", with no zero needed.
    EXPECT_TRUE(readText(text, 7) == "Track");
    EXPECT_TRUE(readText(text, 3) == "Tra");
    EXPECT_TRUE(readText(nullptr, 128).isEmpty());

    // The elements not listed are zero, so the text ends after two units.
    const char16 wide[128] = { u'\u0141', u'a' }; // a String128 field
    const CString read = readText(wide, 128);
    ASSERT_EQ(read.length(), 2u);
    // Reading keeps the full code point 0x141, whereas copying out narrows it.
    EXPECT_EQ(read.charAt(0), 0x141u);
}

// --- Buses

TEST(VstBuses, ListsDescribeTheirBusesAndEmptyAtTermination)
{
    CVstBuses buses;
    EXPECT_TRUE(buses.audioInputs.addAudioBus("Audio In", arrangement::kStereo, kMain, BusInfo::kDefaultActive));
    EXPECT_TRUE(buses.audioInputs.addAudioBus("Sidechain", arrangement::kMono, kAux, 0));
    EXPECT_TRUE(buses.eventInputs.addEventBus("MIDI In", 1, kMain, BusInfo::kDefaultActive));

    EXPECT_EQ(buses.getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(buses.getBusCount(kAudio, kOutput), 0);
    EXPECT_EQ(buses.getBusCount(kEvent, kInput), 1);
    // An unknown media type or direction counts as zero buses rather than as an error.
    EXPECT_EQ(buses.getBusCount(7, kInput), 0);
    EXPECT_EQ(buses.getBusCount(kAudio, 2), 0);

    BusInfo info {};
    ASSERT_EQ(buses.getBusInfo(kAudio, kInput, 1, info), kResultTrue);
    EXPECT_EQ(info.mediaType, kAudio);
    EXPECT_EQ(info.direction, kInput);
    // The mono arrangement gives one channel, and the flags are the 0 passed in.
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(unitsOf(info.name), u"Sidechain");
    EXPECT_EQ(info.busType, kAux);
    EXPECT_EQ(info.flags, 0u);
    ASSERT_EQ(buses.getBusInfo(kEvent, kInput, 0, info), kResultTrue);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(info.flags, uint32(BusInfo::kDefaultActive));
    // One past the last index and a negative index are both refused.
    EXPECT_EQ(buses.getBusInfo(kAudio, kInput, 2, info), kInvalidArgument);
    EXPECT_EQ(buses.getBusInfo(kAudio, kInput, -1, info), kInvalidArgument);

    // A bus starts active exactly when it was added with kDefaultActive.
    EXPECT_TRUE(buses.audioInputs.at(0)->active);
    EXPECT_FALSE(buses.audioInputs.at(1)->active);
    EXPECT_EQ(buses.activateBus(kAudio, kInput, 1, 1), kResultTrue);
    EXPECT_TRUE(buses.audioInputs.at(1)->active);
    // There are no audio outputs, so index 0 does not exist there.
    EXPECT_EQ(buses.activateBus(kAudio, kOutput, 0, 1), kInvalidArgument);

    SpeakerArrangement arr = 0;
    // Takes no media type and answers from the audio input list.
    EXPECT_EQ(buses.getBusArrangement(kInput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, arrangement::kStereo);
    EXPECT_EQ(buses.getBusArrangement(kOutput, 0, arr), kInvalidArgument);

    // Empties every list, and queries by index then fail.
    buses.clear();
    EXPECT_EQ(buses.getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(buses.getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(buses.getBusInfo(kAudio, kInput, 0, info), kInvalidArgument);
}

TEST(VstBuses, AFullListRefusesMoreBuses)
{
    CVstBusList list(kAudio, kOutput);
    // Exactly kCapacity adds succeed; the one after fails and leaves the count unchanged.
    for (int32 i = 0; i < CVstBusList::kCapacity; ++i)
        EXPECT_TRUE(list.addAudioBus("Out", arrangement::kStereo, kMain, 0));
    EXPECT_FALSE(list.addAudioBus("One too many", arrangement::kStereo, kAux, 0));
    EXPECT_EQ(list.count(), CVstBusList::kCapacity);
}

// --- Parameters

// Records its notifications and the order of its destruction; texts are the plain value
// (0 to 10) as an integer.
class CTestParameter final : public CVstParameter {
public:
    CTestParameter(ParamID id, ParamValue initial, std::vector<ParamID>* destroyed = nullptr)
        : CVstParameter(makeParameterInfo(id, CString("Level"), CString("dB"), 10, 0.5, ParameterInfo::kCanAutomate),
                        initial)
        , destroyed(destroyed)
    {
    }
    ~CTestParameter() override
    {
        if (destroyed)
            destroyed->push_back(getId());
    }

    void toString(ParamValue normalized, String128 text) const override
    {
        // Rounds the plain value to the nearest integer: 0.7 becomes 7.0, plus 0.5 gives 7.5,
        // which truncates to 7.
        copyText(text, 128, CString::fromInt(int32(toPlain(normalized) + 0.5)));
    }
    bool fromString(const TChar* text, ParamValue& normalized) const override
    {
        bool ok = false;
        // A text that is not an integer, such as "loud", sets ok to false and leaves normalized
        // untouched.
        const int32 plain = readText(text, 128).toInt(0, &ok);
        if (ok)
            normalized = toNormalized(plain);
        return ok;
    }
    ParamValue toPlain(ParamValue normalized) const override { return normalized * 10.0; }
    ParamValue toNormalized(ParamValue plain) const override { return plain / 10.0; }

    std::vector<ParamValue> notified;

protected:
    // Records the stored value after each announced change; the constructor announces nothing,
    // since the list must still match an empty expectation.
    void changed() override { notified.push_back(getNormalized()); }

private:
    std::vector<ParamID>* destroyed;
};

TEST(VstParameter, ValuesAreClampedAndOnlyChangesAreAnnounced)
{
    // The initial 1.7 is clamped to 1.0.
    CTestParameter parameter(3, 1.7);
    EXPECT_EQ(parameter.getNormalized(), 1.0);

    struct Step {
        ParamValue set;
        bool changes;
        ParamValue stored;
    };
    // A step announces only when the clamped value differs from the stored one. -1.0 clamps to the
    // 0.0 already stored, and NaN leaves 1.0 in place.
    const Step steps[] = {
        { 0.25, true, 0.25 },
        { 0.25, false, 0.25 },
        { -3.0, true, 0.0 },
        { -1.0, false, 0.0 },  // clamps to the current value
        { 2.0, true, 1.0 },
        { std::nan(""), false, 1.0 },
    };
    std::vector<ParamValue> expectedNotes;
    for (const Step& step : steps) {
        EXPECT_EQ(parameter.setNormalized(step.set), step.changes) << step.set;
        EXPECT_EQ(parameter.getNormalized(), step.stored) << step.set;
        if (step.changes)
            expectedNotes.push_back(step.stored);
    }
    EXPECT_EQ(parameter.notified, expectedNotes);

    // The quiet setter still clamps (-1.0 becomes 0.0) but never calls changed.
    parameter.setNormalizedQuietly(0.5);
    parameter.setNormalizedQuietly(-1.0);
    EXPECT_EQ(parameter.getNormalized(), 0.0);
    EXPECT_EQ(parameter.notified.size(), expectedNotes.size());

    const ParameterInfo& info = parameter.getInfo();
    EXPECT_EQ(info.id, 3u);
    EXPECT_EQ(unitsOf(info.title), u"Level");
    // The short title was not given, and the unit defaults to the root.
    EXPECT_EQ(unitsOf(info.shortTitle), u"");
    EXPECT_EQ(unitsOf(info.units), u"dB");
    EXPECT_EQ(info.stepCount, 10);
    EXPECT_EQ(info.defaultNormalizedValue, 0.5);
    EXPECT_EQ(info.unitId, kRootUnitId);
    EXPECT_EQ(info.flags, int32(ParameterInfo::kCanAutomate));
}

TEST(VstParameterContainer, OwnsItsParametersAndAnswersTheControllerQueries)
{
    std::vector<ParamID> destroyed;
    {
        CVstParameterContainer container;
        // The container takes ownership of each pointer it accepts.
        EXPECT_TRUE(container.add(new CTestParameter(0, 0.2, &destroyed)));
        EXPECT_TRUE(container.add(new CTestParameter(999, 0.0, &destroyed)));
        // A duplicate id and a failed allocation are refused; the duplicate is deleted.
        EXPECT_FALSE(container.add(new CTestParameter(0, 0.9, &destroyed)));
        EXPECT_FALSE(container.add(nullptr));
        EXPECT_EQ(destroyed, std::vector<ParamID>({ 0 }));
        destroyed.clear();

        ASSERT_EQ(container.count(), 2);
        EXPECT_EQ(container.at(1)->getId(), 999u);
        // An index out of range gives null, and find by id returns the same pointer as the index
        // lookup.
        EXPECT_EQ(container.at(2), nullptr);
        EXPECT_EQ(container.find(999), container.at(1));
        EXPECT_EQ(container.find(5), nullptr);

        ParameterInfo info {};
        EXPECT_EQ(container.getParameterInfo(1, info), kResultTrue);
        EXPECT_EQ(info.id, 999u);
        // Out-of-range indexes and unknown ids answer kResultFalse here, not kInvalidArgument as
        // the buses do.
        EXPECT_EQ(container.getParameterInfo(2, info), kResultFalse);

        String128 text;
        EXPECT_EQ(container.getParamStringByValue(0, 0.7, text), kResultTrue);
        EXPECT_EQ(unitsOf(text), u"7");
        EXPECT_EQ(container.getParamStringByValue(5, 0.7, text), kResultFalse);

        ParamValue value = -1.0;
        EXPECT_EQ(container.getParamValueByString(0, u"4", value), kResultTrue);
        EXPECT_DOUBLE_EQ(value, 0.4);
        EXPECT_EQ(container.getParamValueByString(0, u"loud", value), kResultFalse);
        EXPECT_EQ(container.getParamValueByString(5, u"4", value), kResultFalse);

        EXPECT_DOUBLE_EQ(container.normalizedParamToPlain(0, 0.3), 3.0);
        EXPECT_DOUBLE_EQ(container.plainParamToNormalized(0, 3.0), 0.3);
        // For an unknown id both conversions return the input unchanged.
        EXPECT_EQ(container.normalizedParamToPlain(5, 0.3), 0.3);
        EXPECT_EQ(container.plainParamToNormalized(5, 3.0), 3.0);

        EXPECT_EQ(container.setParamNormalized(0, 0.6), kResultTrue);
        EXPECT_EQ(container.getParamNormalized(0), 0.6);
        EXPECT_EQ(container.setParamNormalized(5, 0.6), kResultFalse);
        // An unknown id reads as 0.0.
        EXPECT_EQ(container.getParamNormalized(5), 0.0);

        container.removeAll();
        EXPECT_EQ(container.count(), 0);
        // Deletion runs in reverse order of adding, 999 before 0.
        EXPECT_EQ(destroyed, std::vector<ParamID>({ 999, 0 }));

        // Filled again after a termination, then destroyed with its owner.
        EXPECT_TRUE(container.add(new CTestParameter(1, 0.0, &destroyed)));
    }
    // The container's destructor deletes the parameter that was still held.
    EXPECT_EQ(destroyed, std::vector<ParamID>({ 999, 0, 1 }));
}

} // namespace
