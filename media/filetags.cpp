#include "media/filetags.h"

#include "media/mediastream.h"
#include "media/mediatext.h"
#include "media/mp3tag.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tiostream.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <mutex>
#include <string_view>

namespace {

// The library's view of a file opened read-only by TFileStream: reads are
// positioned and go through its read-ahead buffer, the size comes from the
// status taken at opening, and seeks cost nothing. The library's own file
// stream spends a system call on every seek, tell and size, several per tag
// it looks for; over a long playlist that was most of the time spent.
class TTagLibFileStream final : public TagLib::IOStream {
public:
    TTagLibFileStream(const std::string& path, TFileStream& file) : m_path(path), m_file(file) {}

    TagLib::FileName name() const override { return m_path.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override {
        const std::int64_t size = m_file.Size();
        const std::int64_t left = m_position < size ? size - m_position : 0;
        // A length read from a damaged header is never allocated whole.
        const auto n = static_cast<unsigned>(std::min<std::int64_t>(
            {std::int64_t(length), left, std::int64_t(std::numeric_limits<unsigned>::max())}));
        if (n == 0)
            return {};
        TagLib::ByteVector block(n);
        try {
            m_file.Seek(m_position);
            const std::size_t got =
                m_file.Read({reinterpret_cast<std::uint8_t*>(block.data()), std::size_t(n)});
            block.resize(static_cast<unsigned>(got));
        } catch (...) {
            return {};
        }
        m_position += block.size();
        return block;
    }
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    // A position before the start is refused and leaves it where it was.
    void seek(long offset, Position p) override {
        const std::int64_t from = p == Beginning ? 0 : p == Current ? m_position : m_file.Size();
        const std::int64_t to = from + offset;
        if (to >= 0)
            m_position = to;
    }
    long tell() const override {
        return static_cast<long>(std::min<std::int64_t>(m_position, LONG_MAX));
    }
    long length() override {
        return static_cast<long>(std::min<std::int64_t>(m_file.Size(), LONG_MAX));
    }
    void truncate(long) override {}

private:
    const std::string& m_path;
    TFileStream& m_file;
    std::int64_t m_position = 0;
};

// Tmp3Tag's title, artist and album from the last 128 bytes; empty when
// there is no tag or the bytes cannot be read.
void ReadId3v1(TMediaStream& stream, TFileTags& tags) {
    try {
        Tmp3Tag tag;
        stream.Seek(0);
        tag.LoadFromStream(stream, stream.Size());
        tags.Id3v1Title = tag.Title();
        tags.Id3v1Artist = tag.Artist();
        tags.Id3v1Album = tag.Album();
    } catch (const std::exception&) {
        tags.Id3v1Title.clear();
        tags.Id3v1Artist.clear();
        tags.Id3v1Album.clear();
    }
}

// The library reports damaged files on standard error in some builds; a
// player reading a collection has no use for that.
class TSilentListener final : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

void SilenceTagLib() {
    static std::once_flag once;
    static TSilentListener listener;
    std::call_once(once, [] { TagLib::setDebugListener(&listener); });
}

std::string Text(const TagLib::String& s) {
    return std::string(mediatext::TrimControls(s.to8Bit(true)));
}

// The tags a file holds, most telling first; ID3v1 is left to Tmp3Tag.
std::vector<TagLib::Tag*> TagsOf(TagLib::File* file) {
    std::vector<TagLib::Tag*> tags;
    auto add = [&tags](TagLib::Tag* tag) {
        if (tag)
            tags.push_back(tag);
    };
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        add(mpeg->ID3v2Tag());
        add(mpeg->APETag());
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        add(flac->xiphComment());
        add(flac->ID3v2Tag());
    } else if (auto* tta = dynamic_cast<TagLib::TrueAudio::File*>(file)) {
        add(tta->ID3v2Tag());
    } else if (auto* ape = dynamic_cast<TagLib::APE::File*>(file)) {
        add(ape->APETag());
    } else if (auto* mpc = dynamic_cast<TagLib::MPC::File*>(file)) {
        add(mpc->APETag());
    } else if (auto* wv = dynamic_cast<TagLib::WavPack::File*>(file)) {
        add(wv->APETag());
    } else {
        add(file->tag());
    }
    return tags;
}

// The album artist has no field of its own in the library's common tag
// interface: each format names it its own way.
std::string AlbumArtistOf(TagLib::Tag* tag) {
    if (auto* id3 = dynamic_cast<TagLib::ID3v2::Tag*>(tag)) {
        for (const TagLib::ID3v2::Frame* frame : id3->frameList("TPE2")) {
            std::string text = Text(frame->toString());
            if (!text.empty())
                return text;
        }
    } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(tag)) {
        const TagLib::Ogg::FieldListMap& fields = xiph->fieldListMap();
        for (const char* key : {"ALBUMARTIST", "ALBUM ARTIST", "ALBUM_ARTIST"}) {
            const auto it = fields.find(key);
            if (it != fields.end() && !it->second.isEmpty())
                return Text(it->second.front());
        }
    } else if (auto* ape = dynamic_cast<TagLib::APE::Tag*>(tag)) {
        const TagLib::APE::ItemListMap& items = ape->itemListMap();
        for (const char* key : {"ALBUM ARTIST", "ALBUMARTIST"}) {
            const auto it = items.find(key);
            if (it != items.end() && it->second.type() == TagLib::APE::Item::Text)
                return Text(it->second.toString());
        }
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::Tag*>(tag)) {
        if (mp4->contains("aART")) {
            const TagLib::StringList values = mp4->item("aART").toStringList();
            if (!values.isEmpty())
                return Text(values.front());
        }
    } else if (auto* asf = dynamic_cast<TagLib::ASF::Tag*>(tag)) {
        for (const TagLib::ASF::Attribute& a : asf->attribute("WM/AlbumArtist"))
            if (a.type() == TagLib::ASF::Attribute::UnicodeType)
                return Text(a.toString());
    }
    return {};
}

