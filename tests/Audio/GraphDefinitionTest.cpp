// Process definitions, links, link states and bypass states, name resolution, and creating
// processes from definitions.

#include "GraphTestSupport.h"

#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioParamFilter.h"
#include "Audio/AudioParamRemapDef.h"
#include "Audio/AudioProcessLinkDef.h"
#include "Audio/AudioProcessMB.h"
#include "Audio/AudioProcessStack.h"
#include "Core/Application.h"

using namespace zel;
using namespace zel::test;

namespace {

// Makes a definition object under "graphtest" and returns it, or the message of its error.
template <typename T>
const T* define(const char* tag, const Attrs& attrs, std::string* error = nullptr)
{
    // Called before `makeObject` on each use, so that the test tags such as "test:pass" can be
    // made however the tests are ordered.
    ensureGraphClasses();
    // The counter is shared by every call in the test binary, so each definition gets its own name
    // ("def1", "def2", …) under "graphtest", and no two calls ask for the same name.
    static int counter = 0;
    const std::string name = "def" + std::to_string(++counter);
    CObject* made = nullptr;
    const std::string message =
        messageOf(makeObject(*getSharedRoot()->findObjectByPath("graphtest"), tag, name.c_str(), attrs, &made));
    // With an error pointer the caller judges the message, so failures are expected there; without
    // one, any message fails the test.
    if (error)
        *error = message;
    else
        EXPECT_EQ(message, "");
    // An object of another type, or none at all when making failed, gives nullptr.
    return made ? dynamic_cast<const T*>(made) : nullptr;
}

// Returns the message from making the object, or "" when it was made; `CObject` accepts any tag.
std::string processDefinitionError(const char* tag, const Attrs& attrs)
{
    std::string error;
    define<CObject>(tag, attrs, &error);
    return error;
}

TEST(GraphDefinition, AttributesAndParameterCollections)
{
    const CAudioProcessDefBase& d = graphDef("attributes");
    // All eight flags are checked in one expectation, so a failure does not say which flag was
    // false.
    EXPECT_TRUE(d.isStacked() && d.isSmoothUpdate() && d.isMultiband() && d.isChannelStack() && d.isTerminalWhole()
                && d.isPrototype() && d.isOutOfOrder() && d.isCompInput());
    EXPECT_EQ(str(d.getMultibandFreqParam()), "freqs");
    EXPECT_EQ(str(d.getMultibandCountParam()), "bands");
    EXPECT_EQ(str(d.getStackParam()), "layers");
    EXPECT_EQ(d.getStackIndexShift(), 2);
    EXPECT_EQ(d.getBypassStateId(), 35);
    EXPECT_EQ(d.getInputComboMode(), kComboMax);

    // Allocations by ascending index, the later of two equal indices winning.
    std::vector<std::string> allocations;
    for (const auto& entry : d.getAllocations())
        allocations.push_back(std::to_string(entry.key) + ":" + str(entry.value->getParamName()));
    EXPECT_EQ(allocations, (std::vector<std::string> { "0:mute", "1:trim" }));
    EXPECT_EQ(d.getRemapCount(), 1);
    std::vector<std::string> storages;
    for (const auto& s : d.getSharedStorages())
        storages.push_back(str(s.path));
    EXPECT_EQ(storages, (std::vector<std::string> { ".gain", ".grp.inner" }));
    std::vector<std::string> filters;
    for (const auto& f : d.getFilters())
        filters.push_back(str(f.groupPath));
    EXPECT_EQ(filters, (std::vector<std::string> { "", ".grp" }));
    std::vector<std::string> params;
    for (const auto& p : d.getParamDefs())
        params.push_back(str(p.path));
    EXPECT_EQ(params, (std::vector<std::string> { ".gain", ".grp.inner" })) << "nested groups are not looked into";
    // The lookup takes a short name at the top level only: "inner" sits in the group ".grp" and is
    // not found, though it is listed above.
    EXPECT_NE(d.findParamDef("gain"), nullptr);
    EXPECT_EQ(d.findParamDef("inner"), nullptr);
}

TEST(GraphDefinition, DefaultsAndTheirTraps)
{
    // An absent "bypass-state-id" reads 0 (state 0 would take the process out), not -1.
    const auto* bare = define<CAudioProcessDefBase>("test:pass", {});
    EXPECT_EQ(bare->getBypassStateId(), 0);
    EXPECT_EQ(bare->getInputComboMode(), kComboSum);
    EXPECT_FALSE(bare->isStacked());
    // "avg" selects the average, but "Max" with a capital is not read as the maximum; it falls
    // back to the sum without an error.
    EXPECT_EQ(define<CAudioProcessDefBase>("test:pass", { { "input-combo-mode", "avg" } })->getInputComboMode(),
              kComboAverage);
    EXPECT_EQ(define<CAudioProcessDefBase>("test:pass", { { "input-combo-mode", "Max" } })->getInputComboMode(),
              kComboSum);
    // A negative shift is refused when the definition is made, not when a process is created.
    EXPECT_EQ(processDefinitionError("test:pass", { { "stack-index-shift", "-1" } }), "Invalid stack index shift value '-1' specified.");
    EXPECT_TRUE(define<CAudioProcessDef>("audio:process-def", { { "is-auto-links", "true" } })->isAutoLinks());
}

TEST(GraphDefinition, NamesResolveAgainstAProcess)
{
    struct Case {
        const char* name;
        const char* base;
        const char* want;
    };
    for (const Case& c : { Case { "ingain", "plugin.modMain.modPlinkar", "plugin.modMain.modPlinkar.ingain" },
                           Case { "^io-params.channel-group-solo", "plugin.modMain.modGroupSolo",
                                  "plugin.modMain.io-params.channel-group-solo" },
                           Case { "/plugin.modMain.meter-rmstime", "a.b", "plugin.modMain.meter-rmstime" },
                           Case { "^^x", "a.b.c", "a.x" }, Case { "^", "a.b", "a" }, Case { "", "a.b", "a.b" },
                           Case { ".x", "a", "a.x" }, Case { "^^^x", "a.b", ".x" } }) {
        // A plain name is appended to the base; each leading '^' drops one trailing segment (for
        // "^^x" on "a.b.c": "a.b", then "a", then "a.x"); a leading '/' ignores the base; climbing
        // past the root leaves an empty base, hence ".x".
        EXPECT_EQ(str(CAudioProcessDefBase::resolveName(c.name, c.base)), c.want) << c.name << " on " << c.base;
    }
}

TEST(GraphDefinition, LinkEndsAndStates)
{
    struct Case {
        const char* src;
        const char* dst;
        const char* state;
        const char* error;
    };
    // A link end is "process" or "process/port": the process text must not be empty, and the port
    // must be a single non-negative number after exactly one slash.
    for (const Case& c :
         { Case { "", "b", "", "No 'src' attribute defined." }, Case { "a", "", "", "No 'dst' attribute defined." },
           Case { "/1", "b", "", "Invalid process in the 'src' attribute value '/1' specified." },
           Case { "x/", "b", "", "Invalid port in the 'src' attribute value 'x/' specified." },
           Case { "x/y", "b", "", "Invalid port in the 'src' attribute value 'x/y' specified." },
           Case { "x/-1", "b", "", "Invalid port in the 'src' attribute value 'x/-1' specified." },
           Case { "x/1/2", "b", "", "Invalid port in the 'src' attribute value 'x/1/2' specified." },
           Case { "a", "b/q", "", "Invalid port in the 'dst' attribute value 'b/q' specified." },
           Case { "a", "/2", "", "Invalid process in the 'dst' attribute value '/2' specified." },
           Case { "a", "b", "-2", "Invalid state identifier '-2' specified." } }) {
        // Each case also gives an empty "state-id", which is accepted; only the "-2" case is
        // refused for its state.
        EXPECT_EQ(processDefinitionError("audio:process-link", { { "src", c.src }, { "dst", c.dst }, { "state-id", c.state } }),
                  c.error)
            << c.src << " -> " << c.dst;
    }
    // "0x1" reads as port 1, so a port may be written in hex; "*" is kept as the destination name
    // unchanged.
    const auto* link = define<CAudioProcessLinkDef>("audio:process-link", { { "src", "x/0x1" }, { "dst", "*/3" } });
    EXPECT_EQ(str(link->getSourceName()), "x");
    EXPECT_EQ(link->getSourcePort(), 1);
    EXPECT_EQ(str(link->getDestinationName()), "*");
    EXPECT_EQ(link->getDestinationPort(), 3);
    // Without "state-id" the link gets -1.
    EXPECT_EQ(link->getStateId(), -1);

    struct Ids {
        const char* text;
        std::vector<std::int32_t> want;
    };
    // The list is split on whitespace: in " 35  x 2" the stray "x" is skipped and 35 and 2 are
    // kept, while "0,1" is one token and yields nothing, and "-1" is dropped.
    for (const Ids& c : { Ids { "0 1", { 0, 1 } }, Ids { "0,1", {} }, Ids { "-1", {} }, Ids { "", {} },
                          Ids { " 35  x 2", { 35, 2 } } }) {
        const auto* l = define<CAudioProcessLinkDef>("audio:process-link",
                                                     { { "src", "a" }, { "dst", "b" }, { "bypass-state-id", c.text } });
        std::vector<std::int32_t> ids;
        for (std::int32_t i = 0; i < l->getBypassStateIdCount(); ++i)
            ids.push_back(l->getBypassStateId(i));
        EXPECT_EQ(ids, c.want) << "'" << c.text << "'";
    }
    // A non-numeric "state-id" falls back to -1 without an error, while a negative one such as
    // "-2" is refused.
    EXPECT_EQ(define<CAudioProcessLinkDef>("audio:process-link", { { "src", "a" }, { "dst", "b" }, { "state-id", "x" } })
                  ->getStateId(),
              -1);
    EXPECT_EQ(define<CAudioProcessLinkDef>("audio:process-link", { { "src", "a" }, { "dst", "b" }, { "state-id", "7" } })
                  ->getStateId(),
              7);
    // A link state without a parameter name cannot be made.
    EXPECT_EQ(processDefinitionError("test:process-link-state", {}), "Invalid parameter name specified.");
}

TEST(GraphDefinition, StateRanges)
{
    struct Case {
        const char* text;
        bool valid;
        std::vector<std::pair<double, bool>> values;
    };
    // '[' and ']' include a bound, '(' and ')' exclude it, and '*' leaves that side open; an
    // optional third field is a step. Per these cases a value is tested as if rounded to the step:
    // for "[ 1 ; 4 ; 1 ]", 0.6 counts as 1 and 4.4 as 4, so both lie inside, but 4.6 counts as 5
    // and lies outside.
    for (const Case& c : { Case { "[0;1", false, {} }, Case { "[0;1", false, {} }, Case { "[0;1;2;3]", false, {} },
                           Case { "[1;0]", false, {} }, Case { "<0;1]", false, {} }, Case { "[0;1;0]", false, {} },
                           Case { "[a;1]", false, {} }, Case { "[*;*]", true, { { -1e9, true }, { 1e9, true } } },
                           Case { "(0;1)", true, { { 0.0, false }, { 1.0, false }, { 0.5, true } } },
                           Case { "[0;1;0.5]", true, { { 0.74, true }, { 1.3, false } } },
                           Case { "(0.5;*]", true, { { 0.5, false }, { 0.51, true }, { 1e6, true } } },
                           Case { "[*;-6;0.5)", true, { { -6.0, false }, { -6.5, true }, { -100.0, true } } },
                           Case { "[ 1 ; 4 ; 1 ]", true, { { 0.6, true }, { 4.4, true }, { 4.6, false } } } }) {
        // `parse` reports its result both through the return value and through `valid`; both are
        // checked.
        CAudioProcessStateRange range;
        EXPECT_EQ(range.parse(c.text), c.valid) << c.text;
        EXPECT_EQ(range.valid, c.valid) << c.text;
        for (const auto& [v, inside] : c.values)
            EXPECT_EQ(range.contains(v), inside) << c.text << " at " << v;
    }
}

TEST(GraphDefinition, BypassStates)
{
    // A bypass state needs "param"; "id" alone is not enough.
    EXPECT_EQ(processDefinitionError("audio:process-bypass-state", { { "id", "3" } }), "Invalid parameter name specified.");
    EXPECT_EQ(processDefinitionError("audio:process-bypass-state", { { "param", "p" }, { "range", "[2;1]" } }),
              "Invalid 'range' attribute value '[2;1]' specified.");
    EXPECT_EQ(processDefinitionError("audio:process-bypass-state", { { "param", "p" }, { "and-range", "(x" } }),
              "Invalid 'and-range' attribute value '(x' specified.");

    struct Case {
        Attrs attrs;
        double v, w;
        bool holds;
    };
    // `holds(v, w)` takes the value of "param" as v and of "and-param" as w; both conditions must
    // hold.
    for (const Case& c : {
             // Per these cases a value is matched with a tolerance: 0.95 matches 1.0 and 5.05
             // matches 5, but 0.0 and 4.0 do not; "is-inverted" turns a miss into a hold.
             Case { { { "value", "1.0" } }, 0.0, 0.0, false },
             Case { { { "value", "1.0" } }, 0.95, 0.0, true },
             Case { { { "value", "1.0" }, { "is-inverted", "true" } }, 0.0, 0.0, true },
             Case { { { "range", "[2;4;1]" } }, 3.0, 0.0, true },
             Case { { { "value", "1" }, { "and-param", "q" }, { "and-value", "5" } }, 1.0, 5.05, true },
             Case { { { "value", "1" }, { "and-param", "q" }, { "and-value", "5" } }, 1.0, 4.0, false },
             Case { { { "range", "[0;1]" }, { "and-param", "q" }, { "and-range", "[5;*]" } }, 0.5, 9.0, true },
             // One side with a range, the other with a value: each tested in its own form.
             Case { { { "range", "[0;1]" }, { "and-param", "q" }, { "and-value", "5" } }, 0.5, 5.0, true },
             Case { { { "range", "[0;1]" }, { "and-param", "q" }, { "and-value", "5" } }, 0.5, 0.0, false },
         }) {
        Attrs attrs = c.attrs;
        // "param" is required, so it is added to every case rather than repeated in each.
        attrs.push_back({ "param", "p" });
        const auto* state = define<CAudioProcessBypassStateDef>("audio:process-bypass-state", attrs);
        EXPECT_EQ(state->holds(c.v, c.w), c.holds) << c.v << " " << c.w;
    }
}

TEST(GraphDefinition, ContainerCollections)
{
    const auto& chain = dynamic_cast<const CAudioProcessDef&>(graphDef("chain"));
    EXPECT_TRUE(chain.isAutoLinks());
    // Six child definitions are counted, so the parameter inside "chain" is not among them.
    EXPECT_EQ(chain.getChildDefCount(), 6) << "the parameter is no child definition";
    EXPECT_EQ(chain.getBypassStateCount(), 1);
    const auto& groups = dynamic_cast<const CAudioProcessDef&>(graphDef("groups"));
    std::vector<std::string> links;
    for (std::int32_t i = 0; i < groups.getLinkCount(); ++i)
        links.push_back(std::to_string(groups.getLink(i).getStateId()) + " " + str(groups.getLink(i).getShortName()));
    // Links keep the order of the definition, each with its state id; the first three carry -1.
    EXPECT_EQ(links, (std::vector<std::string> { "-1 x-out", "-1 loop", "-1 nobody", "5 in-x", "5 x-out-again",
                                                 "6 in-y", "6 y-out" }));
    EXPECT_EQ(groups.getLinkStateCount(), 1);
}

class GraphCreation : public ::testing::Test {
protected:
    CGraphInstance instance;
};

TEST_F(GraphCreation, WrapsAndNumbersTheProcess)
{
    const auto& both = testPassDef({ { "is-stacked", "true" }, { "is-multiband", "true" },
                                     { "multiband-count-param", "n" }, { "multiband-freq-param", "f" },
                                     { "multiband-lp", "shared::graphtest.band-lp" } });
    // Both flags on one definition still yield a multiband process.
    EXPECT_NE(dynamic_cast<CAudioProcessMB*>(instance.create(both, "plugin.both")), nullptr);
    EXPECT_NE(dynamic_cast<CAudioProcessStack*>(instance.create(graphDef("group-stack"), "plugin.stack")), nullptr);

    const auto& shifted = testPassDef({ { "stack-index-shift", "2" } });
    CAudioProcessBase* process = nullptr;
    const CString name("plugin.shifted");
    // Group 4 and element 3 are given; the definition's shift of 2 moves only the element index, 3
    // + 2 = 5, and the group stays 4.
    EXPECT_EQ(messageOf(shifted.createProcess(process, name, &instance.environment, 4, 3, instance.pool, false, false)),
              "");
    EXPECT_EQ(process->getGroupIndex(), 4);
    EXPECT_EQ(process->getElementIndex(), 5);
    EXPECT_EQ(str(process->getFullName()), "plugin.shifted");
    EXPECT_EQ(process->getPool(), instance.pool);
    // The created process belongs to the caller, who deletes it.
    delete process;
}

// A process registers its renames and global parameters; a failing filter leaves the slot
// as it was; an init error leaves the new process in the slot.
TEST_F(GraphCreation, RegistrationAndFailures)
{
    const CString name("plugin.params");
    CAudioProcessBase* slot = nullptr;
    const auto& definition = graphDef("params");
    EXPECT_EQ(messageOf(definition.createProcess(slot, name, &instance.environment, 0, 0, instance.pool, false, false)),
              "");
    CAudioParamCollector& collector = *instance.collector;
    EXPECT_TRUE(collector.isParamRenamed("plugin.params.mod.gain"));
    EXPECT_NE(collector.findParam("plugin.params.mod.gain").getInfo(), nullptr) << "the storable 'level' serves it";
    // The renamed name finds the very parameter object of "plugin.params.level", not a copy of it.
    EXPECT_EQ(&collector.findParam("plugin.params.mod.gain"), &collector.getParam("plugin.params.level"));

    // A second process of the same definition: the rename is used twice.
    CAudioProcessBase* second = nullptr;
    // The same definition and name again registers its rename a second time, so deleting this
    // process must leave the first one's use.
    EXPECT_EQ(messageOf(definition.createProcess(second, name, &instance.environment, 0, 0, instance.pool, false, false)),
              "");
    delete second;
    EXPECT_TRUE(collector.isParamRenamed("plugin.params.mod.gain")) << "one use left";

    // A filter that fails: the slot keeps its process, and the failed one took its
    // renames back.
    CAudioProcessBase* kept = slot;
    const CString badName("plugin.bad");
    // Creating into an occupied slot with a failing filter returns an error and leaves the slot's
    // process in place.
    EXPECT_NE(messageOf(graphDef("bad-filter").createProcess(slot, badName, &instance.environment, 0, 0, instance.pool,
                                                               false, false)),
              "");
    EXPECT_EQ(slot, kept);
    EXPECT_FALSE(collector.isParamRenamed("plugin.bad.x"));

    // A global parameter whose name is renamed already is not made under that name.
    EXPECT_TRUE(collector.addParamRename("plugin.other.level", "plugin.elsewhere"));
    const CString otherName("plugin.other");
    CAudioProcessBase* other = nullptr;
    EXPECT_EQ(messageOf(definition.createProcess(other, otherName, &instance.environment, 0, 0, instance.pool, false,
                                                 false)),
              "");
    EXPECT_EQ(collector.getParam("plugin.other.level").getInfo(), nullptr);
    delete other;

    delete slot;
    // Renames are counted per use: deleting the last process that used this one removes it.
    EXPECT_FALSE(collector.isParamRenamed("plugin.params.mod.gain")) << "the last use took the entry back";

    const auto& failing = testPassDef({ { "fail-init", "true" } });
    CAudioProcessBase* failed = nullptr;
    // A failing init still fills the slot, so the caller must delete the process even though an
    // error came back.
    EXPECT_EQ(messageOf(failing.createProcess(failed, name, &instance.environment, 0, 0, instance.pool, false, false)),
              "test process refuses to start");
    EXPECT_NE(failed, nullptr);
    delete failed;
}

} // namespace
