#pragma once

#include "plinkar-render-host.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zel::test {

// A host stream that hands over at most `chunk` bytes per read, as some hosts' streams do.
class CChunkedStream final : public plinkar::CHostOwned<vst::IBStream> {
public:
    CChunkedStream(std::vector<char> bytes, vst::int32 chunk) : whole(std::move(bytes)), chunk(chunk) {}

    vst::tresult read(void* buffer, vst::int32 n, vst::int32* got) override
    {
        return whole.read(buffer, std::min(n, chunk), got);
    }
    vst::tresult write(void*, vst::int32, vst::int32*) override { return vst::kResultFalse; }
    vst::tresult seek(vst::int64, vst::int32, vst::int64*) override { return vst::kResultFalse; }
    vst::tresult tell(vst::int64*) override { return vst::kResultFalse; }

private:
    plinkar::CMemoryStream whole;
    vst::int32 chunk;
};

} // namespace zel::test
