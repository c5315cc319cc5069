// The front image of a release: the image check over whole and broken
// JPEG and PNG files, the redirects a fetch follows, and the fetch against
// an archive on 127.0.0.1 with canned answers (images, HTML, a cut image,
// a flood, a missing image, a server that never answers).
#include "common/httptestserver.h"
#include "common/testhome.h"
#include "musicbrainz/coverart.h"
#include "musicbrainz/coverimage.h"
#include "support/configurazione.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <zlib.h>

namespace {

// The fetch is handed this id upper-cased, yet the request path checked in fetch must carry it in
// this lower-case form.
constexpr const char* kRelease = "76df3287-6cda-33eb-8e9a-044b5e15ffdd";

// Fills a gradient so the encoder has real data to compress. Returns an empty array when writing
// fails, which callers check before use.
QByteArray Encode(const char* format, int width, int height, bool progressive = false) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

// Views the array's bytes as the unsigned span that CheckCoverImage takes.
TImageCheck Check(const QByteArray& bytes) {
    return CheckCoverImage(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

// The offset of a JPEG's frame header (the segment's 0xFF).
qsizetype FrameOffset(const QByteArray& jpeg) {
    // Tries the frame markers 0xC0, 0xC1 and 0xC2 in that order and returns the first one found.
    for (const char m : {'\xC0', '\xC1', '\xC2'}) {
        const qsizetype at = jpeg.indexOf(QByteArray("\xFF") + m);
        if (at > 0)
            return at;
    }
    return -1;
}

// Writes v big-endian, the byte order PNG uses.
void PutU32(QByteArray& bytes, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (24 - 8 * i));
}

// A PNG's header chunk with other sides, its CRC made to match.
QByteArray PngSides(QByteArray png, quint32 width, quint32 height) {
    // After the 8-byte signature come the IHDR length at 8 and its type at 12. Width follows at 16
    // and height at 20, and the CRC sits at 8 + 4 + 4 + 13 = 29.
    PutU32(png, 16, width);
    PutU32(png, 20, height);
    // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12. The new sides
    // are therefore the only fault.
    PutU32(png, 29, quint32(crc32(0, reinterpret_cast<const Bytef*>(png.constData()) + 12, 17)));
    return png;
}

// One canned HTTP reply. Stall sends nothing at all and keeps the connection open, so the client
// has to time out.
struct TCanned {
    TCanned(int status = 200, QByteArray body = {}, QByteArray headers = {}, bool stall = false,
            bool undeclared = false)
        : Status(status), Body(std::move(body)), Headers(std::move(headers)), Stall(stall),
          Undeclared(undeclared) {}
    int Status;
    QByteArray Body;
    QByteArray Headers; // extra header lines, each ending in CRLF
    bool Stall;
    bool Undeclared; // no Content-Length: the body runs to the close
};

class TFakeArchive : public THttpTestServer {
public:
    QList<TCanned> Answers; // one per request; the last one repeats
    // The head of each request in arrival order, so tests can check the path asked for and whether
    // a server was reached at all.
    QList<QByteArray> Heads;

private:
    // With no answers it sends a bare 200. With more than one it uses up the first, and a single
    // last answer repeats. Connection: close and the disconnect let an undeclared body end at the
    // close.
    void Answer(QTcpSocket* socket, const QByteArray& head) override {
        Heads << head;
        const TCanned a = Answers.isEmpty()    ? TCanned{}
                          : Answers.size() > 1 ? Answers.takeFirst()
                                               : Answers.first();
        if (a.Stall)
            return;
        socket->write("HTTP/1.1 " + QByteArray::number(a.Status) + " Canned\r\n" + a.Headers +
                      (a.Undeclared
                           ? QByteArray()
                           : "Content-Length: " + QByteArray::number(a.Body.size()) + "\r\n") +
                      "Connection: close\r\n\r\n" + a.Body);
        socket->disconnectFromHost();
    }
};

} // namespace

// Needed so QList<TCanned> can be a QtTest data column.
Q_DECLARE_METATYPE(TCanned)

class TestCoverArt : public QObject {
    Q_OBJECT
private slots:
    // Each slot ending in _data fills the rows that QtTest then runs through the slot of the same
    // name.
    void imageCheck_data();
    void imageCheck();
    void imageDepth_data();
    void imageDepth();
    void everyCutIsRefused();
    void redirectPolicy_data();
    void redirectPolicy();
    void fetch_data();
    void fetch();
    void refusals();
    void settings();
};

void TestCoverArt::imageCheck_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Kinds and faults are compared as ints. Rows that are neither JPEG nor PNG expect kind 0.
    const int jpeg = int(TImageKind::Jpeg), png = int(TImageKind::Png), none = 0;
    const int ok = int(TImageFault::None), cut = int(TImageFault::Truncated),
              damaged = int(TImageFault::Damaged), badSize = int(TImageFault::BadSize);
    const QByteArray goodJpeg = Encode("jpg", 40, 30);
    const QByteArray goodPng = Encode("png", 33, 17);
    QVERIFY(!goodJpeg.isEmpty() && !goodPng.isEmpty());

