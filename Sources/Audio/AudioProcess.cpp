/*
 * Builds and runs a container audio process whose children come from a container definition and
 * are wired by link definitions, bypass states and link states. init adds one entry per
 * non-prototype child and registers the states. update rebuilds the wiring whenever a state
 * changes: rebuildSequence counts the wanted links into per-entry lists, drops what cannot run,
 * applies the difference to the child processes through syncLinks, and orders the run with
 * sortSequence. Node entries get no process, and links through them are resolved to their sources.
 * Children that lose every link rest (disconnected but kept) and are reset when they return;
 * prepareResting wires each link group in advance so that resting children get layouts.
 */
#include "Audio/AudioProcess.h"

#include "Audio/AudioBuffer.h"
#include "Audio/AudioProcessDef.h"
#include "Audio/AudioProcessEnv.h"
#include "Core/Error.h"
#include "Core/Log.h"

#include <algorithm>

namespace zel {

namespace {

// Texts compared as plain characters: the graph may be built while the library's statics
// are still being constructed.
constexpr const char* kNodeTag = "audio:modNode";
// In a link definition this name stands for the container itself: as a source it is the
// container's input, held in link lists as a null source, and as a destination it is the output,
// whose links live in outputLinks.
constexpr const char* kContainerName = "*";

} // namespace

// One item per distinct (source, source port, destination port): a repeat only raises liveCount,
// so after a build liveCount counts how many definitions asked for the link. A new item starts
// with liveCount 1 and previousCount 0, which syncLinks reads as newly live. Returns false only
// when appending fails.
bool CAudioProcessLinkList::add(CAudioProcessEntry* source, std::uint32_t sourcePort, std::uint32_t destinationPort)
{
    for (std::int32_t i = 0; i < count; ++i) {
        CAudioProcessInputLink& link = items[i];
        if (link.source == source && link.sourcePort == sourcePort && link.destinationPort == destinationPort) {
            ++link.liveCount;
            return true;
        }
    }
    return items.append(count, CAudioProcessInputLink { source, sourcePort, destinationPort, 1, 0 });
}

// node marks an entry for which makeChildren never creates a process; it only passes its live
// inputs on to whatever it links to.
CAudioProcessEntry::CAudioProcessEntry(const CAudioProcessDefBase& childDefinition, CString name, bool node) noexcept
    : fullName(static_cast<CString&&>(name)), isNode(node), definition(&childDefinition)
{
}

// The entry owns its child process.
CAudioProcessEntry::~CAudioProcessEntry()
{
    delete process;
}

CAudioProcess::CAudioProcess()
{
    clearLeaf();
}

CAudioProcess::~CAudioProcess()
{
    // Children first: their full names live in the entries.
    entries.destroyOwned();
}

// Must run before any update, because every build reads containerDefinition. A definition that is
// not a CAudioProcessDef fails at once. A failing child stops init and keeps the children added
// until then.
CError* CAudioProcess::init()
{
    containerDefinition = dynamic_cast<const CAudioProcessDef*>(getDefinition());
    if (!containerDefinition)
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class supplied.");
    for (std::int32_t i = 0; i < containerDefinition->getChildDefCount(); ++i) {
        const CAudioProcessDefBase& child = containerDefinition->getChildDef(i);
        // Prototypes get no entry here.
        if (child.isPrototype())
            continue;
        if (CError* error = addProcess(child, child.getShortName()))
            return addError(error, ZEL_HERE, getFullName());
    }
    // Without one of its link or bypass states the container would build another graph.
    for (std::int32_t i = 0; i < containerDefinition->getLinkStateCount(); ++i)
        if (!addLinkState(containerDefinition->getLinkState(i)))
            return addError(CAudioBuildFaults::outOfMemoryError(getFullName()), ZEL_HERE, getFullName());
    for (std::int32_t i = 0; i < containerDefinition->getBypassStateCount(); ++i)
        if (!addBypassState(containerDefinition->getBypassState(i)))
            return addError(CAudioBuildFaults::outOfMemoryError(getFullName()), ZEL_HERE, getFullName());
    return nullptr;
}

CError* CAudioProcess::addProcess(const CAudioProcessDefBase& definition, const CString& shortName)
{
    // Short names are unique within the container because link definitions name their ends by
    // them, resolved through entriesByName.
    if (entriesByName.find(shortName))
        return addError(nullptr, ZEL_HERE, getFullName(),
                        "@zelstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.", shortName);
    // Example: in a container whose full name is "fx", the short name "eq" gives "fx.eq". The
    // entry is a node when its definition's tag equals kNodeTag.
    CAudioProcessEntry* entry = entries.add(definition, CString::concat(CString::concat(getFullName(), "."), shortName),
                                            definition.getTag() == kNodeTag);
    // If the name cannot be registered, the entry just added is removed again, so entries and
    // entriesByName stay in step.
    if (!entry || !entriesByName.set(shortName, entry)) {
        if (entry)
            entries.removeAt(entries.count() - 1);
        return addError(CAudioBuildFaults::outOfMemoryError(getFullName()), ZEL_HERE, getFullName());
    }
    // The process itself is made at the next update by makeChildren, which also resizes the link
    // lists for the new entry count. The resting wiring must be prepared again.
    childrenPending = true;
    rebuildRequested = true;
    restingPrepared = false;
    requestUpdate();
    return nullptr;
}

bool CAudioProcess::addLinkState(const CAudioProcessLinkStateDef& definition)
{
    CAudioProcessLinkState* state = linkStates.add();
    if (!state)
        return false;
    state->groupIndex = groupIndex;
    state->definition = &definition;
    // update asks the state's refresh on each call, and a changed selection rebuilds the wiring.
    listenParam(definition.getParamName(), &state->storage, &state->changedMask, false, false);
    rebuildRequested = true;
    requestUpdate();
    return true;
}

bool CAudioProcess::addBypassState(const CAudioProcessBypassStateDef& definition)
{
    CAudioProcessBypassState* state = bypassStates.add();
    if (!state)
        return false;
    // isBypassed finds states by id. A state that cannot be registered is taken back out, so every
    // state in bypassStates can be found.
    if (!bypassStatesById.set(definition.getId(), state)) {
        bypassStates.removeAt(bypassStates.count() - 1);
        return false;
    }
    state->groupIndex = groupIndex;
    state->definition = &definition;
    listenParam(CAudioProcessDefBase::resolveName(definition.getParamName(), getFullName()), &state->storage,
                &state->changedMask, false, false);
    // The optional second parameter is watched on its own masks; update treats a change in either
    // one as a reason to rebuild.
    if (!definition.getAndParamName().isEmpty())
        listenParam(CAudioProcessDefBase::resolveName(definition.getAndParamName(), getFullName()),
                    &state->andStorage, &state->andChangedMask, false, false);
    rebuildRequested = true;
    requestUpdate();
    return true;
}

// While preparing, nothing counts as bypassed, so the prepared wiring also reaches children that
// bypassing keeps out now. A negative id means no state, and an id without a registered state is
// never bypassed; otherwise the state decides for this element index.
bool CAudioProcess::isBypassed(std::int32_t stateId) const
{
    if (preparing)
        return false;
    const auto* found = stateId < 0 ? nullptr : bypassStatesById.find(stateId);
    return found && found->value->evaluate(elementIndex);
}

bool CAudioProcess::isBypassed(const CAudioProcessEntry& entry) const
{
    return isBypassed(entry.definition->getBypassStateId());
}

const CAudioProcessEntry* CAudioProcess::findEntry(const CString& shortName) const
{
    return entryOfName(shortName);
}

CAudioProcessEntry* CAudioProcess::entryOfName(const CString& name) const
{
    const auto* found = entriesByName.find(name);
    return found ? found->value : nullptr;
}

// The order matters. The states decide first whether to rebuild, the rebuild changes which
// children rest, and only after that can the resting children be prepared.
void CAudioProcess::update()
{
    for (CAudioProcessLinkState& state : linkStates) {
        if (state.refresh())
            rebuildRequested = true;
    }
    for (const CAudioProcessBypassState& state : bypassStates) {
        if (state.changedMask || state.andChangedMask)
            rebuildRequested = true;
    }
    if (rebuildRequested) {
        rebuildRequested = false;
        rebuildSequence();
    }
    // A layout change makes the resting preparation run again.
    if (layoutChanged)
        restingPrepared = false;
    if (!restingPrepared)
        prepareResting();
}

// Runs the children in the order sortSequence left: every producer before its consumers.
void CAudioProcess::process()
{
    gatherInputs();
    // The children took their own references during the hand-over.
    releaseInputs();
    for (std::int32_t i = 0; i < sequenceCount; ++i)
        sequence[i]->process();
}

void CAudioProcess::prepareChildren()
{
    for (std::int32_t i = 0; i < sequenceCount; ++i)
        sequence[i]->prepareLayout();
}

// Only children in the sequence are reset here; resting children are reset by acquire when they
// come back.
void CAudioProcess::reset()
{
    CAudioProcessBase::reset();
    for (std::int32_t i = 0; i < sequenceCount; ++i)
        sequence[i]->reset();
}

// Resting children were already disconnected by release, so only children that hold live
// references are disconnected here.
void CAudioProcess::disconnect()
{
    for (CAudioProcessEntry& entry : entries) {
        if (entry.liveReferences > 0 && entry.process)
            entry.process->disconnect();
    }
    CAudioProcessBase::disconnect();
}

// Each build counts from zero: previousCount keeps the last build's liveCount for syncLinks to
// compare against. Items from earlier builds stay in the lists with liveCount 0 until syncLinks
// undoes or drops them.
void CAudioProcess::rebuildSequence()
{
    if (childrenPending)
        makeChildren();
    for (CAudioProcessEntry& entry : entries) {
        for (std::int32_t i = 0; i < entry.links.count; ++i) {
            entry.links.items[i].previousCount = entry.links.items[i].liveCount;
            entry.links.items[i].liveCount = 0;
        }
    }
    for (std::int32_t i = 0; i < outputLinks.count; ++i) {
        outputLinks.items[i].previousCount = outputLinks.items[i].liveCount;
        outputLinks.items[i].liveCount = 0;
    }

    // collectLinks counts the wanted links, checkFeeding and dropUnrunnable zero those that cannot
    // run, syncLinks applies the difference to the processes, and sortSequence orders what is
    // live.
    collectLinks();
    checkFeeding();
    // A wiring made only to prepare may join what no state ever joins; it is not reported.
    if (dropUnrunnable() && !preparing) {
        unrunnableBuilds.fetch_add(1, std::memory_order_relaxed);
        noteCountedFault();
    }

    // Nodes are skipped because they have no process to wire; their lists were only read while
    // links were passed through them.
    for (auto* node = entriesByName.first(); node; node = node->next()) {
        if (!node->value->isNode)
            syncLinks(node->value, node->value->links);
    }
    syncLinks(nullptr, outputLinks);
    sortSequence();
}

// The cycle count gathers over builds and is logged once. The exchange resets it to zero, so the
// message appears again only after another faulty build.
void CAudioProcess::reportCountedFaults()
{
    if (unrunnableBuilds.exchange(0, std::memory_order_relaxed) > 0)
        logObjectProblem("Processes of the audio graph feed each other in a cycle; they are not run.", getFullName());
    for (CAudioProcessEntry& entry : entries) {
        if (entry.process)
            entry.process->reportCountedFaults();
    }
}

// Each entry is made at most once, marked by prepared, even when its creation failed. Nodes get no
// process, and neither do children that canEverBeLive rules out.
void CAudioProcess::makeChildren()
{
    childrenPending = false;
    for (CAudioProcessEntry& entry : entries) {
        if (entry.prepared)
            continue;
        entry.prepared = true;
        if (entry.isNode || !canEverBeLive(entry))
            continue;
        CError* error = entry.definition->createProcess(entry.process, entry.fullName, getEnvironment(), groupIndex,
                                                        elementIndex, pool, false, false);
        if (!error)
            continue;
        noteBuildFault(addError(error, ZEL_HERE, getFullName()));
        // A child whose initialisation failed is not run half made; it stays out of the graph.
        delete entry.process;
        entry.process = nullptr;
    }

    // A list holds each distinct (source, source port, destination port) at most once, and
    // the links into the output differ by source only.
    std::int32_t sourcePorts = 1;
    std::int32_t destinationPorts = 1;
    for (std::int32_t i = 0; i < containerDefinition->getLinkCount(); ++i) {
        const CAudioProcessLinkDef& link = containerDefinition->getLink(i);
        sourcePorts = std::max(sourcePorts, link.getSourcePort() + 1);
        destinationPorts = std::max(destinationPorts, link.getDestinationPort() + 1);
    }
    // sources counts the entries plus the container input. Example: three entries, with links
    // whose highest source port is 1 and highest destination port is 2, give sourcePorts 2,
    // destinationPorts 3 and sources 4. Each entry's list then gets room for 24 items and
    // outputLinks for 4. A failure to grow is only noted.
    const std::int32_t sources = entries.count() + 1;
    bool sized = outputLinks.items.growToAtLeast(sources) && sequence.growToAtLeast(entries.count());
    for (CAudioProcessEntry& entry : entries)
        sized = sized && entry.links.items.growToAtLeast(sources * sourcePorts * destinationPorts);
    if (!sized)
        noteOutOfMemory();
}

// Lets makeChildren skip creating processes that no wiring could ever reach.
bool CAudioProcess::canEverBeLive(const CAudioProcessEntry& entry) const
{
    // What no bypass or link state can change: being in the automatic chain, or being named
    // by a link whose other end exists and whose group some state can select.
    if (containerDefinition->isAutoLinks() && !entry.definition->isOutOfOrder())
        return true;
    for (std::int32_t i = 0; i < containerDefinition->getLinkCount(); ++i) {
        const CAudioProcessLinkDef& link = containerDefinition->getLink(i);
        // Example: a link with state id 2 in a container without link states never goes live, so
        // it keeps neither end alive.
        if (link.getStateId() != -1 && linkStates.count() == 0)
            continue;
        const bool fromInput = link.getSourceName() == kContainerName;
        const bool toOutput = link.getDestinationName() == kContainerName;
        const CAudioProcessEntry* source = fromInput ? nullptr : entryOfName(link.getSourceName());
        const CAudioProcessEntry* destination = toOutput ? nullptr : entryOfName(link.getDestinationName());
        // A link that names a missing child never goes live, so it counts for neither end.
        if ((!fromInput && !source) || (!toOutput && !destination))
            continue;
        if (source == &entry || destination == &entry)
            return true;
    }
    return false;
}

void CAudioProcess::addLink(CAudioProcessEntry* destination, CAudioProcessEntry* source, std::uint32_t sourcePort,
                            std::uint32_t destinationPort)
{
    // Ports mean nothing at the container's output: links into it differ by source only.
    addTo(destination ? destination->links : outputLinks, source, destination ? sourcePort : 0,
          destination ? destinationPort : 0);
}

void CAudioProcess::addTo(CAudioProcessLinkList& list, CAudioProcessEntry* source, std::uint32_t sourcePort,
                          std::uint32_t destinationPort)
{
    // The lists are sized at the first build for the most any build puts there.
    if (!list.add(source, sourcePort, destinationPort))
        noteOutOfMemory();
}

// Groups are runs of consecutive links with the same state id, and visit gets the id and the range
// [first, end). Example: ids -1, -1, 2, 2, -1 give (-1, 0, 2), (2, 2, 4) and (-1, 4, 5), so an id
// that appears again forms a separate group.
template <typename Visit>
void CAudioProcess::forEachLinkGroup(Visit visit) const
{
    const std::int32_t count = containerDefinition->getLinkCount();
    for (std::int32_t first = 0; first < count;) {
        const std::int32_t id = containerDefinition->getLink(first).getStateId();
        std::int32_t end = first + 1;
        while (end < count && containerDefinition->getLink(end).getStateId() == id)
            ++end;
        visit(id, first, end);
        first = end;
    }
}

void CAudioProcess::collectLinks()
{
    if (containerDefinition->isAutoLinks())
        collectAutomaticChain();

    // Link groups by ascending state id; the live ids are -1 and every link state's current one.
    forEachLinkGroup([this](std::int32_t id, std::int32_t first, std::int32_t end) {
        // While preparing, the group under preparation is also live, alongside -1 and the groups
        // the states select.
        bool live = id == -1 || (preparing && id == preparedLinkGroup);
        for (const CAudioProcessLinkState& state : linkStates)
            live = live || state.currentState == id;
        if (live)
            collectLinkGroup(first, end);
    });
}

// Chains the entries in definition order, skipping out-of-order and bypassed ones. The first
// member takes the container input, each following one takes the one before, and the last feeds
// the output. Example: A, node N, B gives A from the input, N from A, and B from A passed through
// N.
void CAudioProcess::collectAutomaticChain()
{
    CAudioProcessEntry* chain[2] = {}; // the previous and the current member
    CAudioProcessEntry* first = nullptr;
    for (CAudioProcessEntry& entry : entries) {
        if (entry.definition->isOutOfOrder() || isBypassed(entry))
            continue;
        chain[0] = chain[1];
        chain[1] = &entry;
        if (!first) {
            first = &entry;
            addLink(&entry, nullptr, 0, 0);
            continue;
        }
        CAudioProcessEntry* previous = chain[0];
        // A process that follows a node takes the node's live inputs instead. This keeps any node
        // from appearing as a source in process lists or outputLinks.
        if (entry.isNode || !previous->isNode)
            addLink(&entry, previous, 0, 0);
        else
            addLinkThroughNode(*previous, entry.links, 0, 0);
    }
    CAudioProcessEntry* last = chain[1];
    if (!last)
        return;
    if (!last->isNode)
        addLink(nullptr, last, 0, 0);
    else
        addLinkThroughNode(*last, outputLinks, 0, 0);
}

// The node's list must already hold its links when addLinkThroughNode reads it, which is why links
// into nodes are collected in the first pass.
void CAudioProcess::collectLinkGroup(std::int32_t first, std::int32_t end)
{
    // Node links first, so that what passes through a node is complete when it is passed on.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int32_t i = first; i < end; ++i) {
            const CAudioProcessLinkDef& link = containerDefinition->getLink(i);
            bool bypassed = false;
            for (std::int32_t b = 0; b < link.getBypassStateIdCount() && !bypassed; ++b)
                bypassed = isBypassed(link.getBypassStateId(b));
            const bool fromInput = link.getSourceName() == kContainerName;
            const bool toOutput = link.getDestinationName() == kContainerName;
            CAudioProcessEntry* source = fromInput ? nullptr : entryOfName(link.getSourceName());
            CAudioProcessEntry* destination = toOutput ? nullptr : entryOfName(link.getDestinationName());
            if (bypassed || (fromInput && toOutput) || (!fromInput && (!source || isBypassed(*source)))
                || (!toOutput && (!destination || isBypassed(*destination))))
                continue;
            const bool intoNode = destination && destination->isNode;
            if (intoNode != (pass == 0))
                continue;
            const auto sourcePort = std::uint32_t(link.getSourcePort());
            const auto destinationPort = std::uint32_t(link.getDestinationPort());
            // A link into a node, or one from the input or from a process, is added as it is. A
            // link from a node is resolved to the node's own sources, which arrive at this
            // destination port.
            if (intoNode || !source || !source->isNode)
                addLink(destination, source, sourcePort, destinationPort);
            else
                addLinkThroughNode(*source, destination ? destination->links : outputLinks, destinationPort, 0);
        }
    }
}

