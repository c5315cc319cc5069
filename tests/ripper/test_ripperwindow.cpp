// The ripper window end to end: a disc image written here stands for the
// disc and a CDDB server on 127.0.0.1 for gnudb. The user's way through the
// window: scan, fetch the titles, edit a title, check the tracks, start and
// confirm; then the files are read back with the project's own readers.
// Also: cancel and close during a run, a hostile CDDB answer, the presets.
#include "cdaccess/cdimage.h"
#include "cdaccess/imagetexts.h"
#include "cdimagegen.h"
#include "common/environment.h"
#include "common/httptestserver.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "encoders/loudness.h"
#include "forwardingextractor.h"
#include "media/mp3tag.h"
#include "media/mpegaudio.h"
#include "media/oggvorbis.h"
#include "ripper/cdtocsource.h"
#include "ripper/formcdripper.h"
#include "ripper/formlistafiles.h"
#include "ripper/ripalbum.h"
#include "ripper/ripdiscdata.h"
#include "ripper/ripsettings.h"
#include "ripper/ripverify.h"
#include "ripper/trackprocesser.h"
#include "support/configurazione.h"
#include "support/inifile.h"
#include "toolkit/flatwidgets.h"
#include "verify/accuraterip.h"
#include "verify/crc32.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QUrlQuery>
#include <QtTest>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

constexpr int TrackSectors = 150; // two seconds

// Answers the CDDB query with one exact match (or the answer set) and the
// read with the entry; a read may be held back until the test lets it go.
// MusicBrainz and AccurateRip requests get the canned status and body set
// for them (404 by default).
class TCddbServer : public THttpTestServer {
public:
    QByteArray Entry;
    QByteArray QueryAnswer = "200 jazz 0c000603 Ann / Best\r\n";
    QByteArray ReadHead = "210 jazz 0c000603 CD database entry follows\r\n";
    int Requests = 0;
    int CddbRequests = 0;
    int MbStatus = 404;
    QByteArray MbBody;
    int ArStatus = 404;
    QByteArray ArLocation; // sent with a redirect status
    // The database file from the ids the request names.
    std::function<QByteArray(const TArDiscIds&)> ArBody;
    QStringList Paths;
    bool HoldReads = false;
    bool HoldMusicBrainz = false;
    // The cover archive's answer to "/release/<id>/front": the status, the
    // body and its type, or no answer at all.
    int CoverStatus = 404;
    QByteArray CoverBody;
    QByteArray CoverType = "image/jpeg";
    bool CoverStall = false;
    QStringList CoverPaths;
    bool Holding() const { return !m_held.isNull(); }
    void Release() {
        if (m_held)
            Send(m_held, 200, m_heldBody);
        m_held = nullptr;
    }

private:
    void Answer(QTcpSocket* socket, const QByteArray& head) override {
        ++Requests;
        const QByteArray target = head.split(' ').value(1);
        Paths << QString::fromLatin1(target);
        const QUrl url(QString::fromLatin1(target));
        int status = 200;
        QByteArray body;
        if (url.path().startsWith("/release/")) {
            CoverPaths << url.path();
            if (CoverStall)
                return;
            socket->write("HTTP/1.0 " + QByteArray::number(CoverStatus) +
                          (CoverStatus == 200 ? " OK" : " Error") +
                          "\r\nContent-Type: " + CoverType +
                          "\r\nContent-Length: " + QByteArray::number(CoverBody.size()) +
                          "\r\nConnection: close\r\n\r\n" + CoverBody);
            socket->disconnectFromHost();
            return;
        }
        if (url.path().startsWith("/ws/2/")) {
            status = MbStatus;
            body = MbBody;
            if (HoldMusicBrainz) {
                m_held = socket;
                m_heldBody = body;
                return;
            }
        } else if (url.path().startsWith("/accuraterip/")) {
            status = ArStatus;
            // ".../dBAR-ttt-id1-id2-id3.bin"
            const QStringList parts = url.fileName().chopped(4).split('-');
            TArDiscIds ids;
            ids.TrackCount = parts.value(1).toInt();
            ids.Id1 = parts.value(2).toUInt(nullptr, 16);
            ids.Id2 = parts.value(3).toUInt(nullptr, 16);
            ids.Id3 = parts.value(4).toUInt(nullptr, 16);
            if (status == 200 && ArBody)
                body = ArBody(ids);
            if (!ArLocation.isEmpty()) {
                socket->write("HTTP/1.0 " + QByteArray::number(status) + " Moved\r\nLocation: " +
                              ArLocation + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
        } else {
            ++CddbRequests;
            const QString cmd = QUrlQuery(url).queryItemValue("cmd", QUrl::FullyDecoded);
            const bool query = cmd.startsWith("cddb+query");
            body = query ? QueryAnswer : ReadHead + Entry;
            if (!query && HoldReads) {
                m_held = socket;
                m_heldBody = body;
                return;
            }
        }
        Send(socket, status, body);
    }
    static void Send(QTcpSocket* socket, int status, const QByteArray& body) {
        socket->write(
            "HTTP/1.0 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
            "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    QPointer<QTcpSocket> m_held;
    QByteArray m_heldBody;
};

const QByteArray PlainEntry = "# xmcd\r\nDISCID=0c000603\r\nDTITLE=Ann / Best\r\nDYEAR=1999\r\n"
                              "DGENRE=Jazz\r\nTTITLE0=One\r\nTTITLE1=Two\r\nTTITLE2=Three\r\n.\r\n";

// Confirms the file list as soon as it shows (polls a bounded number of
// times), after what the test wants done in it; or cancels it.
class TAutoConfirm {
public:
    explicit TAutoConfirm(std::function<void(TFormListaFiles*)> act = {}, bool cancel = false) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, act, cancel] {
            if (++m_ticks > 3000)
                m_timer.stop();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* list = qobject_cast<TFormListaFiles*>(w); list && list->isVisible()) {
                    Lists << list->CheckListFiles->Items();
                    if (act)
                        act(list);
                    if (cancel)
                        list->BtnAnnullaClick();
                    else
                        list->BtnConfermaClick();
                }
        });
        m_timer.start();
    }
    QList<QStringList> Lists;

private:
    QTimer m_timer;
    int m_ticks = 0;
};

// Files below a folder, relative to it, sorted.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

const QStringList SheetAndLog{"Ann - Best/Ann - Best.cue", "Ann - Best/Ann - Best.log"};

// A MusicBrainz release with one three-track medium; one track (the
// second unless told) is credited to a guest.
QJsonObject MbRelease(const QString& title, const QString& date, const QString& country,
                      int guestTrack = 2) {
    auto credit = [](const QString& name) {
        return QJsonArray{QJsonObject{{"name", name}, {"joinphrase", ""}}};
    };
    QJsonArray tracks;
    for (int i = 1; i <= 3; ++i) {
        QJsonObject track{{"position", i}, {"title", title + " " + QString::number(i)}};
        if (i == guestTrack)
            track.insert("artist-credit", credit("Guest"));
        tracks.append(track);
    }
    return {{"id", "r-" + title},
            {"title", title},
            {"date", date},
            {"country", country},
            {"artist-credit", credit("Band")},
            {"genres", QJsonArray{QJsonObject{{"name", "rock"}, {"count", 3}}}},
            {"media",
             QJsonArray{QJsonObject{{"position", 1}, {"track-count", 3}, {"tracks", tracks}}}}};
}

QByteArray MbAnswer(const QList<QJsonObject>& releases) {
    QJsonArray list;
    for (const QJsonObject& r : releases)
        list.append(r);
    return QJsonDocument(QJsonObject{{"releases", list}}).toJson(QJsonDocument::Compact);
}

// The image's track checksums as published, computed here over the
// samples: sample i (from 0) weighs i + 1; the first track leaves out its
// first 2939 samples, the last its last 2940.
TArTrackSums ReferenceSums(const QByteArray& pcm, bool first, bool last) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(pcm.constData());
    const std::uint64_t n = std::uint64_t(pcm.size()) / 4;
    TArTrackSums sums;
    for (std::uint64_t i = first ? 2939 : 0; i < (last ? n - 2940 : n); ++i) {
        const std::uint64_t sample = std::uint64_t(p[4 * i]) | std::uint64_t(p[4 * i + 1]) << 8 |
                                     std::uint64_t(p[4 * i + 2]) << 16 |
                                     std::uint64_t(p[4 * i + 3]) << 24;
        const std::uint64_t product = sample * (i + 1);
        sums.V1 += std::uint32_t(product);
        sums.V2 += std::uint32_t(product) + std::uint32_t(product >> 32);
    }
    return sums;
}

// A database file of one block for the ids: each track's confidence and sum.
QByteArray ArBlock(const TArDiscIds& ids, const QList<QPair<int, std::uint32_t>>& tracks) {
    QByteArray out;
    auto put = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    out += char(tracks.size());
    put(ids.Id1);
    put(ids.Id2);
    put(ids.Id3);
    for (const auto& [confidence, crc] : tracks) {
        out += char(confidence);
        put(crc);
        put(0);
    }
    return out;
}

std::uint32_t Crc32Of(const QByteArray& bytes) {
    TCrc32 crc;
    crc.Feed({reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())});
    return crc.Value();
}

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A drive that takes its time over every chunk it reads: the image's
// extraction, slowed down.
// What a drive has read: the ranges opened and the chunks of the last one.
struct TDriveReads {
    std::atomic<int> Opened{0};
    std::atomic<int> Chunks{0};
};

class TSlowDrive : public TForwardingExtractor {
public:
    TSlowDrive(std::unique_ptr<ICdExtractor> inner, int msPerChunk, TDriveReads* reads = nullptr)
        : TForwardingExtractor(std::move(inner)), m_msPerChunk(msPerChunk), m_reads(reads) {}
    int OpenRipper(std::int32_t& bufferSize, std::int32_t first, std::int32_t last) override {
        if (m_reads) {
            m_reads->Chunks = 0;
            ++m_reads->Opened;
        }
        return TForwardingExtractor::OpenRipper(bufferSize, first, last);
    }
    int RipChunk(std::uint8_t* buffer, std::int32_t& bytes) override {
        QThread::msleep(static_cast<unsigned long>(m_msPerChunk));
        const int code = TForwardingExtractor::RipChunk(buffer, bytes);
        if (m_reads)
            ++m_reads->Chunks;
        return code;
    }

private:
    int m_msPerChunk;
    TDriveReads* m_reads;
};

// A slow drive whose every chunk also ends only once the window's thread
// has served two ticks of its timer since the chunk began: a window held
// while the drive reads leaves the chunk waiting. The wait has a bound, far
// beyond any delay of a loaded machine, for the run to end all the same; a
// chunk that reached it counts as held, and later chunks no longer wait.
class TWindowWatchingDrive : public TSlowDrive {
public:
    TWindowWatchingDrive(std::unique_ptr<ICdExtractor> inner, int msPerChunk,
                         const std::atomic<int>& windowTicks, std::atomic<int>& held)
        : TSlowDrive(std::move(inner), msPerChunk), m_windowTicks(windowTicks), m_held(held) {}
    int RipChunk(std::uint8_t* buffer, std::int32_t& bytes) override {
        const int before = m_windowTicks;
        const int code = TSlowDrive::RipChunk(buffer, bytes);
        bool served = m_windowTicks >= before + 2;
        for (int i = 0; i < 1000 && !served && m_held == 0; ++i) {
            QThread::msleep(10);
            served = m_windowTicks >= before + 2;
        }
        if (!served)
            ++m_held;
        return code;
    }

private:
    const std::atomic<int>& m_windowTicks;
    std::atomic<int>& m_held;
};

// The window's runs read through a drive that takes this long per chunk.
void UseSlowDrive(TFormCdRipper* form, int msPerChunk, TDriveReads* reads = nullptr) {
    form->OpenExtractor = [msPerChunk, reads](const std::string& device) {
        return std::make_unique<TSlowDrive>(MakeCdExtractor(device), msPerChunk, reads);
    };
}

// A drive that gives one sector otherwise on its second read of it, as a
// scratch read two ways does; the first read is the disc's.
class TUnsteadySector : public TForwardingExtractor {
public:
    TUnsteadySector(std::unique_ptr<ICdExtractor> inner, std::int32_t sector)
        : TForwardingExtractor(std::move(inner)), m_sector(sector) {}
    int OpenRipper(std::int32_t& bufferSize, std::int32_t first, std::int32_t last) override {
        m_next = first;
        if (first <= m_sector && m_sector <= last)
            ++m_reads;
        return TForwardingExtractor::OpenRipper(bufferSize, first, last);
    }
    int RipChunk(std::uint8_t* buffer, std::int32_t& bytes) override {
        const int code = TForwardingExtractor::RipChunk(buffer, bytes);
        if (code != RipChunkData || bytes <= 0)
            return code;
        const std::int64_t at = (std::int64_t{m_sector} - m_next) * kCdSectorBytes;
        if (m_reads == 2 && at >= 0 && at + 100 < bytes)
            buffer[at + 100] ^= 0x5A;
        m_next += bytes / kCdSectorBytes;
        return code;
    }

private:
    std::int32_t m_sector;
    std::int32_t m_next = 0;
    int m_reads = 0;
};

// A drive whose disc is changed for another once its first track has been
// read: what follows comes from the second disc, its table too.
class TSwappedDisc : public ICdExtractor {
public:
    TSwappedDisc(std::unique_ptr<ICdExtractor> first, std::unique_ptr<ICdExtractor> second)
        : m_first(std::move(first)), m_second(std::move(second)), m_disc(m_first.get()) {}
    bool Ready() const override { return m_disc->Ready(); }
    bool IsMediaLoaded() override { return m_disc->IsMediaLoaded(); }
    int ReadToc() override { return m_disc->ReadToc(); }
    int NumTocEntries() override { return m_disc->NumTocEntries(); }
    TExtractTocEntry GetTocEntry(int index) override { return m_disc->GetTocEntry(index); }
    std::int32_t LastSessionStart() override { return m_disc->LastSessionStart(); }
    void StopPlayTrack() override { m_disc->StopPlayTrack(); }
    int OpenRipper(std::int32_t& bufferSize, std::int32_t first, std::int32_t last) override {
        return m_disc->OpenRipper(bufferSize, first, last);
    }
    int RipChunk(std::uint8_t* buffer, std::int32_t& bytes) override {
        return m_disc->RipChunk(buffer, bytes);
    }
    int PercentCompleted() override { return m_disc->PercentCompleted(); }
    void CloseRipper() override {
        m_disc->CloseRipper();
        m_disc = m_second.get();
    }
    long JitterErrors() const override { return m_disc->JitterErrors(); }
    long ReadErrors() const override { return m_disc->ReadErrors(); }
    bool IsImage() const override { return m_disc->IsImage(); }

private:
    std::unique_ptr<ICdExtractor> m_first;
    std::unique_ptr<ICdExtractor> m_second;
    ICdExtractor* m_disc;
};

// What the window did with the drive's tray, across every handle it opened.
struct TTray {
    std::atomic<int> Ejects{0};
    std::atomic<int> Opens{0};
    // An eject may fail, or be held (a drive that takes its time) while
    // the test looks at the window.
    std::atomic<bool> EjectWorks{true};
    std::atomic<bool> HoldEject{false};
    std::atomic<bool> Ejecting{false};
};

// The image as a drive, or as the image it is: ejecting is only counted.
// The reading of the second track may fail, or bring the user's cancel.
class TTrayDrive : public TForwardingExtractor {
public:
    enum class TSecondTrack { Reads, Fails, Cancelled };
    TTrayDrive(std::unique_ptr<ICdExtractor> inner, bool image, std::shared_ptr<TTray> tray,
               TSecondTrack second, QPointer<TFormCdRipper> form)
        : TForwardingExtractor(std::move(inner), image), m_tray(std::move(tray)), m_second(second),
          m_form(std::move(form)) {}
    bool Eject() override {
        ++m_tray->Ejects;
        m_tray->Ejecting = true;
        for (int i = 0; i < 3000 && m_tray->HoldEject; ++i)
            QThread::msleep(10);
        m_tray->Ejecting = false;
        return m_tray->EjectWorks;
    }
    int OpenRipper(std::int32_t& bufferSize, std::int32_t first, std::int32_t last) override {
        m_onSecond = ++m_tray->Opens == 2;
        if (m_onSecond && m_second == TSecondTrack::Cancelled) {
            // The click, on the window's thread; the reading waits for it.
            auto clicked = std::make_shared<std::atomic<bool>>(false);
            QMetaObject::invokeMethod(
                m_form.data(),
                [form = m_form, clicked] {
                    if (TFormCdRipper* f = form.data())
                        f->BtnProcessaCD->click();
                    *clicked = true;
                },
                Qt::QueuedConnection);
            for (int i = 0; i < 1000 && !*clicked; ++i)
                QThread::msleep(10);
        }
        return TForwardingExtractor::OpenRipper(bufferSize, first, last);
    }
    int RipChunk(std::uint8_t* buffer, std::int32_t& bytes) override {
        if (m_onSecond && m_second == TSecondTrack::Fails) {
            bytes = 0;
            return RipChunkFailed;
        }
        return TForwardingExtractor::RipChunk(buffer, bytes);
    }

private:
    std::shared_ptr<TTray> m_tray;
    TSecondTrack m_second;
    QPointer<TFormCdRipper> m_form;
    bool m_onSecond = false;
};

// The window reads the image as a drive would: AccurateRip's doubts bring a
// second read.
void UseDrive(TFormCdRipper* form) {
    form->OpenExtractor = [](const std::string& device) {
        return std::make_unique<TForwardingExtractor>(MakeCdExtractor(device));
    };
}

// What a disc tells beside its table and samples, as a test sets it: its
// extras, and for an image its sheet, its files, its refusal (set after a
// scan, the image breaks before the run), or that it holds no audio.
struct TDiscFacts {
    TDiscExtras Extras;
    bool Image = false;
    std::string Sheet;
    std::vector<std::string> Files;
    TImageError Refusal;
    bool NoAudio = false;
};

// The image read as a disc that tells what the test says; a refused image
// has no table to read. Counts the ranges opened for reading.
class TTellingDisc : public TForwardingExtractor {
public:
    TTellingDisc(std::unique_ptr<ICdExtractor> inner, std::shared_ptr<const TDiscFacts> facts,
                 TDriveReads* reads = nullptr)
        : TForwardingExtractor(std::move(inner)), m_facts(std::move(facts)), m_reads(reads) {}
    bool Ready() const override { return !m_facts->Refusal && TForwardingExtractor::Ready(); }
    bool IsMediaLoaded() override {
        return !m_facts->Refusal && TForwardingExtractor::IsMediaLoaded();
    }
    int ReadToc() override { return m_facts->Refusal ? 1 : TForwardingExtractor::ReadToc(); }
    TExtractTocEntry GetTocEntry(int index) override {
        TExtractTocEntry entry = TForwardingExtractor::GetTocEntry(index);
        if (m_facts->NoAudio && index < NumTocEntries())
            entry.Flags |= 0x04;
        return entry;
    }
    int OpenRipper(std::int32_t& bufferSize, std::int32_t first, std::int32_t last) override {
        if (m_reads)
            ++m_reads->Opened;
        return TForwardingExtractor::OpenRipper(bufferSize, first, last);
    }
    bool IsImage() const override { return m_facts->Image; }
    TDiscExtras Extras() override { return m_facts->Extras; }
    TImageError Refusal() const override { return m_facts->Refusal; }
    std::string SheetPath() const override { return m_facts->Sheet; }
    std::vector<std::string> ImageFiles() const override { return m_facts->Files; }

private:
    std::shared_ptr<const TDiscFacts> m_facts;
    TDriveReads* m_reads;
};

// The window's scans and runs read the image through a disc telling these
// facts.
void UseTellingDisc(TFormCdRipper* form, std::shared_ptr<const TDiscFacts> facts,
                    TDriveReads* reads = nullptr) {
    form->OpenExtractor = [facts, reads](const std::string& device) {
        return std::make_unique<TTellingDisc>(MakeCdExtractor(device), facts, reads);
    };
}

void SaveShot(QWidget* w, const char* name) {
    const QByteArray folder = qgetenv("LORIMEL_RIPPER_SHOTS");
    if (!folder.isEmpty())
        w->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

} // namespace

class TestRipperWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ripsEveryFormat_data();
    void ripsEveryFormat();
    void cancelStopsTheTrackInHand_data();
    void cancelStopsTheTrackInHand();
    void windowAnswersThroughoutARun_data();
    void windowAnswersThroughoutARun();
    void slowDriveNeverHoldsTheWindow();
    void missingOggPluginIsToldOnTheWindow();
    void lookUpAnswerDuringARunWaitsForItsEnd_data();
    void lookUpAnswerDuringARunWaitsForItsEnd();
    void releasedWhileTheReleasesAreOffered();
    void closingDuringARunStopsIt_data();
    void closingDuringARunStopsIt();
    void aRunStoppedBeforeAnyFileLeavesNoFolder_data();
    void aRunStoppedBeforeAnyFileLeavesNoFolder();
    void releasedThenDeletedAtTheEnd();
    void twoAlbumsInOneFolderKeepTheirSheets();
    void hostileCddbAnswerStaysInside();
    void scanWithoutDiscLeavesTheList();
    void presetsThroughTheWindow();
    void musicBrainzFillsTheList_data();
    void musicBrainzFillsTheList();
    void accurateRipResultsSheetAndLog_data();
    void accurateRipResultsSheetAndLog();
    void imageIsReadWithoutTheDrivesOffset();
    void answerAboutAnotherDiscIsNotTaken();
    void secondReadComparesBothReads_data();
    void secondReadComparesBothReads();
    void earlierLookUpIsDropped_data();
    void earlierLookUpIsDropped();
    void clickDuringALookUpIsIgnored();
    void noReleaseChosen_data();
    void noReleaseChosen();
    void cddbWithoutEntryAsksMusicBrainz_data();
    void cddbWithoutEntryAsksMusicBrainz();
    void earlierDiscsTitlesStayOut();
    void failedSourceIsNotUnknownDisc_data();
    void failedSourceIsNotUnknownDisc();
    void compilationInOneFolder();
    void lookUpDroppedWhileChoosing();
    void cddbMatchesAreOffered_data();
    void cddbMatchesAreOffered();
    void cddbQueryErrorEndsCddb_data();
    void cddbQueryErrorEndsCddb();
    void shortAudioBeforeDataAsksMusicBrainz();
    void existingFilesStayUnlessReplaced_data();
    void existingFilesStayUnlessReplaced();
    void keptFilesOnEveryPath_data();
    void keptFilesOnEveryPath();
    void unreadableTracksAreToldOnce();
    void discGoneAfterTheScanFails();
    void ripWithoutLookUpNamesEveryTrack_data();
    void ripWithoutLookUpNamesEveryTrack();
    void foldersOnlyOnConfirmation();
    void longTitlesRipToOgg();
    void fileFailuresTellTheirCause_data();
    void fileFailuresTellTheirCause();
    void blankFormatKeepsTheAudio();
    void dataTrackIsNeverRipped();
    void nothingTickedStartsNothing_data();
    void nothingTickedStartsNothing();
    void scanTicksEveryAudioTrack_data();
    void scanTicksEveryAudioTrack();
    void shortImageCountsUnreadSamples();
    void secondDiscOfARelease();
    void albumFieldsReachEveryFile_data();
    void albumFieldsReachEveryFile();
    void settingsSurviveTheWindow_data();
    void settingsSurviveTheWindow();
    void exampleFollowsTheSettings_data();
    void exampleFollowsTheSettings();
    void afterACompleteRun_data();
    void afterACompleteRun();
    void fullTagsInEveryFormat_data();
    void fullTagsInEveryFormat();
    void flacAndOpusOptionsInPresets();
    void replayGainAndCover_data();
    void replayGainAndCover();
    void oneReplacedTrackKeepsTheUsersCover();
    void imageRefusalIsToldAsSuch_data();
    void imageRefusalIsToldAsSuch();
    void discTextFillsTheList_data();
    void discTextFillsTheList();
    void discCodesReachFilesSheetAndLog_data();
    void discCodesReachFilesSheetAndLog();
    void imageLogNamesItsFilesAndReadsOnce();

private:
    // A window on an image of `tracks` tracks (and a data track of
    // `dataSectors` after them), with the server's address set.
    TFormCdRipper* OpenWindow(int tracks = 3, int sectors = TrackSectors, int dataSectors = 0);
    // Scan, fetch the titles, check every track.
    void ScanAndFetch(TFormCdRipper* form, const QString& firstTitle = QStringLiteral("One"));
    // Starts the run and waits for its end (bounded).
    void RunToEnd(TFormCdRipper* form);

    std::unique_ptr<TTestHome> m_home;
    std::unique_ptr<TCddbServer> m_server;
    std::unique_ptr<TRecordingDialogsScope> m_dialogs;
    QPointer<TFormCdRipper> m_form;
    QString m_out;
};

void TestRipperWindow::init() {
    ::unsetenv("LORIMEL_CD_DEVICE");
    m_home = std::make_unique<TTestHome>();
    m_server = std::make_unique<TCddbServer>();
    m_server->Entry = PlainEntry;
    QVERIFY(m_server->Listen());
    m_dialogs = std::make_unique<TRecordingDialogsScope>();
    m_out = m_home->path() + "out";
}

void TestRipperWindow::cleanup() {
    delete m_form.data();
    m_dialogs.reset();
    m_server.reset();
    SetConfiguredCdDevice("");
    m_home.reset();
}

TFormCdRipper* TestRipperWindow::OpenWindow(int tracks, int sectors, int dataSectors) {
    const QString cue = WriteCdImage(m_home->path() + "disc", "disc",
                                     {std::vector<int>(std::size_t(tracks), sectors), dataSectors});
    ConfigInit("Lorimel");
    ConfigWriteString(Settings::Ripper, Settings::Device, cue);
    ConfigWriteString(Settings::Cddb, Settings::CddbServer, "127.0.0.1");
    ConfigWriteString(Settings::Cddb, Settings::CddbPort, QString::number(m_server->Port()));
    const QString here = "http://127.0.0.1:" + QString::number(m_server->Port());
    ConfigWriteString(Settings::MusicBrainz, Settings::MusicBrainzServer, here);
    ConfigWriteString(Settings::AccurateRip, Settings::AccurateRipServer, here);
    ConfigWriteString(Settings::CoverArt, Settings::CoverArtServer, here);
    // What the library does at each start.
    ApplyRipperDeviceSetting();
    auto* form = new TFormCdRipper;
    m_form = form;
    form->OggLibraryFolders = QStringList{QStringLiteral(LORIMEL_BINARY_DIR "/bin/")};
    form->DiscData()->MusicBrainz().SetMinIntervalMs(0);
    form->show();
    return form;
}

void TestRipperWindow::ScanAndFetch(TFormCdRipper* form, const QString& firstTitle) {
    form->BtnScanCD->click();
    QCOMPARE(form->CheckListTracce->Items(), (QStringList{"Traccia 1", "Traccia 2", "Traccia 3"}));
    SaveShot(form, "1-scanned");
    for (int i = 0; i < 3; ++i)
        form->CheckListTracce->setChecked(i, true);
    form->EditEmail->setText("me@example.org");
    form->BtnCdDbInfo->click();
    QTRY_COMPARE_WITH_TIMEOUT(form->CheckListTracce->Items().value(0), firstTitle, 10000);
    // The check marks stay with their lines.
    for (int i = 0; i < 3; ++i)
        QVERIFY(form->CheckListTracce->Checked(i));
    SaveShot(form, "2-cddb");
}

void TestRipperWindow::RunToEnd(TFormCdRipper* form) {
    TAutoConfirm confirm;
    QSignalSpy verified(form->Verify(), &TRipVerify::Done);
    form->BtnProcessaCD->click();
    QCOMPARE(confirm.Lists.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(form->Worker() && form->Worker()->isFinished(), 60000);
    // The verification after the run: the sheet, the log, the database.
    QTRY_COMPARE_WITH_TIMEOUT(verified.count(), 1, 20000);
    QCOMPARE(form->BtnProcessaCD->Caption(), QStringLiteral("Avvia"));
    QVERIFY(form->PnlToolBar->isEnabled());
    // Nothing is under way: the bar says so, however the run ended.
    QCOMPARE(form->ProgressBar->Position(), 0);
}

void TestRipperWindow::ripsEveryFormat_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("mp3") << "Mp3";
    QTest::newRow("ogg") << "Ogg";
    QTest::newRow("wav") << "Wav";
}

void TestRipperWindow::ripsEveryFormat() {
    QFETCH(QString, format);
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form);
    // The second track's title, edited.
    form->CheckListTracce->setCurrentRow(1);
    QVERIFY(form->PnlBordoTags->isEnabled());
    QCOMPARE(form->TagTitolo->Text(), QStringLiteral("Two"));
    QCOMPARE(form->TagAlbum->Text(), QStringLiteral("Best"));
    form->TagTitolo->setText("Due");
    QCOMPARE(form->Tracks().Values(1).Value("TRACKTITLE"), QStringLiteral("Due"));
    QCOMPARE(form->Tracks().Values(0).Value("TRACKTITLE"), QStringLiteral("One"));

    form->EditFormato->setCurrentIndex(form->EditFormato->findText(format));
    QCOMPARE(form->ChkDeleteWav->Checked(), format != "Wav");
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QVERIFY2((*m_dialogs)->Exceptions().isEmpty(),
             qPrintable((*m_dialogs)->Exceptions().join("\n")));
    QCOMPARE(ConfigReadString(Settings::Cddb, Settings::CddbEmail, {}),
             QStringLiteral("me@example.org"));

    const QString ext = format.toLower();
    const QStringList titles{"One", "Due", "Three"};
    QStringList expected;
    for (int i = 0; i < 3; ++i)
        expected << QStringLiteral("Ann - Best/%1. %2.%3").arg(i + 1).arg(titles[i], ext);
    QCOMPARE(FilesBelow(m_out), expected + SheetAndLog);
    for (int i = 0; i < 3; ++i) {
        const QString file = m_out + "/" + expected[i];
        if (ext == "mp3") {
            TAudioInfo info;
            info.ReadFile(file.toStdString());
            QVERIFY(info.Header.Valid);
            QCOMPARE(info.DurationMs, 2000);
            Tmp3Tag tag;
            tag.LoadFromFile(file.toStdString());
            QVERIFY(tag.TagPresent());
            QCOMPARE(QString::fromStdString(tag.Title()), titles[i]);
            QCOMPARE(tag.Artist(), std::string("Ann"));
            QCOMPARE(tag.Album(), std::string("Best"));
            QCOMPARE(tag.Year(), std::string("1999"));
            QCOMPARE(tag.Genre(), std::string("Jazz"));
            QCOMPARE(tag.Track(), i + 1);
        } else if (ext == "ogg") {
            TOggVorbis ogg;
            QVERIFY(ogg.ReadFile(file.toStdString()));
            QVERIFY(ogg.Valid);
            QCOMPARE(ogg.SampleRate, 44100u);
            QVERIFY(qAbs(ogg.Duration() - 2.0) < 0.01);
            QCOMPARE(QString::fromStdString(ogg.Title), titles[i]);
            QCOMPARE(ogg.Artist, std::string("Ann"));
            QCOMPARE(ogg.Album, std::string("Best"));
            QCOMPARE(ogg.Date, std::string("1999"));
            QCOMPARE(ogg.Genre, std::string("Jazz"));
            QCOMPARE(int(ogg.Track), i + 1);
            // Nothing after the last page: no ID3v1 block.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.seek(f.size() - 128));
            QVERIFY(!f.read(3).startsWith("TAG"));
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.size(), 44 + TrackSectors * kCdSectorBytes);
            const QByteArray head = f.read(44);
            QVERIFY(head.startsWith("RIFF") && head.mid(8, 4) == "WAVE");
            QCOMPARE(f.readAll(), CdTrackSamples(i, TrackSectors));
        }
    }
    // The log's CRC is of the extracted audio, whatever the file holds, and
    // the log says so.
    const QString log = ReadText(form->Verify()->LogPath());
    QVERIFY2(log.contains("CRC32: dei campioni audio estratti"), qPrintable(log));
    // A WAV has no encoder's bit rate.
    QCOMPARE(log.contains(form->LblBitRate->Caption()), format != "Wav");
    for (int i = 0; i < 3; ++i) {
        const QString crc =
            QStringLiteral("%1")
                .arg(Crc32Of(CdTrackSamples(i, TrackSectors)), 8, 16, QLatin1Char('0'))
                .toUpper();
        QVERIFY2(log.contains(expected[i].section('/', 1) + "\n  CRC32: " + crc + "\n"),
                 qPrintable(log));
    }
}

void TestRipperWindow::cancelStopsTheTrackInHand_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("phase");
    // The click waits until the third track's extraction is under way
    // beside the second's encoding: both stop there.
    QTest::addColumn<bool>("overlap");
    // A drive slow enough that the click lands well inside the phase: an
    // extraction shows once the track before it is encoded, so the drive
    // is slower than the encoder there.
    QTest::addColumn<int>("msPerChunk");
    QTest::newRow("mp3, extracting") << "Mp3"
                                     << "Estrazione traccia 2" << false << 150;
    QTest::newRow("mp3, encoding") << "Mp3"
                                   << "Compressione traccia 2 in corso..." << false << 30;
    QTest::newRow("mp3, encoding while the next is read")
        << "Mp3"
        << "Compressione traccia 2 in corso..." << true << 30;
    // The Ogg plug-in encodes these short tracks faster than the pause
    // between tracks: its cancel comes while it encodes, before the next
    // read.
    QTest::newRow("ogg, encoding") << "Ogg"
                                   << "Compressione traccia 2 in corso..." << false << 30;
    QTest::newRow("wav, extracting") << "Wav"
                                     << "Estrazione traccia 2" << false << 30;
    QTest::newRow("flac, extracting") << "Flac"
                                      << "Estrazione traccia 2" << false << 150;
    QTest::newRow("opus, encoding") << "Opus"
                                    << "Compressione traccia 2 in corso..." << false << 30;
}

void TestRipperWindow::cancelStopsTheTrackInHand() {
    // The cancel click comes while track 2 is being extracted or encoded:
    // the track stops there and leaves no file, track 3 never starts, and
    // the end says what was done. Track 1 keeps its sheet and log.
    QFETCH(QString, format);
    QFETCH(QString, phase);
    QFETCH(bool, overlap);
    QFETCH(int, msPerChunk);
    // Where the next track's read must begin while this one encodes, the
    // encoding outlasts the pause between tracks on any machine.
    TFormCdRipper* form = OpenWindow(3, (overlap ? 40 : 10) * TrackSectors);
    TDriveReads reads;
    UseSlowDrive(form, msPerChunk, &reads);
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText(format));
    form->EditDirectory->setText(m_out);
    QTimer clicker;
    bool clicked = false;
    QString feedback;
    clicker.setInterval(0);
    connect(&clicker, &QTimer::timeout, [&] {
        // Within the phase: its label, and the progress under way.
        if (!clicked && form->Running() && form->CurrentTrack == 1 &&
            form->LblProgress->Caption() == phase && form->ProgressBar->Position() > 0 &&
            form->ProgressBar->Position() < 100 &&
            (!overlap || (reads.Opened == 3 && reads.Chunks > 0))) {
            clicked = true;
            SaveShot(form, "3-running");
            QCOMPARE(form->BtnProcessaCD->Caption(), QStringLiteral("Annulla"));
            QVERIFY(!form->PnlToolBar->isEnabled());
            QVERIFY(!form->BtnSelezionaTutto->isEnabled() && !form->BtnNessuna->isEnabled());
            form->BtnProcessaCD->click();
            feedback = form->LblProgress->Caption();
        }
    });
    clicker.start();
    RunToEnd(form);
    QVERIFY(clicked);
    QCOMPARE(feedback, QStringLiteral("Annullamento in corso..."));
    QVERIFY2(form->LblProgress->Caption().startsWith("Annullato: tracce 1-1 complete"),
             qPrintable(form->LblProgress->Caption()));
    // Track 1 was not read twice: the end says so.
    QVERIFY2(form->LblProgress->Caption().contains(
                 " - Tracce senza la seconda lettura (interrotta): 1 - AccurateRip - "),
             qPrintable(form->LblProgress->Caption()));
    QVERIFY2((*m_dialogs)->Exceptions().isEmpty(),
             qPrintable((*m_dialogs)->Exceptions().join("\n")));
    QCOMPARE(FilesBelow(m_out),
             QStringList({"Ann - Best/1. One." + format.toLower()}) + SheetAndLog);
    QVERIFY(ReadText(m_out + "/Ann - Best/Ann - Best.cue").contains("1. One"));
    QVERIFY(!ReadText(m_out + "/Ann - Best/Ann - Best.cue").contains("2. Two"));
    const QString log = ReadText(m_out + "/Ann - Best/Ann - Best.log");
    QVERIFY2(log.contains("Elaborazione interrotta: tracce non elaborate: 2-3\n"), qPrintable(log));
}

void TestRipperWindow::windowAnswersThroughoutARun_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("encoding");
    QTest::newRow("mp3") << "Mp3"
                         << "Compressione traccia 1 in corso...";
    QTest::newRow("ogg") << "Ogg"
                         << "Compressione traccia 1 in corso...";
    QTest::newRow("wav") << "Wav" << QString();
}

void TestRipperWindow::windowAnswersThroughoutARun() {
    // A timer of the window's thread keeps firing while a track is
    // extracted and while it is encoded, whatever the format: the window's
    // events are served throughout the run. Each tick looks at the phase
    // the window shows and at the progress under way.
    QFETCH(QString, format);
    QFETCH(QString, encoding);
    TFormCdRipper* form = OpenWindow(3, 10 * TrackSectors);
    ScanAndFetch(form);
    form->CheckListTracce->setChecked(1, false);
    form->CheckListTracce->setChecked(2, false);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText(format));
    form->EditDirectory->setText(m_out);
    int extractingTicks = 0;
    int encodingTicks = 0;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, [&] {
        const int position = form->ProgressBar->Position();
        if (!form->Running() || position <= 0 || position >= 100)
            return;
        const QString label = form->LblProgress->Caption();
        if (label == QStringLiteral("Estrazione traccia 1"))
            ++extractingTicks;
        else if (!encoding.isEmpty() && label == encoding)
            ++encodingTicks;
    });
    ticker.start();
    RunToEnd(form);
    ticker.stop();
    QVERIFY(extractingTicks > 0);
    if (!encoding.isEmpty())
        QVERIFY2(encodingTicks > 0, "no event was served while the track was encoded");
    QCOMPARE(FilesBelow(m_out),
             QStringList({"Ann - Best/1. One." + format.toLower()}) + SheetAndLog);
}

void TestRipperWindow::slowDriveNeverHoldsTheWindow() {
    // A drive that takes 700 ms over each chunk, and ends each one only
    // after a timer of the window's thread, ticking every 20 ms, has ticked
    // twice since it began: the window keeps serving its events through a
    // whole MP3 run of the first track and the cancel during the second's
    // extraction, or a chunk is left waiting for it.
    static constexpr int MsPerChunk = 700;
    TFormCdRipper* form = OpenWindow();
    std::atomic<int> opened{0};
    std::atomic<int> windowTicks{0};
    std::atomic<int> held{0};
    form->OpenExtractor = [&](const std::string& device) {
        ++opened;
        return std::make_unique<TWindowWatchingDrive>(MakeCdExtractor(device), MsPerChunk,
                                                      windowTicks, held);
    };
    int ticks = 0;
    bool cancelled = false;
    // Ticking from the scan on: any chunk the drive reads finds it going.
    QTimer ticker;
    ticker.setInterval(20);
    connect(&ticker, &QTimer::timeout, [&] {
        ++windowTicks;
        if (!form->Running())
            return;
        ++ticks;
        if (!cancelled && form->CurrentTrack == 1 &&
            form->LblProgress->Caption() == QStringLiteral("Estrazione traccia 2") &&
            form->ProgressBar->Position() > 0) {
            cancelled = true;
            form->BtnProcessaCD->click();
        }
    });
    ticker.start();
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Mp3"));
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    ticker.stop();
    QVERIFY(opened > 0);
    QVERIFY(cancelled);
    QVERIFY(ticks > 0);
    QVERIFY2(held == 0, "a chunk of the drive waited for the window in vain");
    QVERIFY2(form->LblProgress->Caption().startsWith("Annullato: tracce 1-1 complete"),
             qPrintable(form->LblProgress->Caption()));
    // Track 1 was not read twice: the end says so.
    QVERIFY2(form->LblProgress->Caption().contains(
                 " - Tracce senza la seconda lettura (interrotta): 1 - AccurateRip - "),
             qPrintable(form->LblProgress->Caption()));
    QCOMPARE(FilesBelow(m_out), QStringList({"Ann - Best/1. One.mp3"}) + SheetAndLog);
    QVERIFY2((*m_dialogs)->Calls().isEmpty(), qPrintable((*m_dialogs)->Calls().join(", ")));
}

void TestRipperWindow::missingOggPluginIsToldOnTheWindow() {
    // The Ogg hand-off finds no plug-in while the worker encodes: its box
    // is shown on the window's thread, and the track keeps its WAV.
    TFormCdRipper* form = OpenWindow();
    form->OggLibraryFolders = {m_home->path() + "nothing/"};
    ScanAndFetch(form);
    form->CheckListTracce->setChecked(1, false);
    form->CheckListTracce->setChecked(2, false);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Ogg"));
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QCOMPARE((*m_dialogs)->Messages().size(), 1);
    QCOMPARE((*m_dialogs)->Messages().first().text, QStringLiteral("libOggVorbis.so mancante"));
    QCOMPARE((*m_dialogs)->OffWindowThread(), QStringList());
    QCOMPARE(FilesBelow(m_out), QStringList({"Ann - Best/1. One.wav"}) + SheetAndLog);
}

void TestRipperWindow::lookUpAnswerDuringARunWaitsForItsEnd_data() {
    QTest::addColumn<bool>("musicBrainz");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("CDDB") << false << QStringList{"Uno", "Due", ""};
    QTest::newRow("MusicBrainz, two releases")
        << true << QStringList{"Second 1", "Second 2", "Second 3"};
}

void TestRipperWindow::lookUpAnswerDuringARunWaitsForItsEnd() {
    QFETCH(bool, musicBrainz);
    QFETCH(QStringList, after);
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form);
    form->EditDirectory->setText(m_out);
    // A second look-up, whose answer comes during the run.
    if (musicBrainz) {
        ConfigWriteBool(Settings::MusicBrainz, Settings::MusicBrainzFirst, true);
        m_server->MbStatus = 200;
        m_server->MbBody =
            MbAnswer({MbRelease("First", "2001", "GB"), MbRelease("Second", "1999", "US")});
        m_server->HoldMusicBrainz = true;
    } else {
        m_server->Entry = "DTITLE=Bob / Other\r\nTTITLE0=Uno\r\nTTITLE1=Due\r\n.\r\n";
        m_server->HoldReads = true;
    }
    int choices = 0;
    bool choseDuringRun = false;
    form->DiscData()->ChooseRelease = [&](const QList<TMbRelease>&) {
        ++choices;
        choseDuringRun = choseDuringRun || form->Running();
        return 1;
    };
    form->BtnCdDbInfo->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->Holding(), 10000);
    QTimer releaser;
    releaser.setInterval(0);
    connect(&releaser, &QTimer::timeout, [&] {
        if (form->Running() && form->CurrentTrack == 0)
            m_server->Release();
    });
    releaser.start();
    RunToEnd(form);
    releaser.stop();
    QVERIFY(!m_server->Holding());
    // The run makes what it listed, from the values it started with.
    QCOMPARE(FilesBelow(m_out), QStringList({"Ann - Best/1. One.mp3", "Ann - Best/2. Two.mp3",
                                             "Ann - Best/3. Three.mp3"}) +
                                    SheetAndLog);
    const QStringList titles{"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        Tmp3Tag tag;
        tag.LoadFromFile(QStringLiteral("%1/Ann - Best/%2. %3.mp3")
                             .arg(m_out)
                             .arg(i + 1)
                             .arg(titles[i])
                             .toStdString());
        QCOMPARE(QString::fromStdString(tag.Title()), titles[i]);
        QCOMPARE(tag.Artist(), std::string("Ann"));
    }
    QVERIFY(ReadText(form->Verify()->SheetPath()).contains("TITLE \"Two\""));
    // The answer shows once the run is over (the choice too).
    QTRY_COMPARE_WITH_TIMEOUT(form->CheckListTracce->Items(), after, 10000);
    QCOMPARE(choices, musicBrainz ? 1 : 0);
    QVERIFY(!choseDuringRun);
}