    QTest::newRow("JPEG") << goodJpeg << jpeg << ok << 40 << 30;
    const QByteArray progressive = Encode("jpg", 64, 48, true);
    QVERIFY(progressive.contains("\xFF\xC2")); // a progressive frame, scans after scans
    QTest::newRow("progressive JPEG") << progressive << jpeg << ok << 64 << 48;
    // Trailing bytes after the end marker do not count against a JPEG.
    QTest::newRow("JPEG, bytes after its end")
        << goodJpeg + QByteArray(10, '\0') << jpeg << ok << 40 << 30;
    QTest::newRow("PNG") << goodPng << png << ok << 33 << 17;

    QTest::newRow("empty") << QByteArray() << none << int(TImageFault::Empty) << 0 << 0;
    QTest::newRow("HTML") << QByteArray("<!DOCTYPE html><html><body>Not here</body></html>") << none
                          << int(TImageFault::NotImage) << 0 << 0;
    QTest::newRow("GIF") << QByteArray("GIF89a\x01\x00\x01\x00") << none
                         << int(TImageFault::NotImage) << 0 << 0;
    // The start marker alone is known as JPEG, but it is cut short.
    QTest::newRow("JPEG start only") << QByteArray("\xFF\xD8") << jpeg << cut << 0 << 0;

    // A JPEG whose frame header names other sides.
    const qsizetype sof = FrameOffset(goodJpeg);
    // Every row that edits the frame header depends on finding it.
    QVERIFY(sof > 0);
    // After the marker come the 2-byte length and the 1-byte precision at sof + 4. Height follows
    // at sof + 5 and width at sof + 7, each big-endian.
    const auto sides = [&](int w, int h) {
        QByteArray b = goodJpeg;
        b[sof + 5] = char(h >> 8);
        b[sof + 6] = char(h);
        b[sof + 7] = char(w >> 8);
        b[sof + 8] = char(w);
        return b;
    };
    // Sides out of range give BadSize but are still reported. kMaxImageSide itself passes, so the
    // limit is inclusive.
    QTest::newRow("JPEG 0 pixels high") << sides(40, 0) << jpeg << badSize << 40 << 0;
    QTest::newRow("JPEG 65535 wide") << sides(65535, 30) << jpeg << badSize << 65535 << 30;
    QTest::newRow("JPEG at the side limit")
        << sides(int(kMaxImageSide), 30) << jpeg << ok << int(kMaxImageSide) << 30;
    QByteArray shortSegment = goodJpeg;
    shortSegment[sof + 2] = 0; // the frame header's length, cut below its own fields
    shortSegment[sof + 3] = 4;
    // A length of 4 is less than the 8 bytes of length, precision, sides and component count that
    // the header must hold.
    QTest::newRow("JPEG frame header too short") << shortSegment << jpeg << damaged << 0 << 0;
    QByteArray noFrame = goodJpeg;
    // Removes the whole frame segment: the 2 marker bytes plus the big-endian length, which counts
    // itself but not the marker.
    noFrame.remove(sof, 2 + ((uchar(goodJpeg[sof + 2]) << 8) | uchar(goodJpeg[sof + 3])));
    QTest::newRow("JPEG scan without a frame") << noFrame << jpeg << damaged << 0 << 0;
    QByteArray noEnd = goodJpeg;
    // Drops the two-byte end marker, so the file reads as cut short and not as damaged.
    noEnd.chop(2);
    QTest::newRow("JPEG without its end marker") << noEnd << jpeg << cut << 0 << 0;
    QByteArray longSegment = goodJpeg;
    longSegment[4] = char(0xFF); // the first segment's length runs past the end
    longSegment[5] = char(0xFF);
    QTest::newRow("JPEG segment past the end") << longSegment << jpeg << cut << 0 << 0;