// Passes each live input of the node on to target, following inputs from other nodes recursively;
// depth counts the nodes crossed. Into the output only process sources count, on port 0. Into a
// process, every source, the container input included, arrives at destinationPort from source port
// 0.
void CAudioProcess::addLinkThroughNode(const CAudioProcessEntry& node, CAudioProcessLinkList& target,
                                       std::uint32_t destinationPort, std::int32_t depth)
{
    // A chain of nodes longer than the entries must loop; it passes nothing on.
    if (depth > entries.count())
        return;
    const bool toOutput = &target == &outputLinks;
    for (std::int32_t i = 0; i < node.links.count; ++i) {
        const CAudioProcessInputLink link = node.links.items[i];
        if (link.liveCount == 0)
            continue;
        if (link.source && link.source->isNode)
            addLinkThroughNode(*link.source, target, destinationPort, depth + 1);
        else if (toOutput && link.source)
            addTo(outputLinks, link.source, 0, 0);
        else if (!toOutput)
            addTo(target, link.source, 0, destinationPort);
    }
}

// Example: B's port-0 link comes from A and A's comes from the input, so B is fed. If A's port 0
// came from B instead, the walk goes round until the steps run out, and both lose their links. An
// entry whose live links are all on other ports is not fed either.
void CAudioProcess::checkFeeding()
{
    // An entry is fed when its first live port-0 link, followed from source to source,
    // reaches the container's input.
    for (CAudioProcessEntry& entry : entries) {
        if (entry.links.count == 0)
            continue;
        const CAudioProcessEntry* current = &entry;
        bool fed = false;
        // A path without a loop reaches the input or a dead end within the entry count, so the cap
        // only ends loops.
        for (std::int32_t steps = 0; steps <= entries.count(); ++steps) {
            const CAudioProcessInputLink* port0 = nullptr;
            for (std::int32_t i = 0; i < current->links.count && !port0; ++i) {
                const CAudioProcessInputLink& link = current->links.items[i];
                if (link.destinationPort == 0 && link.liveCount >= 1)
                    port0 = &link;
            }
            if (!port0)
                break;
            if (!port0->source) {
                fed = true;
                break;
            }
            current = port0->source;
        }
        // Zeroing every link of an unfed entry, not only port 0, leaves it with no live input for
        // dropUnrunnable to find.
        if (!fed) {
            for (std::int32_t i = 0; i < entry.links.count; ++i)
                entry.links.items[i].liveCount = 0;
        }
    }
}

