// AccurateRip database files come from a server on the network: any bytes
// are read or refused without reading past the end, every block holds as
// many entries as it declares, and matching never reads past a block.
#include "verify/accuraterip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TArDatabase db = ParseAccurateRipDatabase({data, size});
    if (db.Ok == !db.Error.isEmpty() || db.Blocks.size() > kArMaxBlocks)
        __builtin_trap();
    for (const TArBlock& block : db.Blocks)
        if (block.Ids.TrackCount < 1 ||
            block.Tracks.size() != static_cast<std::size_t>(block.Ids.TrackCount))
            __builtin_trap();
    if (!db.Blocks.empty()) {
        TArDiscIds ids = db.Blocks.front().Ids;
        ids.FirstAudioEntry = data[0] % 3; // a disc opened by data tracks
        const std::vector<TArTrackSums> sums(static_cast<std::size_t>(ids.TrackCount) + 2,
                                             TArTrackSums{0x12345678u, 0x9abcdef0u});
        if (MatchAccurateRip(db, ids, sums).size() != sums.size())
            __builtin_trap();
    }
    return 0;
}