void TestRipperWindow::releasedWhileTheReleasesAreOffered() {
    // The program ends while the list of releases is open: the window goes
    // with its list, and nothing of the look-up runs after it.
    TFormCdRipper* form = OpenWindow();
    ConfigWriteBool(Settings::MusicBrainz, Settings::MusicBrainzFirst, true);
    m_server->MbStatus = 200;
    m_server->MbBody =
        MbAnswer({MbRelease("First", "2001", "GB"), MbRelease("Second", "1999", "US")});
    int ticks = 0;
    bool released = false;
    QTimer host;
    host.setInterval(10);
    connect(&host, &QTimer::timeout, [&] {
        if (++ticks > 1000)
            host.stop();
        if (!released && m_form && qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            released = true;
            m_form->deleteLater();
        }
    });
    host.start();
    form->BtnScanCD->click();
    form->BtnCdDbInfo->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_form, 10000);
    QVERIFY(released);
    QVERIFY(!QApplication::activeModalWidget());
}

namespace {

// The host's close handler: closes the window it started and frees it later.
QPointer<TFormCdRipper> g_hostWindow;
int g_hostCloses = 0;
void HostCloseHandler() {
    ++g_hostCloses;
    QPointer<TFormCdRipper> window = g_hostWindow;
    if (!window)
        return;
    window->close();
    if (window)
        window->deleteLater();
}

} // namespace

void TestRipperWindow::closingDuringARunStopsIt_data() {
    QTest::addColumn<bool>("hostHandler");
    QTest::addColumn<bool>("released");
    QTest::newRow("closed by the window system") << false << false;
    QTest::newRow("close button, host's handler") << true << false;
    // The program ends: the host releases the window without closing it.
    QTest::newRow("released by the host") << true << true;
}

void TestRipperWindow::closingDuringARunStopsIt() {
    QFETCH(bool, hostHandler);
    QFETCH(bool, released);
    TFormCdRipper* form = OpenWindow();
    // The close comes while the second track is read.
    UseSlowDrive(form, 100);
    g_hostWindow = form;
    g_hostCloses = 0;
    if (hostHandler)
        form->SetCloseHandler(HostCloseHandler);
    ScanAndFetch(form);
    form->EditDirectory->setText(m_out);
    QTimer closer;
    bool closed = false;
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, [&] {
        if (!closed && m_form && form->Running() && form->CurrentTrack == 1) {
            closed = true;
            // During the step: the close comes back once it is over.
            if (released)
                form->deleteLater();
            else if (hostHandler)
                form->ButtonClose->click();
            else
                form->close();
        }
    });
    closer.start();
    TAutoConfirm confirm;
    form->BtnProcessaCD->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_form, 60000);
    QVERIFY(closed);
    QCOMPARE(g_hostCloses, hostHandler && !released ? 1 : 0);
    // The track in hand stopped and left nothing; the window went before
    // the database answered: the log stays unverified.
    QCOMPARE(FilesBelow(m_out), QStringList({"Ann - Best/1. One.mp3"}) + SheetAndLog);
    // The log says the run was stopped, and which tracks it did not make.
    const QString log = ReadText(m_out + "/Ann - Best/Ann - Best.log");
    QVERIFY2(log.contains("Elaborazione interrotta: tracce non elaborate: 2-3\n"), qPrintable(log));
    // Track 1, which the database did not vouch for, had no second read:
    // the log says so, and why.
    QVERIFY2(log.contains("1. One.mp3\n") &&
                 log.contains("\n  Seconda lettura: non fatta, elaborazione interrotta\n") &&
                 log.contains("Elaborazione interrotta: tracce senza la seconda lettura: 1\n"),
             qPrintable(log));
}

void TestRipperWindow::aRunStoppedBeforeAnyFileLeavesNoFolder_data() {
    QTest::addColumn<bool>("close"); // else the cancel button
    QTest::addColumn<bool>("there"); // the album's folder was there before
    QTest::newRow("cancelled, folder made by the run") << false << false;
    QTest::newRow("closed, folder made by the run") << true << false;
    QTest::newRow("cancelled, folder there before") << false << true;
    QTest::newRow("closed, folder there before") << true << true;
}

void TestRipperWindow::aRunStoppedBeforeAnyFileLeavesNoFolder() {
    // The run is stopped while the first track is read: the album's folder
    // it made goes with the track, one the user had stays.
    QFETCH(bool, close);
    QFETCH(bool, there);
    // The destination the user chose is there.
    QVERIFY(QDir().mkpath(m_out));
    const QString folder = m_out + "/Ann - Best";
    if (there)
        QVERIFY(QDir().mkpath(folder));
    TFormCdRipper* form = OpenWindow();
    UseSlowDrive(form, 100);
    ScanAndFetch(form);
    form->EditDirectory->setText(m_out);
    QSignalSpy verified(form->Verify(), &TRipVerify::Done);
    TAutoConfirm confirm;
    form->BtnProcessaCD->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        form->Running() && form->CurrentTrack == 0 && form->ProgressBar->Position() > 0, 30000);
    QVERIFY(QDir(folder).exists());
    if (close) {
        form->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_form, 60000);
    } else {
        form->BtnProcessaCD->click();
        QTRY_COMPARE_WITH_TIMEOUT(verified.count(), 1, 60000);
    }
    QCOMPARE(FilesBelow(m_out), QStringList());
    QCOMPARE(QDir(folder).exists(), there);
    QVERIFY(QDir(m_out).exists());
}

void TestRipperWindow::releasedThenDeletedAtTheEnd() {
    // The host releases the window during a run, then the program ends and
    // deletes it before the run is over: it goes once, after the track in
    // hand has stopped and left nothing. The drive is slow enough for the
    // release to come while the second track is read.
    TFormCdRipper* form = OpenWindow();
    UseSlowDrive(form, 200);
    ScanAndFetch(form);
    form->EditDirectory->setText(m_out);
    TAutoConfirm confirm;
    form->BtnProcessaCD->click();
    QTRY_VERIFY_WITH_TIMEOUT(form->Running() && form->CurrentTrack == 1, 30000);
    form->deleteLater();
    QCoreApplication::sendPostedEvents(form, QEvent::DeferredDelete);
    QVERIFY(m_form);
    delete form;
    QVERIFY(!m_form);
    QTest::qWait(50);
    QCOMPARE(FilesBelow(m_out), QStringList({"Ann - Best/1. One.mp3"}) + SheetAndLog);
}

void TestRipperWindow::twoAlbumsInOneFolderKeepTheirSheets() {
    // Albums of one artist in the artist's folder: each run's sheet and
    // log are the album's, beside those of the album ripped before.
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    form->EditFormatoFolder->setCurrentText("[CdArtist]");
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    m_server->Entry = "DTITLE=Ann / Later\r\nTTITLE0=Uno\r\nTTITLE1=Due\r\nTTITLE2=Tre\r\n.\r\n";
    ScanAndFetch(form, "Uno");
    RunToEnd(form);
    QCOMPARE(FilesBelow(m_out),
             QStringList({"Ann/1. One.wav", "Ann/1. Uno.wav", "Ann/2. Due.wav", "Ann/2. Two.wav",
                          "Ann/3. Three.wav", "Ann/3. Tre.wav", "Ann/Ann - Best.cue",
                          "Ann/Ann - Best.log", "Ann/Ann - Later.cue", "Ann/Ann - Later.log"}));
    const QString first = ReadText(m_out + "/Ann/Ann - Best.cue");
    QVERIFY2(first.contains("FILE \"1. One.wav\" WAVE") && !first.contains("Uno"),
             qPrintable(first));
    QVERIFY(ReadText(m_out + "/Ann/Ann - Later.cue").contains("FILE \"3. Tre.wav\" WAVE"));
}

void TestRipperWindow::hostileCddbAnswerStaysInside() {
    m_server->Entry = "DTITLE=AC/DC / ../../x\r\nTTITLE0=../../x\r\nTTITLE1=..\r\n"
                      "TTITLE2=a/b\x01"
                      "c\r\n.\r\n";
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form, "../../x");
    form->EditDirectory->setText(m_out);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    QStringList before = QDir(m_home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    before << "out";
    before.sort();
    RunToEnd(form);
    QStringList after = QDir(m_home->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    after.sort();
    QCOMPARE(after, before);
    const QStringList files = FilesBelow(m_out);
    QCOMPARE(files.size(), 5);
    QCOMPARE(files.filter(QRegularExpression("\\.wav$")).size(), 3);
    for (const QString& f : files) {
        QVERIFY2(!f.startsWith(".."), qPrintable(f));
        QCOMPARE(f.count('/'), 1); // one folder level: the album's
    }
}

void TestRipperWindow::scanWithoutDiscLeavesTheList() {
    // A drive: an image that cannot be read says why instead
    // (imageRefusalIsToldAsSuch).
    TFormCdRipper* form = OpenWindow();
    UseDrive(form);
    form->BtnScanCD->click();
    QCOMPARE(form->CheckListTracce->count(), 3);
    // The disc is taken out.
    QVERIFY(QFile::remove(m_home->path() + "disc/disc.cue"));
    QVERIFY(QFile::remove(m_home->path() + "disc/disc.bin"));
    form->BtnScanCD->click();
    QCOMPARE(form->CheckListTracce->count(), 3);
    QCOMPARE((*m_dialogs)->Messages().size(), 1);
    QCOMPARE((*m_dialogs)->Messages().first().text,
             QStringLiteral("Nessun CD rilevato. Il CD è stato inserito nel lettore?"));
    QCOMPARE((*m_dialogs)->Messages().first().title, QStringLiteral("Errore lettura CD"));
    // An empty destination asks for one; cancelling asks nothing more.
    form->EditDirectory->setText(QString());
    form->CheckListTracce->setChecked(0, true);
    form->BtnProcessaCD->click();
    QCOMPARE((*m_dialogs)->FolderRequests().size(), 1);
    QVERIFY(!form->Worker());
}

void TestRipperWindow::presetsThroughTheWindow() {
    TFormCdRipper* form = OpenWindow();
    auto choose = [form](const QString& name) {
        form->EditCombinazione->setCurrentIndex(form->EditCombinazione->findText(name));
        form->EditCombinazioneChange();
    };
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Ogg"));
    form->EditBitRate->setCurrentIndex(form->EditBitRate->findText("192"));
    form->ChkVBR->setChecked(true);
    form->ApplyFormatRule();
    form->EditDirectory->setText("/music");
    const TRipOptions saved = form->Options();
    (*m_dialogs)->QueueInputAnswer(QStringLiteral("Mine"));
    form->BtnSalvaCombinazione->click();
    // "0" and blank names save nothing.
    (*m_dialogs)->QueueInputAnswer(QStringLiteral("0"));
    form->BtnSalvaCombinazione->click();
    (*m_dialogs)->QueueInputAnswer(QStringLiteral("  "));
    form->BtnSalvaCombinazione->click();
    QCOMPARE(form->EditCombinazione->Items(), QStringList{"Mine"});
    QCOMPARE((*m_dialogs)->InputRequests().first().title,
             QStringLiteral("Inseririre identificativo combinazione"));

    form->SetOptions(TRipOptions{});
    QVERIFY(form->Options() != saved);
    choose("Mine");
    QCOMPARE(form->Options(), saved);
    QVERIFY(form->EditBitRateMassimo->isEnabled());

    // "Wav" turns delete-WAV off whatever the file says.
    const QString file = PresetFolder() + "Mine.cmb";
    TIniFile(file).WriteString(file, "Formato", "Wav");
    TIniFile(file).WriteString(file, "DeleteWav", "True");
    choose("Mine");
    QVERIFY(!form->ChkDeleteWav->Checked());
    QVERIFY(!form->ChkDeleteWav->isEnabled());
    // An MP3 preset that keeps its WAVs keeps them.
    TIniFile(file).WriteString(file, "Formato", "Mp3");
    TIniFile(file).WriteString(file, "DeleteWav", "False");
    choose("Mine");
    QVERIFY(form->ChkDeleteWav->isEnabled());
    QVERIFY(!form->ChkDeleteWav->Checked());
}

void TestRipperWindow::musicBrainzFillsTheList_data() {
    QTest::addColumn<bool>("musicBrainzFirst");
    QTest::addColumn<int>("releases");
    QTest::addColumn<QString>("taken");
    // CDDB knows nothing: MusicBrainz is asked next.
    QTest::newRow("after CDDB, one release") << false << 1 << "First";
    QTest::newRow("after CDDB, three releases, the third picked") << false << 3 << "Third";
    // MusicBrainz first: CDDB is not asked once it has found the disc.
    QTest::newRow("first, one release") << true << 1 << "First";
}

void TestRipperWindow::musicBrainzFillsTheList() {
    QFETCH(bool, musicBrainzFirst);
    QFETCH(int, releases);
    QFETCH(QString, taken);
    if (!musicBrainzFirst)
        m_server->QueryAnswer = "202 No match for disc ID 0c000603.\r\n";
    const QList<QJsonObject> all{MbRelease("First", "2001-05-02", "GB"),
                                 MbRelease("Second", "1999", "US"),
                                 MbRelease("Third", "2010-01", "JP")};
    m_server->MbStatus = 200;
    m_server->MbBody = MbAnswer(all.mid(0, releases));
    TFormCdRipper* form = OpenWindow();
    ConfigWriteBool(Settings::MusicBrainz, Settings::MusicBrainzFirst, musicBrainzFirst);
    QList<TMbRelease> offered;
    form->DiscData()->ChooseRelease = [&offered](const QList<TMbRelease>& list) {
        offered = list;
        return 2;
    };
    ScanAndFetch(form, taken + " 1");
    QCOMPARE(form->CheckListTracce->Items(),
             QStringList({taken + " 1", taken + " 2", taken + " 3"}));
    QCOMPARE(m_server->CddbRequests, musicBrainzFirst ? 0 : 1);
    QCOMPARE(offered.size(), releases > 1 ? releases : 0);
    if (releases > 1) {
        QCOMPARE(offered[1].Title, QStringLiteral("Second"));
        QCOMPARE(offered[1].Artist, QStringLiteral("Band"));
        QCOMPARE(offered[1].Year, QStringLiteral("1999"));
        QCOMPARE(offered[1].Country, QStringLiteral("US"));
        QCOMPARE(offered[1].TrackCount, 3);
    }
    const TTrackValues& one = form->Tracks().Values(0);
    QCOMPARE(one.Value("CDTITLE"), taken);
    QCOMPARE(one.Value("CDARTIST"), QStringLiteral("Band"));
    QCOMPARE(one.Value("CDGENRE"), QStringLiteral("rock"));
    QCOMPARE(one.Value("CDYEAR"), all[taken == "First" ? 0 : 2].value("date").toString().left(4));
    QCOMPARE(one.Value("TRACKNUMBER"), QStringLiteral("1"));
    // The guest's track carries the guest as its artist.
    QCOMPARE(form->Tracks().Values(1).Value("CDARTIST"), QStringLiteral("Guest"));
    QCOMPARE(form->LblProgress->Caption(),
             QStringLiteral("MusicBrainz: edizioni trovate: %1").arg(releases));
    QVERIFY(m_server->Paths.filter("/ws/2/discid/").first().contains("inc=artists+recordings"));
}

void TestRipperWindow::accurateRipResultsSheetAndLog_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("wrongSecond");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("label");
    // Why the database was not read, in the log's language; empty when it was.
    QTest::addColumn<QString>("cause");
    const QString ok = "accurata (affidabilità 7)";
    const QString none = "non presente nel database";
    const QString unv = "non verificata";
    // A track the database does not vouch for is read twice; the image
    // gives the same samples both times.
    const QString same = ", copia verificata";
    QTest::newRow("in the database")
        << 200 << false << 0 << QStringList{ok, ok, ok} << "tracce 1-3: " + ok << "";
    QTest::newRow("one track differs")
        << 200 << true << 0 << QStringList{ok, "non corrispondente", ok}
        << "tracce 1, 3: " + ok + "; traccia 2: non corrispondente" + same << "";
    QTest::newRow("not in the database (404)")
        << 404 << false << 0 << QStringList{none, none, none} << "tracce 1-3: " + none + same << "";
    // The drive's read offset shifts what each file holds by 4 bytes a sample.
    QTest::newRow("read offset +6")
        << 404 << false << 6 << QStringList{none, none, none} << "tracce 1-3: " + none + same << "";
    // A failure names its cause in the label and the log.
    const QString http500 = "il server ha risposto HTTP 500 Error";
    QTest::newRow("server error") << 500 << false << 0 << QStringList{unv, unv, unv}
                                  << "tracce 1-3: " + unv + same + " (" + http500 + ")" << http500;
    QTest::newRow("redirect to another port")
        << 302 << false << 0 << QStringList{unv, unv, unv} << "tracce 1-3: " + unv + same + " ("
        << "reindirizzamento verso un altro server rifiutato (http://127.0.0.1:9/elsewhere)";
}

void TestRipperWindow::accurateRipResultsSheetAndLog() {
    QFETCH(int, status);
    QFETCH(bool, wrongSecond);
    QFETCH(int, offset);
    QFETCH(QStringList, shown);
    QFETCH(QString, label);
    QFETCH(QString, cause);
    // The tracks are long enough for the first and last to leave out their ends.
    constexpr int sectors = 40;
    m_server->ArStatus = status;
    if (status == 302)
        m_server->ArLocation = "http://127.0.0.1:9/elsewhere";
    m_server->ArBody = [wrongSecond](const TArDiscIds& ids) {
        QList<QPair<int, std::uint32_t>> tracks;
        for (int i = 0; i < 3; ++i) {
            const TArTrackSums sums = ReferenceSums(CdTrackSamples(i, sectors), i == 0, i == 2);
            tracks.append({7, (wrongSecond && i == 1) ? sums.V1 + 1 : sums.V1});
        }
        return ArBlock(ids, {{2, 0x1111}, {2, 0x2222}, {2, 0x3333}}) + ArBlock(ids, tracks);
    };
    TFormCdRipper* form = OpenWindow(3, sectors);
    UseDrive(form);
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    form->EditDirectory->setText(m_out);
    ConfigWriteString(Settings::Ripper, Settings::ReadOffset, QString::number(offset));
    RunToEnd(form);
    QVERIFY(m_server->Paths.filter("/accuraterip/").size() == 1);
    // The disc's samples, then silence past its end.
    QByteArray disc;
    for (int i = 0; i < 3; ++i)
        disc += CdTrackSamples(i, sectors);
    disc += QByteArray(4 * offset, '\0');
    if (status == 302)
        QCOMPARE(form->LblProgress->Caption(), "AccurateRip - " + label + cause + ")");
    else
        QCOMPARE(form->LblProgress->Caption(), "AccurateRip - " + label);
    SaveShot(form, "4-verified");

    // The sheet names the files beside it; the log gives each file's audio CRC.
    const QString folder = m_out + "/Ann - Best/";
    QCOMPARE(form->Verify()->SheetPath(), folder + "Ann - Best.cue");
    const QString sheet = ReadText(form->Verify()->SheetPath());
    const QString log = ReadText(form->Verify()->LogPath());
    QVERIFY(sheet.contains("PERFORMER \"Ann\"") && sheet.contains("TITLE \"Best\""));
    QVERIFY(sheet.contains("REM DATE 1999"));
    const QStringList names{"1. One.wav", "2. Two.wav", "3. Three.wav"};
    const QString ok = "accurata (affidabilità 7)";
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(sheet.contains("FILE \"" + names[i] + "\" WAVE"), qPrintable(sheet));
        QFile f(folder + names[i]);
        QVERIFY(f.open(QIODevice::ReadOnly));
        f.seek(44);
        const QByteArray audio = f.readAll();
        QCOMPARE(audio,
                 disc.mid(i * sectors * kCdSectorBytes + 4 * offset, sectors * kCdSectorBytes));
        const QString crc =
            QStringLiteral("%1").arg(Crc32Of(audio), 8, 16, QLatin1Char('0')).toUpper();
        QVERIFY2(log.contains(names[i] + "\n  CRC32: " + crc + "\n"), qPrintable(log));
        QVERIFY2(log.contains("AccurateRip: " + shown[i]), qPrintable(log));
        // Only a track the database vouches for is read once.
        QCOMPARE(log.contains(names[i] + "\n  CRC32: " + crc +
                              "\n  Errori di lettura: 0\n"
                              "  AccurateRip: " +
                              shown[i] +
                              "\n  Seconda lettura: copia "
                              "verificata (CRC32 " +
                              crc + ")\n"),
                 shown[i] != ok);
    }
    QVERIFY(log.contains("Tracce: 3"));
    QVERIFY(log.contains("Correzione di lettura (campioni): " + QString::number(offset) + "\n"));
    QCOMPARE(log.contains("AccurateRip: database non consultato: " + cause + "\n"),
             !cause.isEmpty());
}

void TestRipperWindow::imageIsReadWithoutTheDrivesOffset() {
    // A drive's read offset is set, but an image holds the disc's samples
    // where they belong: each file is its track, and the log says no
    // offset was applied.
    constexpr int sectors = 40;
    TFormCdRipper* form = OpenWindow(3, sectors);
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    form->EditDirectory->setText(m_out);
    ConfigWriteString(Settings::Ripper, Settings::ReadOffset, QStringLiteral("30"));
    RunToEnd(form);
    const QString folder = m_out + "/Ann - Best/";
    const QStringList names{"1. One.wav", "2. Two.wav", "3. Three.wav"};
    for (int i = 0; i < 3; ++i) {
        QFile f(folder + names[i]);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(names[i]));
        f.seek(44);
        QCOMPARE(f.readAll(), CdTrackSamples(i, sectors));
    }
    const QString log = ReadText(form->Verify()->LogPath());
    QVERIFY2(log.contains("Correzione di lettura (campioni): 0\n"), qPrintable(log));
}

