#include "fileencoding.h"

#include <QTextCodec>

#include <cstring>

namespace {

constexpr int utf8Mib = 106;

inline bool isContinuation(uchar c)
{
    return (c & 0xc0) == 0x80;
}

}  // namespace

bool FileEncoding::isValidUtf8(const char* data, int size, bool cutShort)
{
    const auto* s = reinterpret_cast<const uchar*>(data);
    int i = 0;
    while (i < size) {
        // Plain ASCII eight bytes at a time: most of any log.
        if (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            if (!(word & 0x8080808080808080ULL)) {
                i += 8;
                continue;
            }
        }
        const uchar c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uchar low = 0x80;   // the range of the second byte, narrowed where
        uchar high = 0xbf;  // overlong forms, surrogates or too large code points begin
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            if (c == 0xe0)
                low = 0xa0;
            else if (c == 0xed)
                high = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            if (c == 0xf0)
                low = 0x90;
            else if (c == 0xf4)
                high = 0x8f;
        } else {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            if (i + k >= size)
                return cutShort;
            const uchar next = s[i + k];
            if (k == 1 ? (next < low || next > high) : !isContinuation(next))
                return false;
        }
        i += length;
    }
    return true;
}

QTextCodec* FileEncoding::detect(QByteArray sample, bool wholeFile, QTextCodec* localeCodec)
{
    if (sample.size() > sampleSize) {
        sample.truncate(sampleSize);
        wholeFile = false;
    }
    if (!wholeFile) {
        // Whole lines only, where the sample holds a line end at all.
        const int lastLineEnd = sample.lastIndexOf('\n');
        if (lastLineEnd >= 0)
            sample.truncate(lastLineEnd + 1);
    }
    // A file whose writer is still at work may end in half a character: it
    // does not make the file another encoding.
    QTextCodec* const utf8 = QTextCodec::codecForMib(utf8Mib);
    if (isValidUtf8(sample.constData(), sample.size(), true))
        return utf8;
    if (!localeCodec || localeCodec->mibEnum() == utf8Mib)
        return QTextCodec::codecForName("GB18030");
    return localeCodec;
}

QList<QTextCodec*> FileEncoding::choices(QTextCodec* localeCodec)
{
    QList<QTextCodec*> codecs;
    for (const char* name : {"UTF-8", "GB18030", "Big5", "UTF-16LE", "UTF-16BE", "ISO-8859-1"}) {
        if (QTextCodec* codec = QTextCodec::codecForName(name))
            codecs.append(codec);
    }
    if (localeCodec)
        codecs.append(localeCodec);
    return codecs;
}

bool FileEncoding::decodesByLine(const QTextCodec* codec)
{
    // Checked one by one: in each, a byte below 0x80 that does not fit a
    // character begun before it is read again on its own, so a line feed
    // never vanishes into a broken character, and the decoder carries
    // nothing past a line feed.
    static const char* const byLine[] = {"GB18030", "GBK", "GB2312", "Big5", "Big5-HKSCS",
                                         "ISO-8859-1", "ISO-8859-15", "windows-1252"};
    if (!codec)
        return false;
    const QByteArray name = codec->name();
    bool known = false;
    for (const char* each : byLine)
        known = known || name.compare(each, Qt::CaseInsensitive) == 0;
    if (!known)
        return false;
    // A build whose codecs swallow the line feed behind a broken character
    // goes through the text stream instead.
    for (const QByteArray& probe : {QByteArray("\x81\n"), QByteArray("\x81\x30\n"),
                                    QByteArray("\x81\x30\x81\n")}) {
        QTextCodec::ConverterState state;
        if (!codec->toUnicode(probe.constData(), probe.size(), &state).endsWith(QLatin1Char('\n')))
            return false;
    }
    return true;
}