    // PNG: the header chunk starts at 8 (length, type, 13 bytes, CRC).
    QByteArray badCrc = goodPng;
    // Byte 29 is the first byte of the IHDR CRC, so flipping one bit makes the chunk fail its
    // check.
    badCrc[8 + 8 + 13] = char(badCrc[8 + 8 + 13] ^ 1);
    QTest::newRow("PNG header CRC wrong") << badCrc << png << damaged << 0 << 0;
    QByteArray flippedData = goodPng;
    const qsizetype idat = goodPng.indexOf("IDAT");
    // This is the third byte of the IDAT data, and the chunk's CRC no longer matches it.
    flippedData[idat + 6] = char(flippedData[idat + 6] ^ 0x40);
    QTest::newRow("PNG image data changed") << flippedData << png << damaged << 0 << 0;
    // PngSides fixes the CRC, so only the side length is at fault.
    QTest::newRow("PNG 100000 wide")
        << PngSides(goodPng, 100000, 17) << png << badSize << 100000 << 17;
    QTest::newRow("PNG 0 pixels wide") << PngSides(goodPng, 0, 17) << png << badSize << 0 << 17;
    QTest::newRow("PNG at the side limit")
        << PngSides(goodPng, 33, kMaxImageSide) << png << ok << 33 << int(kMaxImageSide);
    QTest::newRow("PNG signature only") << goodPng.left(8) << png << cut << 0 << 0;
    // Keeps the signature and IHDR, 8 + 25 bytes, and the last 12 bytes, the empty IEND chunk, so
    // no image data is left.
    QByteArray noIdat = goodPng.left(8 + 25) + goodPng.right(12);
    QTest::newRow("PNG without image data") << noIdat << png << damaged << 0 << 0;
    // Removes the 25-byte IHDR chunk and keeps everything after it.
    QByteArray noHeader = goodPng.left(8) + goodPng.mid(8 + 25);
    QTest::newRow("PNG without a header chunk") << noHeader << png << damaged << 0 << 0;
}

void TestCoverArt::imageCheck() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(int, fault);
    QFETCH(int, width);
    QFETCH(int, height);
    const TImageCheck check = Check(bytes);
    QCOMPARE(int(check.Kind), kind);
    QCOMPARE(int(check.Fault), fault);
    // Offset never points past the input, whatever the fault.
    QVERIFY(check.Offset <= std::size_t(bytes.size()));
    if (fault == int(TImageFault::None) || fault == int(TImageFault::BadSize)) {
        QCOMPARE(int(check.Width), width);
        QCOMPARE(int(check.Height), height);
    }
    TCoverImage image;
    QString reason;
    // TakeCoverImage accepts exactly the inputs with no fault, and it gives a reason exactly when
    // it refuses. Its MIME type follows the kind found.
    QCOMPARE(TakeCoverImage(bytes, image, &reason), fault == int(TImageFault::None));
    QCOMPARE(reason.isEmpty(), fault == int(TImageFault::None));
    if (fault == int(TImageFault::None))
        QCOMPARE(image.Mime, kind == int(TImageKind::Jpeg) ? "image/jpeg" : "image/png");
}