void TestRipperWindow::answerAboutAnotherDiscIsNotTaken() {
    // The disc is changed for another after the first track: the database's
    // answer, about the first disc, vouches for that track only; the tracks
    // of the other disc are not verified (not found "different" on the
    // strength of another disc's sums).
    constexpr int sectors = 40;
    m_server->ArStatus = 200;
    m_server->ArBody = [](const TArDiscIds& ids) {
        QList<QPair<int, std::uint32_t>> tracks;
        for (int i = 0; i < 3; ++i)
            tracks.append({7, ReferenceSums(CdTrackSamples(i, sectors), i == 0, i == 2).V1});
        return ArBlock(ids, tracks);
    };
    TFormCdRipper* form = OpenWindow(3, sectors);
    const QString other = WriteCdImage(m_home->path() + "other", "other", {{50, 60, 70}});
    QVERIFY(!other.isEmpty());
    form->OpenExtractor = [other](const std::string& device) {
        return std::make_unique<TSwappedDisc>(MakeCdExtractor(device),
                                              MakeCdExtractor(other.toStdString()));
    };
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QCOMPARE(m_server->Paths.filter("/accuraterip/").size(), 1);
    const QString log = ReadText(form->Verify()->LogPath());
    const QStringList shown{"accurata (affidabilità 7)", "non verificata", "non verificata"};
    for (int i = 0; i < 3; ++i) {
        const QString track = QStringLiteral("Traccia %1\n").arg(i + 1, 2, 10, QLatin1Char('0'));
        const QString entry = log.mid(log.indexOf(track)).section("\n\n", 0, 0) + "\n";
        QVERIFY2(entry.contains("AccurateRip: " + shown[i] + "\n"), qPrintable(log));
    }
}

void TestRipperWindow::secondReadComparesBothReads_data() {
    QTest::addColumn<int>("unsteadySector"); // -1: none
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("second");
    const QString none = "non presente nel database";
    QTest::newRow("steady disc") << -1 << "AccurateRip - tracce 1-3: " + none + ", copia verificata"
                                 << QStringList{"copia verificata", "copia verificata",
                                                "copia verificata"};
    // A sector of the second track reads otherwise the second time.
    QTest::newRow("one sector reads two ways")
        << TrackSectors + 17
        << "Tracce con letture diverse: 2 - AccurateRip - tracce 1, 3: " + none +
               ", copia verificata; traccia 2: " + none + ", letture diverse"
        << QStringList{"copia verificata", "letture diverse", "copia verificata"};
}

void TestRipperWindow::secondReadComparesBothReads() {
    // The database does not know the disc (404): every track is read a
    // second time and the CRCs of both reads compared. The files keep the
    // first read; the label and the log tell the tracks whose reads differ.
    QFETCH(int, unsteadySector);
    QFETCH(QString, label);
    QFETCH(QStringList, second);
    TFormCdRipper* form = OpenWindow();
    UseDrive(form);
    if (unsteadySector >= 0)
        form->OpenExtractor = [unsteadySector](const std::string& device) {
            return std::make_unique<TUnsteadySector>(MakeCdExtractor(device), unsteadySector);
        };
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Mp3"));
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QVERIFY2((*m_dialogs)->Exceptions().isEmpty(),
             qPrintable((*m_dialogs)->Exceptions().join("\n")));
    QCOMPARE(form->LblProgress->Caption(), label);
    const QStringList names{"1. One.mp3", "2. Two.mp3", "3. Three.mp3"};
    QCOMPARE(FilesBelow(m_out), QStringList({"Ann - Best/" + names[0], "Ann - Best/" + names[1],
                                             "Ann - Best/" + names[2]}) +
                                    SheetAndLog);
    const QString log = ReadText(form->Verify()->LogPath());
    for (int i = 0; i < 3; ++i) {
        // The first read's CRC is the disc's; the second's is told beside it.
        const QString crc =
            QStringLiteral("%1")
                .arg(Crc32Of(CdTrackSamples(i, TrackSectors)), 8, 16, QLatin1Char('0'))
                .toUpper();
        QVERIFY2(log.contains(names[i] + "\n  CRC32: " + crc + "\n"), qPrintable(log));
        const QString line = "\n  Seconda lettura: " + second[i] + " (CRC32 ";
        QVERIFY2(log.contains(line), qPrintable(log));
        QCOMPARE(log.contains(line + crc + ")"), second[i] == "copia verificata");
    }
    QCOMPARE(log.contains("Letture diverse (la copia può non essere esatta): tracce 2\n"),
             unsteadySector >= 0);
}

void TestRipperWindow::earlierLookUpIsDropped_data() {
    QTest::addColumn<bool>("scan");
    QTest::newRow("a new scan, then the button") << true;
    QTest::newRow("a new look-up") << false;
}

void TestRipperWindow::earlierLookUpIsDropped() {
    // The first look-up's read stalls; the second one's answer fills the
    // list, and the first answer, let go afterwards, changes nothing.
    QFETCH(bool, scan);
    TFormCdRipper* form = OpenWindow();
    form->BtnScanCD->click();
    m_server->HoldReads = true;
    form->BtnCdDbInfo->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->Holding(), 10000);
    m_server->HoldReads = false;
    m_server->Entry = "DTITLE=Bob / Other\r\nTTITLE0=Uno\r\nTTITLE1=Due\r\nTTITLE2=Tre\r\n.\r\n";
    if (scan) {
        form->BtnScanCD->click();
        QCOMPARE(form->CheckListTracce->Items(),
                 (QStringList{"Traccia 1", "Traccia 2", "Traccia 3"}));
        // The label no longer says a search is going.
        QCOMPARE(form->LblProgress->Caption(), QString());
        form->BtnCdDbInfo->click();
    } else {
        form->DiscData()->Lookup(TDiscLayout{}, [form] { return form->Cddb()->http_query(); });
    }
    const QStringList second{"Uno", "Due", "Tre"};
    QTRY_COMPARE_WITH_TIMEOUT(form->CheckListTracce->Items(), second, 10000);
    QVERIFY(!form->DiscData()->Busy());
    m_server->Release();
    QTest::qWait(300);
    QCOMPARE(form->CheckListTracce->Items(), second);
    QCOMPARE(form->Tracks().Values(0).Value("CDARTIST"), QStringLiteral("Bob"));
    QVERIFY(m_server->Paths.filter("/ws/2/").isEmpty());
}

void TestRipperWindow::clickDuringALookUpIsIgnored() {
    // A second click while CDDB is being asked neither asks again nor
    // moves on to MusicBrainz (which would know the disc too).
    m_server->MbStatus = 200;
    m_server->MbBody = MbAnswer({MbRelease("First", "2001", "GB")});
    TFormCdRipper* form = OpenWindow();
    form->BtnScanCD->click();
    m_server->HoldReads = true;
    form->BtnCdDbInfo->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->Holding(), 10000);
    QVERIFY(form->DiscData()->Busy());
    form->BtnCdDbInfo->click();
    form->BtnCdDbInfo->click();
    m_server->Release();
    QTRY_COMPARE_WITH_TIMEOUT(form->CheckListTracce->Items(), (QStringList{"One", "Two", "Three"}),
                              10000);
    QTRY_VERIFY_WITH_TIMEOUT(!form->DiscData()->Busy(), 10000);
    QTest::qWait(300);
    QCOMPARE(form->CheckListTracce->Items(), (QStringList{"One", "Two", "Three"}));
    QCOMPARE(m_server->CddbRequests, 2); // one query, one read
    QVERIFY(m_server->Paths.filter("/ws/2/").isEmpty());
    // Once it is over, the button asks again.
    form->BtnCdDbInfo->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->CddbRequests, 4, 10000);
}

void TestRipperWindow::noReleaseChosen_data() {
    QTest::addColumn<bool>("musicBrainzFirst");
    QTest::addColumn<bool>("cddbKnows");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("label");
    const QStringList scanned{"Traccia 1", "Traccia 2", "Traccia 3"};
    const QString noneChosen = "Nessuna edizione scelta";
    QTest::newRow("after CDDB found nothing") << false << false << scanned << noneChosen;
    QTest::newRow("first, then CDDB finds nothing") << true << false << scanned << noneChosen;
    // CDDB, asked after the cancel, fills the list, and the label says so.
    QTest::newRow("first, then CDDB knows it")
        << true << true << QStringList{"One", "Two", "Three"} << "CDDB: disco trovato";
}

void TestRipperWindow::noReleaseChosen() {
    QFETCH(bool, musicBrainzFirst);
    QFETCH(bool, cddbKnows);
    QFETCH(QStringList, list);
    QFETCH(QString, label);
    if (!cddbKnows)
        m_server->QueryAnswer = "202 No match for disc ID 0c000603.\r\n";
    m_server->MbStatus = 200;
    m_server->MbBody =
        MbAnswer({MbRelease("First", "2001", "GB"), MbRelease("Second", "1999", "US")});
    TFormCdRipper* form = OpenWindow();
    ConfigWriteBool(Settings::MusicBrainz, Settings::MusicBrainzFirst, musicBrainzFirst);
    int offered = 0;
    form->DiscData()->ChooseRelease = [&offered](const QList<TMbRelease>&) {
        ++offered;
        return -1; // "Annulla"
    };
    form->BtnScanCD->click();
    form->BtnCdDbInfo->click();
    QTRY_VERIFY_WITH_TIMEOUT(offered == 1 && !form->DiscData()->Busy(), 10000);
    QCOMPARE(form->CheckListTracce->Items(), list);
    QCOMPARE(m_server->CddbRequests, cddbKnows ? 2 : 1);
    QCOMPARE(form->LblProgress->Caption(), label);
    SaveShot(form, "5-none-chosen");
}

void TestRipperWindow::cddbWithoutEntryAsksMusicBrainz_data() {
    // CDDB answers, but gives no entry of the disc: MusicBrainz is asked,
    // and the label does not say CDDB found it.
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<int>("cddbRequests");
    QTest::newRow("the read: entry not found")
        << QByteArray("200 jazz 0c000603 Ann / Best\r\n")
        << QByteArray("401 jazz 0c000603 No such CD entry in database.\r\n") << 2;
    QTest::newRow("inexact matches, none listed")
        << QByteArray("211 Found inexact matches, list follows\r\n.\r\n") << QByteArray() << 1;
}

void TestRipperWindow::cddbWithoutEntryAsksMusicBrainz() {
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, read);
    QFETCH(int, cddbRequests);
    m_server->QueryAnswer = query;
    m_server->ReadHead = read;
    m_server->Entry.clear();
    m_server->MbStatus = 200;
    m_server->MbBody = MbAnswer({MbRelease("First", "2001", "GB")});
    TFormCdRipper* form = OpenWindow();
    form->BtnScanCD->click();
    form->BtnCdDbInfo->click();
    QTRY_COMPARE_WITH_TIMEOUT(form->CheckListTracce->Items(),
                              (QStringList{"First 1", "First 2", "First 3"}), 10000);
    QVERIFY(!form->DiscData()->Busy());
    QCOMPARE(m_server->CddbRequests, cddbRequests);
    QCOMPARE(m_server->Paths.filter("/ws/2/").size(), 1);
    QCOMPARE(form->LblProgress->Caption(), QStringLiteral("MusicBrainz: edizioni trovate: 1"));
}

void TestRipperWindow::earlierDiscsTitlesStayOut() {
    // A disc looked up, then another scanned whose read the server refuses
    // and which MusicBrainz does not know: the CDDB record still holds the
    // first disc's entry, and its titles must not become the second's.
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form);
    m_server->ReadHead = "401 jazz 0c000603 No such CD entry in database.\r\n";
    m_server->Entry.clear();
    form->BtnScanCD->click();
    form->BtnCdDbInfo->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form->DiscData()->Busy() && m_server->CddbRequests == 4, 10000);
    QCOMPARE(form->CheckListTracce->Items(), (QStringList{"Traccia 1", "Traccia 2", "Traccia 3"}));
    QCOMPARE(form->LblProgress->Caption(), QStringLiteral("Nessuna fonte conosce questo disco"));
}

void TestRipperWindow::failedSourceIsNotUnknownDisc_data() {
    // The end of a look-up that found nothing: a source that could not be
    // asked does not make the disc unknown.
    QTest::addColumn<bool>("cddbReached");
    QTest::addColumn<int>("mbStatus");
    QTest::addColumn<QString>("label");
    // Each source is named with what it said.
    QTest::newRow("neither knows it") << true << 404 << "Nessuna fonte conosce questo disco";
    QTest::newRow("MusicBrainz busy, CDDB no match")
        << true << 503
        << "Ricerca del disco non riuscita (CDDB: disco non presente; MusicBrainz: il server è "
           "occupato)";
    QTest::newRow("CDDB unreachable, MusicBrainz no match")
        << false << 404
        << "Ricerca del disco non riuscita (CDDB: connessione rifiutata dal server; "
           "MusicBrainz: disco non presente)";
}

void TestRipperWindow::failedSourceIsNotUnknownDisc() {
    QFETCH(bool, cddbReached);
    QFETCH(int, mbStatus);
    QFETCH(QString, label);
    m_server->QueryAnswer = "202 No match for disc ID 0c000603.\r\n";
    m_server->MbStatus = mbStatus;
    TFormCdRipper* form = OpenWindow();
    form->DiscData()->MusicBrainz().SetMaxRetryWaitMs(0);
    if (!cddbReached) {
        // A port nobody listens on: the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        ConfigWriteString(Settings::Cddb, Settings::CddbPort, QString::number(port));
    }
    form->BtnScanCD->click();
    form->BtnCdDbInfo->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form->DiscData()->Busy(), 10000);
    QCOMPARE(m_server->Paths.filter("/ws/2/").size(), mbStatus == 503 ? 2 : 1);
    QCOMPARE(m_server->CddbRequests, cddbReached ? 1 : 0);
    QCOMPARE(form->LblProgress->Caption(), label);
    QCOMPARE(form->CheckListTracce->Items(), (QStringList{"Traccia 1", "Traccia 2", "Traccia 3"}));
    // The text ends before the start button; one too long for its space is
    // cut there and whole in the tooltip.
    TLabel* status = form->LblProgress;
    QVERIFY(status->geometry().right() < form->BtnProcessaCD->geometry().left());
    QVERIFY(status->fontMetrics().horizontalAdvance(status->ShownText()) <= status->width());
    QCOMPARE(status->Elided(), status->fontMetrics().horizontalAdvance(label) > status->width());
    if (status->Elided())
        QCOMPARE(status->ToolTipText(), label);
}

void TestRipperWindow::compilationInOneFolder() {
    // A release of a band with a guest on its first track, ripped to Ogg
    // with the artist in the file names: one folder for the album, named
    // after the band like its sheet, and the guest's name on its file, its
    // tags and its line of the sheet.
    m_server->QueryAnswer = "202 No match for disc ID 0c000603.\r\n";
    m_server->MbStatus = 200;
    m_server->MbBody = MbAnswer({MbRelease("First", "2001", "GB", 1)});
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form, "First 1");
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Ogg"));
    form->EditFormatoFile->setCurrentText("[TrackNumber]. [CdArtist] - [TrackTitle]");
    form->EditDirectory->setText(m_out);
    form->CheckListTracce->setCurrentRow(0);
    QCOMPARE(form->TagArtista->Text(), QStringLiteral("Guest"));
    RunToEnd(form);
    const QStringList names{"1. Guest - First 1.ogg", "2. Band - First 2.ogg",
                            "3. Band - First 3.ogg"};
    QStringList expected;
    for (const QString& name : names)
        expected << "Band - First/" + name;
    expected << "Band - First/Band - First.cue"
             << "Band - First/Band - First.log";
    QCOMPARE(FilesBelow(m_out), expected);
    const QString folder = m_out + "/Band - First/";

    // The Vorbis comments, read by another tool: the album's artist in
    // every file, beside the guest's name on the guest's track.
    if (!QStandardPaths::findExecutable("vorbiscomment").isEmpty()) {
        for (int i = 0; i < 3; ++i) {
            QProcess tool;
            tool.start("vorbiscomment", {"-l", folder + names[i]});
            QVERIFY(tool.waitForFinished(30000) && tool.exitCode() == 0);
            const QStringList comments =
                QString::fromUtf8(tool.readAllStandardOutput()).split('\n');
            QVERIFY2(comments.contains(i == 0 ? "ARTIST=Guest" : "ARTIST=Band"),
                     qPrintable(comments.join('|')));
            QVERIFY(comments.contains("ALBUMARTIST=Band"));
            QCOMPARE(comments.filter("ALBUMARTIST=").size(), 1);
        }
    }

    // The sheet: the band is the disc's performer, the guest its track's.
    const QString sheet = ReadText(folder + "Band - First.cue");
    QVERIFY2(sheet.startsWith("REM GENRE rock\r\nREM DATE 2001\r\n"), qPrintable(sheet));
    QVERIFY2(sheet.contains("\r\nPERFORMER \"Band\"\r\nTITLE \"First\"\r\n"), qPrintable(sheet));
    QVERIFY2(sheet.contains("TITLE \"First 1\"\r\n    PERFORMER \"Guest\"\r\n"), qPrintable(sheet));
    QVERIFY(ReadText(folder + "Band - First.log").contains("Band"));
    // libcdio reads the sheet (through a companion image of its name).
    QVERIFY(QFile::copy(m_home->path() + "disc/disc.bin", folder + "Band - First.bin"));
    CdIo_t* cdio = cdio_open_cue(QFile::encodeName(folder + "Band - First.cue").constData());
    QVERIFY(cdio != nullptr);
    const auto closer = qScopeGuard([cdio] { cdio_destroy(cdio); });
    QCOMPARE(int(cdio_get_num_tracks(cdio)), 3);
    cdtext_t* text = cdio_get_cdtext(cdio);
    QVERIFY(text != nullptr);
    const QStringList performers{"Band", "Guest", "Band", "Band"};
    for (int t = 0; t <= 3; ++t)
        QCOMPARE(QString::fromUtf8(cdtext_get_const(text, CDTEXT_FIELD_PERFORMER, track_t(t))),
                 performers[t]);
    QCOMPARE(QString::fromUtf8(cdtext_get_const(text, CDTEXT_FIELD_TITLE, 1)),
             QStringLiteral("First 1"));
}

void TestRipperWindow::lookUpDroppedWhileChoosing() {
    // The look-up is dropped while the list of releases is open (the
    // window closes under it): the release picked fills nothing.
    m_server->MbStatus = 200;
    m_server->MbBody =
        MbAnswer({MbRelease("First", "2001", "GB"), MbRelease("Second", "1999", "US")});
    TFormCdRipper* form = OpenWindow();
    ConfigWriteBool(Settings::MusicBrainz, Settings::MusicBrainzFirst, true);
    int offered = 0;
    form->DiscData()->ChooseRelease = [&](const QList<TMbRelease>&) {
        ++offered;
        form->DiscData()->Cancel();
        return 1;
    };
    QSignalSpy filled(form->DiscData(), &TRipDiscData::Filled);
    form->BtnScanCD->click();
    form->BtnCdDbInfo->click();
    QTRY_COMPARE_WITH_TIMEOUT(offered, 1, 10000);
    QVERIFY(!form->DiscData()->Busy());
    QCOMPARE(filled.count(), 0);
    QCOMPARE(form->CheckListTracce->Items(), (QStringList{"Traccia 1", "Traccia 2", "Traccia 3"}));
    QCOMPARE(m_server->CddbRequests, 0);
}

void TestRipperWindow::cddbMatchesAreOffered_data() {
    // A list of inexact matches is offered in the list of releases; the one
    // chosen is read. A single match is read without asking.
    QTest::addColumn<QByteArray>("matches");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QStringList>("offered"); // the titles shown, empty for no list
    QTest::addColumn<QString>("read");        // the read's category and id, empty for none
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("label");
    const QByteArray three = "jazz 0c000603 Ann / Best\r\nmisc 0c0006aa Ann / Best (live)\r\n"
                             "rock 0c0006bb Other / Disc\r\n";
    const QStringList titles{"Best", "Best (live)", "Disc"};
    const QStringList entry{"One", "Two", "Three"};
    const QStringList scanned{"Traccia 1", "Traccia 2", "Traccia 3"};
    QTest::newRow("the second of three")
        << three << 1 << titles << "misc+0c0006aa" << entry << "CDDB: disco trovato";
    QTest::newRow("the third of three")
        << three << 2 << titles << "rock+0c0006bb" << entry << "CDDB: disco trovato";
    QTest::newRow("one match") << QByteArray("rock 0c0006bb Other / Disc\r\n") << 0 << QStringList{}
                               << "rock+0c0006bb" << entry << "CDDB: disco trovato";
    // None taken: MusicBrainz (which does not know it) is asked.
    QTest::newRow("none of them") << three << -1 << titles << "" << scanned
                                  << "Nessuna edizione scelta";
}

void TestRipperWindow::cddbMatchesAreOffered() {
    QFETCH(QByteArray, matches);
    QFETCH(int, chosen);
    QFETCH(QStringList, offered);
    QFETCH(QString, read);
    QFETCH(QStringList, list);
    QFETCH(QString, label);
    m_server->QueryAnswer =
        "211 Found inexact matches, list follows (until terminating `.')\r\n" + matches + ".\r\n";
    TFormCdRipper* form = OpenWindow();
    QStringList shown;
    int offers = 0;
    form->DiscData()->ChooseRelease = [&](const QList<TMbRelease>& rows) {
        ++offers;
        for (const TMbRelease& r : rows)
            shown << r.Title;
        return chosen;
    };
    form->BtnScanCD->click();
    form->BtnCdDbInfo->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form->DiscData()->Busy() && form->LblProgress->Caption() == label,
                             10000);
    QCOMPARE(offers, offered.isEmpty() ? 0 : 1);
    QCOMPARE(shown, offered);
    QCOMPARE(form->CheckListTracce->Items(), list);
    const QStringList reads = m_server->Paths.filter("cddb+read");
    QCOMPARE(reads.size(), read.isEmpty() ? 0 : 1);
    if (!read.isEmpty())
        QVERIFY2(reads[0].contains("cmd=cddb+read+" + read + "&"), qPrintable(reads[0]));
    QCOMPARE(m_server->Paths.filter("/ws/2/").size(), read.isEmpty() ? 1 : 0);
}