// Node lists are left alone because they were only needed while collecting. Returns true when any
// live link was cut, and this return drives dropUnrunnable's repetition.
bool CAudioProcess::dropLinksFrom(const CAudioProcessEntry& source)
{
    bool dropped = false;
    const auto drop = [&](CAudioProcessLinkList& list) {
        for (std::int32_t i = 0; i < list.count; ++i) {
            CAudioProcessInputLink& link = list.items[i];
            if (link.source == &source && link.liveCount > 0) {
                link.liveCount = 0;
                dropped = true;
            }
        }
    };
    for (CAudioProcessEntry& entry : entries) {
        if (!entry.isNode)
            drop(entry.links);
    }
    drop(outputLinks);
    return dropped;
}

bool CAudioProcess::dropUnrunnable()
{
    // A process runs only with a feed of its own, after every process that feeds it. What
    // would run without a feed (nothing live into it, yet a source of live links) or inside
    // a cycle is taken out with every link that touches it, until nothing changes. Children
    // without a process leave quietly: their creation error is a build fault already.
    bool faulty = false;
    // Cutting both directions up front means no later check waits on an entry that cannot run.
    for (CAudioProcessEntry& entry : entries) {
        if (entry.isNode || entry.process)
            continue;
        for (std::int32_t i = 0; i < entry.links.count; ++i)
            entry.links.items[i].liveCount = 0;
        dropLinksFrom(entry);
    }
    const auto hasLiveInput = [](const CAudioProcessEntry& entry) {
        for (std::int32_t i = 0; i < entry.links.count; ++i) {
            if (entry.links.items[i].liveCount > 0)
                return true;
        }
        return false;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (CAudioProcessEntry& entry : entries) {
            // Cutting the outputs of such an entry may leave its consumers without input; the next
            // round finds them.
            if (!entry.isNode && !hasLiveInput(entry) && dropLinksFrom(entry))
                changed = faulty = true;
        }
        if (changed)
            continue;

        for (CAudioProcessEntry& entry : entries)
            entry.placed = false;
        // Placing repeats until a pass places nothing. An entry is placed once every live input
        // comes from the container input or from a placed entry. Example: A fed by the input and
        // by B, with B fed by A: neither ever becomes ready, so both are dropped below and the
        // build counts as faulty.
        for (bool placing = true; placing;) {
            placing = false;
            for (CAudioProcessEntry& entry : entries) {
                if (entry.isNode || entry.placed || !hasLiveInput(entry))
                    continue;
                bool ready = true;
                for (std::int32_t i = 0; i < entry.links.count && ready; ++i) {
                    const CAudioProcessInputLink& link = entry.links.items[i];
                    ready = link.liveCount == 0 || !link.source || link.source->placed;
                }
                if (ready)
                    entry.placed = placing = true;
            }
        }
        for (CAudioProcessEntry& entry : entries) {
            if (entry.isNode || entry.placed || !hasLiveInput(entry))
                continue;
            for (std::int32_t i = 0; i < entry.links.count; ++i)
                entry.links.items[i].liveCount = 0;
            dropLinksFrom(entry);
            changed = faulty = true;
        }
    }
    return faulty;
}

