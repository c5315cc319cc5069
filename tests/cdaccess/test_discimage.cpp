// Disc images as other rippers and burners write them: CUE sheets of one
// WAV file, of one file per track, with pre-gaps in and out of the files,
// big-endian BINs, FLAC on a WAVE line, data tracks and sessions, Windows
// paths; cdrdao tables with silence, START, data files and CD-TEXT. Each
// disc's tracks are read sample for sample and its table of contents and
// three disc ids are compared with values worked out by hand and by an
// independent library. The sheets are opened from another working folder.
#include "cdaccess/cdimage.h"
#include "cdaccess/cdripper.h"
#include "cdaccess/disclayout.h"
#include "cdaccess/imagefiles.h"
#include "cdaccess/imagetexts.h"
#include "cddb/cddbparse.h"
#include "musicbrainz/mbdiscid.h"
#include "verify/accuraterip.h"

#include <discid/discid.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
// The bytes in one CD audio sector: 588 stereo samples of 4 bytes each, at 75 sectors a second.
// Sheet times convert as (M*60 + S)*75 + F, so 00:05:00 is sector 375.
constexpr int kSector = 2352;

// Samples no two of which are alike, so that a shift by one sample, a
// swapped byte or a header read as sound shows.
Bytes Pcm(std::uint32_t seed, int sectors, int extraSamples = 0) {
    // The buffer holds (sectors*588 + extraSamples) samples of 4 bytes. For example, Pcm(4, 100,
    // 100) is 58900 samples, or 235600 bytes: 100 whole sectors and one partial sector.
    Bytes out((static_cast<std::size_t>(sectors) * 588 + static_cast<std::size_t>(extraSamples)) *
              4);
    // A multiplication spreads the seed so that neighbouring seeds start far apart. Each byte is
    // then the top 8 bits of the 32-bit state after one linear congruential step.
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < out.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

// Exchanges each pair of bytes, which turns little-endian 16-bit samples into big-endian ones and
// back. An odd last byte stays in place.
Bytes Swapped(Bytes b) {
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
    return b;
}

// Whole sectors of digital silence, for gaps that no file holds.
Bytes Silence(int sectors) {
    return Bytes(static_cast<std::size_t>(sectors) * kSector, 0);
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Returns a sector-aligned part of b. The range must lie within b, and nothing here checks it.
Bytes Slice(const Bytes& b, int fromSector, int sectors) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(fromSector) * kSector,
                 b.begin() + static_cast<std::ptrdiff_t>(fromSector + sectors) * kSector);
}

// Each sector's samples followed by 96 bytes of sub-channel, as CD+G rips
// and tables with RW sub-channels store them.
Bytes WithSubchannel(const Bytes& pcm) {
    Bytes out;
    // Every 2352-byte sector becomes a 2448-byte record. A partial last sector would be copied
    // short and still get its 96 bytes, but the cases only pass whole sectors.
    for (std::size_t at = 0; at < pcm.size(); at += kSector) {
        out.insert(out.end(), pcm.begin() + static_cast<std::ptrdiff_t>(at),
                   pcm.begin() + static_cast<std::ptrdiff_t>(std::min(pcm.size(), at + kSector)));
        out.insert(out.end(), 96, 0x11);
    }
    return out;
}