void TestRipperWindow::cddbQueryErrorEndsCddb_data() {
    // An error to the query sends no read (which would take the category
    // of the disc looked up before, and its titles); MusicBrainz is asked,
    // and the end names CDDB's reason.
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("reason");
    QTest::newRow("500") << QByteArray(
                                "500 Command syntax error: incorrect number of arguments.\r\n")
                         << "il server ha risposto \"500 Command syntax error: incorrect number "
                            "of arguments.\"";
    QTest::newRow("a web page") << QByteArray(
                                       "<!DOCTYPE html>\r\n<html><body>Welcome</body></html>\r\n")
                                << "la risposta non è del protocollo CDDB (\"<!DOCTYPE html>\")";
    QTest::newRow("403") << QByteArray("403 Database entry is corrupt.\r\n")
                         << "il server ha risposto \"403 Database entry is corrupt.\"";
}

void TestRipperWindow::cddbQueryErrorEndsCddb() {
    QFETCH(QByteArray, query);
    QFETCH(QString, reason);
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form);
    QCOMPARE(m_server->CddbRequests, 2);
    // The same disc again, and now the server fails the query.
    form->BtnScanCD->click();
    m_server->QueryAnswer = query;
    form->BtnCdDbInfo->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form->DiscData()->Busy() && m_server->Paths.filter("/ws/2/").size(),
                             10000);
    QTest::qWait(100);
    QCOMPARE(m_server->CddbRequests, 3);
    QCOMPARE(form->CheckListTracce->Items(), (QStringList{"Traccia 1", "Traccia 2", "Traccia 3"}));
    QCOMPARE(form->LblProgress->Caption(), "Ricerca del disco non riuscita (CDDB: " + reason +
                                               "; MusicBrainz: disco non presente)");
}

void TestRipperWindow::shortAudioBeforeDataAsksMusicBrainz() {
    // Two seconds of audio, then a data track: CDDB does not know the disc
    // and MusicBrainz is asked with the audio as the image lays it out.
    m_server->QueryAnswer = "202 No match for disc ID 02000302.\r\n";
    m_server->MbStatus = 200;
    m_server->MbBody = MbAnswer({MbRelease("First", "2001", "GB")});
    const QString cue = WriteCdImage(m_home->path() + "disc", "disc", {{TrackSectors}, 300});
    ConfigInit("Lorimel");
    ConfigWriteString(Settings::Ripper, Settings::Device, cue);
    ConfigWriteString(Settings::Cddb, Settings::CddbServer, "127.0.0.1");
    ConfigWriteString(Settings::Cddb, Settings::CddbPort, QString::number(m_server->Port()));
    ConfigWriteString(Settings::MusicBrainz, Settings::MusicBrainzServer,
                      "http://127.0.0.1:" + QString::number(m_server->Port()));
    ApplyRipperDeviceSetting();
    auto* form = new TFormCdRipper;
    m_form = form;
    form->DiscData()->MusicBrainz().SetMinIntervalMs(0);
    form->show();
    form->BtnScanCD->click();
    form->BtnCdDbInfo->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form->DiscData()->Busy(), 10000);
    const QStringList asked = m_server->Paths.filter("/ws/2/");
    QCOMPARE(asked.size(), 1);
    // One audio track from 150 to the data track's start.
    QVERIFY2(asked[0].contains("toc=1+1+" + QString::number(150 + TrackSectors) + "+150&"),
             qPrintable(asked[0]));
    QCOMPARE(form->LblProgress->Caption(), QStringLiteral("MusicBrainz: edizioni trovate: 1"));
}

namespace {

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Files below a folder whose name starts with a dot: hidden, or a
// temporary file left behind.
QStringList HiddenBelow(const QString& folder) {
    QStringList hidden;
    for (const QString& file : FilesBelow(folder))
        for (const QString& part : file.split('/'))
            if (part.startsWith('.'))
                hidden << file;
    return hidden;
}

// A small file system of its own (a tmpfs mounted here), so that a full
// disk or a read-only one can be met for real. Needs root; Mounted() tells.
class TSmallDisk {
public:
    TSmallDisk(const QString& folder, const QString& size) : m_folder(folder) {
        QDir().mkpath(folder);
        if (::geteuid() != 0)
            return;
        m_mounted = Run({"-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder});
    }
    ~TSmallDisk() {
        if (m_mounted)
            QProcess::execute("umount", {"-l", m_folder});
    }
    bool Mounted() const { return m_mounted; }
    // Fills the disk until `bytes` are left free.
    bool LeaveFree(qint64 bytes) {
        const qint64 free = QStorageInfo(m_folder).bytesAvailable();
        QFile filler(m_folder + "/filler");
        if (free < bytes || !filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'f');
        for (qint64 left = free - bytes; left > 0; left -= block.size())
            if (filler.write(block.constData(), std::min<qint64>(left, block.size())) < 0)
                return false;
        filler.close();
        return QStorageInfo(m_folder).bytesAvailable() <= bytes;
    }
    bool MakeReadOnly() { return Run({"-o", "remount,ro", m_folder}); }

private:
    static bool Run(const QStringList& arguments) {
        return QProcess::execute("mount", arguments) == 0;
    }
    QString m_folder;
    bool m_mounted = false;
};

} // namespace

void TestRipperWindow::existingFilesStayUnlessReplaced_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("keepWav");       // an encoded format's WAV is kept
    QTest::addColumn<QStringList>("before"); // files there before the run
    QTest::addColumn<int>("replaceRow");     // the line switched to "replace"; -1 none
    QTest::addColumn<QStringList>("made");   // new files, besides those before
    // A second run into the same folder keeps the first one's tracks, sheet
    // and log.
    QTest::newRow("an earlier rip")
        << "Wav" << true
        << QStringList{"1. One.wav", "2. Two.wav", "3. Three.wav", "Ann - Best.cue",
                       "Ann - Best.log"}
        << -1
        << QStringList{"1. One (2).wav", "2. Two (2).wav", "3. Three (2).wav", "Ann - Best (2).cue",
                       "Ann - Best (2).log"};
    // The WAV an MP3 run extracts first never takes a name of the folder.
    QTest::newRow("the user's file at an MP3's WAV name")
        << "Mp3" << false << QStringList{"1. One.wav"} << -1
        << QStringList{"1. One.mp3", "2. Two.mp3", "3. Three.mp3", "Ann - Best.cue",
                       "Ann - Best.log"};
    QTest::newRow("replaced where the user chose it")
        << "Mp3" << false << QStringList{"2. Two.mp3", "3. Three.mp3"} << 1
        << QStringList{"1. One.mp3", "3. Three (2).mp3", "Ann - Best.cue", "Ann - Best.log"};
    // A kept WAV is one of the line's files: the list names it, and only
    // the user's choice replaces it.
    const QStringList kept{"1. One.mp3",   "1. One.wav",     "3. Three.mp3",
                           "3. Three.wav", "Ann - Best.cue", "Ann - Best.log"};
    QTest::newRow("a kept WAV's name taken")
        << "Mp3" << true << QStringList{"2. Two.wav"} << -1
        << kept + QStringList{"2. Two (2).mp3", "2. Two (2).wav"};
    QTest::newRow("a kept WAV replaced where the user chose it")
        << "Mp3" << true << QStringList{"2. Two.wav"} << 1 << kept + QStringList{"2. Two.mp3"};
    QTest::newRow("flac replaced where the user chose it")
        << "Flac" << false << QStringList{"2. Two.flac", "3. Three.flac"} << 1
        << QStringList{"1. One.flac", "3. Three (2).flac", "Ann - Best.cue", "Ann - Best.log"};
    QTest::newRow("an opus rip's kept WAV's name taken")
        << "Opus" << true << QStringList{"2. Two.wav"} << -1
        << QStringList{"1. One.opus",   "1. One.wav",   "2. Two (2).opus", "2. Two (2).wav",
                       "3. Three.opus", "3. Three.wav", "Ann - Best.cue",  "Ann - Best.log"};
    QTest::newRow("both files of a kept WAV's line taken")
        << "Ogg" << true << QStringList{"2. Two.ogg", "2. Two.wav"} << -1
        << QStringList{"1. One.ogg",   "1. One.wav",   "2. Two (2).ogg", "2. Two (2).wav",
                       "3. Three.ogg", "3. Three.wav", "Ann - Best.cue", "Ann - Best.log"};
}

void TestRipperWindow::existingFilesStayUnlessReplaced() {
    QFETCH(QString, format);
    QFETCH(bool, keepWav);
    QFETCH(QStringList, before);
    QFETCH(int, replaceRow);
    QFETCH(QStringList, made);
    const QString folder = m_out + "/Ann - Best/";
    for (const QString& file : before)
        WriteBytes(folder + file, "earlier " + file.toUtf8());
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText(format));
    if (form->ChkDeleteWav->isEnabled())
        form->ChkDeleteWav->setChecked(!keepWav);
    form->EditDirectory->setText(m_out);
    QSignalSpy verified(form->Verify(), &TRipVerify::Done);
    TAutoConfirm confirm([replaceRow](TFormListaFiles* list) {
        if (replaceRow < 0)
            return;
        list->CheckListFiles->setCurrentRow(replaceRow);
        QVERIFY(list->BtnSostituisci->isEnabled());
        list->BtnSostituisci->click();
    });
    form->BtnProcessaCD->click();
    QCOMPARE(confirm.Lists.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(form->Worker() && form->Worker()->isFinished(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(verified.count(), 1, 20000);
    QVERIFY2((*m_dialogs)->Exceptions().isEmpty() && (*m_dialogs)->Messages().isEmpty(),
             qPrintable((*m_dialogs)->Exceptions().join("\n")));
    // The list named every file of a line that was there, each under its
    // real name.
    const QStringList shown = confirm.Lists.first();
    for (int i = 0; i < 3; ++i) {
        const QString stem = QStringList{"1. One", "2. Two", "3. Three"}[i];
        QStringList taken;
        for (const QString& ext : {format.toLower(), QStringLiteral("wav")})
            if (before.contains(stem + "." + ext) && !taken.contains(stem + "." + ext) &&
                (ext == format.toLower() || keepWav))
                taken << stem + "." + ext;
        QVERIFY2(!shown[i].contains("." + format), qPrintable(shown[i]));
        QCOMPARE(shown[i].contains(taken.size() > 1 ? "esistono già" : "esiste già"),
                 !taken.isEmpty());
        for (const QString& file : taken)
            QVERIFY2(shown[i].contains('"' + file + '"'), qPrintable(shown[i]));
    }
    QStringList expected;
    for (const QString& file : before + made)
        if (!expected.contains("Ann - Best/" + file))
            expected << "Ann - Best/" + file;
    expected.sort();
    QCOMPARE(FilesBelow(m_out), expected);
    // What was there stays as it was, except where the user chose otherwise.
    for (int i = 0; i < before.size(); ++i) {
        const bool replaced =
            replaceRow >= 0 && before[i].startsWith(QString::number(replaceRow + 1) + ".");
        QCOMPARE(ReadBytes(folder + before[i]) == "earlier " + before[i].toUtf8(), !replaced);
    }
    if (replaceRow >= 0 && before[0].endsWith(".mp3")) {
        TAudioInfo info;
        info.ReadFile((folder + before[0]).toStdString());
        QVERIFY(info.Header.Valid);
    }
}

void TestRipperWindow::keptFilesOnEveryPath_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("keepWav");
    QTest::addColumn<QStringList>("before");   // files there before the run
    QTest::addColumn<QStringList>("renames");  // "row:name" through the save dialog
    QTest::addColumn<QStringList>("appear");   // files made once the list is shown
    QTest::addColumn<QStringList>("replaced"); // of those before, the ones replaced
    QTest::addColumn<QStringList>("files");    // every file afterwards, sheet and log aside
    QTest::addColumn<QStringList>("sheet");    // the files the sheet names
    const QStringList rest{"2. Two.mp3", "2. Two.wav", "3. Three.mp3", "3. Three.wav"};
    // The dialog asked about the MP3 alone: the WAV that is there stays.
    QTest::newRow("renamed onto a kept WAV's name")
        << "Mp3" << true << QStringList{"X.wav"} << QStringList{"0:X.mp3"} << QStringList{}
        << QStringList{} << QStringList{"X.wav", "X (2).mp3", "X (2).wav"} + rest
        << QStringList{"X (2).mp3", "2. Two.mp3", "3. Three.mp3"};
    // The first line replaces the file the dialog asked about; the second
    // may not replace the first one's track.
    QTest::newRow("two lines renamed to one existing name")
        << "Mp3" << false << QStringList{"X.mp3"} << QStringList{"0:X.mp3", "1:X.mp3"}
        << QStringList{} << QStringList{"X.mp3"}
        << QStringList{"X.mp3", "X (2).mp3", "3. Three.mp3"}
        << QStringList{"X.mp3", "X (2).mp3", "3. Three.mp3"};
    QTest::newRow("a WAV made there after the list")
        << "Mp3" << true << QStringList{} << QStringList{} << QStringList{"1. One.wav"}
        << QStringList{} << QStringList{"1. One.wav", "1. One (2).mp3", "1. One (2).wav"} + rest
        << QStringList{"1. One (2).mp3", "2. Two.mp3", "3. Three.mp3"};
    // Without the Ogg plug-in each track keeps its WAV, which never
    // replaces one that is there.
    QTest::newRow("no Ogg plug-in, a WAV there")
        << "Ogg" << false << QStringList{"1. One.wav"} << QStringList{} << QStringList{}
        << QStringList{}
        << QStringList{"1. One.wav", "1. One (2).wav", "2. Two.wav", "3. Three.wav"}
        << QStringList{"1. One (2).wav", "2. Two.wav", "3. Three.wav"};
}

void TestRipperWindow::keptFilesOnEveryPath() {
    QFETCH(QString, format);
    QFETCH(bool, keepWav);
    QFETCH(QStringList, before);
    QFETCH(QStringList, renames);
    QFETCH(QStringList, appear);
    QFETCH(QStringList, replaced);
    QFETCH(QStringList, files);
    QFETCH(QStringList, sheet);
    const QString folder = m_out + "/Ann - Best/";
    for (const QString& file : before + appear)
        WriteBytes(folder + file, "earlier " + file.toUtf8());
    for (const QString& file : appear)
        QVERIFY(QFile::remove(folder + file));
    // What a crashed run left: an old temporary file goes, a fresh one (a
    // writer at work) stays.
    const QString stale = folder + ".lorimel-Ab12Cd";
    const QString fresh = folder + ".oggvorbis-Ef34Gh";
    WriteBytes(stale, "left");
    WriteBytes(fresh, "busy");
    {
        QFile old(stale);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                QFileDevice::FileModificationTime));
    }
    TFormCdRipper* form = OpenWindow();
    if (format == "Ogg" && !keepWav)
        form->OggLibraryFolders = QStringList{m_home->path() + "no-plug-in/"};
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText(format));
    form->ChkDeleteWav->setChecked(!keepWav);
    form->EditDirectory->setText(m_out);
    QSignalSpy verified(form->Verify(), &TRipVerify::Done);
    TAutoConfirm confirm([&](TFormListaFiles* list) {
        for (const QString& rename : renames) {
            (*m_dialogs)->QueueSaveAnswer(folder + rename.section(':', 1));
            list->CheckListFilesDblClick(rename.section(':', 0, 0).toInt());
        }
        for (const QString& file : appear)
            WriteBytes(folder + file, "earlier " + file.toUtf8());
    });
    form->BtnProcessaCD->click();
    QCOMPARE(confirm.Lists.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(form->Worker() && form->Worker()->isFinished(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(verified.count(), 1, 20000);
    QVERIFY2((*m_dialogs)->Exceptions().isEmpty(),
             qPrintable((*m_dialogs)->Exceptions().join("\n")));
    // No track failed (the missing plug-in is told, nothing else).
    for (const TMessageBoxCall& box : (*m_dialogs)->Messages())
        QVERIFY2(box.text.contains("libOggVorbis.so"), qPrintable(box.text));
    QStringList expected;
    for (const QString& file : files + QStringList{"Ann - Best.cue", "Ann - Best.log"})
        expected << "Ann - Best/" + file;
    expected << "Ann - Best/" + QFileInfo(fresh).fileName();
    expected.sort();
    QCOMPARE(FilesBelow(m_out), expected);
    for (const QString& file : before + appear)
        QCOMPARE(ReadBytes(folder + file) == "earlier " + file.toUtf8(), !replaced.contains(file));
    // The sheet and the log name each track's file that stands, once.
    const QString cue = ReadText(form->Verify()->SheetPath());
    const QString log = ReadText(form->Verify()->LogPath());
    QCOMPARE(cue.count("FILE \""), sheet.size());
    for (const QString& file : sheet) {
        QVERIFY2(cue.contains("FILE \"" + file + "\""), qPrintable(cue));
        QVERIFY2(log.contains(file + "\n"), qPrintable(log));
    }
}

void TestRipperWindow::unreadableTracksAreToldOnce() {
    // The image ends ten sectors into the first track. The two after it
    // are known unreadable from the scan on and cannot be ticked; the first
    // keeps the ten sectors the image holds and counts the rest as read
    // errors, as a drive's unreadable sectors are counted, and nothing is
    // told twice.
    TFormCdRipper* form = OpenWindow();
    QFile bin(m_home->path() + "disc/disc.bin");
    QVERIFY(bin.resize(qint64(10) * kCdSectorBytes));
    form->BtnScanCD->click();
    const QString unreadable = "Traccia %1 (illeggibile: inizia oltre la fine dei dati)";
    QCOMPARE(form->CheckListTracce->Items(),
             (QStringList{"Traccia 1", unreadable.arg(2), unreadable.arg(3)}));
    for (int i = 0; i < 3; ++i)
        form->CheckListTracce->setChecked(i, true);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QVERIFY2((*m_dialogs)->Messages().isEmpty(),
             qPrintable((*m_dialogs)->Messages().value(0).text));
    const QString log = ReadText(form->Verify()->LogPath());
    QVERIFY2(log.contains("Errori di lettura: 140\n"), qPrintable(log));
    QVERIFY2(!log.contains("2. Traccia 2") && !log.contains("3. Traccia 3"), qPrintable(log));
}

void TestRipperWindow::discGoneAfterTheScanFails() {
    // The image is taken away between the scan and the run: every ticked
    // track fails with the cause, told once, and the run never reads as
    // finished.
    TFormCdRipper* form = OpenWindow();
    form->BtnScanCD->click();
    for (int i = 0; i < 3; ++i)
        form->CheckListTracce->setChecked(i, true);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    form->EditDirectory->setText(m_out);
    QVERIFY(QFile::rename(m_home->path() + "disc/disc.bin", m_home->path() + "disc/away.bin"));
    RunToEnd(form);
    QCOMPARE((*m_dialogs)->Messages().size(), 1);
    const QString box = (*m_dialogs)->Messages().first().text;
    QVERIFY2(box.startsWith("Traccia 1 non estratta: "), qPrintable(box));
    const QString status = form->LblProgress->Caption();
    QVERIFY2(!status.contains("terminata") && status.contains("non estratta: "),
             qPrintable(status));
}

void TestRipperWindow::ripWithoutLookUpNamesEveryTrack_data() {
    QTest::addColumn<QByteArray>("entry"); // empty: no look-up
    QTest::addColumn<QString>("filePattern");
    QTest::addColumn<QStringList>("files");
    const QString unknown = "Artista sconosciuto - Album sconosciuto/";
    QTest::newRow("scan alone") << QByteArray() << "[TrackNumber]. [TrackTitle]"
                                << QStringList{
                                       unknown + "1. Traccia 1.wav", unknown + "2. Traccia 2.wav",
                                       unknown + "3. Traccia 3.wav",
                                       unknown + "Artista sconosciuto - Album sconosciuto.cue",
                                       unknown + "Artista sconosciuto - Album sconosciuto.log"};
    // Names from the disc data that would hide the files.
    QTest::newRow("dotted disc data")
        << QByteArray("DTITLE=.Ann / .Best\r\nTTITLE0=.One\r\nTTITLE1=..\r\nTTITLE2=\r\n.\r\n")
        << "[TrackTitle]"
        << QStringList{"_Ann - .Best/_Ann - .Best.cue", "_Ann - .Best/_Ann - .Best.log",
                       "_Ann - .Best/_One.wav", "_Ann - .Best/__.wav",
                       "_Ann - .Best/Traccia 3.wav"};
}

void TestRipperWindow::ripWithoutLookUpNamesEveryTrack() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, filePattern);
    QFETCH(QStringList, files);
    TFormCdRipper* form = OpenWindow();
    form->BtnScanCD->click();
    for (int i = 0; i < 3; ++i)
        form->CheckListTracce->setChecked(i, true);
    if (!entry.isEmpty()) {
        m_server->Entry = entry;
        form->EditEmail->setText("me@example.org");
        form->BtnCdDbInfo->click();
        QTRY_COMPARE_WITH_TIMEOUT(form->CheckListTracce->Items().value(0), QStringLiteral(".One"),
                                  10000);
    } else {
        // The scan knows each track's number.
        form->CheckListTracce->setCurrentRow(2);
        QCOMPARE(form->TagTraccia->Text(), QStringLiteral("3"));
    }
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    form->EditFormatoFile->setCurrentText(filePattern);
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    files.sort();
    QCOMPARE(FilesBelow(m_out), files);
    QCOMPARE(HiddenBelow(m_out), QStringList());
    if (entry.isEmpty()) {
        // The sheet names what the files' names say.
        const QString sheet = ReadText(form->Verify()->SheetPath());
        for (const char* line : {"PERFORMER \"Artista sconosciuto\"", "TITLE \"Album sconosciuto\"",
                                 "TITLE \"Traccia 1\"", "TITLE \"Traccia 3\""})
            QVERIFY2(sheet.contains(line), qPrintable(sheet));
    }
}