std::string SniffMime(const TagLib::ByteVector& data) {
    const std::string_view head(data.data(), std::min<std::size_t>(data.size(), 12));
    if (head.starts_with("\xFF\xD8\xFF"))
        return "image/jpeg";
    if (head.starts_with("\x89PNG"))
        return "image/png";
    if (head.starts_with("GIF8"))
        return "image/gif";
    if (head.starts_with("BM"))
        return "image/bmp";
    if (head.size() == 12 && head.starts_with("RIFF") && head.substr(8) == "WEBP")
        return "image/webp";
    return {};
}

// Picks the first front cover, else the first picture of any kind.
class TPicturePicker {
public:
    void Offer(bool front, const TagLib::ByteVector& data, const TagLib::String& mime) {
        if (m_front || data.isEmpty() || data.size() > kMaxTagPictureBytes)
            return;
        if (m_any && !front)
            return;
        m_any = true;
        m_front = front;
        m_data = data;
        m_mime = mediatext::TrimControls(mime.to8Bit(true));
        // Old ID3v2 and some taggers store "JPG", "PNG" or nothing at all.
        if (m_mime.find('/') == std::string::npos)
            m_mime = SniffMime(data);
    }

    void Into(TFileTags& tags) const {
        if (!m_any)
            return;
        tags.Picture.assign(m_data.begin(), m_data.end());
        tags.PictureMime = m_mime;
    }

private:
    bool m_any = false;
    bool m_front = false;
    TagLib::ByteVector m_data;
    std::string m_mime;
};

void OfferId3v2(TPicturePicker& picker, TagLib::ID3v2::Tag* tag) {
    if (!tag)
        return;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        if (auto* apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
            picker.Offer(apic->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover,
                         apic->picture(), apic->mimeType());
    }
}

void OfferFlac(TPicturePicker& picker, const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    for (const TagLib::FLAC::Picture* p : pictures)
        picker.Offer(p->type() == TagLib::FLAC::Picture::FrontCover, p->data(), p->mimeType());
}

void OfferApe(TPicturePicker& picker, TagLib::APE::Tag* tag) {
    if (!tag)
        return;
    const TagLib::APE::ItemListMap& items = tag->itemListMap();
    for (const char* key : {"COVER ART (FRONT)", "COVER ART (OTHER)"}) {
        const auto it = items.find(key);
        if (it == items.end() || it->second.type() != TagLib::APE::Item::Binary)
            continue;
        // A file name, a zero byte, then the picture.
        const TagLib::ByteVector value = it->second.binaryData();
        const int nul = value.find('\0');
        if (nul >= 0)
            picker.Offer(std::string_view(key).find("FRONT") != std::string_view::npos,
                         value.mid(static_cast<unsigned>(nul) + 1), TagLib::String());
    }
}

