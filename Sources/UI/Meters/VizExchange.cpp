/*
 * Connects the editor's meters to the processor's visualisation stream. init registers with the
 * interface client as its viz processor and asks for export slot names, and the fps attribute
 * creates or retunes a child timer whose ticks run onTimer, which counts listener silence and
 * paces data requests by the measured tick rate. Each reply runs processVizData, whose readVizData
 * sends due packets to the playout and holds later ones in pending by time. showPlayout then hands
 * what the playout lets through to listeners that pass the slot, group and channel filters, and
 * every listener gets endOfVizData.
 */
#include "UI/Meters/VizExchange.h"

#include "Audio/AudioVizData.h"
#include "Audio/LinkMessages.h"
#include "Core/ClassInfo.h"
#include "Core/Rounding.h"
#include "UI/Windows/UIClock.h"

#include <algorithm>
#include <cmath>

namespace zel {

// The timer's "tick" event, which attrFps forwards with listenObject, arrives here as "on-timer".
void CVizExchange::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "fps", CVizExchange, attrFps);
    ZEL_EVENT_HANDLER(info, "on-timer", CVizExchange, onTimer);
}

// The first interval pace measures starts here; attrFps restarts it once the timer exists.
CVizExchange::CVizExchange() : lastTick(uiClockNanos()) {}

// Only pending packets are released here; the playout member releases its own in its destructor.
CVizExchange::~CVizExchange() { releasePending(); }

CError* CVizExchange::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    // An fps of zero or below is raised to 1, so 1 / fps below never divides by zero and is at
    // most one second.
    fps = std::max(1.0, getAttrDouble("fps"));
    // The pacing filter starts as if ticks already came at fps, e.g. 1/30 s intervals and a rate
    // of 30 at fps 30.
    rateEstimate = fps;
    shortInterval = longInterval = 1.0 / fps;
    interfaceClient.init(this, emptyString, emptyString, nullptr, CString("interface-client"));
    interfaceClient.isRequired = true;
    // Silence counting runs from init on, before any onStartViz arrives.
    started = true;
    // Without a client there is nobody to register with; the reference has logged it.
    if (CAudioInterfaceClient* client = interfaceClient.resolve()) {
        client->setVizProcessor(this);
        client->requestExportSlotNames();
    }
    return nullptr;
}

void CVizExchange::detachListeners()
{
    if (CAudioInterfaceClient* client = interfaceClient.resolve()) {
        // The entries stay in listeners but keep listen ids the processor no longer knows.
        client->setVizProcessor(nullptr);
        for (const auto& record : listeners) {
            for (const auto& entry : record.value)
                client->unlistenViz(entry.value.listenId);
        }
    }
    CObject::detachListeners();
}

