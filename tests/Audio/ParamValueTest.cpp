// Parameter values: the write path, setters, binding, defaults and value entries.

#include "ParamHarness.h"

#include "Audio/AudioParamUndoRecord.h"
#include "support/LogCapture.h"

#include <memory>

using namespace zel;
using namespace zel::test;

namespace {

class ParamValueTest : public ::testing::Test {
protected:
    // Queued changes from binding are drained, so each test starts with nothing pending for the
    // audio side.
    CAudioParam& bound(const char* name, const CAudioParamInfo* info)
    {
        CAudioParam& p = instance.param(name, info);
        instance.collector->drainQueuedChanges();
        return p;
    }

    CParamInstance instance;
};

TEST_F(ParamValueTest, ChangePastTheEndIsWidenedFromTheDefaults)
{
    CAudioParam& p = bound("plugin.p", realDef("7,8"));
    CRecordingListener listener(*instance.collector, p);
    p.applyChange(doubleChange(0, 5, { 9 }, false), nullptr, nullptr);

    // Elements 2 to 4 have no default of their own and take default element 0, 7; element 5 gets
    // the new value.
    EXPECT_EQ(groupOf(p.getValues(), 0), (Values { 7, 8, 7, 7, 7, 9 }));
    ASSERT_EQ(listener.seen.size(), 1u);
    // The listener hears one change covering the widened range, elements 2 to 5, four elements,
    // rather than only the element that was written.
    EXPECT_EQ(listener.seen[0].first, 2);
    EXPECT_EQ(listener.seen[0].count, 4);
    const auto nodes = instance.queued();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].first, 2);
    EXPECT_EQ(nodes[0].values, (Values { 7, 7, 7, 9 }));
    // The audio copy of the values is updated only when queued changes are drained.
    instance.collector->drainQueuedChanges();
    EXPECT_EQ(groupOf(p.getAudioValues(), 0), (Values { 7, 8, 7, 7, 7, 9 }));
}

// A record naming a far element must not make the parameter allocate for the gap: it is
// refused whole, before widening, and nobody hears of it.
TEST_F(ParamValueTest, ChangeBeyondTheElementBoundIsRefused)
{
    CAudioParam& p = bound("plugin.p", realDef("7,8"));
    CRecordingListener listener(*instance.collector, p);
    // Each first element is at or past the element bound; INT32_MAX also covers overflow when the
    // count is added.
    for (const std::int32_t first : { CAudioParamLayout::kMaxElementCount, 1 << 30, INT32_MAX })
        p.applyChange(doubleChange(0, first, { 9 }, false), nullptr, nullptr);

    EXPECT_EQ(groupOf(p.getValues(), 0), (Values { 7, 8 }));
    EXPECT_TRUE(listener.seen.empty());
    EXPECT_TRUE(instance.queued().empty());
}

TEST_F(ParamValueTest, Setters)
{
    CAudioParam& p = bound("plugin.p", realDef("0;1,2,3"));
    p.setValue(1, nullptr, nullptr, 5.0);
    // setValue writes the group with truncation: group 1 held 1, 2, 3 and now holds 5 alone.
    EXPECT_EQ(groupOf(p.getValues(), 1), Values { 5 }) << "setValue leaves one element";

    CAudioParam& s = bound("plugin.s", stringDef("Default"));
    // A numeric setter on a string parameter is ignored; the text stays the default.
    s.setValue(0, nullptr, nullptr, 5.0);
    EXPECT_EQ(str(s.getString(0, 0)), "Default");
    s.setString(0, 1, "second", nullptr, nullptr, nullptr);
    EXPECT_EQ(str(s.getString(0, 1)), "second");
    EXPECT_EQ(str(s.getString(3, 0)), "Default") << "a missing group reads the default";
    EXPECT_EQ(str(p.getString(0, 0)), "") << "no text for numbers";

    // A parameter fetched without binding has no definition, so its storage stays uninitialised
    // and setValue does nothing.
    CAudioParam& unbound = instance.collector->getParam("plugin.unbound");
    unbound.setValue(0, nullptr, nullptr, 1.0);
    EXPECT_FALSE(unbound.getValues().isInitialised());

    CAudioParam& r = bound("plugin.r", rawDef());
    CByteBuffer bytes;
    bytes.assign("\x01\x02\x03", 3);
    r.setRaw(0, 0, bytes, nullptr, nullptr, nullptr);
    const CAudioParamStorage& raw = r.getValues();
    // A raw value is an item id; the item holds the three bytes that were set.
    EXPECT_EQ(raw.getItems().getRaw(std::int32_t(raw.getValues(0)[0])).getSize(), 3u);
}