void TestRipperWindow::foldersOnlyOnConfirmation() {
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    form->EditDirectory->setText(m_out);
    {
        TAutoConfirm cancel({}, true);
        form->BtnProcessaCD->click();
        QCOMPARE(cancel.Lists.size(), 1);
    }
    QVERIFY(!form->Worker());
    QVERIFY(!QFileInfo::exists(m_out));
    // "~" is the home folder.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home->path() + "home"));
    const auto restore = qScopeGuard([&home] { qputenv("HOME", home); });
    form->EditDirectory->setText("~/rips");
    RunToEnd(form);
    QCOMPARE(FilesBelow(m_home->path() + "home/rips").size(), 5);
    QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/~"));
}

void TestRipperWindow::longTitlesRipToOgg() {
    // Two identical titles as long as a name may be: the Ogg files, the
    // second numbered, both fit; nothing is left behind.
    const QByteArray title(300, 'a');
    m_server->Entry = "DTITLE=Ann / Best\r\nTTITLE0=" + title + "\r\nTTITLE1=" + title +
                      "\r\nTTITLE2=Three\r\n.\r\n";
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form, QString::fromLatin1(title));
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Ogg"));
    form->EditFormatoFile->setCurrentText("[TrackTitle]");
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QVERIFY2((*m_dialogs)->Exceptions().isEmpty() && (*m_dialogs)->Messages().isEmpty(),
             qPrintable((*m_dialogs)->Exceptions().join("\n")));
    const QString a251(251, 'a');
    const QString a247(247, 'a');
    QStringList expected{"Ann - Best/" + a247 + " (2).ogg", "Ann - Best/" + a251 + ".ogg",
                         "Ann - Best/Three.ogg"};
    expected += SheetAndLog;
    expected.sort();
    QCOMPARE(FilesBelow(m_out), expected);
    // Every track is in the sheet.
    const QString sheet = ReadText(form->Verify()->SheetPath());
    QVERIFY2(sheet.contains(" (2).ogg\"") && sheet.contains("Three.ogg"), qPrintable(sheet));
}

void TestRipperWindow::fileFailuresTellTheirCause_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<qint64>("free"); // bytes left on the disk; -1: read-only
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("cause");
    const qint64 wav = 44 + TrackSectors * kCdSectorBytes;
    // Room for the first track and the sheet and log, then the disk is full.
    QTest::newRow("full disk, WAV")
        << "Wav" << wav + 24 * 1024
        << QStringList{"Ann - Best/1. One.wav", "Ann - Best/Ann - Best.cue",
                       "Ann - Best/Ann - Best.log"}
        << "spazio su disco esaurito";
    // Room for the first WAV but not for its MP3: no MP3 cut short stands
    // under its name, and no sheet or log names what is not there.
    QTest::newRow("full disk, MP3")
        << "Mp3" << wav + 12 * 1024 << QStringList{} << "spazio su disco esaurito";
    QTest::newRow("read-only folder") << "Wav" << qint64(-1) << QStringList{}
                                      << (::geteuid() == 0 ? "sola lettura" : "permesso negato");
}

void TestRipperWindow::fileFailuresTellTheirCause() {
    QFETCH(QString, format);
    QFETCH(qint64, free);
    QFETCH(QStringList, files);
    QFETCH(QString, cause);
    TSmallDisk disk(m_out, "2m");
    if (free >= 0 && !disk.Mounted())
        QSKIP("a full disk needs a tmpfs of its own, which only root can mount");
    QVERIFY(QDir().mkpath(m_out + "/Ann - Best"));
    if (free >= 0) {
        QVERIFY(disk.LeaveFree(free));
    } else if (disk.Mounted()) {
        QVERIFY(disk.MakeReadOnly());
    } else {
        QVERIFY(QFile::setPermissions(m_out + "/Ann - Best",
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText(format));
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QFile::remove(m_out + "/filler");
    QCOMPARE(FilesBelow(m_out), files);
    // One box for the run, with the real cause, on the window's thread.
    QCOMPARE((*m_dialogs)->Messages().size(), 1);
    QCOMPARE((*m_dialogs)->OffWindowThread(), QStringList());
    QVERIFY2((*m_dialogs)->Messages().first().text.contains(cause),
             qPrintable((*m_dialogs)->Messages().first().text));
    // What stands is whole: the first WAV, a sheet naming only it.
    if (!files.isEmpty()) {
        QCOMPARE(QFileInfo(m_out + "/" + files[0]).size(), 44 + TrackSectors * kCdSectorBytes);
        const QString sheet = ReadText(m_out + "/Ann - Best/Ann - Best.cue");
        QVERIFY2(sheet.contains("1. One.wav") && !sheet.contains("2. Two"), qPrintable(sheet));
        // The log names each track that failed with its cause, and so
        // does the end of the run, before the results of the others.
        const QString log = ReadText(m_out + "/Ann - Best/Ann - Best.log");
        QVERIFY2(log.contains("1. One.wav"), qPrintable(log));
        for (const QString& track : {QStringLiteral("02"), QStringLiteral("03")})
            QVERIFY2(log.contains("Traccia " + track + "\n  Non riuscita: " + cause + "\n"),
                     qPrintable(log));
        QVERIFY2(log.contains("\nTracce non riuscite: 2-3\n"), qPrintable(log));
        QVERIFY2(!log.contains("interrotta"), qPrintable(log));
        const QString status = form->LblProgress->Caption();
        QVERIFY2(
            status.startsWith(
                QStringLiteral("Tracce non riuscite: 2 (%1), 3 (%1) - AccurateRip").arg(cause)),
            qPrintable(status));
    } else {
        // The status line keeps the cause as well as the box.
        const QString status = form->LblProgress->Caption();
        QVERIFY2(
            status.startsWith("Nessuna traccia è stata scritta: niente foglio CUE né registro") &&
                status.contains(cause),
            qPrintable(status));
    }
    QFile::setPermissions(m_out + "/Ann - Best",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestRipperWindow::blankFormatKeepsTheAudio() {
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText(QString()));
    QCOMPARE(form->EditFormato->currentText(), QString());
    QVERIFY(!form->ChkDeleteWav->isEnabled());
    QVERIFY(!form->ChkDeleteWav->Checked());
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QCOMPARE(FilesBelow(m_out), QStringList({"Ann - Best/1. One.wav", "Ann - Best/2. Two.wav",
                                             "Ann - Best/3. Three.wav"}) +
                                    SheetAndLog);
    const QString sheet = ReadText(form->Verify()->SheetPath());
    QVERIFY2(sheet.contains("FILE \"3. Three.wav\" WAVE"), qPrintable(sheet));
}

void TestRipperWindow::nothingTickedStartsNothing_data() {
    QTest::addColumn<QList<int>>("ticked");
    QTest::newRow("no track") << QList<int>{};
    QTest::newRow("the data track alone") << QList<int>{3};
}

// "Avvia" with no track to make says so, and asks for no folder, shows no
// list and starts no run.
void TestRipperWindow::nothingTickedStartsNothing() {
    QFETCH(QList<int>, ticked);
    TFormCdRipper* form = OpenWindow(3, TrackSectors, 300);
    form->BtnScanCD->click();
    form->BtnNessuna->click();
    for (const int i : ticked)
        form->CheckListTracce->setChecked(i, true);
    form->EditDirectory->setText(QString());
    (*m_dialogs)->QueueFolderAnswer(m_out);
    TAutoConfirm confirm;
    form->BtnProcessaCD->click();
    QCOMPARE(form->LblProgress->Caption(), QStringLiteral("Nessuna traccia selezionata"));
    QVERIFY((*m_dialogs)->FolderRequests().isEmpty());
    QVERIFY(confirm.Lists.isEmpty());
    QVERIFY(!form->Worker());
    QCOMPARE(form->BtnProcessaCD->Caption(), QStringLiteral("Avvia"));
    QVERIFY(!QFileInfo::exists(m_out));
}

void TestRipperWindow::scanTicksEveryAudioTrack_data() {
    QTest::addColumn<int>("dataSectors");
    QTest::addColumn<int>("imageSectors"); // 0: the whole image
    QTest::addColumn<QList<bool>>("audio");
    QTest::newRow("audio only") << 0 << 0 << QList<bool>{true, true, true};
    QTest::newRow("a data track after the audio")
        << 300 << 0 << QList<bool>{true, true, true, false};
    QTest::newRow("an image ending in the second track")
        << 0 << 2 * TrackSectors - 50 << QList<bool>{true, true, false};
}

// A scan ticks every track there is sound on; the two buttons beside the
// list tick all of those, or none.
void TestRipperWindow::scanTicksEveryAudioTrack() {
    QFETCH(int, dataSectors);
    QFETCH(int, imageSectors);
    QFETCH(QList<bool>, audio);
    TFormCdRipper* form = OpenWindow(3, TrackSectors, dataSectors);
    if (imageSectors > 0) {
        QFile bin(m_home->path() + "disc/disc.bin");
        QVERIFY(bin.resize(qint64(imageSectors) * kCdSectorBytes));
    }
    const auto ticks = [form] {
        QList<bool> marks;
        for (int i = 0; i < form->CheckListTracce->count(); ++i)
            marks << form->CheckListTracce->Checked(i);
        return marks;
    };
    const QList<bool> none(audio.size(), false);
    form->BtnScanCD->click();
    QCOMPARE(ticks(), audio);
    form->BtnNessuna->click();
    QCOMPARE(ticks(), none);
    form->BtnSelezionaTutto->click();
    QCOMPARE(ticks(), audio);
    // Scanning again starts over from every audio track.
    form->BtnNessuna->click();
    form->BtnScanCD->click();
    QCOMPARE(ticks(), audio);
}

void TestRipperWindow::dataTrackIsNeverRipped() {
    TFormCdRipper* form = OpenWindow(3, TrackSectors, 300);
    form->BtnScanCD->click();
    QCOMPARE(form->CheckListTracce->Items(),
             (QStringList{"Traccia 1", "Traccia 2", "Traccia 3", "Traccia dati 4"}));
    QVERIFY(!(form->CheckListTracce->item(3)->flags() & Qt::ItemIsUserCheckable));
    for (int i = 0; i < 4; ++i)
        form->CheckListTracce->setChecked(i, true);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QVERIFY2((*m_dialogs)->Exceptions().isEmpty() && (*m_dialogs)->Messages().isEmpty(),
             qPrintable((*m_dialogs)->Messages().value(0).text));
    const QString folder = "Artista sconosciuto - Album sconosciuto/";
    QCOMPARE(FilesBelow(m_out).filter(".wav"),
             (QStringList{folder + "1. Traccia 1.wav", folder + "2. Traccia 2.wav",
                          folder + "3. Traccia 3.wav"}));
}

void TestRipperWindow::shortImageCountsUnreadSamples() {
    // The image ends 50 sectors into the second track: those sectors cannot
    // be read, and the third track is not there at all.
    TFormCdRipper* form = OpenWindow();
    QFile bin(m_home->path() + "disc/disc.bin");
    QVERIFY(bin.resize(qint64(2 * TrackSectors - 50) * kCdSectorBytes));
    // The third track is shown as one that cannot be read, and cannot be
    // ticked, from the scan on and after the titles came.
    const QString unreadable = "Traccia 3 (illeggibile: inizia oltre la fine dei dati)";
    form->BtnScanCD->click();
    QCOMPARE(form->CheckListTracce->Items(), (QStringList{"Traccia 1", "Traccia 2", unreadable}));
    for (int i = 0; i < 3; ++i)
        form->CheckListTracce->setChecked(i, true);
    form->BtnCdDbInfo->click();
    QTRY_COMPARE_WITH_TIMEOUT(form->CheckListTracce->Items(),
                              (QStringList{"One", "Two", unreadable}), 10000);
    QVERIFY(!(form->CheckListTracce->item(2)->flags() & Qt::ItemIsUserCheckable));
    QVERIFY(!form->CheckListTracce->Checked(2));
    // The look-up asks for the disc the image holds: its two tracks, and
    // the end of its data after them (5 seconds, lead-in included).
    const QStringList queries = m_server->Paths.filter("cddb+query");
    QVERIFY(!queries.isEmpty());
    const QString cmd = QUrlQuery(QUrl(queries.first())).queryItemValue("cmd", QUrl::FullyDecoded);
    QVERIFY2(cmd.endsWith("+2+150+300+5"), qPrintable(cmd));

    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    const QString log = ReadText(form->Verify()->LogPath());
    const QString second = log.mid(log.indexOf("2. Two.wav"));
    QVERIFY2(log.contains("1. One.wav\n  CRC32: "), qPrintable(log));
    QVERIFY2(second.contains("Errori di lettura: 50\n"), qPrintable(log));
    QVERIFY2(!log.contains("3. Three"), qPrintable(log));
    // Nothing was tried of the third track, so no failure is told.
    QVERIFY2((*m_dialogs)->Messages().isEmpty(),
             qPrintable((*m_dialogs)->Messages().value(0).text));
}

void TestRipperWindow::secondDiscOfARelease() {
    // The disc is the second medium of a two-disc release.
    QJsonObject release = MbRelease("Set", "2001", "GB", 0);
    QJsonArray media = release.value("media").toArray();
    QJsonObject first = media.first().toObject();
    first.insert("track-count", 5);
    QJsonObject second = media.first().toObject();
    second.insert("position", 2);
    media = QJsonArray{first, second};
    release.insert("media", media);
    m_server->QueryAnswer = "202 No match for disc ID 0c000603.\r\n";
    m_server->MbStatus = 200;
    m_server->MbBody = MbAnswer({release});
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form, "Set 1");
    QCOMPARE(form->Tracks().Values(0).Value("DISCNUMBER"), QStringLiteral("2"));
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    // The default names keep the discs apart; so do the sheet and the log.
    QCOMPARE(FilesBelow(m_out),
             (QStringList{"Band - Set/2-1. Set 1.wav", "Band - Set/2-2. Set 2.wav",
                          "Band - Set/2-3. Set 3.wav", "Band - Set/Band - Set (CD 2).cue",
                          "Band - Set/Band - Set (CD 2).log"}));
    QVERIFY(ReadText(form->Verify()->SheetPath()).contains("REM DISCNUMBER 2\r\n"));
    // The token names it where the user wants it.
    form->EditFormatoFile->setCurrentText("CD[DiscNumber] [TrackNumber] [TrackTitle]");
    RunToEnd(form);
    QVERIFY(FilesBelow(m_out).contains("Band - Set/CD2 1 Set 1.wav"));
}

namespace {

// A CDDB entry whose first title is UTF-8 and longer than ID3v1's 30 bytes.
const QString kLongTitle = QStringLiteral("Canción ñ 日本, a title past thirty characters");
const QByteArray Utf8Entry =
    "# xmcd\r\nDISCID=0c000603\r\nDTITLE=Ann / Best of \xE6\x97\xA5\xE6\x9C\xAC\r\n"
    "DYEAR=1999\r\nDGENRE=Jazz\r\nTTITLE0=" +
    kLongTitle.toUtf8() + "\r\nTTITLE1=Two\r\nTTITLE2=Three\r\n.\r\n";
const QString kMbRelease = QStringLiteral("5b7c3a1e-2d4f-4a6b-8c9d-0e1f2a3b4c5d");

QString MbRecording(int track) {
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(track, 12, 10, QLatin1Char('0'));
}

// TagLib's unified view of a file's tags: NAME -> first value.
QMap<QString, QString> TagProperties(const QString& path) {
    QMap<QString, QString> out;
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    if (ref.isNull())
        return out;
    for (const auto& [key, values] : ref.file()->properties())
        if (!values.isEmpty())
            out.insert(QString::fromStdString(key.to8Bit(true)),
                       QString::fromStdString(values.front().to8Bit(true)));
    return out;
}

QByteArray ToolOutput(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

} // namespace

void TestRipperWindow::fullTagsInEveryFormat_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("musicBrainz");
    QTest::newRow("mp3, CDDB") << "Mp3" << false;
    QTest::newRow("ogg, CDDB") << "Ogg" << false;
    QTest::newRow("flac, CDDB") << "Flac" << false;
    QTest::newRow("opus, CDDB") << "Opus" << false;
    QTest::newRow("mp3, MusicBrainz") << "Mp3" << true;
    QTest::newRow("opus, MusicBrainz") << "Opus" << true;
}

void TestRipperWindow::fullTagsInEveryFormat() {
    // A rip through the window: every file carries the disc's fields whole
    // in its ID3v2 tag or Vorbis comments, read back by TagLib and by the
    // formats' own tools; the MP3 keeps its ID3v1 tag; the MusicBrainz ids
    // come along when the data came from there.
    QFETCH(QString, format);
    QFETCH(bool, musicBrainz);
    QStringList titles{kLongTitle, "Two", "Three"};
    QStringList artists{"Ann", "Ann", "Ann"};
    QString album = QStringLiteral("Best of 日本");
    QString albumArtist = "Ann";
    QString year = "1999";
    QString genre = "Jazz";
    if (musicBrainz) {
        m_server->QueryAnswer = "202 No match for disc ID 0c000603.\r\n";
        QJsonObject release = MbRelease("First", "2001-05-02", "GB");
        release.insert("id", kMbRelease);
        QJsonArray media = release.value("media").toArray();
        QJsonObject medium = media.first().toObject();
        QJsonArray tracks = medium.value("tracks").toArray();
        for (int i = 0; i < tracks.size(); ++i) {
            QJsonObject track = tracks[i].toObject();
            track.insert("recording", QJsonObject{{"id", MbRecording(i + 1)}});
            tracks[i] = track;
        }
        medium.insert("tracks", tracks);
        media[0] = medium;
        release.insert("media", media);
        m_server->MbStatus = 200;
        m_server->MbBody = MbAnswer({release});
        titles = QStringList{"First 1", "First 2", "First 3"};
        artists = QStringList{"Band", "Guest", "Band"};
        album = "First";
        albumArtist = "Band";
        year = "2001";
        genre = "rock";
    } else {
        m_server->Entry = Utf8Entry;
    }
    TFormCdRipper* form = OpenWindow();
    ScanAndFetch(form, titles[0]);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText(format));
    QVERIFY(form->ChkDeleteWav->Checked());
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QVERIFY2((*m_dialogs)->Exceptions().isEmpty() && (*m_dialogs)->Messages().isEmpty(),
             qPrintable((*m_dialogs)->Exceptions().join("\n")));
    const QString ext = format.toLower();
    const QString folder = m_out + "/" + (musicBrainz ? "Band - First" : "Ann - " + album) + "/";
    for (int i = 0; i < 3; ++i) {
        const QString file = folder + QStringLiteral("%1. %2.%3").arg(i + 1).arg(titles[i], ext);
        QVERIFY2(QFile::exists(file), qPrintable(FilesBelow(m_out).join("\n")));
        const QMap<QString, QString> tags = TagProperties(file);
        const bool id3 = ext == "mp3";
        QMap<QString, QString> expected{
            {"TITLE", titles[i]},
            {"ARTIST", artists[i]},
            {"ALBUM", album},
            // Every file names the album's artist, and the one disc as 1 of 1.
            {"ALBUMARTIST", albumArtist},
            {"TRACKNUMBER", id3 ? QStringLiteral("%1/3").arg(i + 1) : QString::number(i + 1)},
            {"DISCNUMBER", id3 ? QStringLiteral("1/1") : QStringLiteral("1")},
            {"DATE", year},
            {"GENRE", genre},
        };
        if (!id3) {
            expected.insert("TRACKTOTAL", "3");
            expected.insert("DISCTOTAL", "1");
        }
        if (musicBrainz) {
            expected.insert("MUSICBRAINZ_ALBUMID", kMbRelease);
            expected.insert("MUSICBRAINZ_TRACKID", MbRecording(i + 1));
        }
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(tags.value(it.key()) == it.value(),
                     qPrintable(file + ": " + it.key() + "=" + tags.value(it.key())));

        const QJsonObject probe =
            QJsonDocument::fromJson(ToolOutput("ffprobe", {"-v", "error", "-show_format",
                                                           "-show_streams", "-of", "json", file}))
                .object();
        QMap<QString, QString> probed;
        QList<QJsonObject> holders{probe.value("format").toObject()};
        for (const QJsonValue& stream : probe.value("streams").toArray())
            holders << stream.toObject();
        for (const QJsonObject& holder : holders) {
            const QJsonObject t = holder.value("tags").toObject();
            for (auto it = t.begin(); it != t.end(); ++it)
                probed.insert(it.key().toLower(), it.value().toString());
        }
        QCOMPARE(probed.value("title"), titles[i]);
        QCOMPARE(probed.value("artist"), artists[i]);
        QCOMPARE(probed.value("album"), album);
        QCOMPARE(probed.value("album_artist"), albumArtist);
        QCOMPARE(probed.value("track").section('/', 0, 0), QString::number(i + 1));
        QCOMPARE(probed.value("disc").section('/', 0, 0), QStringLiteral("1"));
        const double seconds =
            probe.value("format").toObject().value("duration").toString().toDouble();
        QVERIFY2(qAbs(seconds - 2.0) < 0.06, qPrintable(QString::number(seconds)));

        if (id3) {
            // The ID3v2.4 tag leads the file; the ID3v1 tag still ends it.
            QVERIFY(ReadBytes(file).startsWith(QByteArray("ID3\x04", 4)));
            Tmp3Tag v1;
            v1.LoadFromFile(QFile::encodeName(file).toStdString());
            QVERIFY(v1.TagPresent());
            QCOMPARE(v1.Track(), i + 1);
            QCOMPARE(QString::fromStdString(v1.Year()), year);
        } else if (ext == "flac") {
            // Lossless: the stream's MD5 is that of the disc's samples.
            const QByteArray md5 = ToolOutput("metaflac", {"--show-md5sum", file}).trimmed();
            QCOMPARE(md5, QCryptographicHash::hash(CdTrackSamples(i, TrackSectors),
                                                   QCryptographicHash::Md5)
                              .toHex());
            const QString list = QString::fromUtf8(ToolOutput("metaflac", {"--list", file}));
            QVERIFY2(list.contains("TITLE=" + titles[i]), qPrintable(list));
        } else if (ext == "opus") {
            int code = -1;
            const QString info = QString::fromUtf8(ToolOutput("opusinfo", {file}, &code));
            QCOMPARE(code, 0);
            QVERIFY2(info.contains("TITLE=" + titles[i]), qPrintable(info));
        }
    }
    // The log names the format's own option.
    const QString log = ReadText(form->Verify()->LogPath());
    if (format == "Flac")
        QVERIFY2(log.contains(form->LblLivelloFlac->Caption()), qPrintable(log));
}

void TestRipperWindow::flacAndOpusOptionsInPresets() {
    TFormCdRipper* form = OpenWindow();
    // Each format shows the options its encoder takes, and only those; a
    // WAV (also the blank format) has none.
    const QList<QWidget*> mp3{form->EditBitRate,        form->EditFrequenza, form->ChkVBR,
                              form->EditBitRateMassimo, form->ChkOriginale,  form->ChkPrivato,
                              form->ChkCopyright};
    const QList<QPair<QString, QList<QWidget*>>> shown{
        {"Mp3", mp3},
        {"Ogg", {form->EditBitRate, form->EditFrequenza}},
        {"Flac", {form->EditLivelloFlac}},
        {"Opus", {form->EditBitRateOpus}},
        {"Wav", {}},
        {"", {}},
    };
    const QList<QWidget*> all = mp3 + QList<QWidget*>{form->EditLivelloFlac, form->EditBitRateOpus};
    for (const auto& [format, visible] : shown) {
        form->EditFormato->setCurrentIndex(form->EditFormato->findText(format));
        QCOMPARE(form->EditFormato->currentText(), format);
        for (QWidget* w : all)
            QVERIFY2(w->isVisible() == visible.contains(w),
                     qPrintable(format + " " + w->objectName()));
        QCOMPARE(form->ChkDeleteWav->isEnabled(), format != "Wav" && !format.isEmpty());
    }
    // The defaults: level 5, 160 kbit/s.
    QCOMPARE(form->EditLivelloFlac->currentText(), QStringLiteral("5"));
    QCOMPARE(form->EditBitRateOpus->currentText(), QStringLiteral("160"));

    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Flac"));
    form->EditLivelloFlac->setCurrentIndex(form->EditLivelloFlac->findText("8"));
    form->EditBitRateOpus->setCurrentIndex(form->EditBitRateOpus->findText("96"));
    const TRipOptions saved = form->Options();
    (*m_dialogs)->QueueInputAnswer(QStringLiteral("Lossless"));
    form->BtnSalvaCombinazione->click();
    const QString file = PresetFolder() + "Lossless.cmb";
    QCOMPARE(TIniFile(file).ReadString(file, "LivelloFlac", {}), QStringLiteral("8"));
    QCOMPARE(TIniFile(file).ReadString(file, "BitRateOpus", {}), QStringLiteral("96"));
    form->SetOptions(TRipOptions{});
    QCOMPARE(form->EditLivelloFlac->currentText(), QStringLiteral("5"));
    form->EditCombinazione->setCurrentIndex(form->EditCombinazione->findText("Lossless"));
    form->EditCombinazioneChange();
    QCOMPARE(form->Options(), saved);
    QVERIFY(form->EditLivelloFlac->isVisible());

    // A preset written before the two formats: its keys keep their meaning,
    // the new options take their defaults.
    const QString old = PresetFolder() + "Old.cmb";
    WriteBytes(old, ("[" + old +
                     "]\nFormato=Ogg\nBitRate=192\nFrequenza=22050\nVBR=False\n"
                     "BitRateMassimo=320\nDeleteWav=False\n")
                        .toUtf8());
    form->EditCombinazione->setItems(PresetNames(PresetFolder()));
    form->EditCombinazione->setCurrentIndex(form->EditCombinazione->findText("Old"));
    form->EditCombinazioneChange();
    QCOMPARE(form->EditFormato->currentText(), QStringLiteral("Ogg"));
    QCOMPARE(form->EditBitRate->currentText(), QStringLiteral("192"));
    QCOMPARE(form->EditFrequenza->currentText(), QStringLiteral("22050"));
    QVERIFY(!form->ChkDeleteWav->Checked());
    QCOMPARE(form->EditLivelloFlac->currentText(), QStringLiteral("5"));
    QCOMPARE(form->EditBitRateOpus->currentText(), QStringLiteral("160"));
}

namespace {

// A picture of the given size, in the format ("jpg", "png").
QByteArray CoverImage(const char* format, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format) ? bytes : QByteArray();
}

// The JPEG grown to `size` bytes with comment segments after its start,
// still a whole image.
QByteArray PaddedJpeg(const QByteArray& jpeg, qint64 size) {
    QByteArray padding;
    qint64 need = size - jpeg.size();
    while (need > 0) {
        qint64 segment = std::min<qint64>(need, 65537);
        if (need - segment > 0 && need - segment < 4)
            segment -= 4;
        const qint64 length = segment - 2;
        padding += QByteArray("\xff\xfe", 2) + char(length >> 8) + char(length & 0xff) +
                   QByteArray(segment - 4, 'c');
        need -= segment;
    }
    return jpeg.left(2) + padding + jpeg.mid(2);
}

// A ReplayGain text of a tag ("-7.32 dB") as a number.
double GainOf(const QString& text) {
    return QString(text).remove(QStringLiteral("dB")).trimmed().toDouble();
}

} // namespace

