#pragma once

#include <QByteArray>
#include <QList>

class QTextCodec;

// Which encoding a log file without a byte-order mark is read in, and the
// encodings a user may choose instead. Libraries write their logs in the
// encoding of the machine they run on, so files from a Chinese Windows bench
// (GBK) and from a Linux bench (UTF-8) reach the same viewer.
class FileEncoding
{
public:
    // The detection looks at no more than this many bytes from the start.
    static constexpr int sampleSize = 4 << 20;

    // The encoding of a file without a byte-order mark from its first bytes:
    // UTF-8 when `sample` is valid UTF-8, else `localeCodec`, or GB18030 (a
    // superset of GBK) where `localeCodec` is UTF-8 itself. `sample` is cut
    // behind its last line feed unless `wholeFile`; a character that the end
    // of the sample cuts short counts as valid.
    static QTextCodec* detect(QByteArray sample, bool wholeFile, QTextCodec* localeCodec);

    // Whether data is well-formed UTF-8 (no overlong forms, surrogates or
    // code points beyond U+10FFFF); an unfinished character at the very end
    // passes when `cutShort` is true.
    static bool isValidUtf8(const char* data, int size, bool cutShort);

    // The codecs a file may be reopened in: UTF-8, GB18030, Big5, UTF-16LE,
    // UTF-16BE, ISO-8859-1 and, last, `localeCodec`.
    static QList<QTextCodec*> choices(QTextCodec* localeCodec);

    // Whether a file in `codec` can be read line by line from its bytes: the
    // encoding keeps ASCII as it is, a line feed byte is always a line feed,
    // and a line decodes alone as it does within the whole file.
    static bool decodesByLine(const QTextCodec* codec);
};