TEST_F(ParamValueTest, UndoRecordsOnlyStorableOrPersistentParameters)
{
    CAudioParam& plain = bound("plugin.plain", realDef("0"));
    CAudioParam& storable = bound("plugin.storable", realDef("0", { { "is-storable", "true" } }));
    CAudioParamUndoRecord record;
    CAudioParamChangeContext context;
    context.undo = &record;
    // The plain parameter's change leaves no undo entry, so the record holds one parameter.
    plain.applyChange(doubleChange(0, 0, { 1 }, true), nullptr, &context);
    storable.applyChange(doubleChange(0, 0, { 2 }, true), nullptr, &context);
    storable.applyChange(doubleChange(0, 0, { 3 }, true), nullptr, &context);
    ASSERT_EQ(record.params.count(), 1);
    // Two changes of the same parameter merge into one entry: the before values are those from
    // before the first change and the after values those of the last.
    const CAudioParamUndoValue& value = record.params.find("plugin.storable")->value.values[0];
    EXPECT_EQ(Values(value.before.data(), value.before.data() + value.beforeCount), Values { 0 });
    EXPECT_EQ(Values(value.after.data(), value.after.data() + value.afterCount), Values { 3 });
}

TEST_F(ParamValueTest, UserPresetName)
{
    CAudioParam& name = bound("plugin.preset-name", stringDef("Default", { { "is-storable", "true" } }));
    CAudioParam& storable = bound("plugin.storable", realDef("0", { { "is-storable", "true" } }));
    CAudioParam& global = bound("plugin.global", realDef("0", { { "is-global", "true" } }));
    CAudioParam& plain = bound("plugin.plain", realDef("0"));
    // One registry serves all three parameters, and its preset-name parameter is the one whose
    // text changes.
    std::unique_ptr<CFakeRegistry> registry(CFakeRegistry::make("colours", 30, false, true));
    registry->presetName = &name;
    for (CAudioParam* p : { &storable, &global, &plain })
        p->addPresetNameRegistry(registry.get());

    const auto edit = [&](CAudioParam& p, CAudioParamUndoRecord* undo) {
        CAudioParamLock lock(p, nullptr);
        p.setUserPresetName(lock, 0, undo);
    };
    // A plain parameter, and a global one while the registry does not store globals, leave the
    // preset name unchanged.
    edit(plain, nullptr);
    edit(global, nullptr);
    EXPECT_EQ(str(name.getString(0, 0)), "Default");
    registry->globalStorable = true;
    edit(global, nullptr);
    EXPECT_EQ(str(name.getString(0, 0)), "User");

    name.setString(0, 0, "Default", nullptr, nullptr, nullptr);
    CAudioParamUndoRecord record;
    // Setting the name to "User" adds one value to the undo record.
    edit(storable, &record);
    EXPECT_EQ(str(name.getString(0, 0)), "User");
    EXPECT_EQ(record.countValues(), 1);
    CAudioParamUndoRecord again;
    edit(storable, &again);
    EXPECT_EQ(again.countValues(), 0) << "already \"User\": nothing written";
}

// A registry offered the same parameter twice is still gone after one removal: the
// parameter must not reach it once it is destroyed.
TEST_F(ParamValueTest, PresetNameRegistryIsKeptOnce)
{
    CAudioParam& name = bound("plugin.preset-name", stringDef("Default", { { "is-storable", "true" } }));
    CAudioParam& storable = bound("plugin.storable", realDef("0", { { "is-storable", "true" } }));
    std::unique_ptr<CFakeRegistry> registry(CFakeRegistry::make("colours", 30, false, true));
    registry->presetName = &name;
    // The registry is added twice and removed once; if duplicates were kept, the parameter would
    // still reach it after the removal.
    storable.addPresetNameRegistry(registry.get());
    storable.addPresetNameRegistry(registry.get());
    storable.removePresetNameRegistry(registry.get());

    CAudioParamLock lock(storable, nullptr);
    storable.setUserPresetName(lock, 0, nullptr);
    EXPECT_EQ(str(name.getString(0, 0)), "Default");
}

