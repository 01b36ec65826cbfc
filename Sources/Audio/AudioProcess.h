#pragma once

#include "Audio/AudioProcessBase.h"
#include "Audio/AudioProcessLinkDef.h"
#include "Core/TreeMap.h"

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

    // One more live definition of the link; appended when it is new.
    void add(CAudioProcessEntry* source, std::uint32_t sourcePort, std::uint32_t destinationPort);
};

// One child definition of a container. Nodes ("audio:modNode") are junctions that links pass
// through and never get a process.
struct CAudioProcessEntry {
    CAudioProcessEntry(const CAudioProcessDefBase& definition, CString fullName, bool isNode) noexcept;
    ~CAudioProcessEntry();

    CAudioProcessBase* process = nullptr; // while a live link needs it
    CString fullName;                     // the process's full name points here
    bool isNode;
    const CAudioProcessDefBase* definition;
    CAudioProcessLinkList links;
    std::uint32_t liveReferences = 0; // live links that name it (its count in the live set)
    bool failed = false;              // creating its process failed; it stays out of the graph
    bool placed = false;              // used while ordering
};

// A sub-graph made from a container definition. It keeps one entry per child definition,
// works out which links are live (the automatic chain, link groups chosen by link states,
// minus what bypass states take out), creates a child's process when the first live link
// needs it and destroys it with the last, and runs its children producers first.
//
// Rebuilds happen on the audio thread inside the update of a block, after a link state, a
// bypass state's parameter or the input layout changed; a block without changes only
// gathers, releases and runs the sequence. Only processes with a feed whose every live
// source runs before them are wired and run: a cycle, or an output fed by a child that has
// no feed of its own, is left out and logged ("process seq err").
class CAudioProcess : public CAudioProcessBase {
public:
    CAudioProcess();
    ~CAudioProcess() override;

    CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void disconnect() override;

    // Adds an entry for a child definition.
    CError* addProcess(const CAudioProcessDefBase& definition, const CString& shortName);

    // --- State, for tests and diagnostics

    std::int32_t getEntryCount() const noexcept { return entries.count(); }
    const CAudioProcessEntry& getEntry(std::int32_t i) const noexcept { return entries[i]; }
    const CAudioProcessEntry* findEntry(const CString& shortName) const;
    const CAudioProcessLinkList& getOutputLinks() const noexcept { return outputLinks; }
    std::int32_t getSequenceCount() const noexcept { return sequenceCount; }
    CAudioProcessBase* getSequence(std::int32_t i) const noexcept { return sequence[i]; }

private:
    void addLinkState(const CAudioProcessLinkStateDef& definition);
    void addBypassState(const CAudioProcessBypassStateDef& definition);
    bool isBypassed(std::int32_t stateId) const;
    bool isBypassed(const CAudioProcessEntry& entry) const;

    void rebuildSequence();
    void collectLinks();
    void collectAutomaticChain();
    void collectLinkGroup(std::int32_t first, std::int32_t end);
    void addLinkThroughNode(const CAudioProcessEntry& node, CAudioProcessLinkList& target,
                            std::uint32_t destinationPort, std::int32_t depth);
    void addLink(CAudioProcessEntry* destination, CAudioProcessEntry* source, std::uint32_t sourcePort,
                 std::uint32_t destinationPort);
    CAudioProcessEntry* entryOfName(const CString& name) const;
    void checkFeeding();
    bool dropUnrunnable();
    bool dropLinksFrom(const CAudioProcessEntry& source);
    // Applies one list; false when a child's process could not be created.
    bool syncLinks(CAudioProcessEntry* destination, CAudioProcessLinkList& list);
    bool acquire(CAudioProcessEntry* entry);
    void release(CAudioProcessEntry* entry);
    void sortSequence();

    const CAudioProcessDef* containerDefinition = nullptr;
    CAudioProcessLinkList outputLinks;
    std::uint32_t outputReferences = 0;
    CTreeMap<CString, CAudioProcessEntry*> entriesByName;
    CPtrArray<CAudioProcessEntry> entries;
    CPtrArray<CAudioProcessLinkState> linkStates;
    CPtrArray<CAudioProcessBypassState> bypassStates;
    CTreeMap<std::int32_t, CAudioProcessBypassState*> bypassStatesById;
    bool rebuildRequested = true;
    CArray<CAudioProcessBase*> sequence;
    std::int32_t sequenceCount = 0;
};

} // namespace zel