void TestCoverArt::imageDepth_data() {
    // The bits per pixel and palette entries an embedded picture records,
    // as the image's own header gives them.
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("colours");
    QImage rgb(20, 10, QImage::Format_RGB32);
    rgb.fill(qRgb(200, 30, 40));
    QImage grey(20, 10, QImage::Format_Grayscale8);
    grey.fill(90);
    QImage argb(20, 10, QImage::Format_ARGB32);
    argb.fill(qRgba(10, 20, 30, 128));
    QImage indexed(20, 10, QImage::Format_Indexed8);
    indexed.setColorTable(
        {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 9, 9),
         qRgb(8, 8, 8), qRgb(7, 7, 7), qRgb(6, 6, 6), qRgb(5, 5, 5), qRgb(4, 4, 4), qRgb(3, 3, 3),
         qRgb(2, 2, 2), qRgb(1, 1, 1), qRgb(1, 2, 3), qRgb(3, 2, 1), qRgb(2, 1, 3), qRgb(3, 1, 2)});
    // x + y runs from 0 to 28, so every one of the 17 palette entries is used.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            indexed.setPixel(x, y, uint((x + y) % 17));
    QTest::newRow("JPEG, colour") << rgb << QByteArray("jpg") << 24 << 0;
    QTest::newRow("JPEG, grey") << grey << QByteArray("jpg") << 8 << 0;
    QTest::newRow("PNG, colour") << rgb << QByteArray("png") << 24 << 0;
    QTest::newRow("PNG, with alpha") << argb << QByteArray("png") << 32 << 0;
    QTest::newRow("PNG, grey") << grey << QByteArray("png") << 8 << 0;
    // 17 colours need 8-bit indices.
    QTest::newRow("PNG, indexed") << indexed << QByteArray("png") << 8 << 17;
}

void TestCoverArt::imageDepth() {
    QFETCH(QImage, image);
    QFETCH(QByteArray, format);
    QFETCH(int, depth);
    QFETCH(int, colours);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(QImageWriter(&buffer, format).write(image));
    TCoverImage taken;
    // A null reason pointer is accepted.
    QVERIFY(TakeCoverImage(bytes, taken, nullptr));
    QCOMPARE(taken.Width, 20);
    QCOMPARE(taken.Height, 10);
    QCOMPARE(taken.Depth, depth);
    QCOMPARE(taken.Colours, colours);
}

void TestCoverArt::everyCutIsRefused() {
    // Whatever the point a transfer stops at, the part is never taken.
    for (const QByteArray& whole :
         {Encode("jpg", 24, 24), Encode("jpg", 24, 24, true), Encode("png", 24, 24)}) {
        // Each whole image passes first, so a refusal below can only come from the cut.
        QVERIFY(Check(whole).Ok());
        for (qsizetype n = 0; n < whole.size(); ++n) {
            // Every prefix from 0 bytes up to one short of the whole is checked, and the empty
            // input is among them.
            const TImageCheck check = Check(whole.left(n));
            QVERIFY2(!check.Ok(),
                     qPrintable(QStringLiteral("%1 of %2 bytes").arg(n).arg(whole.size())));
            QVERIFY(check.Offset <= std::size_t(n));
        }
    }
}

void TestCoverArt::redirectPolicy_data() {
    QTest::addColumn<int>("policy");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("allowed");
    // SameServer refuses any move to another host. HttpsElsewhere allows HTTPS hops across hosts,
    // chained ones too. In these rows plain HTTP passes only when origin, source and target are
    // the same plain-HTTP host and port; port 8081 counts as another server.
    const int same = int(THttpRedirects::SameServer),
              elsewhere = int(THttpRedirects::HttpsElsewhere);
    const QString archive = "https://coverartarchive.org/release/x/front";
    QTest::newRow("same server only: file store refused")
        << same << archive << archive << "https://archive.org/download/x.jpg" << false;
    QTest::newRow("file store over HTTPS")
        << elsewhere << archive << archive << "https://archive.org/download/x.jpg" << true;
    QTest::newRow("file store's own hop")
        << elsewhere << archive << "https://archive.org/download/x.jpg"
        << "https://ia800.us.archive.org/x.jpg" << true;
    QTest::newRow("down to plain HTTP elsewhere")
        << elsewhere << archive << archive << "http://archive.org/download/x.jpg" << false;
    QTest::newRow("down to plain HTTP on the same host")
        << elsewhere << archive << archive << "http://coverartarchive.org/x.jpg" << false;
    QTest::newRow("back to a plain HTTP origin after HTTPS")
        << elsewhere << "http://127.0.0.1:8080/front"
        << "https://archive.org/x"
        << "http://127.0.0.1:8080/x.jpg" << false;
    QTest::newRow("plain HTTP origin, plain HTTP elsewhere")
        << elsewhere << "http://127.0.0.1:8080/front"
        << "http://127.0.0.1:8080/front"
        << "http://127.0.0.1:8081/x.jpg" << false;
    QTest::newRow("plain HTTP origin, same server") << elsewhere << "http://127.0.0.1:8080/front"
                                                    << "http://127.0.0.1:8080/front"
                                                    << "http://127.0.0.1:8080/x.jpg" << true;
    // Targets with user info, and file URLs, are refused under either policy.
    QTest::newRow("credentials in the target")
        << elsewhere << archive << archive << "https://user:pw@archive.org/x.jpg" << false;
    QTest::newRow("a local file") << elsewhere << archive << archive << "file:///etc/passwd"
                                  << false;
}