void TestRipperWindow::replayGainAndCover_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("coverStatus");
    QTest::addColumn<QByteArray>("coverBody");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<bool>("coverThere");   // a cover of the user's is in the folder
    QTest::addColumn<QString>("coverFile"); // saved; empty: none
    QTest::addColumn<QString>("logCover");  // part of the log's cover line
    const QByteArray jpeg = CoverImage("jpg", 40, 30);
    const QByteArray png = CoverImage("png", 24, 20);
    QTest::newRow("flac, JPEG cover") << "Flac" << 200 << jpeg << false << false << "cover.jpg"
                                      << "cover.jpg (40×30)";
    QTest::newRow("mp3, PNG cover") << "Mp3" << 200 << png << false << false << "cover.png"
                                    << "cover.png (24×20)";
    QTest::newRow("ogg, JPEG cover") << "Ogg" << 200 << jpeg << false << false << "cover.jpg"
                                     << "cover.jpg (40×30)";
    QTest::newRow("wav, JPEG cover") << "Wav" << 200 << jpeg << false << false << "cover.jpg"
                                     << "cover.jpg (40×30)";
    QTest::newRow("opus, an HTML page")
        << "Opus" << 200 << QByteArray("<html><body>busy</body></html>") << false << false << ""
        << "non scaricata: la risposta non è un'immagine JPEG o PNG";
    QTest::newRow("flac, a JPEG cut short")
        << "Flac" << 200 << jpeg.left(jpeg.size() - 40) << false << false << ""
        << "non scaricata: l'immagine è troncata";
    QTest::newRow("mp3, an answer over the cap")
        << "Mp3" << 200 << QByteArray(16 * 1024 * 1024 + 1, '\xff') << false << false << ""
        << "non scaricata: la risposta supera 16 MB (16777173 byte)";
    // A whole image one byte larger than a FLAC picture block holds.
    QTest::newRow("flac, a JPEG just over what FLAC embeds")
        << "Flac" << 200 << PaddedJpeg(jpeg, 0xFFFFFF - 32 - 10 + 1) << false << false << ""
        << "non scaricata: la risposta supera 16 MB (16777173 byte)";
    QTest::newRow("ogg, no front image")
        << "Ogg" << 404 << QByteArray("Not Found") << false << false << ""
        << "non scaricata: l'edizione non ha un'immagine di copertina";
    QTest::newRow("flac, an archive that never answers")
        << "Flac" << 200 << jpeg << true << false << ""
        << "non scaricata: nessuna risposta completa";
    QTest::newRow("flac, the user's cover stays")
        << "Flac" << 200 << jpeg << false << true << "cover.jpg"
        << "cover.jpg (40×30)";
}

void TestRipperWindow::oneReplacedTrackKeepsTheUsersCover() {
    // "Sostituisci" on one track's line replaces that track's file only:
    // the cover the user put in the album's folder stays.
    m_server->QueryAnswer = "202 No match for disc ID 0c000603.\r\n";
    QJsonObject release = MbRelease("First", "2001-05-02", "GB");
    release.insert("id", kMbRelease);
    m_server->MbStatus = 200;
    m_server->MbBody = MbAnswer({release});
    m_server->CoverStatus = 200;
    m_server->CoverBody = CoverImage("jpg", 40, 30);
    m_server->CoverType = "image/jpeg";
    const QString folder = m_out + "/Band - First/";
    QVERIFY(QDir().mkpath(folder));
    WriteBytes(folder + "cover.jpg", "the user's own");
    WriteBytes(folder + "1. First 1.flac", "an earlier rip");
    TFormCdRipper* form = OpenWindow();
    form->Album()->Cover().Fetch().SetTimeoutMs(1500);
    ScanAndFetch(form, "First 1");
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Flac"));
    form->EditDirectory->setText(m_out);
    QSignalSpy verified(form->Verify(), &TRipVerify::Done);
    TAutoConfirm confirm([](TFormListaFiles* list) {
        list->CheckListFiles->setCurrentRow(0);
        QVERIFY(list->BtnSostituisci->isEnabled());
        list->BtnSostituisci->click();
    });
    form->BtnProcessaCD->click();
    QCOMPARE(confirm.Lists.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(form->Worker() && form->Worker()->isFinished(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(verified.count(), 1, 20000);
    QVERIFY2((*m_dialogs)->Exceptions().isEmpty(),
             qPrintable((*m_dialogs)->Exceptions().join("\n")));
    QVERIFY(ReadBytes(folder + "1. First 1.flac") != QByteArray("an earlier rip"));
    QCOMPARE(ReadBytes(folder + "cover.jpg"), QByteArray("the user's own"));
}

void TestRipperWindow::replayGainAndCover() {
    // A disc found on MusicBrainz, ripped through the window: every file's
    // tags carry its own track's gain and peak and the album's, as measured
    // on the disc's samples, and the release's front cover when the archive
    // gives a whole image, which is also saved beside the files. Whatever
    // else the archive answers, the rip goes on without a cover and the log
    // says why; no box interrupts it.
    QFETCH(QString, format);
    QFETCH(int, coverStatus);
    QFETCH(QByteArray, coverBody);
    QFETCH(bool, stall);
    QFETCH(bool, coverThere);
    QFETCH(QString, coverFile);
    QFETCH(QString, logCover);
    m_server->QueryAnswer = "202 No match for disc ID 0c000603.\r\n";
    QJsonObject release = MbRelease("First", "2001-05-02", "GB");
    release.insert("id", kMbRelease);
    m_server->MbStatus = 200;
    m_server->MbBody = MbAnswer({release});
    m_server->CoverStatus = coverStatus;
    m_server->CoverBody = coverBody;
    m_server->CoverType = coverBody.startsWith("\x89PNG") ? "image/png" : "image/jpeg";
    m_server->CoverStall = stall;
    const QString folder = m_out + "/Band - First/";
    if (coverThere) {
        QVERIFY(QDir().mkpath(folder));
        WriteBytes(folder + "cover.jpg", "the user's own");
    }
    TFormCdRipper* form = OpenWindow();
    form->Album()->Cover().Fetch().SetTimeoutMs(1500);
    ScanAndFetch(form, "First 1");
    form->EditFormato->setCurrentIndex(form->EditFormato->findText(format));
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QVERIFY2((*m_dialogs)->Exceptions().isEmpty() && (*m_dialogs)->Messages().isEmpty(),
             qPrintable((*m_dialogs)->Exceptions().join("\n")));
    QCOMPARE(m_server->CoverPaths, QStringList{"/release/" + kMbRelease + "/front"});

    // The figures, measured here on the disc's samples.
    std::vector<TLoudness> measures(3);
    std::vector<const TLoudness*> all;
    for (int i = 0; i < 3; ++i) {
        const QByteArray pcm = CdTrackSamples(i, TrackSectors);
        measures[std::size_t(i)].Feed(
            {reinterpret_cast<const std::uint8_t*>(pcm.constData()), std::size_t(pcm.size())});
        all.push_back(&measures[std::size_t(i)]);
    }
    const TReplayGain album = TLoudness::AlbumGain(all);
    QVERIFY(album.GainDb);

    const QString ext = format.toLower();
    const QStringList files = FilesBelow(m_out);
    QCOMPARE(files.contains("Band - First/cover.jpg"), coverFile == "cover.jpg" || coverThere);
    QCOMPARE(files.contains("Band - First/cover.png"), coverFile == "cover.png");
    if (coverThere)
        QCOMPARE(ReadBytes(folder + "cover.jpg"), QByteArray("the user's own"));
    else if (!coverFile.isEmpty())
        QCOMPARE(ReadBytes(folder + coverFile), coverBody);
    const bool embedded = !coverFile.isEmpty();
    for (int i = 0; i < 3 && ext != "wav"; ++i) {
        const QString file = folder + QStringLiteral("%1. First %1.%2").arg(i + 1).arg(ext);
        QVERIFY2(QFile::exists(file), qPrintable(files.join("\n")));
        const QMap<QString, QString> tags = TagProperties(file);
        const TReplayGain track = measures[std::size_t(i)].Gain();
        const auto near = [&](const char* key, double expected, double within) {
            const double value = GainOf(tags.value(key));
            QVERIFY2(tags.contains(key) && qAbs(value - expected) <= within,
                     qPrintable(file + ": " + key + "=" + tags.value(key) + ", expected " +
                                QString::number(expected)));
        };
        near("REPLAYGAIN_TRACK_GAIN", *track.GainDb, 0.01);
        near("REPLAYGAIN_TRACK_PEAK", track.Peak, 1e-5);
        near("REPLAYGAIN_ALBUM_GAIN", *album.GainDb, 0.01);
        near("REPLAYGAIN_ALBUM_PEAK", album.Peak, 1e-5);
        // The embedded picture is the archive's image, byte for byte.
        const QByteArray picture = ToolOutput("ffmpeg", {"-v", "error", "-i", file, "-map", "0:v",
                                                         "-c", "copy", "-f", "image2pipe", "-"});
        QCOMPARE(picture.isEmpty(), !embedded);
        if (embedded)
            QVERIFY(picture == coverBody);
        // FLAC's picture block records the picture's sides and depth.
        if (embedded && ext == "flac") {
            const QString list = QString::fromUtf8(ToolOutput("metaflac", {"--list", file}));
            QVERIFY2(list.contains("  width: 40\n") && list.contains("  height: 30\n") &&
                         list.contains("  depth: 24\n"),
                     qPrintable(list));
        }
    }
    const QString log = ReadText(form->Verify()->LogPath());
    QVERIFY2(log.contains("Copertina: " + logCover), qPrintable(log));
    // A cover left out is told in the end text too, in one line and with
    // the limit in the user's terms.
    const QString end = form->LblProgress->Caption();
    QString notice = logCover;
    notice.remove("non scaricata: ").remove(" (16777173 byte)");
    QVERIFY2(end.contains("Copertina non usata: " + notice) == coverFile.isEmpty() &&
                 !end.contains('\n') && !end.contains("16777173"),
             qPrintable(end));
    QCOMPARE(
        log.contains(QStringLiteral("ReplayGain dell'album: %1 dB").arg(*album.GainDb, 0, 'f', 2)),
        ext != "wav");
}

QTEST_MAIN(TestRipperWindow)
#include "test_ripperwindow.moc"

void TestRipperWindow::albumFieldsReachEveryFile_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("mp3, ID3v1") << "Mp3";
    QTest::newRow("ogg, through the tag side file") << "Ogg";
}

void TestRipperWindow::albumFieldsReachEveryFile() {
    // The album's fields are typed once, above the list, after one track
    // was given a guest as its artist: every file's name and tag carry
    // them, the guest keeps his own name and his track stays in the
    // album's folder.
    QFETCH(QString, format);
    TFormCdRipper* form = OpenWindow();
    QVERIFY(!form->PnlDisco->isEnabled());
    ScanAndFetch(form);
    QVERIFY(form->PnlDisco->isEnabled());
    QCOMPARE(form->TagArtistaAlbum->Text(), QStringLiteral("Ann"));
    QCOMPARE(form->TagAlbum->Text(), QStringLiteral("Best"));
    QCOMPARE(form->TagAnno->Text(), QStringLiteral("1999"));
    QCOMPARE(form->TagGenere->Text(), QStringLiteral("Jazz"));
    form->CheckListTracce->setCurrentRow(1);
    // Filled fields show their texts from the start, as a title too long
    // for its field is read.
    for (TEdit* edit : {form->TagArtistaAlbum, form->TagAlbum, form->TagAnno, form->TagGenere,
                        form->TagTitolo, form->TagArtista})
        QCOMPARE(edit->cursorPosition(), 0);
    form->TagArtista->setText("Guest");
    // Typed letter by letter, as a user does.
    auto type = [](TEdit* edit, const QString& text) {
        edit->setText(QString());
        for (qsizetype n = 1; n <= text.size(); ++n)
            edit->setText(text.left(n));
    };
    type(form->TagArtistaAlbum, "Anna");
    type(form->TagAlbum, "Il Meglio");
    type(form->TagAnno, "2001");
    type(form->TagGenere, "Rock");
    // The track panel shows the album's artist where the track follows it.
    QCOMPARE(form->TagArtista->Text(), QStringLiteral("Guest"));
    form->CheckListTracce->setCurrentRow(2);
    QCOMPARE(form->TagArtista->Text(), QStringLiteral("Anna"));

    form->EditFormato->setCurrentIndex(form->EditFormato->findText(format));
    form->EditFormatoFile->setCurrentText("[TrackNumber]. [CdArtist] - [TrackTitle] [CdYear] "
                                          "[CdGenre]");
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QVERIFY2((*m_dialogs)->Exceptions().isEmpty(),
             qPrintable((*m_dialogs)->Exceptions().join("\n")));
    const QStringList artists{"Anna", "Guest", "Anna"};
    const QStringList titles{"One", "Two", "Three"};
    const QString ext = format.toLower();
    QStringList expected;
    for (int i = 0; i < 3; ++i)
        expected << QStringLiteral("Anna - Il Meglio/%1. %2 - %3 2001 Rock.%4")
                        .arg(i + 1)
                        .arg(artists[i], titles[i], ext);
    expected << "Anna - Il Meglio/Anna - Il Meglio.cue"
             << "Anna - Il Meglio/Anna - Il Meglio.log";
    QCOMPARE(FilesBelow(m_out), expected);
    for (int i = 0; i < 3; ++i) {
        const std::string file = QFile::encodeName(m_out + "/" + expected[i]).toStdString();
        if (ext == QStringLiteral("mp3")) {
            Tmp3Tag tag;
            tag.LoadFromFile(file);
            QVERIFY(tag.TagPresent());
            QCOMPARE(QString::fromStdString(tag.Artist()), artists[i]);
            QCOMPARE(tag.Album(), std::string("Il Meglio"));
            QCOMPARE(tag.Year(), std::string("2001"));
            QCOMPARE(tag.Genre(), std::string("Rock"));
        } else {
            TOggVorbis ogg;
            QVERIFY(ogg.ReadFile(file));
            QCOMPARE(QString::fromStdString(ogg.Artist), artists[i]);
            QCOMPARE(ogg.Album, std::string("Il Meglio"));
            QCOMPARE(ogg.Date, std::string("2001"));
            QCOMPARE(ogg.Genre, std::string("Rock"));
        }
    }
}

void TestRipperWindow::settingsSurviveTheWindow_data() {
    // The user's folders as the desktop names them, or none (the home
    // folder's "Music" then).
    QTest::addColumn<bool>("userDirs");
    QTest::newRow("XDG_MUSIC_DIR") << true;
    QTest::newRow("no user folders") << false;
}

void TestRipperWindow::settingsSurviveTheWindow() {
    QFETCH(bool, userDirs);
    TEnvironment environment;
    environment.Set("HOME", QFile::encodeName(m_home->path() + "home"));
    const QString music = userDirs ? m_home->path() + "Musica" : m_home->path() + "home/Music";
    if (userDirs)
        m_home->write(".xdg-config/user-dirs.dirs",
                      "XDG_MUSIC_DIR=\"" + QFile::encodeName(music) + "\"\n");
    // A first start: the defaults, with the music folder as destination.
    TFormCdRipper* form = OpenWindow();
    QCOMPARE(QDir::cleanPath(form->EditDirectory->Text()), music);
    QCOMPARE(form->Options(), (TRipOptions{.Directory = form->EditDirectory->Text()}));
    QVERIFY(!form->ChkApriCartella->Checked());
    QVERIFY(!form->ChkEspelli->Checked());

    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Ogg"));
    form->EditBitRate->setCurrentIndex(form->EditBitRate->findText("192"));
    form->EditFrequenza->setCurrentIndex(form->EditFrequenza->findText("32000"));
    form->ChkVBR->setChecked(true);
    form->ApplyFormatRule();
    form->EditBitRateMassimo->setCurrentIndex(form->EditBitRateMassimo->findText("320"));
    form->ChkOriginale->setChecked(true);
    form->ChkCopyright->setChecked(true);
    form->ChkDeleteWav->setChecked(false);
    form->EditLivelloFlac->setCurrentIndex(form->EditLivelloFlac->findText("8"));
    form->EditBitRateOpus->setCurrentIndex(form->EditBitRateOpus->findText("96"));
    form->EditFormatoFile->setCurrentText("[TrackNumber] - [TrackTitle]");
    form->EditFormatoFolder->setCurrentText("[CdArtist]/[CdTitle]");
    form->EditDirectory->setText(m_out);
    form->ChkApriCartella->setChecked(true);
    form->ChkEspelli->setChecked(true);
    const TRipOptions chosen = form->Options();
    QVERIFY(chosen != TRipOptions{.Directory = music});
    // A choice made in a list or a box is kept at once.
    QCOMPARE(ReadRipWindowSettings().Options.Formato, QStringLiteral("Ogg"));
    QVERIFY(ReadRipWindowSettings().Eject);
    form->ButtonCloseClick();
    QTRY_VERIFY_WITH_TIMEOUT(m_form.isNull(), 5000);

    form = OpenWindow();
    QCOMPARE(form->Options(), chosen);
    QVERIFY(form->ChkApriCartella->Checked());
    QVERIFY(form->ChkEspelli->Checked());
    QCOMPARE(ReadRipWindowSettings(), (TRipWindowSettings{chosen, true, true}));
}

void TestRipperWindow::exampleFollowsTheSettings_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("filePattern");
    QTest::addColumn<QString>("folderPattern");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<QString>("example");
    const QString files = "[TrackNumber]. [TrackTitle]";
    const QString folders = "[CdArtist] - [CdTitle]";
    QTest::newRow("before a scan") << "Mp3" << files << folders << "/home/u/Musica" << false
                                   << "/home/u/Musica/Artista - Album/1. Titolo.mp3";
    QTest::newRow("folder levels")
        << "Ogg"
        << "[TrackNumber] - [TrackTitle]"
        << "[CdArtist]/[CdTitle]"
        << "/home/u/Musica/" << false << "/home/u/Musica/Artista/Album/1 - Titolo.ogg";
    QTest::newRow("flac") << "Flac" << files << folders << "/m" << false
                          << "/m/Artista - Album/1. Titolo.flac";
    QTest::newRow("year, no format") << ""
                                     << "[CdYear] [TrackTitle]" << folders << "/m" << false
                                     << "/m/Artista - Album/2000 Titolo.wav";
    QTest::newRow("home folder") << "Wav" << files << "[CdGenre]"
                                 << "~/rips" << false
                                 << QDir::homePath() + "/rips/Rock/1. Titolo.wav";
    QTest::newRow("the disc's names")
        << "Mp3" << files << folders << "/m" << true << "/m/Ann - Best/1. One.mp3";
}

void TestRipperWindow::exampleFollowsTheSettings() {
    QFETCH(QString, format);
    QFETCH(QString, filePattern);
    QFETCH(QString, folderPattern);
    QFETCH(QString, destination);
    QFETCH(bool, fetched);
    QFETCH(QString, example);
    TFormCdRipper* form = OpenWindow();
    if (fetched)
        ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText(format));
    form->EditFormatoFile->setCurrentText(filePattern);
    form->EditFormatoFolder->setCurrentText(folderPattern);
    form->EditDirectory->setText(destination);
    QCOMPARE(form->LblEsempio->Caption(), "Esempio: " + example);
    if (fetched) {
        // The disc's fields and a track's title, as they are edited.
        form->TagAlbum->setText("Il Meglio");
        form->CheckListTracce->setCurrentRow(0);
        form->TagTitolo->setText("Uno");
        QCOMPARE(form->LblEsempio->Caption(),
                 QStringLiteral("Esempio: /m/Ann - Il Meglio/1. Uno.mp3"));
    }
}