TEST_F(ParamValueTest, BindInfoThroughRemaps)
{
    sharedTestRoot();
    const CAudioParamInfo* info = realDef("4");
    ASSERT_NE(info, nullptr);
    // The definitions live under "audio.defs"; the remap turns the instance name into that.
    const CString definitionName = info->name;
    // The instance name is the definition name with its "audio.defs." prefix replaced by
    // "plugin.".
    const std::string shortName = str(definitionName).substr(std::string("audio.defs.").size());
    CAudioParamNameRemaps remaps;
    remaps.add(CAudioParamNameRemap { "plugin", "audio.defs" });

    CAudioParam& p = instance.collector->getParam(CString(("plugin." + shortName).c_str()));
    EXPECT_TRUE(p.bindInfo(remaps, nullptr, nullptr));
    EXPECT_EQ(p.getInfo(), info);
    EXPECT_EQ(groupOf(p.getValues(), 0), Values { 4 });
    EXPECT_EQ(groupOf(p.getDefaultValues(), 0), Values { 4 });
    // Binding a parameter that is already bound succeeds again.
    EXPECT_TRUE(p.bindInfo(remaps, nullptr, nullptr));

    CAudioParam& missing = instance.collector->getParam("plugin.no-such-definition");
    // A name with no definition behind it fails to bind and leaves the info null.
    EXPECT_FALSE(missing.bindInfo(remaps, nullptr, nullptr));
    EXPECT_EQ(missing.getInfo(), nullptr);
}

TEST_F(ParamValueTest, ResetAndDefaultValues)
{
    // Defaults give group 0 elements 1, 2, 3 and group 1 element 4; group 2 exists only in the
    // current values after the change below.
    CAudioParam& p = bound("plugin.p", realDef("1,2,3;4"));
    p.applyChange(doubleChange(0, 0, { 9, 9 }, true), nullptr, nullptr);
    p.applyChange(doubleChange(2, 0, { 9 }, true), nullptr, nullptr);

    // Group -1 or element -1 means all groups or all elements.
    p.resetToDefault(5, -1, nullptr, nullptr, false);
    EXPECT_EQ(groupOf(p.getValues(), 0), (Values { 9, 9 })) << "a group past the end changes nothing";
    // Resetting only element 2 of group 0 widens the group from {9, 9} to three elements, with
    // element 2 from the defaults.
    p.resetToDefault(0, 2, nullptr, nullptr, false);
    EXPECT_EQ(groupOf(p.getValues(), 0), (Values { 9, 9, 3 }));
    p.resetToDefault(-1, -1, nullptr, nullptr, false);
    EXPECT_EQ(groupOf(p.getValues(), 0), (Values { 1, 2, 3 }));
    EXPECT_EQ(groupOf(p.getValues(), 1), Values { 4 });
    EXPECT_EQ(groupOf(p.getValues(), 2), Values {}) << "groups only the current values have are emptied";

    p.applyChange(doubleChange(0, 0, { 9 }, true), nullptr, nullptr);
    // Group 0 was cut to {9}; loading default element 2 fills the gap at element 1 from the
    // defaults and keeps element 0.
    p.loadDefaultValues(0, 2, false, nullptr, nullptr);
    EXPECT_EQ(groupOf(p.getValues(), 0), (Values { 9, 2, 3 })) << "default element 2 at element 2, gap from defaults";

    CLogCapture log;
    // Element 5 of the whole storage is past the default count plus one, so it is logged and
    // nothing is set.
    p.loadDefaultValues(CAudioParamChange::kWholeStorage, 5, false, nullptr, nullptr);
    const std::string expected =
        "Unexpected Element 5 (expected 3), param 'plugin.p'; the element is not set. // plugin.p";
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(), expected);
    EXPECT_EQ(groupOf(p.getValues(), 0), (Values { 9, 2, 3 }));

    // The whole default set is written again, turning element 0 back from 9 to 1; the extra
    // element 3, as in storage growth, takes default element 0.
    p.loadDefaultValues(CAudioParamChange::kWholeStorage, 3, false, nullptr, nullptr);
    EXPECT_EQ(groupOf(p.getValues(), 0), (Values { 1, 2, 3, 1 })) << "one more element from the definition";
}