// Compares each item's liveCount with its previousCount. Items live in both builds are kept
// untouched. Items that died are disconnected and release both ends. Items newly live acquire both
// ends and are connected. A null destination means the container output, and a null source means
// the container input, linked by port.
void CAudioProcess::syncLinks(CAudioProcessEntry* destination, CAudioProcessLinkList& list)
{
    // Links that died are undone (and dropped with links never live), the rest close up.
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < list.count; ++i) {
        const CAudioProcessInputLink link = list.items[i];
        if (link.liveCount >= 1) {
            list.items[kept++] = link;
            continue;
        }
        if (link.previousCount == 0)
            continue;
        // Undoing mirrors the connecting below: input ports use removePortLink and addPortLink,
        // processes use popContext and pushContext, and the output uses removeOutputChild and
        // addOutputChild.
        CAudioProcessBase* from = link.source ? link.source->process : nullptr;
        CAudioProcessBase* to = destination ? destination->process : nullptr;
        if (!link.source && to)
            removePortLink(std::int32_t(link.sourcePort), to, link.destinationPort);
        else if (from && to)
            from->popContext(to, link.destinationPort, link.sourcePort);
        else if (from && !destination)
            removeOutputChild(from);
        // Each live link holds one reference on each of its ends, with the output counted in
        // outputReferences.
        if (link.source)
            release(link.source);
        release(destination);
    }
    // From here on the list holds only live links, which sortSequence relies on.
    list.count = kept;

    for (std::int32_t i = 0; i < list.count; ++i) {
        const CAudioProcessInputLink link = list.items[i];
        if (link.previousCount != 0)
            continue;
        // Ends are acquired before the link is made, so a child returning from a rest is reset
        // before it is wired. Within one list, releases run before acquires.
        acquire(destination);
        if (link.source)
            acquire(link.source);
        CAudioProcessBase* from = link.source ? link.source->process : nullptr;
        CAudioProcessBase* to = destination ? destination->process : nullptr;
        if (!destination && from)
            addOutputChild(from);
        else if (from && to)
            from->pushContext(to, link.destinationPort, link.sourcePort);
        else if (!link.source && to)
            addPortLink(std::int32_t(link.sourcePort), to, link.destinationPort);
    }
}

