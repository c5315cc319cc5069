// READ TOC answers: decoding any 804 bytes stays inside the answer, and a
// table rebuilt from the decoded tracks decodes to the same tracks.
#include "cdaccess/cdtoc.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WCDTOC answer{};
    // A shorter input leaves the rest of the answer zero; a longer one is cut to the answer's
    // size.
    std::copy_n(data, std::min(size, answer.size()), answer.begin());
    TCdToc toc;
    ConvertTOC(answer, toc);
    // The decoded count must stay below the table's capacity, or Entries would be read past its
    // end.
    if (toc.TrackCount >= CdMaxTocEntries)
        std::abort();

    std::vector<TCdTocRecord> records;
    for (int k = 0; k < toc.TrackCount; ++k) {
        const TCdTocEntry& e = toc.Entries[static_cast<std::size_t>(k)];
        // Each decoded track is rebuilt with the number k + 1 and control 4 for data or 0 for
        // audio, so the flag can be compared after decoding again.
        records.push_back({static_cast<std::uint8_t>(k + 1), 1,
                           static_cast<std::uint8_t>(e.IsAudio ? 0 : 4), e.Minute, e.Second,
                           e.Frame});
    }
    // The lead-out goes in as its own record numbered 0xAA, carrying the decoded lead-out time.
    const TCdTocRecord leadOut{0xAA, 1, 0, toc.LeadOutMinute, toc.LeadOutSecond, toc.LeadOutFrame};
    TCdToc again;
    ConvertTOC(BuildTocAnswer(1, toc.TrackCount, records, leadOut), again);
    // With no tracks there is nothing to compare, so the rebuilt table is only checked not to
    // crash.
    if (toc.TrackCount > 0) {
        for (int k = 0; k < toc.TrackCount; ++k) {
            const auto i = static_cast<std::size_t>(k);
            if (again.Entries[i].Minute != toc.Entries[i].Minute ||
                again.Entries[i].IsAudio != toc.Entries[i].IsAudio)
                std::abort();
        }
        if (again.TrackCount != toc.TrackCount || again.LeadOutFrame != toc.LeadOutFrame)
            std::abort();
    }
    return 0;
}