CError* CVizExchange::attrFps(CAttrValue& value)
{
    fps = std::max(1.0, value.getDouble());
    // A timeout under 0.01 s, including an unset 0, becomes 0.5 s; the limit is in ticks, e.g.
    // ceil(0.5 × 30) = 15, and ceil(0.5 × 25) = ceil(12.5) = 13.
    double timeout = getAttrDouble("inactive-timeout");
    if (timeout < 0.01)
        timeout = 0.5;
    silenceLimit = std::int32_t(std::ceil(timeout * fps));
    // A second fps value retunes the existing timer instead of making another child.
    if (timer) {
        if (CError* error = timer->setAttrDouble(CString("fps"), fps, true))
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    CAttrMap params;
    params.getOrAdd("fps").setDouble(fps);
    params.getOrAdd("order-asc").setInt(-1000);
    if (CError* error = createChild(timer, getAttrString("timer-tag"), CString("timer"), true, &params))
        return addError(error, ZEL_HERE, getFullName());
    // Restarted so the first measured interval does not include the time before the timer existed.
    lastTick = uiClockNanos();
    listenObject(timer->getFullName(), CString("tick"), CString("on-timer"));
    return nullptr;
}

CError* CVizExchange::onTimer()
{
    // Silence is counted only while started, but pacing runs on every tick, so requests go on
    // either way.
    if (started)
        checkSilence();
    pace();
    return nullptr;
}

void CVizExchange::checkSilence()
{
    for (auto& record : listeners) {
        for (auto& node : record.value) {
            CListenerEntry& entry = node.value;
            // At or past the limit: a limit lowered by a new fps must still end the wait.
            if (entry.silentTicks >= silenceLimit) {
                // Holding the counter at the limit keeps it from growing without bound between
                // packets.
                entry.silentTicks = silenceLimit;
                // reset is sent once per silence; only dispatchPacket clears the flag again.
                if (!entry.silent) {
                    node.key->reset();
                    entry.silent = true;
                }
            } else {
                ++entry.silentTicks;
            }
        }
    }
}

void CVizExchange::pace()
{
    const std::uint64_t now = uiClockNanos();
    const double dt = double(now - lastTick) * 1e-9;
    lastTick = now;
    const double previous = rateEstimate;
    const double t = std::tanh(previous / 60.0);
    // The gain falls as the rate rises: about 0.35 at a rate of 1 (tanh(1/60) ≈ 0.017), about
    // 0.176 at 60 (tanh(1) ≈ 0.76, squared 0.58), and towards 0.05 at high rates.
    const double k = 0.35 - 0.3 * t * t;
    shortInterval += (dt - shortInterval) * k;
    longInterval += (shortInterval - longInterval) * k;
    // The rate is clamped to 1..144 per second, and the 1e-15 keeps a zero interval from dividing
    // by zero.
    const double measured = std::min(144.0, std::max(1.0, 1.0 / (longInterval + 1e-15)));
    const double d = measured - previous;
    // Small differences move the estimate slowly and large ones almost fully: at 60 with k ≈
    // 0.176, a measured 61 adds 0.176 × 1 × (0.02 + 0.98 × tanh(0.125)) ≈ 0.025, while a measured
    // 90 adds about 0.176 × 30 ≈ 5.3.
    rateEstimate = previous + k * d * (0.02 + 0.98 * std::tanh(std::fabs(d) / 8.0));
    // The request asks for a whole rate of at least 1.
    const double rate = std::max(1.0, roundToWhole(rateEstimate));
    if (CAudioInterfaceClient* client = interfaceClient.resolve())
        client->requestVizData(rate);
}

void CVizExchange::addListener(CVizListener* listener, const CString& name, std::int32_t slot, std::int32_t group,
                               std::int32_t channel)
{
    // The name record is created before the duplicate check, so a repeated add leaves the first
    // entry and its listen id untouched.
    auto* named = listeners.findOrInsert(name);
    if (!named || named->value.find(listener))
        return;
    auto* listed = named->value.findOrInsert(listener);
    if (!listed)
        return;
    CAudioInterfaceClient* client = interfaceClient.resolve();
    CListenerEntry& entry = listed->value;
    // Without a client the entry gets listen id 0.
    entry.listenId = client ? client->listenViz(slot, name) : 0;
    entry.slot = slot;
    entry.group = group;
    entry.channel = channel;
    entry.silentTicks = 0;
    // A new entry starts silent, so checkSilence does not call reset for a stream that never sent
    // anything.
    entry.silent = true;
}

void CVizExchange::removeListener(CVizListener* listener, const CString& name)
{
    auto* record = listeners.find(name);
    if (!record)
        return;
    auto* node = record->value.find(listener);
    if (!node)
        return;
    if (CAudioInterfaceClient* client = interfaceClient.resolve())
        client->unlistenViz(node->value.listenId);
    record->value.erase(node);
    // Names with no listeners left are dropped, so listeners never keeps an empty record.
    if (record->value.isEmpty())
        listeners.erase(record);
}

void CVizExchange::onClearClient()
{
    // Held and waiting packets belong to the old client and are released. Every listener is reset
    // and marked silent, so checkSilence sends no second reset.
    releasePending();
    playout.clear();
    for (auto& record : listeners) {
        for (auto& node : record.value) {
            node.key->reset();
            node.value.silent = true;
        }
    }
}

void CVizExchange::releasePending()
{
    for (auto& time : pending) {
        for (CPendingPacket& held : time.value)
            held.packet->releaseRef();
    }
    // pendingCount returns to zero together with the map, keeping the two in step.
    pending.clear();
    pendingCount = 0;
}

void CVizExchange::dispatchPacket(const CString& name, const CAudioVizData& packet)
{
    auto* record = listeners.find(name);
    if (!record)
        return;
    const auto slot = std::int32_t(packet.exportSlot);
    const auto group = std::int32_t(packet.group);
    const auto channel = std::int32_t(packet.channel);
    for (auto& node : record->value) {
        CListenerEntry& entry = node.value;
        // The slot must match exactly, so an entry for slot -1 receives only packets of slot -1.
        if (entry.slot != slot)
            continue;
        // The group filter applies only to packets whose slot is negative. For example, an entry
        // (slot 2, group 0, channel 1) takes packet (2, 5, 1), but not packet (2, 0, 3).
        if (entry.group != -1 && entry.group != group && slot < 0)
            continue;
        // A packet with channel -1 reaches every channel filter.
        if (entry.channel != -1 && entry.channel != channel && channel != -1)
            continue;
        entry.silentTicks = 0;
        entry.silent = false;
        node.key->receiveVizData(name, packet);
    }
}

void CVizExchange::releaseDuePackets(double time)
{
    while (auto* first = pending.first()) {
        // pending is ordered by time, so this stops at the first key after time; packets at
        // exactly time are released.
        if (first->key > time)
            break;
        // The vector is moved out before its node is erased, since erase would destroy it.
        std::vector<CPendingPacket> due = std::move(first->value);
        pending.erase(first);
        for (CPendingPacket& held : due) {
            playout.add(held.name, held.packet);
            --pendingCount;
        }
    }
}

void CVizExchange::showPlayout()
{
    // Taken from the member so that replies reuse its room; a reply that a listener leads to
    // meanwhile finds it empty.
    std::vector<CVizPlayout::CEntry> shown;
    shown.swap(showing);
    playout.takeShown(shown);
    for (CVizPlayout::CEntry& entry : shown) {
        dispatchPacket(entry.name, *entry.packet);
        entry.packet->releaseRef();
    }
    // clear keeps the capacity that the swap below hands back to showing for the next reply.
    shown.clear();
    showing.swap(shown);
}

void CVizExchange::holdPacket(double time, const CString& name, CAudioVizData* packet)
{
    auto* held = pending.findOrInsert(time);
    // If the time cannot be inserted, the packet is released and counts neither as pending nor as
    // dropped.
    if (!held) {
        packet->releaseRef();
        return;
    }
    held->value.push_back({ name, packet });
    ++pendingCount;
    // Over the cap, the first packet of the earliest time goes, which may be the one just added if
    // its time is the earliest.
    while (pendingCount > kMaxPendingPackets) {
        auto* earliest = pending.first();
        std::vector<CPendingPacket>& held = earliest->value;
        held.front().packet->releaseRef();
        held.erase(held.begin());
        if (held.empty())
            pending.erase(earliest);
        --pendingCount;
        ++droppedCount;
    }
}

CError* CVizExchange::processVizData(CInputStream& reader)
{
    // A read error still lets the packets read so far be shown and every listener get
    // endOfVizData; the error is returned afterwards.
    CError* error = readVizData(reader);
    showPlayout();
    for (auto& record : listeners) {
        for (auto& node : record.value)
            node.key->endOfVizData();
    }
    return error;
}

CError* CVizExchange::readVizData(CInputStream& reader)
{
    double now = 0.0;
    if (CError* error = readLinkField(reader, now))
        return addError(error, ZEL_HERE, getFullName());
    // Held packets that are now due enter the playout before this reply's packets, keeping arrival
    // order.
    releaseDuePackets(now);
    for (;;) {
        std::uint32_t count = 0;
        if (CError* error = readLinkField(reader, count))
            return addError(error, ZEL_HERE, getFullName());
        // A group count of 0 ends the reply.
        if (count == 0)
            return nullptr;
        CString name;
        if (CError* error = readLinkField(reader, name))
            return addError(error, ZEL_HERE, getFullName());
        for (std::uint32_t i = 0; i < count; ++i) {
            CAudioVizData* packet = nullptr;
            if (CError* error = CAudioVizData::create(reader, packet))
                return addError(error, ZEL_HERE, getFullName());
            if (!packet)
                continue; // a kind this editor does not show
            // Packets at or before the processor's time are shown by this reply; later ones wait
            // in pending.
            if (packet->time <= now) {
                playout.add(name, packet);
            } else {
                holdPacket(packet->time, name, packet);
            }
        }
    }
}

CError* CVizExchange::onExportSlotNamesChanged(CInputStream& reader)
{
    std::uint32_t count = 0;
    if (CError* error = readLinkField(reader, count))
        return addError(error, ZEL_HERE, getFullName());
    // The map is replaced as a whole, and a read failure partway leaves it partial with no event
    // raised.
    exportSlotNames.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t slot = 0;
        CString name;
        CError* error = readLinkField(reader, slot);
        if (!error)
            error = readLinkField(reader, name);
        if (error)
            return addError(error, ZEL_HERE, getFullName());
        // If a slot repeats, its last name wins.
        exportSlotNames[std::int32_t(slot)] = name;
    }
    if (CError* error = broadcastEvent(CString("export-slot-names-changed"), false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