// Counts live references. Only the first reference taken after a rest resets the child.
void CAudioProcess::acquire(CAudioProcessEntry* entry)
{
    if (!entry) {
        ++outputReferences;
        return;
    }
    if (entry->liveReferences++ > 0 || !entry->resting)
        return;
    // Back after a rest: as fresh as the new process that the graph once made here.
    entry->resting = false;
    entry->process->reset();
}

// On the last reference a child is disconnected and rests: its process is kept for a later return,
// not deleted. A child without a process only loses the count.
void CAudioProcess::release(CAudioProcessEntry* entry)
{
    if (!entry) {
        --outputReferences;
        return;
    }
    if (--entry->liveReferences > 0 || !entry->process)
        return;
    entry->process->disconnect();
    entry->resting = true;
}

// Example: entries A, B, C, where A is fed by B and both B and C by the input. The first pass
// places B and C, the second places A, giving the sequence B, C, A.
void CAudioProcess::sortSequence()
{
    // Producers first; processes independent of each other keep the order of the
    // definitions, so that runs are reproducible.
    sequenceCount = 0;
    for (CAudioProcessEntry& entry : entries)
        entry.placed = false;
    for (bool placing = true; placing;) {
        placing = false;
        for (CAudioProcessEntry& entry : entries) {
            // Only children with a process and live references run; nodes never do.
            if (entry.isNode || entry.placed || !entry.process || entry.liveReferences == 0)
                continue;
            bool ready = true;
            for (std::int32_t i = 0; i < entry.links.count && ready; ++i)
                ready = !entry.links.items[i].source || entry.links.items[i].source->placed;
            if (!ready)
                continue;
            entry.placed = placing = true;
            // An entry that fails to append still counts as placed, so its consumers are still
            // ordered after it.
            if (!sequence.append(sequenceCount, entry.process))
                noteOutOfMemory(); // left out of the run

        }
    }
}

