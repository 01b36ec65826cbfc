// The VST3 declarations against the binary interface a host expects on Linux x86-64:
// identifier bytes, structure layouts and the vtable slot of every method.

#include "Audio/VST/VstControllerInterfaces.h"
#include "Audio/VST/VstHostInterfaces.h"
#include "Audio/VST/VstProcessorInterfaces.h"
#include "Audio/VST/VstViewInterfaces.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

using namespace zel::vst;

namespace {

// Builds the identifier as upper-case hex, two digits per byte in storage order, so a mismatch
// shows exactly which byte differs. `digits` has room for two digits plus the terminator snprintf
// writes.
std::string hexOf(const Uid& uid)
{
    std::string text;
    char digits[3];
    for (char byte : uid.bytes) {
        // The cast through std::uint8_t keeps a byte with its high bit set at two digits. A char
        // of -1 prints as "FF"; without the cast, sign extension would print "FFFFFFFF" and
        // overrun the buffer.
        std::snprintf(digits, sizeof digits, "%02X", unsigned(std::uint8_t(byte)));
        text += digits;
    }
    return text;
}

// Each identifier is compared as 32 hex digits in storage order. A different byte order or a wrong
// digit anywhere makes the named case fail without stopping the others.
TEST(VstAbi, InterfaceIdsAreTheBytesOfTheNonWindowsLayout)
{
    // Holds a reference to the identifier instead of a copy. The `iid` objects are static, so the
    // reference stays valid for the whole loop.
    struct Case {
        const char* name;
        const Uid& iid;
        const char* bytes;
    };
    const Case cases[] = {
        { "FUnknown", FUnknown::iid, "0000000000000000C000000000000046" },
        { "IPluginBase", IPluginBase::iid, "22888DDB156E45AE8358B34808190625" },
        { "IPluginFactory", IPluginFactory::iid, "7A4D811C52114A1FAED9D2EE0B43BF9F" },
        { "IPluginFactory2", IPluginFactory2::iid, "0007B650F24B4C0BA464EDB9F00B2ABB" },
        { "IPluginFactory3", IPluginFactory3::iid, "4555A2ABC1234E579B12291036878931" },
        { "IComponent", IComponent::iid, "E831FF31F2D54301928EBBEE25697802" },
        { "IAudioProcessor", IAudioProcessor::iid, "42043F99B7DA453CA569E79D9AAEC33D" },
        { "IEditController", IEditController::iid, "DCD7BBE37742448DA874AACC979C759E" },
        { "IUnitInfo", IUnitInfo::iid, "3D4BD6B5913A4FD2A886E768A5EB92C1" },
        { "IUnitHandler", IUnitHandler::iid, "4B5147F84654486B8DAB30BA163A3C56" },
        { "IComponentHandler", IComponentHandler::iid, "93A0BEA30BD045DB8E890B0CC1E46AC6" },
        { "IAttributeList", IAttributeList::iid, "1E5F0AEBCC7F4533A254401138AD5EE4" },
        { "IBStream", IBStream::iid, "C3BF6EA2309947529B6BF9901EE33E9B" },
        { "IParameterChanges", IParameterChanges::iid, "A47796630BB64A56B44384A8466FEB9D" },
        { "IParamValueQueue", IParamValueQueue::iid, "01263A18ED074F6F98C9D3564686F9BA" },
        { "IEventList", IEventList::iid, "3A2C4214346349FEB2C4F397B9695A44" },
        { "IHostApplication", IHostApplication::iid, "58E595CCDB2D49698B6AAF8C36A664E5" },
        { "IInfoListener", channelcontext::IInfoListener::iid, "0F1947818D984ADABBA0C1EFC011D8D0" },
        { "IPlugView", IPlugView::iid, "5BC32507D06049EAA6151B522B755B29" },
        { "IPlugFrame", IPlugFrame::iid, "367FAF01AFA946938D4DA2A0ED0882A3" },
        { "IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid, "65ED96908AC445258AADEF7A72EA703F" },
        { "IRunLoop", linux_host::IRunLoop::iid, "18C3536697764F1A9C5B83857A871389" },
        { "IEventHandler", linux_host::IEventHandler::iid, "561E65C913A0496F813A2C35654D7983" },
        { "ITimerHandler", linux_host::ITimerHandler::iid, "10BDD94F41424774821FAD8FECA72CA9" },
    };
    // The std::string from hexOf compares with the C string by content. The streamed name appears
    // only when the check fails.
    for (const Case& c : cases)
        EXPECT_EQ(hexOf(c.iid), c.bytes) << c.name;
}

// --- Structures

struct Field {
    const char* name;
    // `offset` is measured with offsetof in the list below; `expected` is the byte offset the
    // interface requires.
    std::size_t offset;
    std::size_t expected;
};

// Pairs a structure's measured size with the required one, together with the offsets of selected
// members. Members left out of `fields` are covered only through the offsets and size that follow
// them.
struct Layout {
    const char* name;
    std::size_t size;
    std::size_t expectedSize;
    std::vector<Field> fields;
};

// Stringizes the member for the failure message and measures its offset in one expression, so the
// name printed always matches the member checked.
#define ZEL_FIELD(type, member, at) Field { #member, offsetof(type, member), at }

// Each expected offset pins the size of the member before it. In PClassInfo, `category` sits at 20
// and `name` at 52, so `category` takes exactly 32 bytes. Growing it by one would move `name` and
// the total size of 116.
TEST(VstAbi, StructuresHaveTheSizesAndOffsetsOfTheInterface)
{
    // Where two members share an offset, they overlap in a union. This holds for
    // `channelBuffers32`/`channelBuffers64` at 16 and `noteOn`/`noteOff` at 24. Both members are
    // listed so either one moving is caught.
    const Layout layouts[] = {
        { "PFactoryInfo", sizeof(PFactoryInfo), 452,
          { ZEL_FIELD(PFactoryInfo, url, 64), ZEL_FIELD(PFactoryInfo, email, 320), ZEL_FIELD(PFactoryInfo, flags, 448) } },
        { "PClassInfo", sizeof(PClassInfo), 116,
          { ZEL_FIELD(PClassInfo, cardinality, 16), ZEL_FIELD(PClassInfo, category, 20), ZEL_FIELD(PClassInfo, name, 52) } },
        { "PClassInfo2", sizeof(PClassInfo2), 440,
          { ZEL_FIELD(PClassInfo2, cardinality, 16), ZEL_FIELD(PClassInfo2, category, 20), ZEL_FIELD(PClassInfo2, name, 52),
            ZEL_FIELD(PClassInfo2, classFlags, 116), ZEL_FIELD(PClassInfo2, subCategories, 120),
            ZEL_FIELD(PClassInfo2, vendor, 248), ZEL_FIELD(PClassInfo2, version, 312),
            ZEL_FIELD(PClassInfo2, sdkVersion, 376) } },
        { "PClassInfoW", sizeof(PClassInfoW), 696,
          { ZEL_FIELD(PClassInfoW, cardinality, 16), ZEL_FIELD(PClassInfoW, category, 20), ZEL_FIELD(PClassInfoW, name, 52),
            ZEL_FIELD(PClassInfoW, classFlags, 180), ZEL_FIELD(PClassInfoW, subCategories, 184),
            ZEL_FIELD(PClassInfoW, vendor, 312), ZEL_FIELD(PClassInfoW, version, 440),
            ZEL_FIELD(PClassInfoW, sdkVersion, 568) } },
        { "ParameterInfo", sizeof(ParameterInfo), 792,
          { ZEL_FIELD(ParameterInfo, title, 4), ZEL_FIELD(ParameterInfo, shortTitle, 260), ZEL_FIELD(ParameterInfo, units, 516),
            ZEL_FIELD(ParameterInfo, stepCount, 772), ZEL_FIELD(ParameterInfo, defaultNormalizedValue, 776),
            ZEL_FIELD(ParameterInfo, unitId, 784), ZEL_FIELD(ParameterInfo, flags, 788) } },
        { "BusInfo", sizeof(BusInfo), 276,
          { ZEL_FIELD(BusInfo, direction, 4), ZEL_FIELD(BusInfo, channelCount, 8), ZEL_FIELD(BusInfo, name, 12),
            ZEL_FIELD(BusInfo, busType, 268), ZEL_FIELD(BusInfo, flags, 272) } },
        { "RoutingInfo", sizeof(RoutingInfo), 12,
          { ZEL_FIELD(RoutingInfo, busIndex, 4), ZEL_FIELD(RoutingInfo, channel, 8) } },
        { "UnitInfo", sizeof(UnitInfo), 268,
          { ZEL_FIELD(UnitInfo, parentUnitId, 4), ZEL_FIELD(UnitInfo, name, 8), ZEL_FIELD(UnitInfo, programListId, 264) } },
        { "ProgramListInfo", sizeof(ProgramListInfo), 264,
          { ZEL_FIELD(ProgramListInfo, name, 4), ZEL_FIELD(ProgramListInfo, programCount, 260) } },
        { "ProcessSetup", sizeof(ProcessSetup), 24,
          { ZEL_FIELD(ProcessSetup, symbolicSampleSize, 4), ZEL_FIELD(ProcessSetup, maxSamplesPerBlock, 8),
            ZEL_FIELD(ProcessSetup, sampleRate, 16) } },
        { "AudioBusBuffers", sizeof(AudioBusBuffers), 24,
          { ZEL_FIELD(AudioBusBuffers, silenceFlags, 8), ZEL_FIELD(AudioBusBuffers, channelBuffers32, 16),
            ZEL_FIELD(AudioBusBuffers, channelBuffers64, 16) } },
        { "ProcessData", sizeof(ProcessData), 80,
          { ZEL_FIELD(ProcessData, symbolicSampleSize, 4), ZEL_FIELD(ProcessData, numSamples, 8),
            ZEL_FIELD(ProcessData, numInputs, 12), ZEL_FIELD(ProcessData, numOutputs, 16), ZEL_FIELD(ProcessData, inputs, 24),
            ZEL_FIELD(ProcessData, outputs, 32), ZEL_FIELD(ProcessData, inputParameterChanges, 40),
            ZEL_FIELD(ProcessData, outputParameterChanges, 48), ZEL_FIELD(ProcessData, inputEvents, 56),
            ZEL_FIELD(ProcessData, outputEvents, 64), ZEL_FIELD(ProcessData, processContext, 72) } },
        { "ProcessContext", sizeof(ProcessContext), 112,
          { ZEL_FIELD(ProcessContext, sampleRate, 8), ZEL_FIELD(ProcessContext, projectTimeSamples, 16),
            ZEL_FIELD(ProcessContext, systemTime, 24), ZEL_FIELD(ProcessContext, continousTimeSamples, 32),
            ZEL_FIELD(ProcessContext, projectTimeMusic, 40), ZEL_FIELD(ProcessContext, barPositionMusic, 48),
            ZEL_FIELD(ProcessContext, cycleStartMusic, 56), ZEL_FIELD(ProcessContext, cycleEndMusic, 64),
            ZEL_FIELD(ProcessContext, tempo, 72), ZEL_FIELD(ProcessContext, timeSigNumerator, 80),
            ZEL_FIELD(ProcessContext, timeSigDenominator, 84), ZEL_FIELD(ProcessContext, chord, 88),
            ZEL_FIELD(ProcessContext, smpteOffsetSubframes, 92), ZEL_FIELD(ProcessContext, frameRate, 96),
            ZEL_FIELD(ProcessContext, samplesToNextClock, 104) } },
        { "Chord", sizeof(Chord), 4, { ZEL_FIELD(Chord, rootNote, 1), ZEL_FIELD(Chord, chordMask, 2) } },
        { "FrameRate", sizeof(FrameRate), 8, { ZEL_FIELD(FrameRate, flags, 4) } },
        { "Event", sizeof(Event), 48,
          { ZEL_FIELD(Event, sampleOffset, 4), ZEL_FIELD(Event, ppqPosition, 8), ZEL_FIELD(Event, flags, 16),
            ZEL_FIELD(Event, type, 18), ZEL_FIELD(Event, noteOn, 24), ZEL_FIELD(Event, noteOff, 24) } },
        { "NoteOnEvent", sizeof(NoteOnEvent), 20,
          { ZEL_FIELD(NoteOnEvent, pitch, 2), ZEL_FIELD(NoteOnEvent, tuning, 4), ZEL_FIELD(NoteOnEvent, velocity, 8),
            ZEL_FIELD(NoteOnEvent, length, 12), ZEL_FIELD(NoteOnEvent, noteId, 16) } },
        { "NoteOffEvent", sizeof(NoteOffEvent), 16,
          { ZEL_FIELD(NoteOffEvent, pitch, 2), ZEL_FIELD(NoteOffEvent, velocity, 4), ZEL_FIELD(NoteOffEvent, noteId, 8),
            ZEL_FIELD(NoteOffEvent, tuning, 12) } },
        { "ViewRect", sizeof(ViewRect), 16,
          { ZEL_FIELD(ViewRect, top, 4), ZEL_FIELD(ViewRect, right, 8), ZEL_FIELD(ViewRect, bottom, 12) } },
    };
    // Size and offsets are checked with EXPECT, not ASSERT, so one wrong structure still reports
    // every other mismatch in the same run.
    for (const Layout& layout : layouts) {
        EXPECT_EQ(layout.size, layout.expectedSize) << layout.name;
        for (const Field& field : layout.fields)
            EXPECT_EQ(field.offset, field.expected) << layout.name << "::" << field.name;
    }
    // The alignment checks catch padding that the sizes alone might hide. PClassInfo2 must stay
    // 4-aligned, so its 440 bytes carry no tail padding up to a multiple of 8.
    EXPECT_EQ(alignof(ProcessData), 8u);
    EXPECT_EQ(alignof(ParameterInfo), 8u);
    EXPECT_EQ(alignof(PClassInfo2), 4u);
    // 256 bytes for 128 characters means two bytes per character. TBool must be a single byte, or
    // every structure holding one would shift.
    EXPECT_EQ(sizeof(String128), 256u);
    EXPECT_EQ(sizeof(TBool), 1u);
}

#undef ZEL_FIELD

// --- Vtables

// The slot a pointer to a virtual member names. Under the Itanium C++ ABI such a pointer
// holds 1 + the byte offset of the slot in the vtable.
template <typename Member>
int slotOf(Member member)
{
    // A pointer to member function is two words: the function or slot word, then the `this`
    // adjustment. Only the first word is read below.
    static_assert(sizeof(Member) == 2 * sizeof(void*));
    std::uintptr_t raw;
    // memcpy reads the first word without breaking aliasing rules. A reinterpret_cast of the
    // member pointer would not allow this.
    std::memcpy(&raw, &member, sizeof raw);
    // A virtual member's word is odd, because it holds 1 plus the slot offset. A non-virtual
    // member holds a function address with the low bit clear, and the -1 returned then fails
    // expectSlots.
    if ((raw & 1) == 0)
        return -1; // not virtual
    // On x86-64, slot 3 is stored as 1 + 3 × 8 = 25, and (25 − 1) / 8 gives back 3.
    return int((raw - 1) / sizeof(void*));
}

// The methods listed in declaration order must sit in consecutive slots from `first`.
void expectSlots(const char* name, int first, std::initializer_list<int> slots)
{
    // `expected` is incremented inside the check, so the failure message subtracts one more. With
    // first = 3, the third method is compared against 5, and the message reports method 2.
    int expected = first;
    for (int slot : slots)
        EXPECT_EQ(slot, expected++) << name << ", method " << expected - 1 - first;
}

// Fold over the pack with &&. It is true only when every listed interface lacks a virtual
// destructor.
template <typename... Interfaces>
constexpr bool noneHasVirtualDestructor = (!std::has_virtual_destructor_v<Interfaces> && ...);
// One pointer's size means the interface holds only its vtable pointer. Any data member or second
// base would make the object larger than the host expects.
template <typename... Interfaces>
constexpr bool allAreOnlyAVtablePointer = ((sizeof(Interfaces) == sizeof(void*)) && ...);

// A virtual destructor would shift every later slot by two.
static_assert(noneHasVirtualDestructor<FUnknown, IPluginBase, IBStream, IPluginFactory, IPluginFactory2, IPluginFactory3,
                                       IComponent, IAudioProcessor, IParamValueQueue, IParameterChanges, IEventList,
                                       IEditController, IComponentHandler, IUnitInfo, IUnitHandler, IHostApplication,
                                       IAttributeList, channelcontext::IInfoListener, IPlugView, IPlugFrame,
                                       IPlugViewContentScaleSupport, linux_host::IRunLoop, linux_host::IEventHandler,
                                       linux_host::ITimerHandler>);
// Only these interfaces are held to one pointer's size. The others are checked for slots alone.
static_assert(allAreOnlyAVtablePointer<FUnknown, IPluginBase, IComponent, IAudioProcessor, IEditController, IUnitInfo,
                                       IPluginFactory3, IPlugView>);

// Each list gives the methods in declaration order, and its first number is the slot the first of
// them must occupy. Any reordering, insertion or removal shifts the slots after it.
TEST(VstAbi, MethodsSitInTheSlotsOfTheInterface)
{
    // Every other interface builds on these three slots, so all other lists start at 3 or later.
    expectSlots("FUnknown", 0, { slotOf(&FUnknown::queryInterface), slotOf(&FUnknown::addRef), slotOf(&FUnknown::release) });
    expectSlots("IPluginBase", 3, { slotOf(&IPluginBase::initialize), slotOf(&IPluginBase::terminate) });
    expectSlots("IBStream", 3,
                { slotOf(&IBStream::read), slotOf(&IBStream::write), slotOf(&IBStream::seek), slotOf(&IBStream::tell) });
    // The three factory interfaces form one chain. getClassInfo2 must follow createInstance at
    // slot 7, and IPluginFactory3's two methods must take slots 8 and 9.
    expectSlots("IPluginFactory", 3,
                { slotOf(&IPluginFactory::getFactoryInfo), slotOf(&IPluginFactory::countClasses),
                  slotOf(&IPluginFactory::getClassInfo), slotOf(&IPluginFactory::createInstance),
                  slotOf(&IPluginFactory2::getClassInfo2), slotOf(&IPluginFactory3::getClassInfoUnicode),
                  slotOf(&IPluginFactory3::setHostContext) });
    // Starts at 5, behind FUnknown's slots 0–2 and IPluginBase's slots 3–4 checked above.
    expectSlots("IComponent", 5,
                { slotOf(&IComponent::getControllerClassId), slotOf(&IComponent::setIoMode),
                  slotOf(&IComponent::getBusCount), slotOf(&IComponent::getBusInfo), slotOf(&IComponent::getRoutingInfo),
                  slotOf(&IComponent::activateBus), slotOf(&IComponent::setActive), slotOf(&IComponent::setState),
                  slotOf(&IComponent::getState) });
    // Starts at 3, so its first method directly follows FUnknown's three slots.
    expectSlots("IAudioProcessor", 3,
                { slotOf(&IAudioProcessor::setBusArrangements), slotOf(&IAudioProcessor::getBusArrangement),
                  slotOf(&IAudioProcessor::canProcessSampleSize), slotOf(&IAudioProcessor::getLatencySamples),
                  slotOf(&IAudioProcessor::setupProcessing), slotOf(&IAudioProcessor::setProcessing),
                  slotOf(&IAudioProcessor::process), slotOf(&IAudioProcessor::getTailSamples) });
    expectSlots("IParamValueQueue", 3,
                { slotOf(&IParamValueQueue::getParameterId), slotOf(&IParamValueQueue::getPointCount),
                  slotOf(&IParamValueQueue::getPoint), slotOf(&IParamValueQueue::addPoint) });
    expectSlots("IParameterChanges", 3,
                { slotOf(&IParameterChanges::getParameterCount), slotOf(&IParameterChanges::getParameterData),
                  slotOf(&IParameterChanges::addParameterData) });
    expectSlots("IEventList", 3,
                { slotOf(&IEventList::getEventCount), slotOf(&IEventList::getEvent), slotOf(&IEventList::addEvent) });
    // Like IComponent, starts at 5 after the five slots already taken.
    expectSlots("IEditController", 5,
                { slotOf(&IEditController::setComponentState), slotOf(&IEditController::setState),
                  slotOf(&IEditController::getState), slotOf(&IEditController::getParameterCount),
                  slotOf(&IEditController::getParameterInfo), slotOf(&IEditController::getParamStringByValue),
                  slotOf(&IEditController::getParamValueByString), slotOf(&IEditController::normalizedParamToPlain),
                  slotOf(&IEditController::plainParamToNormalized), slotOf(&IEditController::getParamNormalized),
                  slotOf(&IEditController::setParamNormalized), slotOf(&IEditController::setComponentHandler),
                  slotOf(&IEditController::createView) });
    expectSlots("IComponentHandler", 3,
                { slotOf(&IComponentHandler::beginEdit), slotOf(&IComponentHandler::performEdit),
                  slotOf(&IComponentHandler::endEdit), slotOf(&IComponentHandler::restartComponent) });
    expectSlots("IUnitInfo", 3,
                { slotOf(&IUnitInfo::getUnitCount), slotOf(&IUnitInfo::getUnitInfo), slotOf(&IUnitInfo::getProgramListCount),
                  slotOf(&IUnitInfo::getProgramListInfo), slotOf(&IUnitInfo::getProgramName),
                  slotOf(&IUnitInfo::getProgramInfo), slotOf(&IUnitInfo::hasProgramPitchNames),
                  slotOf(&IUnitInfo::getProgramPitchName), slotOf(&IUnitInfo::getSelectedUnit),
                  slotOf(&IUnitInfo::selectUnit), slotOf(&IUnitInfo::getUnitByBus), slotOf(&IUnitInfo::setUnitProgramData) });
    expectSlots("IUnitHandler", 3,
                { slotOf(&IUnitHandler::notifyUnitSelection), slotOf(&IUnitHandler::notifyProgramListChange) });
    expectSlots("IHostApplication", 3,
                { slotOf(&IHostApplication::getName), slotOf(&IHostApplication::createInstance) });
    expectSlots("IAttributeList", 3,
                { slotOf(&IAttributeList::setInt), slotOf(&IAttributeList::getInt), slotOf(&IAttributeList::setFloat),
                  slotOf(&IAttributeList::getFloat), slotOf(&IAttributeList::setString),
                  slotOf(&IAttributeList::getString), slotOf(&IAttributeList::setBinary),
                  slotOf(&IAttributeList::getBinary) });
    // Interfaces with a single method need only that method at slot 3. The check still catches a
    // method declared ahead of it.
    expectSlots("IInfoListener", 3, { slotOf(&channelcontext::IInfoListener::setChannelContextInfos) });
    expectSlots("IPlugView", 3,
                { slotOf(&IPlugView::isPlatformTypeSupported), slotOf(&IPlugView::attached), slotOf(&IPlugView::removed),
                  slotOf(&IPlugView::onWheel), slotOf(&IPlugView::onKeyDown), slotOf(&IPlugView::onKeyUp),
                  slotOf(&IPlugView::getSize), slotOf(&IPlugView::onSize), slotOf(&IPlugView::onFocus),
                  slotOf(&IPlugView::setFrame), slotOf(&IPlugView::canResize), slotOf(&IPlugView::checkSizeConstraint) });
    expectSlots("IPlugFrame", 3, { slotOf(&IPlugFrame::resizeView) });
    expectSlots("IPlugViewContentScaleSupport", 3, { slotOf(&IPlugViewContentScaleSupport::setContentScaleFactor) });
    // The four run-loop methods must keep this order: register and unregister for event handlers,
    // then the same pair for timers.
    expectSlots("IRunLoop", 3,
                { slotOf(&linux_host::IRunLoop::registerEventHandler), slotOf(&linux_host::IRunLoop::unregisterEventHandler),
                  slotOf(&linux_host::IRunLoop::registerTimer), slotOf(&linux_host::IRunLoop::unregisterTimer) });
    expectSlots("IEventHandler", 3, { slotOf(&linux_host::IEventHandler::onFDIsSet) });
    expectSlots("ITimerHandler", 3, { slotOf(&linux_host::ITimerHandler::onTimer) });
}

// Result codes, arrangement masks and flag bits are checked against fixed numbers. Changing one of
// them in the headers fails here.
TEST(VstAbi, ConstantsHaveTheirInterfaceValues)
{
    EXPECT_EQ(kNoInterface, -1);
    EXPECT_EQ(kResultFalse, 1);
    EXPECT_EQ(kNotInitialized, 5);
    EXPECT_EQ(arrangement::kMono, 0x80000u);
    EXPECT_EQ(arrangement::kStereo, 0x3u);
    EXPECT_EQ(arrangement::k30Music, 0x103u);
    EXPECT_EQ(arrangement::k31Music, 0x10Bu);
    EXPECT_EQ(arrangement::k41Music, 0x3Bu);
    EXPECT_EQ(arrangement::k51, 0x3Fu);
    EXPECT_EQ(arrangement::k61Music, 0x63Bu);
    EXPECT_EQ(arrangement::k71Music, 0x63Fu);
    // 0x63F has eight bits set: six in 0x3F and two in 0x600. The expected count of 8 agrees with
    // that.
    EXPECT_EQ(channelCountOf(arrangement::k71Music), 8);
    EXPECT_EQ(int32(ParameterInfo::kIsList | ParameterInfo::kIsProgramChange), 0x8008);
    EXPECT_EQ(int32(ParameterInfo::kIsBypass), 0x10000);
    EXPECT_EQ(int32(ProcessContext::kTempoValid), 0x400);
    EXPECT_EQ(int32(ProcessContext::kContTimeValid), 0x20000);
    EXPECT_EQ(int32(PFactoryInfo::kUnicode), 16);
    EXPECT_EQ(int32(kLatencyChanged), 8);
    EXPECT_EQ(int32(kParamIDMappingChanged), 0x800);
    EXPECT_EQ(int32(Event::kLegacyMIDICCOutEvent), 65535);
}

} // namespace