void TestCoverArt::redirectPolicy() {
    QFETCH(int, policy);
    QFETCH(QString, origin);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, allowed);
    QCOMPARE(HttpRedirectAllowed(THttpRedirects(policy), QUrl(origin), QUrl(from), QUrl(to)),
             allowed);
}

void TestCoverArt::fetch_data() {
    QTest::addColumn<QList<TCanned>>("answers");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("reason"); // a part of the reason given
    const int found = int(TCoverState::Found), failed = int(TCoverState::Failed);
    const QByteArray jpeg = Encode("jpg", 40, 30);
    const QByteArray png = Encode("png", 33, 17);
    // The header sent with each JPEG body.
    const QByteArray image = "Content-Type: image/jpeg\r\n";
    // The archive's way: the front image is a redirect to the file itself.
    QTest::newRow("JPEG behind a redirect")
        << QList<TCanned>{{307, "moved", "Location: /files/front.jpg\r\n"}, {200, jpeg, image}}
        << found << "image/jpeg"
        << "";
    // The MIME type comes out of the fetched bytes: a served PNG is expected as image/png.
    QTest::newRow("PNG") << QList<TCanned>{{200, png, "Content-Type: image/png\r\n"}} << found
                         << "image/png"
                         << "";
    // A 200 answer is still refused when its body is not JPEG or PNG.
    QTest::newRow("HTML page") << QList<TCanned>{{200, "<html><body>Sorry</body></html>",
                                                  "Content-Type: text/html\r\n"}}
                               << failed << ""
                               << "non è un'immagine JPEG o PNG";
    // Half a JPEG is refused as cut short.
    QTest::newRow("JPEG cut short")
        << QList<TCanned>{{200, jpeg.left(jpeg.size() / 2), image}} << failed << ""
        << "troncata";
    // Undeclared keeps the server from adding its own length, so the only length header is the
    // declared 16777174. That is one over the 16777173 bytes that the error detail names, and no
    // body is sent.
    QTest::newRow("body over the cap, declared")
        << QList<TCanned>{{200, {}, image + "Content-Length: 16777174\r\n", false, true}} << failed
        << ""
        << "la risposta supera 16 MB";
    // With no length given, the cap has to be enforced while the body is read.
    QTest::newRow("body over the cap, undeclared")
        << QList<TCanned>{{200, jpeg + QByteArray(16 * 1024 * 1024, 'x'), image, false, true}}
        << failed << ""
        << "la risposta supera 16 MB";
    // A 404 has its own state, apart from Failed.
    QTest::newRow("no front image")
        << QList<TCanned>{{404, "Not Found"}} << int(TCoverState::NotFound) << ""
        << "non ha un'immagine di copertina";
    QTest::newRow("server error") << QList<TCanned>{{503, "busy"}} << failed << ""
                                  << "HTTP 503";
    // Paired with the 1000 ms timeout that fetch sets.
    QTest::newRow("server that never answers")
        << QList<TCanned>{{200, {}, {}, true}} << failed << ""
        << "nessuna risposta completa";
    // "OTHER" is replaced with the second server's port in fetch. The fetch must refuse this hop,
    // and the second server must never be asked.
    QTest::newRow("redirect to another server over plain HTTP")
        << QList<TCanned>{{302, "moved", "Location: http://localhost:OTHER/x.jpg\r\n"}} << failed
        << ""
        << "reindirizzamento verso un altro server rifiutato";
}

