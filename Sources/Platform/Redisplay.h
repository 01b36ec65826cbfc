#pragma once

#include "Platform/PlatformView.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zel {

// The display pass of a back end: every peer (with its `view` and its `dirty` rectangle)
// that isDue and has requests gets one drawRect: with their union. A drawRect: may destroy
// other views: those still to come are skipped. Returns the number of views drawn.
template <typename Peer, typename IsDue>
std::int32_t drawDueViews(const std::vector<Peer*>& peers, IsDue isDue)
{
    std::vector<Peer*> due;
    for (Peer* peer : peers)
        if (!peer->dirty.isEmpty() && isDue(*peer))
            due.push_back(peer);
    std::int32_t drawn = 0;
    for (Peer* peer : due) {
        if (std::find(peers.begin(), peers.end(), peer) == peers.end())
            continue;
        const CPlatformRect rect = peer->dirty;
        peer->dirty = {};
        peer->view.drawRect(rect);
        ++drawn;
    }
    return drawn;
}

} // namespace zel