void TestRipperWindow::afterACompleteRun_data() {
    using TSecond = TTrayDrive::TSecondTrack;
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("done");
    QTest::addColumn<bool>("opens");       // the folder opens
    QTest::addColumn<bool>("ejects");      // the tray opens
    QTest::addColumn<bool>("slowEject");   // and takes its time
    QTest::addColumn<QStringList>("told"); // what the label says after the check's news
    const QString ejected = "CD espulso";
    const QString notOpened = "Impossibile aprire la cartella %1/Ann - Best";
    const QString notEjected = "Impossibile espellere il CD";
    QTest::newRow("drive, complete") << false << true << int(TSecond::Reads) << true << true << true
                                     << false << QStringList{ejected};
    QTest::newRow("image, complete: never ejected")
        << true << true << int(TSecond::Reads) << true << true << true << false << QStringList{};
    QTest::newRow("drive, not chosen")
        << false << false << int(TSecond::Reads) << false << true << true << false << QStringList{};
    QTest::newRow("drive, a track failed")
        << false << true << int(TSecond::Fails) << false << true << true << false << QStringList{};
    QTest::newRow("drive, cancelled") << false << true << int(TSecond::Cancelled) << false << true
                                      << true << false << QStringList{};
    // Neither hides the check's news, nor the other.
    QTest::newRow("drive, neither the folder nor the tray opens")
        << false << true << int(TSecond::Reads) << true << false << false << false
        << QStringList{notOpened, notEjected};
    QTest::newRow("image, the folder does not open")
        << true << true << int(TSecond::Reads) << true << false << true << false
        << QStringList{notOpened};
    // The window goes on while the drive takes its time; a text shown since
    // the run's end stays.
    QTest::newRow("drive, a slow eject") << false << true << int(TSecond::Reads) << true << true
                                         << true << true << QStringList{ejected};
}

void TestRipperWindow::afterACompleteRun() {
    // Open the folder and eject the disc: only after a run that made every
    // ticked track, and a disc image is never ejected.
    QFETCH(bool, image);
    QFETCH(bool, chosen);
    QFETCH(int, second);
    QFETCH(bool, done);
    QFETCH(bool, opens);
    QFETCH(bool, ejects);
    QFETCH(bool, slowEject);
    QFETCH(QStringList, told);
    TFormCdRipper* form = OpenWindow();
    auto tray = std::make_shared<TTray>();
    tray->EjectWorks = ejects;
    tray->HoldEject = slowEject;
    const QPointer<TFormCdRipper> guarded(form);
    form->OpenExtractor = [=](const std::string& device) {
        return std::make_unique<TTrayDrive>(MakeCdExtractor(device), image, tray,
                                            TTrayDrive::TSecondTrack(second), guarded);
    };
    QList<QUrl> opened;
    form->OpenUrl = [&opened, opens](const QUrl& url) {
        opened << url;
        return opens;
    };
    ScanAndFetch(form);
    form->EditDirectory->setText(m_out);
    form->ChkApriCartella->setChecked(chosen);
    form->ChkEspelli->setChecked(chosen);
    RunToEnd(form);
    QCOMPARE(opened,
             done ? QList<QUrl>{QUrl::fromLocalFile(m_out + "/Ann - Best")} : QList<QUrl>{});
    if (slowEject) {
        // The run's end came while the tray is still opening, and the window
        // answers: a start waits for nothing, it is refused until the tray is
        // open, and with no track ticked the button starts nothing.
        QTRY_VERIFY_WITH_TIMEOUT(tray->Ejecting, 5000);
        form->BtnProcessaCD->click();
        QCOMPARE(form->LblProgress->Caption(),
                 QStringLiteral("Espulsione del CD in corso: riprovare quando è finita"));
        QVERIFY(tray->Ejecting);
        QVERIFY((*m_dialogs)->Calls().isEmpty());
        for (int i = 0; i < 3; ++i)
            form->CheckListTracce->setChecked(i, false);
        form->BtnProcessaCD->click();
        QCOMPARE(form->LblProgress->Caption(), QStringLiteral("Nessuna traccia selezionata"));
        tray->HoldEject = false;
        // The eject's late news do not hide the newer text.
        QTRY_VERIFY_WITH_TIMEOUT(!tray->Ejecting, 10000);
        QTest::qWait(200);
        QCOMPARE(form->LblProgress->Caption(), QStringLiteral("Nessuna traccia selezionata"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(tray->Ejects.load(), done && !image ? 1 : 0, 10000);
    if (done && !slowEject) {
        // The check's news, then what followed the run. An image is never
        // read twice: no copy is told as verified.
        const QString check = "AccurateRip - tracce 1-3: non presente nel database" +
                              QString(image ? "" : ", copia verificata");
        QTRY_COMPARE_WITH_TIMEOUT(form->LblProgress->Caption(),
                                  (QStringList{check} + told).join(" - ").replace("%1", m_out),
                                  10000);
    }
    // The image itself has no tray to open.
    const QString cue = ConfigReadString(Settings::Ripper, Settings::Device, {});
    const std::unique_ptr<ICdExtractor> real = MakeCdExtractor(cue.toStdString());
    QVERIFY(real->IsImage());
    QVERIFY(!real->Eject());
}

void TestRipperWindow::imageRefusalIsToldAsSuch_data() {
    QTest::addColumn<bool>("atRun");   // the image breaks after the scan
    QTest::addColumn<bool>("refused"); // else it opened and holds no audio
    QTest::newRow("refused at the scan") << false << true;
    QTest::newRow("no audio at the scan") << false << false;
    QTest::newRow("refused at the run") << true << true;
}

void TestRipperWindow::imageRefusalIsToldAsSuch() {
    // A disc image that cannot be read says why (its sheet, line and
    // cause), at the scan in its own box, during a run as each track's
    // cause; never as a drive without a disc.
    QFETCH(bool, atRun);
    QFETCH(bool, refused);
    TFormCdRipper* form = OpenWindow();
    const QString cue = ConfigReadString(Settings::Ripper, Settings::Device, {});
    auto facts = std::make_shared<TDiscFacts>();
    facts->Image = true;
    facts->Sheet = cue.toStdString();
    const TImageError refusal{EImageError::FileMissing, 12, "CD1.wav", {}, 0};
    UseTellingDisc(form, facts);
    const QString expected =
        refused ? ImageRefusalText(refusal, cue.toStdString())
                : QStringLiteral("L'immagine del disco \"disc.cue\" non contiene tracce audio "
                                 "leggibili");
    QVERIFY(!expected.isEmpty());
    if (!atRun) {
        if (refused)
            facts->Refusal = refusal;
        else
            facts->NoAudio = true;
        form->BtnScanCD->click();
        QCOMPARE(form->CheckListTracce->count(), 0);
        QCOMPARE((*m_dialogs)->Messages().size(), 1);
        QCOMPARE((*m_dialogs)->Messages().first().text, expected);
        QCOMPARE((*m_dialogs)->Messages().first().title, ImageRefusalTitle());
        if (refused) {
            // A look-up asked for says the same, and asks no server about
            // a disc it could not read.
            form->BtnCdDbInfo->click();
            QCOMPARE((*m_dialogs)->Messages().size(), 2);
            QCOMPARE((*m_dialogs)->Messages().last().text, expected);
            QTest::qWait(50);
            QVERIFY2(m_server->Paths.filter("cddb").isEmpty(),
                     qPrintable(m_server->Paths.join(' ')));
        }
    } else {
        ScanAndFetch(form);
        facts->Refusal = refusal;
        form->EditDirectory->setText(m_out);
        RunToEnd(form);
        // One box for the cause, whichever tracks it stops; no file made.
        QCOMPARE((*m_dialogs)->Messages().size(), 1);
        QCOMPARE((*m_dialogs)->Messages().first().text, "Traccia 1 non estratta: " + expected);
        QVERIFY2(form->LblProgress->Caption().contains(expected),
                 qPrintable(form->LblProgress->Caption()));
        QVERIFY2(FilesBelow(m_out).filter(".mp3").isEmpty(),
                 qPrintable(FilesBelow(m_out).join(' ')));
    }
    for (const TMessageBoxCall& box : (*m_dialogs)->Messages())
        QVERIFY2(!box.text.contains("Nessun CD") && !box.text.contains("nessun disco") &&
                     !box.text.contains("il disco non si può leggere"),
                 qPrintable(box.text));
}

void TestRipperWindow::discTextFillsTheList_data() {
    // Each track's performer as its CD-TEXT gives it; empty: none.
    QTest::addColumn<QStringList>("performers");
    QTest::addColumn<bool>("musicBrainz"); // the look-up asked for afterwards
    QTest::newRow("the disc's performer, then CDDB") << QStringList{"", "", ""} << false;
    QTest::newRow("each track names the disc's performer, then CDDB")
        << QStringList{"Anna", "Anna", "Anna"} << false;
    QTest::newRow("a guest, then MusicBrainz") << QStringList{"", "Ospite", ""} << true;
}

void TestRipperWindow::discTextFillsTheList() {
    // The disc's CD-TEXT (and a sheet's genre and date) fill the list and
    // the tags at the scan as a look-up's answer would; a look-up asked for
    // afterwards replaces them, and the tracks keep their ISRCs.
    QFETCH(QStringList, performers);
    QFETCH(bool, musicBrainz);
    if (musicBrainz) {
        m_server->QueryAnswer = "202 No match for disc ID 0c000603.\r\n";
        m_server->MbStatus = 200;
        m_server->MbBody = MbAnswer({MbRelease("First", "2001-05-02", "GB")});
    }
    const QStringList titles{"Uno", "Due", ""};
    const QStringList isrcs{"ITABC0300001", "ITABC0300002", "ITABC0300003"};
    auto facts = std::make_shared<TDiscFacts>();
    facts->Extras.Text = {"Meglio", "Anna", "Chi scrive"};
    facts->Extras.Genre = "Pop";
    facts->Extras.Date = "2003";
    for (int i = 0; i < 3; ++i) {
        TTrackExtras track;
        track.Number = i + 1;
        track.Text.Title = titles[i].toStdString();
        track.Text.Performer = performers[i].toStdString();
        track.Isrc = isrcs[i].toStdString();
        facts->Extras.Tracks.push_back(track);
    }
    TFormCdRipper* form = OpenWindow();
    UseTellingDisc(form, facts);
    form->BtnScanCD->click();
    // A track without a title keeps the scan's line.
    QCOMPARE(form->CheckListTracce->Items(), (QStringList{"Uno", "Due", "Traccia 3"}));
    const bool guest = performers.contains("Ospite");
    for (int i = 0; i < 3; ++i) {
        const TTrackValues& v = form->Tracks().Values(i);
        QCOMPARE(v.Value("TRACKTITLE"), titles[i]);
        QCOMPARE(v.Value("CDARTIST"), performers[i].isEmpty() ? QString("Anna") : performers[i]);
        QCOMPARE(v.Value("ALBUMARTIST"), guest ? QString("Anna") : QString());
        QCOMPARE(v.Value("CDTITLE"), QStringLiteral("Meglio"));
        QCOMPARE(v.Value("CDGENRE"), QStringLiteral("Pop"));
        QCOMPARE(v.Value("CDYEAR"), QStringLiteral("2003"));
        QCOMPARE(v.Value("ISRC"), isrcs[i]);
    }
    // The fields show them: the disc's above the list, the track's beside it.
    QCOMPARE(form->TagArtistaAlbum->Text(), QStringLiteral("Anna"));
    QCOMPARE(form->TagAlbum->Text(), QStringLiteral("Meglio"));
    QCOMPARE(form->TagAnno->Text(), QStringLiteral("2003"));
    form->CheckListTracce->setCurrentRow(1);
    QCOMPARE(form->TagTitolo->Text(), QStringLiteral("Due"));
    QCOMPARE(form->TagArtista->Text(), guest ? QStringLiteral("Ospite") : QStringLiteral("Anna"));

    form->EditEmail->setText("me@example.org");
    form->BtnCdDbInfo->click();
    const QStringList answered = musicBrainz ? QStringList{"First 1", "First 2", "First 3"}
                                             : QStringList{"One", "Two", "Three"};
    const QString album = musicBrainz ? QStringLiteral("First") : QStringLiteral("Best");
    QTRY_COMPARE_WITH_TIMEOUT(form->CheckListTracce->Items(), answered, 10000);
    for (int i = 0; i < 3; ++i) {
        const TTrackValues& v = form->Tracks().Values(i);
        QCOMPARE(v.Value("TRACKTITLE"), answered[i]);
        QCOMPARE(v.Value("CDTITLE"), album);
        QCOMPARE(v.Value("ALBUMARTIST"), musicBrainz ? QStringLiteral("Band") : QString());
        QCOMPARE(v.Value("ISRC"), isrcs[i]);
    }
    QCOMPARE(form->TagAlbum->Text(), album);
}

void TestRipperWindow::discCodesReachFilesSheetAndLog_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("flac") << "Flac";
    QTest::newRow("mp3") << "Mp3";
    QTest::newRow("opus") << "Opus";
}

void TestRipperWindow::discCodesReachFilesSheetAndLog() {
    // The disc's ISRCs reach the files' tags through a look-up that gives
    // the titles; its catalogue number, the ISRCs and the third track's
    // pre-emphasis reach the sheet and the log. The second track's code is
    // no ISRC (printed with hyphens): it is left out everywhere.
    QFETCH(QString, format);
    const QString catalog = "8712345678906";
    const QStringList isrcs{"GBAYE0601498", "GB-AYE-06-01499", "USRC17607839"};
    const QStringList kept{isrcs[0], QString(), isrcs[2]};
    auto facts = std::make_shared<TDiscFacts>();
    facts->Extras.Catalog = catalog.toStdString();
    for (int i = 0; i < 3; ++i) {
        TTrackExtras track;
        track.Number = i + 1;
        track.Isrc = isrcs[i].toStdString();
        track.PreEmphasis = i == 2;
        facts->Extras.Tracks.push_back(track);
    }
    TFormCdRipper* form = OpenWindow();
    UseTellingDisc(form, facts);
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText(format));
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QVERIFY2((*m_dialogs)->Exceptions().isEmpty() && (*m_dialogs)->Messages().isEmpty(),
             qPrintable((*m_dialogs)->Exceptions().join("\n")));
    const QString folder = m_out + "/Ann - Best/";
    const QStringList names{"1. One", "2. Two", "3. Three"};
    for (int i = 0; i < 3; ++i) {
        const QString file = folder + names[i] + "." + format.toLower();
        const QMap<QString, QString> tags = TagProperties(file);
        QCOMPARE(tags.value("TITLE"), names[i].mid(3));
        QCOMPARE(tags.value("ISRC"), kept[i]);
        QCOMPARE(tags.contains("ISRC"), !kept[i].isEmpty());
    }
    if (format == "Mp3") {
        // TagLib's ISRC is the ID3v2 TSRC frame.
        TagLib::MPEG::File mp3(QFile::encodeName(folder + "1. One.mp3").constData());
        QVERIFY(mp3.ID3v2Tag());
        QCOMPARE(mp3.ID3v2Tag()->frameListMap()["TSRC"].size(), 1u);
        QCOMPARE(QString::fromStdString(
                     mp3.ID3v2Tag()->frameListMap()["TSRC"].front()->toString().to8Bit(true)),
                 isrcs[0]);
    }

    // The sheet: the disc's number, then each track's lines before its index.
    const QString sheet = ReadText(form->Verify()->SheetPath());
    QVERIFY2(sheet.contains("\r\nCATALOG " + catalog + "\r\n"), qPrintable(sheet));
    const QStringList blocks = sheet.split("  TRACK ");
    QCOMPARE(blocks.size(), 4);
    for (int i = 0; i < 3; ++i) {
        const QString& block = blocks[i + 1];
        QCOMPARE(block.contains("    ISRC " + kept[i] + "\r\n    INDEX 01"), !kept[i].isEmpty());
        QCOMPARE(block.contains("ISRC"), !kept[i].isEmpty());
        QCOMPARE(block.contains("    FLAGS PRE\r\n"), i == 2);
    }
    // The log: the number with the disc, the codes and the note with their tracks.
    const QString log = ReadText(form->Verify()->LogPath());
    QVERIFY2(log.contains("\nNumero di catalogo (MCN): " + catalog + "\n"), qPrintable(log));
    for (int i = 0; i < 3; ++i) {
        const QString head = QStringLiteral("Traccia %1\n").arg(i + 1, 2, 10, QLatin1Char('0'));
        const QString entry = log.mid(log.indexOf(head)).section("\n\n", 0, 0) + "\n";
        QCOMPARE(entry.contains("\n  ISRC: " + kept[i] + "\n"), !kept[i].isEmpty());
        QCOMPARE(entry.contains("ISRC"), !kept[i].isEmpty());
        QCOMPARE(entry.contains("\n  Pre-enfasi: sì"), i == 2);
    }
}

void TestRipperWindow::imageLogNamesItsFilesAndReadsOnce() {
    // A rip of a disc image: the log names the sheet and each file it reads
    // with the SHA-256 of its bytes, and no track is read twice although
    // the database does not know the disc: an image gives the same bytes
    // at every read. Neither the log nor the label claims a verified copy.
    TFormCdRipper* form = OpenWindow();
    const QString cue = ConfigReadString(Settings::Ripper, Settings::Device, {});
    // A second file, as a sheet of several files names them, larger than
    // a chunk of the digest's reading.
    const QString more = m_home->path() + "disc/more.bin";
    WriteBytes(more, CdTrackSamples(5, 600));
    const QStringList files{m_home->path() + "disc/disc.bin", more};
    auto facts = std::make_shared<TDiscFacts>();
    facts->Image = true;
    facts->Sheet = cue.toStdString();
    for (const QString& file : files)
        facts->Files.push_back(file.toStdString());
    TDriveReads reads;
    UseTellingDisc(form, facts, &reads);
    ScanAndFetch(form);
    form->EditFormato->setCurrentIndex(form->EditFormato->findText("Wav"));
    form->EditDirectory->setText(m_out);
    RunToEnd(form);
    QCOMPARE(reads.Opened.load(), 3);
    QCOMPARE(form->LblProgress->Caption(),
             QStringLiteral("AccurateRip - tracce 1-3: non presente nel database"));
    const QString log = ReadText(form->Verify()->LogPath());
    QVERIFY2(log.contains("\nImmagine del disco: " + cue + "\n"), qPrintable(log));
    for (const QString& file : files) {
        const QString sha =
            QCryptographicHash::hash(ReadBytes(file), QCryptographicHash::Sha256).toHex();
        QVERIFY2(log.contains("  File dell'immagine: " + file + "\n    SHA-256: " + sha + "\n"),
                 qPrintable(log));
    }
    QCOMPARE(log.count("una seconda lettura non prova nulla"), 1);
    QVERIFY(log.contains("\nImmagine del disco: una seconda lettura non prova nulla e non viene "
                         "fatta\n"));
    QVERIFY2(!log.contains("Seconda lettura") && !log.contains("copia verificata") &&
                 !log.contains("letture diverse"),
             qPrintable(log));
}