// A resting child has a process that is not live. With no such child there is nothing to prepare.
bool CAudioProcess::hasRestingChild() const
{
    for (const CAudioProcessEntry& entry : entries) {
        if (entry.process && !entry.isLive())
            return true;
    }
    return false;
}

// Wires the container once per link group with bypassing ignored and prepares the layouts of every
// child each wiring reaches, then rebuilds the real wiring. Children resting now thus have their
// layouts set when a state switches them in.
void CAudioProcess::prepareResting()
{
    // Runs inside the update, before the hand-over: no child's feed holds a buffer yet, so
    // wiring changes drop nothing.
    restingPrepared = true;
    if (!hasRestingChild())
        return;
    if (pool)
        pool->beginSetAside();
    preparing = true;
    bool anyGroup = false;
    // When link states exist, every group with a state id is prepared in turn, with group -1 live
    // in each wiring. Without such groups, a single wiring with only group -1 is made.
    forEachLinkGroup([&](std::int32_t id, std::int32_t, std::int32_t) {
        if (id != -1 && linkStates.count() > 0) {
            prepareWiring(id);
            anyGroup = true;
        }
    });
    if (!anyGroup)
        prepareWiring(-1);
    preparing = false;
    // preparing is cleared before this rebuild, so the bypass states and selected groups apply
    // again, and syncLinks undoes what only the prepared wirings joined.
    rebuildSequence();
    if (pool)
        pool->endSetAside();
}

// preparedLinkGroup makes that group live in collectLinks for this build; the sequence then holds
// every child this wiring runs.
void CAudioProcess::prepareWiring(std::int32_t linkGroup)
{
    preparedLinkGroup = linkGroup;
    rebuildSequence();
    // Producers first, so that each process finds the layouts of its sources set.
    for (std::int32_t i = 0; i < sequenceCount; ++i)
        sequence[i]->prepareLayout();
}

} // namespace zel