void ReadPicture(TagLib::File* file, TFileTags& tags) {
    TPicturePicker picker;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        OfferId3v2(picker, mpeg->ID3v2Tag());
        OfferApe(picker, mpeg->APETag());
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        OfferFlac(picker, flac->pictureList());
        OfferId3v2(picker, flac->ID3v2Tag());
    } else if (auto* tta = dynamic_cast<TagLib::TrueAudio::File*>(file)) {
        OfferId3v2(picker, tta->ID3v2Tag());
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        OfferId3v2(picker, wav->ID3v2Tag());
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        OfferId3v2(picker, aiff->tag());
    } else if (auto* asfTag = dynamic_cast<TagLib::ASF::Tag*>(file->tag())) {
        for (const TagLib::ASF::Attribute& a : asfTag->attribute("WM/Picture")) {
            const TagLib::ASF::Picture p = a.toPicture();
            if (p.isValid())
                picker.Offer(p.type() == TagLib::ASF::Picture::FrontCover, p.picture(),
                             p.mimeType());
        }
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::Tag*>(file->tag())) {
        // Cover atoms carry no kind: the first stands for the front.
        if (mp4->contains("covr")) {
            for (const TagLib::MP4::CoverArt& art : mp4->item("covr").toCoverArtList()) {
                const char* mime = art.format() == TagLib::MP4::CoverArt::PNG    ? "image/png"
                                   : art.format() == TagLib::MP4::CoverArt::JPEG ? "image/jpeg"
                                   : art.format() == TagLib::MP4::CoverArt::GIF  ? "image/gif"
                                   : art.format() == TagLib::MP4::CoverArt::BMP  ? "image/bmp"
                                                                                 : "";
                picker.Offer(true, art.data(), mime);
            }
        }
    } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag())) {
        OfferFlac(picker, xiph->pictureList());
    } else {
        for (TagLib::Tag* tag : TagsOf(file)) {
            OfferId3v2(picker, dynamic_cast<TagLib::ID3v2::Tag*>(tag));
            OfferApe(picker, dynamic_cast<TagLib::APE::Tag*>(tag));
        }
    }
    picker.Into(tags);
}

TFileTags Read(TagLib::IOStream& stream, const TFileTagsRequest& request) {
    TFileTags tags;
    try {
        const TagLib::FileRef ref(&stream, request.Length, TagLib::AudioProperties::Average);
        TagLib::File* file = ref.file();
        if (!file || !file->isValid())
            return {};
        auto first = [](const std::vector<TagLib::Tag*>& list, auto field) {
            for (TagLib::Tag* tag : list) {
                std::string text = Text((tag->*field)());
                if (!text.empty())
                    return text;
            }
            return std::string();
        };
        const std::vector<TagLib::Tag*> list = TagsOf(file);
        tags.Title = first(list, &TagLib::Tag::title);
        tags.Artist = first(list, &TagLib::Tag::artist);
        tags.Album = first(list, &TagLib::Tag::album);
        for (TagLib::Tag* tag : list) {
            if (tags.Track == 0 && tag->track() > 0 && tag->track() <= 0x7FFFFFFFu)
                tags.Track = static_cast<std::int32_t>(tag->track());
            if (tags.AlbumArtist.empty())
                tags.AlbumArtist = AlbumArtistOf(tag);
        }
        if (request.Length) {
            if (const TagLib::AudioProperties* audio = ref.audioProperties()) {
                tags.LengthMs = audio->lengthInMilliseconds();
                tags.BitRateKbps = std::max(0, audio->bitrate());
                tags.SampleRateHz = std::max(0, audio->sampleRate());
            }
            if (tags.LengthMs < 0)
                tags.LengthMs = -1;
        }
        if (request.Picture)
            ReadPicture(file, tags);
    } catch (...) {
        // Whatever the library could not digest (memory for a size read
        // from a damaged header, for one): no tags.
        return {};
    }
    return tags;
}

} // namespace

TFileTags ReadFileTags(const std::string& path, const TFileTagsRequest& request) {
    SilenceTagLib();
    try {
        // Read-only, and only regular files: a named pipe is refused without
        // waiting for a writer.
        TFileStream file(path, TFileStream::TMode::Read);
        TFileTags id3v1;
        if (request.Id3v1Title)
            ReadId3v1(file, id3v1);
        TTagLibFileStream stream(path, file);
        TFileTags tags = Read(stream, request);
        tags.Id3v1Title = std::move(id3v1.Id3v1Title);
        tags.Id3v1Artist = std::move(id3v1.Id3v1Artist);
        tags.Id3v1Album = std::move(id3v1.Id3v1Album);
        return tags;
    } catch (...) {
        return {};
    }
}

TFileTags ReadFileTagsFromBytes(std::span<const std::uint8_t> bytes,
                                const TFileTagsRequest& request) {
    SilenceTagLib();
    if (bytes.size() > std::numeric_limits<unsigned>::max())
        return {};
    try {
        TagLib::ByteVectorStream stream(TagLib::ByteVector(
            reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size())));
        TFileTags tags = Read(stream, request);
        if (request.Id3v1Title) {
            TViewStream view(bytes);
            ReadId3v1(view, tags);
        }
        return tags;
    } catch (...) {
        return {};
    }
}
