#include "UI/Meters/VizPlayout.h"

#include "Audio/AudioVizData.h"

#include <algorithm>
#include <tuple>

namespace zel {

namespace {

// Negative, zero or positive, as CString::compare.
std::int32_t compareStreams(const CVizPlayout::CEntry& a, const CVizPlayout::CEntry& b)
{
    const CAudioVizData& x = *a.packet;
    const CAudioVizData& y = *b.packet;
    const auto first = std::make_tuple(x.exportSlot, x.group, x.channel, x.stack);
    const auto second = std::make_tuple(y.exportSlot, y.group, y.channel, y.stack);
    if (first != second)
        return first < second ? -1 : 1;
    return a.name.compare(b.name);
}

} // namespace

void CVizPlayout::add(const CString& name, CAudioVizData* packet) { entries.push_back({ name, packet }); }

void CVizPlayout::takeShown(std::vector<CEntry>& shown)
{
    // Grouped by stream, each group in the order its packets came.
    byStream.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        byStream[i] = std::int32_t(i);
    std::sort(byStream.begin(), byStream.end(), [&](std::int32_t a, std::int32_t b) {
        const std::int32_t order = compareStreams(entries[std::size_t(a)], entries[std::size_t(b)]);
        return order < 0 || (order == 0 && a < b);
    });
    const auto at = [&](std::size_t i) -> CEntry& { return entries[std::size_t(byStream[i])]; };
    for (std::size_t begin = 0; begin < byStream.size();) {
        std::size_t end = begin + 1;
        while (end < byStream.size() && compareStreams(at(begin), at(end)) == 0)
            ++end;
        // Of more than one, the newest is held back; the others are shown, so a listener of
        // raw data still sees every packet.
        for (std::size_t i = begin; i < end; ++i)
            at(i).held = end - begin > 1 && i + 1 == end;
        begin = end;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        CEntry& entry = entries[i];
        if (!entry.held)
            shown.push_back(std::move(entry));
        else if (kept++ != i)
            entries[kept - 1] = std::move(entry);
    }
    entries.resize(kept);
}

void CVizPlayout::clear()
{
    for (CEntry& entry : entries)
        entry.packet->releaseRef();
    entries.clear();
}

} // namespace zel