void TestCoverArt::fetch() {
    QFETCH(QList<TCanned>, answers);
    QFETCH(int, state);
    QFETCH(QString, mime);
    QFETCH(QString, reason);
    // The second server has a valid JPEG ready, so a redirect wrongly followed would show up as a
    // request in its Heads.
    TFakeArchive server, other;
    QVERIFY(server.Listen() && other.Listen());
    for (TCanned& a : answers)
        a.Headers.replace("OTHER", QByteArray::number(other.Port()));
    server.Answers = answers;
    other.Answers = {{200, Encode("jpg", 8, 8)}};
    TCoverArtFetch fetch;
    fetch.ServerUrl = QStringLiteral("http://127.0.0.1:%1/").arg(server.Port());
    fetch.SetTimeoutMs(1000);
    QSignalSpy done(&fetch, &TCoverArtFetch::FetchDone);
    // 0 means the fetch has started; it finishes through FetchDone.
    QCOMPARE(fetch.Fetch(QString::fromLatin1(kRelease).toUpper()), 0);
    QVERIFY(fetch.Busy());
    QVERIFY(done.wait(20000));
    QCOMPARE(done.count(), 1);
    QCOMPARE(int(fetch.State()), state);
    // value(0) gives an empty head when no request arrived, so the check fails instead of reading
    // out of range.
    QVERIFY(server.Heads.value(0).startsWith(QByteArray("GET /release/") + kRelease +
                                             "/front HTTP/1.1"));
    QCOMPARE(fetch.Image().Mime, mime);
    if (state == int(TCoverState::Found)) {
        QVERIFY(fetch.ErrorText().isEmpty());
        QVERIFY(Check(fetch.Image().Data).Ok());
    } else {
        QVERIFY(fetch.Image().Data.isEmpty());
        QVERIFY2(fetch.ErrorText().contains(reason), qPrintable(fetch.ErrorText()));
        // The user reads the cap in MB; the log has it to the byte.
        const bool overCap = reason.contains("16 MB");
        // The over-cap detail adds the exact byte count, and every other detail equals the error
        // text.
        QCOMPARE(fetch.ErrorDetail(), fetch.ErrorText() + (overCap ? " (16777173 byte)" : ""));
    }
    // Waits for any late redirect request or any second FetchDone to surface.
    QTest::qWait(50);
    QCOMPARE(other.Heads.size(), 0);
    QCOMPARE(done.count(), 1);
}

// A stalled server keeps the one fetch that gets started busy.
void TestCoverArt::refusals() {
    TFakeArchive server;
    QVERIFY(server.Listen());
    server.Answers = {{200, {}, {}, true}};
    TCoverArtFetch fetch;
    fetch.ServerUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.Port());
    // An id that is no MusicBrainz id never reaches a path.
    for (const char* id : {"", "../../etc/passwd", "76df3287-6cda-33eb-8e9a-044b5e15ffdd/../x"}) {
        // Each of these ids is refused before any request, with state Failed and an error text.
        QCOMPARE(fetch.Fetch(QString::fromLatin1(id)), -1);
        QCOMPARE(fetch.State(), TCoverState::Failed);
        QVERIFY(!fetch.ErrorText().isEmpty());
    }
    fetch.ServerUrl = QStringLiteral("ftp://127.0.0.1");
    // Servers that are not HTTP are refused too.
    QCOMPARE(fetch.Fetch(QString::fromLatin1(kRelease)), -1);
    fetch.ServerUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.Port());
    // One at a time; a cancelled fetch ends without a FetchDone.
    QSignalSpy done(&fetch, &TCoverArtFetch::FetchDone);
    QCOMPARE(fetch.Fetch(QString::fromLatin1(kRelease)), 0);
    // A second fetch while the first is busy is refused.
    QCOMPARE(fetch.Fetch(QString::fromLatin1(kRelease)), -1);
    QVERIFY(fetch.Busy());
    fetch.Cancel();
    QVERIFY(!fetch.Busy());
    QTest::qWait(100);
    QCOMPARE(done.count(), 0);
    // The cancelled request may or may not have reached the server by now.
    QVERIFY(server.Heads.size() <= 1);
}

void TestCoverArt::settings() {
    // Settings are read and written under a temporary home.
    TTestHome home;
    ConfigInit("Lorimel");
    // Before any write, the configured server is the default one.
    QCOMPARE(ReadCoverArtServer(), QString(TCoverArtFetch::kDefaultServer));
    WriteCoverArtServer("http://127.0.0.1:9");
    QCOMPARE(ReadCoverArtServer(), QString("http://127.0.0.1:9"));
}

// Runs the tests under a QCoreApplication, whose event loop the sockets and signal waits need.
QTEST_GUILESS_MAIN(TestCoverArt)
#include "test_coverart.moc"