TEST_F(ParamValueTest, ValueEntriesRoundTrip)
{
    CAudioParam& p = bound("plugin.p", realDef("0;0;0;0"));
    for (std::int32_t g = 0; g < 4; ++g)
        p.setValue(g, nullptr, nullptr, double(g + 1));
    CByteBuffer all, one;
    // Group -1 saves all four groups; group 2 saves that group alone.
    p.save(all, nullptr, -1);
    p.save(one, nullptr, 2);

    CAudioParam& q = bound("plugin.q", p.getInfo());
    EXPECT_EQ(messageOf(q.load(all, nullptr, false, nullptr, std::uint32_t(-1), std::uint32_t(-1), false)), "");
    for (std::int32_t g = 0; g < 4; ++g)
        EXPECT_EQ(groupOf(q.getValues(), g), Values { double(g + 1) });
    // The group-2 entry is loaded into group 0; group 3 keeps its 4, as the audio values show.
    EXPECT_EQ(messageOf(q.load(one, nullptr, false, nullptr, 0, std::uint32_t(-1), false)), "");
    EXPECT_EQ(groupOf(q.getValues(), 0), Values { 3 });
    instance.collector->drainQueuedChanges();
    EXPECT_EQ(groupOf(q.getAudioValues(), 0), Values { 3 });
    EXPECT_EQ(groupOf(q.getAudioValues(), 3), Values { 4 });
}

TEST_F(ParamValueTest, LoadOfFewerGroupsAnnouncesTheDroppedOnes)
{
    ensureParamClasses();
    CObject* made = nullptr;
    // The registry object sits under the instance root, where the definition's "^registry"
    // attribute finds it; the assert below checks that it does.
    ASSERT_EQ(messageOf(makeObject(*instance.root, "test:registry", "registry", {}, &made)), "");
    auto* registry = dynamic_cast<CFakeRegistry*>(made);
    const CAudioParamInfo* info = realDef("0;0;0;0", { { "param-registry", "^registry" } });
    CAudioParam& p = bound("plugin.p", info);
    ASSERT_EQ(p.getRegistry(), registry);

    CAudioParam& source = bound("plugin.source", realDef("5;6"));
    CByteBuffer two;
    source.save(two, nullptr, -1);
    CRecordingListener listener(*instance.collector, p);
    // Cleared so only the selector groups touched by this load are recorded.
    registry->selectorGroups.clear();
    // Loading two groups into a parameter with four cuts it to two groups, and the listener hears
    // all four: the two loaded groups and the dropped ones.
    EXPECT_EQ(messageOf(p.load(two, nullptr, false, nullptr, std::uint32_t(-1), 0, false)), "");
    EXPECT_EQ(p.getValues().getGroupCount(), 2);
    ASSERT_EQ(listener.seen.size(), 4u);
    EXPECT_EQ(listener.seen[2].group, 2);
    // A dropped group is announced as an empty change, a count of 0.
    EXPECT_EQ(listener.seen[2].count, 0);
    EXPECT_EQ(listener.seen[3].group, 3);
    EXPECT_EQ(registry->selectorGroups, (std::vector<std::int32_t> { 0, 1 }));
    instance.collector->drainQueuedChanges();
    // Dropped groups reach the audio copy as empty groups once the queue is drained.
    EXPECT_EQ(groupOf(p.getAudioValues(), 3), Values {});
}

TEST_F(ParamValueTest, DamagedEntryKeepsTheValuesAndMakesNoUndoStep)
{
    CAudioParam& p = bound("plugin.p", realDef("0", { { "is-storable", "true" } }));
    p.setValue(0, nullptr, nullptr, 5.0);
    CByteBuffer entry;
    p.save(entry, nullptr, -1);
    // The last three bytes are cut off, so the entry's value record is short.
    entry.setSize(entry.getSize() - 3);

    CAudioParamUndoRecord record;
    CAudioParamChangeContext context;
    context.undo = &record;
    // The load fails and leaves the value at 5, but the undo record still gets an entry for the
    // parameter.
    EXPECT_NE(messageOf(p.load(entry, nullptr, false, &context, std::uint32_t(-1), 0, false)), "");
    EXPECT_EQ(groupOf(p.getValues(), 0), Values { 5 });
    const CAudioParamUndoValue& value = record.params.find("plugin.p")->value.values[0];
    EXPECT_EQ(value.afterCount, value.beforeCount);
    EXPECT_EQ(value.after[0], 5.0) << "a redo of the record writes the unchanged value";
}

} // namespace
