#pragma once

#include "Audio/AudioProcessBase.h"
#include "Audio/AudioProcessLinkDef.h"
#include "Core/TreeMap.h"

#include <atomic>
#include <cstdint>

namespace zel {

class CAudioProcessDef;
struct CAudioProcessEntry;

// A link into a child or into the container's output, as one build of the container counts
// it. Two links are the same when source, source port and destination port are equal.
struct CAudioProcessInputLink {
    CAudioProcessEntry* source;    // null: the container's input
    std::uint32_t sourcePort;      // the source's output port, or the container's input port
    std::uint32_t destinationPort;
    std::uint32_t liveCount;       // live definitions making this link in the current build
    std::uint32_t previousCount;   // the same in the previous build
};

struct CAudioProcessLinkList {
    CArray<CAudioProcessInputLink> items;
    std::int32_t count = 0;

    // One more live definition of the link; appended when it is new. False when memory ran out
    // (nothing changed).
    [[nodiscard]] bool add(CAudioProcessEntry* source, std::uint32_t sourcePort, std::uint32_t destinationPort);
};

// One child definition of a container. Nodes ("audio:modNode") are junctions that links pass
// through and never get a process.
struct CAudioProcessEntry {
    CAudioProcessEntry(const CAudioProcessDefBase& definition, CString fullName, bool isNode) noexcept;
    ~CAudioProcessEntry();

    // In the container's graph: a live link names it.
    bool isLive() const noexcept { return liveReferences > 0; }

    // Made at the container's first build when some link can ever name the entry, and kept
    // for the container's life; while no live link names it, it is disconnected and not run.
    CAudioProcessBase* process = nullptr;
    CString fullName; // the process's full name points here
    bool isNode;
    const CAudioProcessDefBase* definition;
    CAudioProcessLinkList links;
    std::uint32_t liveReferences = 0; // live links that name it (its count in the live set)
    bool prepared = false;            // a build made its process or found it needs none
    bool resting = false;             // left the graph after running; reset when it returns
    bool placed = false;              // used while ordering
};

// A sub-graph made from a container definition. It keeps one entry per child definition,
// works out which links are live (the automatic chain, link groups chosen by link states,
// minus what bypass states take out), wires a child in when the first live link needs it and
// out with the last, and runs its live children producers first.
//
// The first build (the first update, which the plug-in runs off the audio thread) makes the
// process of every child that a link can ever make live, since making one binds parameters
// under the collector's locks and lets modules take memory from the system; a child that
// cannot be made is a build fault, and the build goes on without it. Later rebuilds
// run on the audio thread inside the update of a block, after a link state, a bypass state's
// parameter or the input layout changed; they only re-wire and re-order the kept processes
// in arrays sized at the first build, and reset a child that comes back so that it starts
// as fresh as a new one would. A block without changes only gathers, releases and runs the
// sequence. Only processes with a feed whose every live source runs before them are wired
// and run: a cycle, or an output fed by a child that has no feed of its own, is left out and
// counted, and the main thread logs it.
//
// The update that makes the children, and every one after which the input layout changed,
// also prepares the resting children: it wires the graph with every bypass state off (once
// per link group a state can select), lets each process of that wiring take its layout, and
// wires back, while the buffer pool sets aside what the delay lines of that wiring will
// take. Resting terminals then hold their modules, and the pools have once held what the
// largest wiring takes, so that wiring a child in later takes nothing from the system.
class CAudioProcess : public CAudioProcessBase {
public:
    CAudioProcess();
    ~CAudioProcess() override;

    [[nodiscard]] CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void disconnect() override;
    void prepareChildren() override;
    // The cycle line when builds left children out since the last report, for this
    // container and those below it.
    void reportCountedFaults() override;

    // Adds an entry for a child definition.
    [[nodiscard]] CError* addProcess(const CAudioProcessDefBase& definition, const CString& shortName);

    // --- State, for tests and diagnostics

    std::int32_t getEntryCount() const noexcept { return entries.count(); }
    const CAudioProcessEntry& getEntry(std::int32_t i) const noexcept { return entries[i]; }
    const CAudioProcessEntry* findEntry(const CString& shortName) const;
    const CAudioProcessLinkList& getOutputLinks() const noexcept { return outputLinks; }
    std::int32_t getSequenceCount() const noexcept { return sequenceCount; }
    CAudioProcessBase* getSequence(std::int32_t i) const noexcept { return sequence[i]; }

private:
    // False when memory ran out (nothing added).
    [[nodiscard]] bool addLinkState(const CAudioProcessLinkStateDef& definition);
    [[nodiscard]] bool addBypassState(const CAudioProcessBypassStateDef& definition);
    bool isBypassed(std::int32_t stateId) const;
    bool isBypassed(const CAudioProcessEntry& entry) const;

    void rebuildSequence();
    // The first build (and the next after an entry was added): the processes of every child
    // a link can ever make live, and room in every list for the most any build can put there.
    void makeChildren();
    bool canEverBeLive(const CAudioProcessEntry& entry) const;
    void collectLinks();
    // Calls visit(state id, first, end) for each run of the definition's links that share a
    // state id, in definition order.
    template <typename Visit>
    void forEachLinkGroup(Visit visit) const;
    void collectAutomaticChain();
    void collectLinkGroup(std::int32_t first, std::int32_t end);
    void addLinkThroughNode(const CAudioProcessEntry& node, CAudioProcessLinkList& target,
                            std::uint32_t destinationPort, std::int32_t depth);
    void addLink(CAudioProcessEntry* destination, CAudioProcessEntry* source, std::uint32_t sourcePort,
                 std::uint32_t destinationPort);
    void addTo(CAudioProcessLinkList& list, CAudioProcessEntry* source, std::uint32_t sourcePort,
               std::uint32_t destinationPort);
    CAudioProcessEntry* entryOfName(const CString& name) const;
    void checkFeeding();
    bool dropUnrunnable();
    bool dropLinksFrom(const CAudioProcessEntry& source);
    void syncLinks(CAudioProcessEntry* destination, CAudioProcessLinkList& list);
    void acquire(CAudioProcessEntry* entry);
    void release(CAudioProcessEntry* entry);
    void sortSequence();
    bool hasRestingChild() const;
    void prepareResting();
    void prepareWiring(std::int32_t linkGroup);

    const CAudioProcessDef* containerDefinition = nullptr;
    CAudioProcessLinkList outputLinks;
    std::uint32_t outputReferences = 0;
    CTreeMap<CString, CAudioProcessEntry*> entriesByName;
    CPtrArray<CAudioProcessEntry> entries;
    CPtrArray<CAudioProcessLinkState> linkStates;
    CPtrArray<CAudioProcessBypassState> bypassStates;
    CTreeMap<std::int32_t, CAudioProcessBypassState*> bypassStatesById;
    bool rebuildRequested = true;
    bool childrenPending = true;
    bool restingPrepared = false;
    // While the resting children are prepared: no bypass state holds, and the link groups
    // live are the fixed one, the link states' current ones and this one.
    bool preparing = false;
    std::int32_t preparedLinkGroup = -1;
    CArray<CAudioProcessBase*> sequence;
    std::int32_t sequenceCount = 0;
    // Builds that left children out: counted where they happen, logged by the main thread.
    std::atomic<std::uint32_t> unrunnableBuilds { 0 };
};

} // namespace zel