// A file with an ID3v2 tag of 20 bytes of padding in front, as some
// taggers leave on FLAC files.
Bytes WithId3(const Bytes& file) {
    // An ID3v2.4 header whose last four bytes give the tag size as a sync-safe number, 20 here.
    // The 20 zero bytes follow, so the FLAC stream starts 30 bytes into the file.
    Bytes out = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
    out.insert(out.end(), 20, 0);
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

// Writes v little-endian, as RIFF stores its numbers. The four bytes at `at` must already exist.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A RIFF WAVE file as rippers write it, with a LIST chunk before the data
// so that no fixed header length can be assumed.
Bytes Wave(const Bytes& pcm, std::uint32_t rate = 44100, std::uint16_t channels = 2,
           std::uint16_t bits = 16) {
    // Layout: the RIFF size sits at 4; the 16-byte fmt chunk starts at 12, with format 1 at 20,
    // channels at 22, rate at 24, byte rate at 28, block size at 32 and bits at 34; a 4-byte LIST
    // chunk sits at 36; the data chunk's size is at 52 and the samples begin at 56.
    Bytes h = {'R', 'I', 'F', 'F', 0,   0,   0,   0,   'W', 'A', 'V', 'E', 'f', 'm',
               't', ' ', 16,  0,   0,   0,   1,   0,   0,   0,   0,   0,   0,   0,
               0,   0,   0,   0,   0,   0,   0,   0,   'L', 'I', 'S', 'T', 4,   0,
               0,   0,   'I', 'N', 'F', 'O', 'd', 'a', 't', 'a', 0,   0,   0,   0};
    h[22] = static_cast<std::uint8_t>(channels);
    Put32(h, 24, rate);
    // For CD audio this is 44100 * 2 * 16 / 8 = 176400 bytes a second, with a block of 4 bytes.
    Put32(h, 28, rate * channels * bits / 8);
    h[32] = static_cast<std::uint8_t>(channels * bits / 8);
    h[34] = static_cast<std::uint8_t>(bits);
    Put32(h, 52, static_cast<std::uint32_t>(pcm.size()));
    // The RIFF size counts everything after its own 8-byte header.
    Put32(h, 4, static_cast<std::uint32_t>(h.size() - 8 + pcm.size()));
    h.insert(h.end(), pcm.begin(), pcm.end());
    return h;
}

void Write(const fs::path& p, const Bytes& b) {
    // Creates any folders on the way, such as "Sub Folder" in the Windows case.
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void WriteText(const fs::path& p, const std::string& text) {
    // Unlike Write, this creates no folders, so every sheet goes into a folder that already
    // exists. Binary mode keeps a sheet's \r\n line ends exactly as written.
    std::ofstream(p, std::ios::binary) << text;
}

Bytes ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// FLAC made by the reference encoder from a WAV, as users hold them.
bool FlacFrom(const fs::path& wav, const fs::path& flac) {
    // -s keeps the encoder quiet, -f overwrites and --no-padding leaves out the PADDING block. The
    // paths are wrapped in single quotes for the shell, and a zero exit status counts as success.
    const std::string command =
        "flac -s -f --no-padding -o '" + flac.string() + "' '" + wav.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// The track starts and the end of the disc as cdrdao reads its own table
// (run in the table's folder, where it looks for the files); empty when
// cdrdao is not there.
std::vector<int> CdrdaoLayout(const fs::path& toc) {
    std::vector<int> starts;
    // Each output line containing '(' gives the number after it, read as a sector. Lines naming
    // START add a track start, a line naming END sets the disc's end, and all other lines are
    // skipped.
    const std::string command = "cd '" + toc.parent_path().string() + "' && cdrdao show-toc '" +
                                toc.filename().string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return starts;
    char line[512];
    int end = -1;
    // The 10000-line cap ends the loop should the output not end.
    for (int n = 0; n < 10000 && std::fgets(line, sizeof line, pipe); ++n) {
        const std::string text = line;
        const std::size_t open = text.find('(');
        if (open == std::string::npos)
            continue;
        const int value = std::atoi(text.c_str() + open + 1);
        if (text.find("START") != std::string::npos)
            starts.push_back(value);
        else if (text.find("END") != std::string::npos)
            end = value;
    }
    ::pclose(pipe);
    // The end goes after the starts, matching the test's Starts followed by LeadOut. Without any
    // START the result stays empty, which the test takes to mean cdrdao could not read the file. A
    // missing END leaves -1 in last place.
    if (!starts.empty())
        starts.push_back(end);
    return starts;
}

// Sectors here leave out the 150 that the table's M:S:F addresses add, so a track at 375 reads as
// 00:07:00.
struct TExpected {
    std::vector<int> Starts; // sectors, as on the disc
    int LeadOut = 0;
    std::vector<bool> Audio;
    // The disc's audio part for the MusicBrainz and AccurateRip ids: its
    // tracks and where its audio ends.
    int AudioTracks = 0;
    int AudioLeadOut = 0;
    // -1 for a disc of one session; otherwise the sector where the last session's first track
    // starts.
    int LastSessionStart = -1;
    std::vector<Bytes> Samples; // each audio track's samples as the ripper reads them
};

// One disc form. Make is called with the disc folder and must fill every field of TExpected that
// the test reads.
struct TCase {
    const char* Name;
    const char* Sheet; // the file name
    // Writes the files into the folder and returns the sheet's text and
    // what the disc must be.
    std::function<std::string(const fs::path&, TExpected&)> Make;
};

// The ids a drive would give for the expected disc, from libdiscid: the
// MusicBrainz id of the audio part and the freedb id of the whole disc.
struct TIds {
    std::string MusicBrainz;
    std::string Freedb;
};

// libdiscid takes an offsets array whose element 0 is the lead-out and whose elements 1..n are the
// track starts, each with the 150-sector lead-in added. The same handle is filled twice: for
// MusicBrainz with the audio tracks and audio lead-out, for freedb with every track. If discid_put
// fails, the id stays empty and the comparison shows it. For Extra.cue, freedb gets starts 150 and
// 11850 with lead-out 12100, while MusicBrainz gets one track ending at 450.
TIds IdsByLibdiscid(const TExpected& e) {
    TIds ids;
    DiscId* d = discid_new();
    // Room for the lead-out and 99 tracks.
    int offsets[100] = {};
    offsets[0] = e.AudioLeadOut + 150;
    for (int i = 0; i < e.AudioTracks; ++i)
        offsets[i + 1] = e.Starts[static_cast<std::size_t>(i)] + 150;
    if (discid_put(d, 1, e.AudioTracks, offsets))
        ids.MusicBrainz = discid_get_id(d);
    // The freedb id counts every track of the disc and its real lead-out.
    int all[100] = {};
    all[0] = e.LeadOut + 150;
    for (std::size_t i = 0; i < e.Starts.size(); ++i)
        all[i + 1] = e.Starts[i] + 150;
    if (discid_put(d, 1, static_cast<int>(e.Starts.size()), all))
        ids.Freedb = discid_get_freedb_id(d);
    discid_free(d);
    return ids;
}

// The AccurateRip ids by their definition: the sums of the audio tracks'
// offsets and the disc's lead-out (a data track's end where one closes the
// disc), plain and weighted by position.
void ArIdsByHand(const TExpected& e, std::uint32_t& id1, std::uint32_t& id2) {
    // For Album.cue (starts 0, 375 and 750, lead-out 950): id1 = 0 + 375 + 750 + 950 = 2075, and
    // id2 = 1*1 + 375*2 + 750*3 + 950*4 = 6801, with the first track's 0 weighted as 1. The sums
    // wrap modulo 2^32, as unsigned arithmetic does.
    id1 = 0;
    id2 = 0;
    for (int i = 0; i < e.AudioTracks; ++i) {
        const auto offset = static_cast<std::uint32_t>(e.Starts[static_cast<std::size_t>(i)]);
        id1 += offset;
        id2 += (offset ? offset : 1) * static_cast<std::uint32_t>(i + 1);
    }
    id1 += static_cast<std::uint32_t>(e.LeadOut);
    // The lead-out takes the weight after the last audio track, 4 for three tracks. It is the
    // disc's own lead-out, not the audio part's: 600 in Mixed.cue rather than 400.
    id2 += static_cast<std::uint32_t>(e.LeadOut) * static_cast<std::uint32_t>(e.AudioTracks + 1);
}

// Each case's Make writes its files, fills the expectations and returns the sheet's text. The
// times in the sheets convert to the sectors set in Starts.
std::vector<TCase> Cases() {
    return {
        {"single WAV with gaps in it", "Album.cue",
         [](const fs::path& dir, TExpected& e) {
             // 3 tracks of 300, 450 and 200 sectors; track 2 has a gap of 75
             // sectors (INDEX 00), track 3 of 32.
             const Bytes pcm = Pcm(1, 950);
             Write(dir / "Album.wav", Wave(pcm));
             e.Starts = {0, 375, 750};
             e.LeadOut = 950;
             e.Audio = {true, true, true};
             e.AudioTracks = 3;
             e.AudioLeadOut = 950;
             e.Samples = {Slice(pcm, 0, 375), Slice(pcm, 375, 375), Slice(pcm, 750, 200)};
             return "REM GENRE Rock\r\nREM DATE 2001\r\nREM DISCID 00000000\r\n"
                    "REM COMMENT \"ExactAudioCopy v1.6\"\r\nCATALOG 0724384960250\r\n"
                    "PERFORMER \"Band\"\r\nTITLE \"Record\"\r\nFILE \"Album.wav\" WAVE\r\n"
                    "  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    PERFORMER \"Band\"\r\n"
                    "    ISRC GBAYE0000351\r\n    INDEX 01 00:00:00\r\n"
                    "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    FLAGS DCP PRE\r\n"
                    "    INDEX 00 00:04:00\r\n    INDEX 01 00:05:00\r\n"
                    "  TRACK 03 AUDIO\r\n    TITLE \"Three\"\r\n    INDEX 00 00:09:43\r\n"
                    "    INDEX 01 00:10:00\r\n    INDEX 02 00:11:00\r\n";
         }},
        {"one file per track, gap at the end of the file before", "Separate.cue",
         [](const fs::path& dir, TExpected& e) {
             // Track 2's pre-gap (20 sectors) closes 01.wav, as rippers that
             // append gaps write it; 03.wav holds 588*100+100 samples, its
             // last sector partial.
             const Bytes a = Pcm(2, 220);
             const Bytes b = Pcm(3, 300);
             const Bytes c = Pcm(4, 100, 100);
             Write(dir / "01 - One.wav", Wave(a));
             Write(dir / "02 - Two.wav", Wave(b));
             Write(dir / "03 - Three.wav", Wave(c));
             // INDEX 00 at 00:02:50 is sector 200 of 01.wav, which leaves its last 20 sectors as
             // gap, so track 2 starts at 220, right after 01.wav. The partial last sector of
             // 03.wav rounds the disc to 520 + 101 = 621.
             e.Starts = {0, 220, 520};
             e.LeadOut = 621;
             e.Audio = {true, true, true};
             e.AudioTracks = 3;
             e.AudioLeadOut = 621;
             // The ripper reads the partial last sector whole, so the expected samples are padded
             // with zeros to 101 sectors.
             Bytes last = c;
             last.resize(101 * kSector, 0);
             e.Samples = {a, b, last};
             return "FILE \"01 - One.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 AUDIO\n    INDEX 00 00:02:50\nFILE \"02 - Two.wav\" WAVE\n"
                    "    INDEX 01 00:00:00\nFILE \"03 - Three.wav\" WAVE\n  TRACK 03 AUDIO\n"
                    "    INDEX 01 00:00:00\n";
         }},
        {"one file per track, gap at the start of its own file", "Prepended.cue",
         [](const fs::path& dir, TExpected& e) {
             const Bytes a = Pcm(5, 200);
             const Bytes b = Pcm(6, 180); // 30 sectors of gap, then the track
             Write(dir / "a.wav", Wave(a));
             Write(dir / "b.wav", Wave(b));
             // INDEX 01 at 00:00:30, 30 sectors into b.wav, puts track 2 at 200 + 30. Those 30
             // sectors of gap belong to track 1's rip.
             e.Starts = {0, 230};
             e.LeadOut = 380;
             e.Audio = {true, true};
             e.AudioTracks = 2;
             e.AudioLeadOut = 380;
             e.Samples = {Join({a, Slice(b, 0, 30)}), Slice(b, 30, 150)};
             return "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                    "FILE \"b.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
                    "    INDEX 01 00:00:30\n";
         }},
        {"PREGAP on track 1", "Pregap.cue",
         [](const fs::path& dir, TExpected& e) {
             const Bytes pcm = Pcm(7, 500);
             Write(dir / "Pregap.bin", pcm);
             // At 4500 sectors a minute, 13500 + 1650 + 70 = 15220. The PREGAP lies in no file, so
             // every start and the lead-out move by it while the samples come from the BIN alone.
             // Track 2's 00:02:50 is 200 sectors into the file.
             const int gap = 3 * 4500 + 22 * 75 + 70; // 03:22:70
             e.Starts = {gap, gap + 200};
             e.LeadOut = gap + 500;
             e.Audio = {true, true};
             e.AudioTracks = 2;
             e.AudioLeadOut = gap + 500;
             e.Samples = {Slice(pcm, 0, 200), Slice(pcm, 200, 300)};
             return "FILE \"Pregap.bin\" BINARY\n  TRACK 01 AUDIO\n    PREGAP 03:22:70\n"
                    "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:02:50\n";
         }},
        {"INDEX 00 before track 1's INDEX 01, POSTGAP", "Hidden.cue",
         [](const fs::path& dir, TExpected& e) {
             const Bytes pcm = Pcm(8, 400);
             Write(dir / "Hidden.wav", Wave(pcm));
             // Track 1 starts 90 sectors into the file; track 2 (at 250)
             // is followed by 75 sectors of silence no file holds.
             e.Starts = {90, 250};
             // 00:01:15 is sector 90 and 00:03:25 is sector 250. The 90 sectors before track 1's
             // INDEX 01 belong to no expected track. The POSTGAP's 75 sectors move the lead-out
             // from 400 to 475 and end track 2 with silence.
             e.LeadOut = 475;
             e.Audio = {true, true};
             e.AudioTracks = 2;
             e.AudioLeadOut = 475;
             e.Samples = {Slice(pcm, 90, 160), Join({Slice(pcm, 250, 150), Silence(75)})};
             return "FILE \"Hidden.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
                    "    INDEX 01 00:01:15\n  TRACK 02 AUDIO\n    INDEX 01 00:03:25\n"
                    "    POSTGAP 00:01:00\n";
         }},
        {"MOTOROLA (big-endian) BIN", "Motorola.cue",
         [](const fs::path& dir, TExpected& e) {
             const Bytes pcm = Pcm(9, 300);
             // The file holds each sample with its bytes swapped, and the ripper must give back
             // the little-endian original. 00:01:25 puts track 2 at 100.
             Write(dir / "Motorola.bin", Swapped(pcm));
             e.Starts = {0, 100};
             e.LeadOut = 300;
             e.Audio = {true, true};
             e.AudioTracks = 2;
             e.AudioLeadOut = 300;
             e.Samples = {Slice(pcm, 0, 100), Slice(pcm, 100, 200)};
             return "FILE \"Motorola.bin\" MOTOROLA\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 AUDIO\n    INDEX 01 00:01:25\n";
         }},
        {"FLAC on a WAVE line", "Flac.cue",
         [](const fs::path& dir, TExpected& e) {
             // The file holds 700 sectors and 300 samples, and track 2 starts at 00:04:33, sector
             // 333. The partial last sector counts whole, so the disc ends at 701, and track 2's
             // 368 sectors (701 - 333) are padded with zeros.
             const Bytes pcm = Pcm(10, 700, 300);
             Write(dir / "tmp.wav", Wave(pcm));
             // ADD_FAILURE lets the case go on, so the reads below show what happens without the
             // file.
             if (!FlacFrom(dir / "tmp.wav", dir / "Range.flac"))
                 ADD_FAILURE() << "the flac encoder did not run";
             fs::remove(dir / "tmp.wav");
             e.Starts = {0, 333};
             e.LeadOut = 701;
             e.Audio = {true, true};
             e.AudioTracks = 2;
             e.AudioLeadOut = 701;
             Bytes rest(pcm.begin() + 333 * kSector, pcm.end());
             rest.resize(368 * kSector, 0);
             e.Samples = {Slice(pcm, 0, 333), rest};
             return "FILE \"Range.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 AUDIO\n    INDEX 01 00:04:33\n";
         }},
        {"FLAC with an ID3 tag in front", "Tagged.cue",
         [](const fs::path& dir, TExpected& e) {
             const Bytes pcm = Pcm(19, 400);
             Write(dir / "tmp.wav", Wave(pcm));
             if (!FlacFrom(dir / "tmp.wav", dir / "tmp.flac"))
                 ADD_FAILURE() << "the flac encoder did not run";
             // The 30-byte tag goes in front of the encoder's output, so the FLAC stream no longer
             // starts the file.
             Write(dir / "Tagged.flac", WithId3(ReadAll(dir / "tmp.flac")));
             fs::remove(dir / "tmp.wav");
             fs::remove(dir / "tmp.flac");
             e.Starts = {0, 100, 250};
             e.LeadOut = 400;
             e.Audio = {true, true, true};
             e.AudioTracks = 3;
             e.AudioLeadOut = 400;
             e.Samples = {Slice(pcm, 0, 100), Slice(pcm, 100, 150), Slice(pcm, 250, 150)};
             return "FILE \"Tagged.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 AUDIO\n    INDEX 01 00:01:25\n  TRACK 03 AUDIO\n"
                    "    INDEX 01 00:03:25\n";
         }},
        {"CD+G tracks with their sub-channel", "Karaoke.cue",
         [](const fs::path& dir, TExpected& e) {
             const Bytes pcm = Pcm(20, 300);
             // Each sector takes 2448 bytes in the BIN, and the expected samples leave out the 96
             // sub-channel bytes. 00:02:00 puts track 2 at 150.
             Write(dir / "Karaoke.bin", WithSubchannel(pcm));
             e.Starts = {0, 150};
             e.LeadOut = 300;
             e.Audio = {true, true};
             e.AudioTracks = 2;
             e.AudioLeadOut = 300;
             e.Samples = {Slice(pcm, 0, 150), Slice(pcm, 150, 150)};
             return "FILE \"Karaoke.bin\" BINARY\n  TRACK 01 CDG\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 CDG\n    INDEX 01 00:02:00\n";
         }},
        {"data track last, one session", "Mixed.cue",
         [](const fs::path& dir, TExpected& e) {
             const Bytes pcm = Pcm(11, 400);
             // 200 sectors of 0x5A fill the data track, so data read as sound would show in the
             // samples. Track 3's 00:05:25 is sector 400.
             Write(dir / "Mixed.bin", Join({pcm, Bytes(200 * kSector, 0x5A)}));
             e.Starts = {0, 150, 400};
             e.LeadOut = 600;
             e.Audio = {true, true, false};
             e.AudioTracks = 2;
             e.AudioLeadOut = 400; // the gap between sessions does not fit
             e.Samples = {Slice(pcm, 0, 150), Slice(pcm, 150, 250)};
             return "FILE \"Mixed.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n  TRACK 03 MODE1/2352\n"
                    "    INDEX 01 00:05:25\n";
         }},
        {"data track in a second session", "Extra.cue",
         [](const fs::path& dir, TExpected& e) {
             const Bytes pcm = Pcm(12, 300);
             Write(dir / "Extra (Track 1).bin", pcm);
             // MODE1/2048 stores user data only, 2048 bytes a sector, so this file makes a data
             // track of 250 sectors.
             Write(dir / "Extra (Track 2).bin", Bytes(250 * 2048, 0x33));
             // The data track starts 11400 sectors after the audio's end,
             // as on the pressed disc.
             e.Starts = {0, 300 + 11400};
             e.LeadOut = 300 + 11400 + 250;
             e.Audio = {true, false};
             e.AudioTracks = 1;
             e.AudioLeadOut = 300;
             // The data track's start is also where the second session begins.
             e.LastSessionStart = 11700;
             e.Samples = {pcm};
             return "REM SESSION 01\nFILE \"Extra (Track 1).bin\" BINARY\n  TRACK 01 AUDIO\n"
                    "    INDEX 01 00:00:00\nREM SESSION 02\nFILE \"Extra (Track 2).bin\" BINARY\n"
                    "  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n";
         }},
        {"second session whose pre-gap closes the audio file", "Gap.cue",
         [](const fs::path& dir, TExpected& e) {
             const Bytes pcm = Pcm(22, 300);
             // The audio, then the data track's 150 sectors of pre-gap.
             Write(dir / "Gap (Track 1).bin", Join({pcm, Bytes(150 * kSector, 0)}));
             Write(dir / "Gap (Track 2).bin", Bytes(100 * kSector, 0x66));
             // INDEX 00 at 00:04:00 is sector 300 of the first file and marks its last 150 sectors
             // as the data track's pre-gap. They change no start, and track 1's samples stop at
             // 300 without them.
             e.Starts = {0, 300 + 11400};
             e.LeadOut = 300 + 11400 + 100;
             e.Audio = {true, false};
             e.AudioTracks = 1;
             e.AudioLeadOut = 300;
             e.LastSessionStart = 11700;
             e.Samples = {pcm};
             return "REM SESSION 01\nFILE \"Gap (Track 1).bin\" BINARY\n  TRACK 01 AUDIO\n"
                    "    INDEX 01 00:00:00\nREM SESSION 02\n  TRACK 02 MODE1/2352\n"
                    "    INDEX 00 00:04:00\nFILE \"Gap (Track 2).bin\" BINARY\n"
                    "    INDEX 01 00:00:00\n";
         }},
        {"Windows paths and a name in other letter case", "Windows.cue",
         [](const fs::path& dir, TExpected& e) {
             const Bytes a = Pcm(13, 120);
             const Bytes b = Pcm(14, 80);
             Write(dir / "cd1.wav", Wave(a));
             // The drive-letter path must resolve to cd1.wav beside the sheet, and the relative
             // backslash path must resolve to Sub Folder/Track 02.wav, despite the different
             // letter case in both names.
             Write(dir / "Sub Folder" / "Track 02.wav", Wave(b));
             e.Starts = {0, 120};
             e.LeadOut = 200;
             e.Audio = {true, true};
             e.AudioTracks = 2;
             e.AudioLeadOut = 200;
             e.Samples = {a, b};
             return "FILE \"D:\\Rips\\Band\\CD1.WAV\" WAVE\r\n  TRACK 01 AUDIO\r\n"
                    "    INDEX 01 00:00:00\r\nFILE \"sub folder\\TRACK 02.wav\" WAVE\r\n"
                    "  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n";
         }},
        {"cdrdao table: SILENCE, START, swapped raw audio, DATAFILE, CD_TEXT", "Burn.toc",
         [](const fs::path& dir, TExpected& e) {
             const Bytes a = Pcm(15, 150);
             const Bytes b = Pcm(16, 100);
             const Bytes c = Pcm(17, 200);
             Write(dir / "a.wav", Wave(a));
             Write(dir / "b.raw", Swapped(b)); // raw audio is big-endian
             Write(dir / "c.cdr", c);          // ...unless SWAP says otherwise
             Write(dir / "d.iso", Bytes(100 * 2048, 0x44));
             // Track 2: 2 s of silence, then b.raw; START at the silence's
             // end. Track 3: c.cdr with its INDEX 01 50 sectors in (START on
             // the last audio track). Track 4: data.
             e.Starts = {0, 150 + 150, 400 + 50, 600};
             // Track 1 ends at 150, where track 2's 150 sectors of SILENCE begin, so START puts
             // track 2 at 300. b.raw's 00:01:25 is 100 sectors, which brings track 3 to 400 and
             // its START to 450. c.cdr's 200 sectors end at 600, where the 100-sector data file
             // starts.
             e.LeadOut = 700;
             e.Audio = {true, true, true, false};
             e.AudioTracks = 3;
             e.AudioLeadOut = 600; // the gap between sessions does not fit
             // Each pre-gap is ripped with the track before it: the silence ends track 1, and
             // c.cdr's first 50 sectors end track 2.
             e.Samples = {Join({a, Silence(150)}), Join({b, Slice(c, 0, 50)}), Slice(c, 50, 150)};
             return "CD_ROM\nCATALOG \"0724384960250\"\n"
                    "CD_TEXT {\n  LANGUAGE_MAP {\n    0 : EN\n  }\n  LANGUAGE 0 {\n"
                    "    TITLE \"Burnt\"\n    PERFORMER \"Band\"\n    SIZE_INFO { 1, 2, 3 }\n  "
                    "}\n}\n"
                    "\n// Track 1\nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\n"
                    "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"Uno \\\"due\\\"\"\n"
                    "    PERFORMER \"Band\"\n  }\n}\nFILE \"a.wav\" 0\n"
                    "\n// Track 2\nTRACK AUDIO\nISRC \"DEA123456789\"\nSILENCE 00:02:00\n"
                    "FILE \"b.raw\" 0 00:01:25\nSTART 00:02:00\n"
                    "\n// Track 3\nTRACK AUDIO\nPRE_EMPHASIS\nAUDIOFILE \"c.cdr\" SWAP 0\nSTART "
                    "00:00:50\n"
                    "\n// Track 4\nTRACK MODE1\nDATAFILE \"d.iso\"\n";
         }},
        {"cdrdao table as a disc copy writes it: one data file, offsets", "Copy.toc",
         [](const fs::path& dir, TExpected& e) {
             const Bytes pcm = Pcm(18, 500);
             Write(dir / "data.bin", Swapped(pcm));
             // Track 2's pre-gap (32 sectors) is the start of its part of
             // the file.
             e.Starts = {0, 232 + 32};
             // Track 1's length of 00:03:07 is 232 sectors, and #545664 = 232 * 2352 is the same
             // place in bytes. START 00:00:32 moves track 2's INDEX 01 to 264, and its 00:03:43
             // (268 sectors) ends the disc at 500.
             e.LeadOut = 500;
             e.Audio = {true, true};
             e.AudioTracks = 2;
             e.AudioLeadOut = 500;
             e.Samples = {Slice(pcm, 0, 264), Slice(pcm, 264, 236)};
             return "CD_DA\n\n// Track 1\nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\n"
                    "TWO_CHANNEL_AUDIO\nFILE \"data.bin\" 0 00:03:07\n\n// Track 2\n"
                    "TRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\n"
                    "FILE \"data.bin\" #545664 0 00:03:43\nSTART 00:00:32\n";
         }},
        {"cdrdao table with RW sub-channel data", "Subchannel.toc",
         [](const fs::path& dir, TExpected& e) {
             const Bytes pcm = Pcm(23, 250);
             // Raw audio is big-endian; each sector carries its sub-channel.
             Write(dir / "rw.bin", WithSubchannel(Swapped(pcm)));
             // Each record is 2448 bytes, so the second DATAFILE's #244800 = 100 * 2448 starts
             // right after track 1's 100 sectors (00:01:25). Track 2 then runs for 00:02:00, which
             // is 150 sectors.
             e.Starts = {0, 100};
             e.LeadOut = 250;
             e.Audio = {true, true};
             e.AudioTracks = 2;
             e.AudioLeadOut = 250;
             e.Samples = {Slice(pcm, 0, 100), Slice(pcm, 100, 150)};
             return "CD_DA\n\nTRACK AUDIO RW_RAW\nDATAFILE \"rw.bin\" 00:01:25\n\n"
                    "TRACK AUDIO RW_RAW\nDATAFILE \"rw.bin\" #244800 00:02:00\n";
         }},
    };
}

// The disc through the ripper, from a working folder that is not the
// sheet's.
class DiscImages : public testing::TestWithParam<std::size_t> {
protected:
    // The folder's name takes the process id and the case's index, so runs side by side share no
    // files. The working folder moves to "elsewhere", so files named in a sheet must be found next
    // to the sheet, not in the working folder.
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("lorimel-discimage-" + std::to_string(::getpid()) +
                                             "-" + std::to_string(GetParam()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "disc");
        fs::create_directories(m_dir / "elsewhere");
        // Saved so that TearDown can step back out before the folder is deleted.
        m_cwd = fs::current_path();
        fs::current_path(m_dir / "elsewhere");
    }
    void TearDown() override {
        fs::current_path(m_cwd);
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
    fs::path m_cwd;
};

TEST_P(DiscImages, TracksTableAndIdsAreTheOriginalDiscs) {
    // Cases() builds a new list on each call, and this copy keeps its Make alive for the test.
    const TCase c = Cases()[GetParam()];
    SCOPED_TRACE(c.Name);
    TExpected e;
    const fs::path sheet = m_dir / "disc" / c.Sheet;
    // Make writes the disc's files and fills e in the same call that yields the sheet's text.
    WriteText(sheet, c.Make(m_dir / "disc", e));

    // The table of contents a drive would answer.
    WCDTOC answer;
    TImageError refusal;
    // ImageReadTOC returns 0 and an answer shaped like a drive's. On failure, the refusal's text
    // explains why.
    ASSERT_EQ(ImageReadTOC(sheet.string(), answer, &refusal), 0)
        << ImageErrorText(refusal).toStdString();
    TCdToc toc;
    ConvertTOC(answer, toc);
    ASSERT_EQ(toc.TrackCount, e.Starts.size());
    TCddbToc cddb;
    for (std::size_t i = 0; i < e.Starts.size(); ++i) {
        const TCdTocEntry& entry = toc.Entries[i];
        // Addresses include the 150-sector lead-in. For Album.cue, track 2 at 375 must read
        // 00:07:00, since (0*60 + 7)*75 + 0 = 525.
        EXPECT_EQ((entry.Minute * 60 + entry.Second) * 75 + entry.Frame, e.Starts[i] + 150) << i;
        EXPECT_EQ(entry.IsAudio == CdTrackAudio, e.Audio[i]) << i;
        // The freedb id below is computed from these same absolute starts and this lead-out.
        cddb.TrackStarts.push_back(e.Starts[i] + 150);
    }
    EXPECT_EQ((toc.LeadOutMinute * 60 + toc.LeadOutSecond) * 75 + toc.LeadOutFrame,
              e.LeadOut + 150);
    cddb.LeadOut = e.LeadOut + 150;

    // cdrdao reads its own tables, and the sheets it can read, to the same
    // disc; it burns one session, so a sheet of two is no case for it, and
    // it takes a FLAC file's bytes as raw samples.
    bool flac = false;
    // Any FLAC file in the disc folder rules cdrdao out, since cdrdao takes the stream's bytes as
    // samples.
    for (const auto& entry : fs::directory_iterator(sheet.parent_path()))
        flac = flac || entry.path().extension() == ".flac";
    if (e.LastSessionStart < 0 && !flac) {
        const std::vector<int> cdrdao = CdrdaoLayout(sheet);
        if (cdrdao.empty()) {
            // A .toc file is cdrdao's own format, so failing to read one counts as a failure. A
            // CUE sheet that cdrdao cannot read only earns a note on stderr.
            if (sheet.extension() == ".toc")
                ADD_FAILURE() << "cdrdao did not read the table (is it installed?)";
            else
                std::fprintf(stderr, "cdrdao cannot read %s\n", c.Sheet);
        } else {
            std::vector<int> ours = e.Starts;
            ours.push_back(e.LeadOut);
            // cdrdao's starts followed by its end must match Starts followed by LeadOut.
            EXPECT_EQ(cdrdao, ours);
        }
    }

    // The ripper's table, and the ids taken from it.
    TCdRipper ripper(MakeCdExtractor(sheet.string()));
    EXPECT_TRUE(ripper.IsImage());
    TRipToc rip;
    // ReadToc must yield CdTocRead, and a session start of -1 must mark a disc of one session.
    ASSERT_EQ(ripper.ReadToc(rip), CdTocRead);
    EXPECT_EQ(rip.LastSessionStart, e.LastSessionStart);
    // AudioSession keeps only the audio part: for Mixed.cue, two tracks ending at 400 + 150.
    const TDiscLayout audio = AudioSession(DiscLayoutOf(rip));
    ASSERT_EQ(audio.Tracks.size(), static_cast<std::size_t>(e.AudioTracks));
    EXPECT_EQ(audio.LeadOut, e.AudioLeadOut + 150);
    const TIds ids = IdsByLibdiscid(e);
    EXPECT_EQ(MusicBrainzDiscId(audio).toStdString(), ids.MusicBrainz);
    // The freedb id comes from the same table of every track that was checked above, and must
    // match libdiscid's.
    EXPECT_EQ(DiscIdText(ComputeDiscId(cddb), false).toStdString(), ids.Freedb);
    // The AccurateRip ids take the whole layout, because their lead-out is the disc's, and the
    // third id must equal the freedb id.
    const TArDiscIds ar = AccurateRipIds(DiscLayoutOf(rip));
    std::uint32_t id1 = 0;
    std::uint32_t id2 = 0;
    ArIdsByHand(e, id1, id2);
    EXPECT_EQ(ar.TrackCount, e.AudioTracks);
    EXPECT_EQ(ar.Id1, id1);
    EXPECT_EQ(ar.Id2, id2);
    EXPECT_EQ(DiscIdText(ar.Id3, false).toStdString(), ids.Freedb);

    // Every audio track, sample for sample; last to first, so that the
    // readers seek back as well as on.
    for (int t = e.AudioTracks; t >= 1; --t) {
        SCOPED_TRACE(t);
        const fs::path wav = m_dir / ("track" + std::to_string(t) + ".wav");
        ripper.RipTrack(rip, static_cast<std::uint8_t>(t), wav.string());
        // LastRipComplete and LastReadErrors describe the RipTrack call just made.
        ASSERT_TRUE(ripper.LastRipComplete());
        EXPECT_EQ(ripper.LastReadErrors(), 0);
        const Bytes file = ReadAll(wav);
        const Bytes& want = e.Samples[static_cast<std::size_t>(t - 1)];
        // The file must be a 44-byte WAV header followed by exactly the expected samples, no more
        // and no fewer.
        ASSERT_EQ(file.size(), 44 + want.size());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), file.begin() + 44));
    }
}

// Test names may hold only letters, digits and underscores, so every other character of a case's
// name becomes '_'.
INSTANTIATE_TEST_SUITE_P(Forms, DiscImages, testing::Range<std::size_t>(0, Cases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             std::string name = Cases()[info.param].Name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// What the sheets tell beyond the table: CD-TEXT, catalogue, ISRCs, flags,
// indexes and REM lines, in the sheet's order.
TEST(DiscImageExtras, SheetsTellTextsCodesAndFlags) {
    // The probe reports every file as 2000 sectors of data with no error, so the sheets parse
    // without any files on disk.
    const TImageProbe probe = [](const std::string&, EFileRequest, TImageFileInfo& info) {
        info.DataBytes = 2000LL * kSector;
        return TImageError{};
    };
    // The sheet opens with a UTF-8 byte order mark. PERFORMER without quotes takes the rest of its
    // line, and FLAGS names three flags in an order of its own.
    const std::string cue =
        "\xEF\xBB\xBFREM GENRE \"Hip Hop\"\nREM DATE 1999\nREM DISCID 9809FF0B\nREM COMMENT x\n"
        "CATALOG 0724384960250\nPERFORMER \"Gruppo\"\nTITLE \"Disco\"\nSONGWRITER \"Autore\"\n"
        "FILE \"x.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"Σιωπή\"\n    PERFORMER Ospite "
        "Speciale\n"
        "    ISRC GBAYE0000351\n    FLAGS PRE 4CH DCP\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    TITLE \"Zwei\"\n    INDEX 00 00:05:00\n    INDEX 01 00:06:00\n"
        "    INDEX 02 00:07:00\n";
    const TImageResult r = ParseCueSheet(cue, probe);
    ASSERT_TRUE(r.Disc);
    const TDiscExtras& x = r.Disc->Extras;
    EXPECT_EQ(x.Genre, "Hip Hop");
    EXPECT_EQ(x.Date, "1999");
    EXPECT_EQ(x.DiscId, "9809FF0B");
    EXPECT_EQ(x.Catalog, "0724384960250");
    EXPECT_EQ(x.Text.Title, "Disco");
    EXPECT_EQ(x.Text.Performer, "Gruppo");
    EXPECT_EQ(x.Text.Songwriter, "Autore");
    ASSERT_EQ(x.Tracks.size(), 2u);
    EXPECT_EQ(x.Tracks[0].Text.Title, "Σιωπή");
    EXPECT_EQ(x.Tracks[0].Text.Performer, "Ospite Speciale");
    EXPECT_EQ(x.Tracks[0].Isrc, "GBAYE0000351");
    EXPECT_TRUE(x.Tracks[0].PreEmphasis);
    EXPECT_TRUE(x.Tracks[0].FourChannel);
    EXPECT_TRUE(x.Tracks[0].CopyPermitted);
    EXPECT_FALSE(x.Tracks[1].PreEmphasis);
    // Counted without the lead-in: INDEX 00 at 00:05:00 is 375, INDEX 01 at 00:06:00 gives the
    // start 450, and INDEX 02 at 00:07:00 is the one further index, 525.
    EXPECT_EQ(x.Tracks[1].Index00, 375);
    EXPECT_EQ(r.Disc->Tracks[1].Start, 450);
    EXPECT_EQ(x.Tracks[1].Indexes, (std::vector<std::int32_t>{525}));

    // A sheet saved as Windows-1252, and one as UTF-16 with its mark.
    const TImageResult ansi =
        ParseCueSheet("FILE \"x.bin\" BINARY\n TRACK 01 AUDIO\n  TITLE \"Caf\xE9 \x80\"\n"
                      "  INDEX 01 00:00:00\n",
                      probe);
    ASSERT_TRUE(ansi.Disc);
    EXPECT_EQ(ansi.Disc->Extras.Tracks[0].Text.Title, "Café €");
    // FF FE marks UTF-16 little-endian, so each ASCII character is followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (const char ch :
         std::string("FILE \"x.bin\" BINARY\r\nTRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\n")) {
        utf16 += ch;
        utf16 += '\0';
    }
    EXPECT_TRUE(ParseCueSheet(utf16, probe).Disc);

    // Track 1's FILE length of 00:10:00 is 750 sectors, so track 2 starts at 750. Its INDEX
    // 00:05:00 counts from the track, giving 750 + 375 = 1125. The octal escape \351 is é in
    // Latin-1.
    const std::string toc =
        "CD_DA\nCATALOG \"0724384960250\"\nCD_TEXT { LANGUAGE_MAP { 0 : 9 }\n"
        "LANGUAGE 0 { TITLE \"Disco\" PERFORMER \"Gruppo\" } }\n"
        "TRACK AUDIO\nCOPY\nPRE_EMPHASIS\nFOUR_CHANNEL_AUDIO\nISRC \"GBAYE0000351\"\n"
        "CD_TEXT { LANGUAGE 0 { TITLE \"Uno \\351\" SONGWRITER \"Chi\" } "
        "LANGUAGE 1 { TITLE \"One\" } }\nFILE \"x.bin\" 0 00:10:00\n"
        "TRACK AUDIO\nFILE \"x.bin\" 00:10:00 00:10:00\nINDEX 00:05:00\n";
    const TImageResult t = ParseTocTable(toc, probe);
    ASSERT_TRUE(t.Disc) << ImageErrorText(t.Error).toStdString();
    EXPECT_EQ(t.Disc->Extras.Catalog, "0724384960250");
    EXPECT_EQ(t.Disc->Extras.Text.Title, "Disco");
    ASSERT_EQ(t.Disc->Extras.Tracks.size(), 2u);
    EXPECT_EQ(t.Disc->Extras.Tracks[0].Text.Title, "Uno é");
    EXPECT_EQ(t.Disc->Extras.Tracks[0].Text.Songwriter, "Chi");
    EXPECT_EQ(t.Disc->Extras.Tracks[0].Isrc, "GBAYE0000351");
    EXPECT_TRUE(t.Disc->Extras.Tracks[0].PreEmphasis);
    EXPECT_TRUE(t.Disc->Extras.Tracks[0].CopyPermitted);
    EXPECT_EQ(t.Disc->Extras.Tracks[1].Indexes, (std::vector<std::int32_t>{1125}));
}

// A sheet the ripper cannot use is refused with its line and its cause,
// never read wrong and never as a missing disc.
TEST(DiscImageRefusals, EachSaysItsLineAndCause) {
    // A folder per process, holding the files that the sheets below may name.
    const fs::path dir =
        fs::temp_directory_path() / ("lorimel-refusals-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write(dir / "ok.wav", Wave(Pcm(1, 100)));
    // Each file is wrong for a disc in one way: 48 kHz, 24-bit mono, or an MP3 by its ID3 header.
    // short.wav and a.bin hold 10 sectors, too few for a time of one second.
    Write(dir / "48k.wav", Wave(Pcm(1, 100), 48000));
    Write(dir / "mono.wav", Wave(Pcm(1, 100), 44100, 1, 24));
    Write(dir / "song.mp3", Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB});
    Write(dir / "short.wav", Wave(Pcm(1, 10)));
    Write(dir / "a.bin", Pcm(1, 10));
    const struct {
        const char* Name;
        const char* Sheet;
        std::string Text;
        EImageError Code;
        int Line;
        const char* Says;
    } cases[] = {
        {"missing file", "m.cue",
         "REM x\nFILE \"CD1.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n",
         EImageError::FileMissing, 2, "riga 2: il file \"CD1.wav\" non esiste"},
        {"missing file by a Windows path", "w.cue",
         "FILE \"C:\\Rips\\CD1.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n",
         EImageError::FileMissing, 1, "il file \"C:\\Rips\\CD1.wav\" non esiste"},
        {"WAVE at 48 kHz", "r.cue", "FILE \"48k.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n",
         EImageError::FileNotCdAudio, 1,
         "riga 1: il file \"48k.wav\" è WAVE a 48000 Hz: serve audio da CD, 44100 Hz 16 bit stereo"},
        {"WAVE of 24-bit mono", "b.cue",
         "FILE \"mono.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n",
         EImageError::FileNotCdAudio, 1, "WAVE a 24 bit, mono: serve audio da CD"},
        {"MP3 on a WAVE line", "p.cue",
         "FILE \"song.mp3\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", EImageError::FileFormat,
         1, "il file \"song.mp3\" è MP3"},
        {"unknown track mode", "u.cue",
         "FILE \"a.bin\" BINARY\n TRACK 01 MODE3/2352\n  INDEX 01 00:00:00\n",
         EImageError::UnknownTrackMode, 2, "riga 2: modo di traccia \"MODE3/2352\" sconosciuto"},
        {"unknown file type", "t.cue", "FILE \"a.bin\" ISO\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n",
         EImageError::UnknownFileType, 1, "tipo di file \"ISO\" sconosciuto"},
        {"unknown command", "c.cue",
         "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEKS 01 00:00:00\n",
         EImageError::UnknownCommand, 3, "riga 3: comando \"INDEKS\" sconosciuto"},
        {"bad time", "d.cue", "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:61:00\n",
         EImageError::BadTime, 3, "tempo \"00:61:00\" non valido"},
        {"no INDEX 01", "n.cue", "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 00 00:00:00\n",
         EImageError::NoIndex01, 2, "la traccia 1 non ha INDEX 01"},
        {"tracks out of order", "o.cue",
         "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 03 AUDIO\n  INDEX 01 "
         "00:00:05\n",
         EImageError::TrackOrder, 4, "la traccia 3 non segue"},
        {"index past the end of a file before another", "e.cue",
         "FILE \"short.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n"
         "  INDEX 01 00:01:00\nFILE \"ok.wav\" WAVE\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n",
         EImageError::IndexPastFile, 5, "INDEX 1 oltre la fine del file \"short.wav\""},
        {"no tracks", "z.cue", "REM nothing\n", EImageError::NoTracks, 0, "nessuna traccia"},
        {"a track of no length", "0.cue",
         "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n"
         "  INDEX 01 00:00:05\n TRACK 03 AUDIO\n  INDEX 01 00:00:05\n",
         EImageError::IndexOrder, 7, "riga 7: INDEX 1 fuori ordine"},
        {"a stray brace in a table", "s.toc", "CD_DA\n}\nTRACK AUDIO\nFILE \"a.bin\" 0\n",
         EImageError::UnexpectedWord, 2, "riga 2: \"}\" inatteso"},
        {"cdrdao table naming a missing file", "m.toc", "CD_DA\nTRACK AUDIO\nFILE \"gone.wav\" 0\n",
         EImageError::FileMissing, 3, "riga 3: il file \"gone.wav\" non esiste"},
        {"cdrdao table with an unknown word", "k.toc", "CD_DA\nTRACK AUDIO\nBOGUS\n",
         EImageError::UnknownCommand, 3, "comando \"BOGUS\""},
        {"cdrdao length past the file", "l.toc", "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0 01:00:00\n",
         EImageError::FileTooShort, 3, "più corto"},
        {"a BIN without its sheet", "a.bin", "", EImageError::NotASheet, 0, "foglio CUE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path sheet = dir / c.Sheet;
        // An empty text writes nothing, so the named file itself is opened: here a.bin, which is
        // not a sheet.
        if (!c.Text.empty())
            WriteText(sheet, c.Text);
        TCdRipper ripper(MakeCdExtractor(sheet.string()));
        TRipToc toc;
        // A refused sheet must never come back as a read table.
        EXPECT_NE(ripper.ReadToc(toc), CdTocRead);
        const TImageError refusal = ripper.Refusal();
        EXPECT_EQ(refusal.Code, c.Code);
        EXPECT_EQ(refusal.Line, c.Line);
        const std::string text = ImageRefusalText(refusal, sheet.string()).toStdString();
        // The text must contain both the cause and the sheet's file name.
        EXPECT_NE(text.find(c.Says), std::string::npos) << text;
        EXPECT_NE(text.find(sheet.filename().string()), std::string::npos) << text;
        WCDTOC answer;
        // Without a refusal argument, ImageReadTOC reports the same sheet as -1.
        EXPECT_EQ(ImageReadTOC(sheet.string(), answer), -1);
    }
    fs::remove_all(dir);
}

// A sheet whose file is a WAV read as raw (BINARY) is the user's choice;
// a WAVE line never reads the header as sound, whatever it holds before
// its data.
TEST(DiscImageFiles, WaveDataIsFoundAfterAnyChunks) {
    const fs::path dir =
        fs::temp_directory_path() / ("lorimel-wavechunks-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Bytes pcm = Pcm(21, 20);
    Write(dir / "x.wav", Wave(pcm));
    TImageFileInfo info;
    // A false result means success.
    ASSERT_FALSE(ProbeImageFile((dir / "x.wav").string(), EFileRequest::Wave, info));
    EXPECT_EQ(info.Data, EImageData::Wave);
    // 12 bytes of RIFF header, 24 of fmt chunk, 12 of LIST chunk and the data chunk's 8-byte
    // header add up to 56.
    EXPECT_EQ(info.DataOffset, 56);
    EXPECT_EQ(info.DataBytes, static_cast<std::int64_t>(pcm.size()));
    // The same samples under the extensible format's header (a PCM
    // sub-format) are as good.
    Bytes extensible = {'R',  'I',  'F', 'F', 0,    0,    0,    0,    'W',  'A', 'V', 'E',
                        'f',  'm',  't', ' ', 40,   0,    0,    0,    0xFE, 0xFF, 2,  0,
                        0x44, 0xAC, 0,   0,   0x10, 0xB1, 2,    0,    4,    0,   16,  0,
                        22,   0,    16,  0,   3,    0,    0,    0,    1,    0,   0,   0,
                        0,    0,    0x10, 0,  0x80, 0,    0,    0xAA, 0,    0x38, 0x9B, 0x71,
                        'd',  'a',  't', 'a', 0,    0,    0,    0};
    // The last four bytes of the header are the data chunk's size.
    Put32(extensible, extensible.size() - 4, static_cast<std::uint32_t>(pcm.size()));
    extensible.insert(extensible.end(), pcm.begin(), pcm.end());
    Write(dir / "ext.wav", extensible);
    ASSERT_FALSE(ProbeImageFile((dir / "ext.wav").string(), EFileRequest::Wave, info));
    // The longer format chunk puts the samples 12 bytes later than in Wave's file.
    EXPECT_EQ(info.DataOffset, 68);
    EXPECT_EQ(info.DataBytes, static_cast<std::int64_t>(pcm.size()));
    // A cdrdao audio file is WAVE when it is one, raw big-endian when not.
    ASSERT_FALSE(ProbeImageFile((dir / "x.wav").string(), EFileRequest::Audio, info));
    EXPECT_EQ(info.Data, EImageData::Wave);
    Write(dir / "x.raw", pcm);
    ASSERT_FALSE(ProbeImageFile((dir / "x.raw").string(), EFileRequest::Audio, info));
    EXPECT_EQ(info.Data, EImageData::Big);
    // FindSheetFile looks in the given folder for the name's last component in any letter case,
    // even behind a Windows drive path, and returns an empty string when nothing matches.
    EXPECT_EQ(FindSheetFile(dir.string(), "X.WAV"), (dir / "x.wav").string());
    EXPECT_EQ(FindSheetFile(dir.string(), "E:\\music\\x.raw"), (dir / "x.raw").string());
    EXPECT_EQ(FindSheetFile(dir.string(), "nothere.wav"), "");
    fs::remove_all(dir);
}

} // namespace
