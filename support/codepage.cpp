/*
 * Reads the system's text files as UTF-8 when IsValidUtf8 accepts every byte, else byte by byte as
 * Windows-1252 through the cp1252 table, and splits the text into lines. A leading byte-order mark
 * survives decoding as one U+FEFF on either path, and SplitLines drops it. Writes go whole through
 * WriteFileWhole, as UTF-8 or as raw bytes.
 */
#include "support/codepage.h"

#include "media/cp1252.h"
#include "support/errors.h"
#include "support/safefile.h"

#include <QFile>
#include <QStringDecoder>

bool IsValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // The lead byte fixes the length: 110xxxxx takes one more byte, 1110xxxx two, 11110xxx
        // three. A stray continuation byte or 0xF8 and above fails. min is the smallest value that
        // length may carry, so the overlong C0 80 (value 0, below 0x80) is refused.
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        // The sequence needs `extra` bytes after i. With n=2, i=1 and a two-byte lead, n-i=1 <= 1,
        // so it is truncated.
        if (n - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Refuses overlong forms, UTF-16 surrogate values and anything past the Unicode range. For
        // example, F4 90 80 80 builds 0x110000.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

QString FromWindows1252(const QByteArray& bytes) {
    // One character per byte, so the text is exactly as long as the bytes.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = QChar(cp1252::ToUnicode(static_cast<unsigned char>(bytes[i])));
    return out;
}

QByteArray ToWindows1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        char32_t cp = c.unicode();
        // A surrogate pair is joined into one code point before mapping, so it yields one byte; a
        // lone surrogate is mapped by its own value.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        }
        out += static_cast<char>(cp1252::FromUnicode(cp));
    }
    return out;
}

QString DecodeText(const QByteArray& bytes) {
    // A leading byte-order mark is kept as the character, whichever code
    // page follows, so that exactly one is dropped by SplitLines: the INI
    // writer, which works on the raw lines, sees the same first line.
    if (IsValidUtf8(bytes)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(bytes);
    }
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return QChar(0xFEFF) + FromWindows1252(bytes.mid(bom.size()));
    return FromWindows1252(bytes);
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    // Only one leading U+FEFF is skipped; a second stays in the first line.
    qsizetype start = (!text.isEmpty() && text[0] == QChar(0xFEFF)) ? 1 : 0;
    const qsizetype n = text.size();
    qsizetype i = start;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            lines.append(text.mid(start, i - start));
            // CR LF counts as one break, and a lone CR or LF as one each: "a\r\nb\n\n" gives "a",
            // "b", "".
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // A last line without a break still counts; a final break adds no empty line.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

std::optional<QStringList> ReadTextLines(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return SplitLines(DecodeText(f.readAll()));
}

void WriteBytesAtomic(const QString& fileName, const QByteArray& bytes) {
    try {
        WriteFileWhole(fileName, bytes, TReplace::Allowed);
    } catch (const EWriteError& error) {
        // The message gains the file name, and the writer's cause is kept.
        throw EWriteError(QStringLiteral("Unable to write to %1").arg(fileName), error.cause());
    }
}

void WriteTextFileAtomic(const QString& fileName, const QString& text) {
    WriteBytesAtomic(fileName, text.toUtf8());
}
