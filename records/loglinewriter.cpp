#include "loglinewriter.h"

#include "logprovider.h"
#include "timecode.h"

#include <QTextCodec>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Narrows s[0, n) into out while every unit is ASCII; returns how many were copied.
int copyAscii(const QChar* s, int n, char* out)
{
    const ushort* u = reinterpret_cast<const ushort*>(s);
    int i = 0;
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(short(0xff80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xffff)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
    }
    // The last few units again as one overlapping group of eight: a byte
    // loop over short tails mispredicts on nearly every field.
    if (i < n && n - i < 8 && n >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + n - 8));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) == 0xffff) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n - 8), _mm_packus_epi16(v, v));
            return n;
        }
    }
#endif
    for (; i < n; ++i) {
        if (u[i] >= 0x80)
            return i;
        out[i] = char(u[i]);
    }
    return n;
}

// Decimal digits of v; returns their count.
int putDecimal(char* p, qint32 v)
{
    char digits[12];
    int n = 0;
    quint32 magnitude = v < 0 ? 0u - quint32(v) : quint32(v);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int len = 0;
    if (v < 0)
        p[len++] = '-';
    while (n > 0)
        p[len++] = digits[--n];
    return len;
}

// "00" to "99".
struct DigitPairs
{
    char text[200];
    constexpr DigitPairs() : text()
    {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = char('0' + i / 10);
            text[2 * i + 1] = char('0' + i % 10);
        }
    }
};
constexpr DigitPairs digitPairs;

inline void putPair(char* p, unsigned v)
{
    std::memcpy(p, digitPairs.text + 2 * v, 2);
}

// The time text of the code, as timeCodeToText writes it; returns its length.
// Not inlined: the compiler would take the target for an empty array's.
Q_NEVER_INLINE int putTimeText(char* p, quint64 code)
{
    // Every time code of a real record has at most 18 digits: two at a time
    // into "yy/MM/dd hh:mm:ss.zzzzzz".
    if (code < 1000000000000000000ULL) {
        const quint32 micros = quint32(code % 1000000);
        const quint64 seconds = code / 1000000;  // yyMMddhhmmss
        const quint32 date = quint32(seconds / 1000000);
        const quint32 time = quint32(seconds % 1000000);
        putPair(p, date / 10000);
        p[2] = '/';
        putPair(p + 3, date / 100 % 100);
        p[5] = '/';
        putPair(p + 6, date % 100);
        p[8] = ' ';
        putPair(p + 9, time / 10000);
        p[11] = ':';
        putPair(p + 12, time / 100 % 100);
        p[14] = ':';
        putPair(p + 15, time % 100);
        p[17] = '.';
        putPair(p + 18, micros / 10000);
        putPair(p + 20, micros / 100 % 100);
        putPair(p + 22, micros % 100);
        return 24;
    }
    // A longer code (no real record has one) the plain way: its text is ASCII.
    const QString text = timeCodeToText(code);
    for (int i = 0; i < text.size(); ++i)
        p[i] = char(text.at(i).unicode());
    return text.size();
}

inline bool endsInSurrogate(const QString& text)
{
    return !text.isEmpty() && text.at(text.size() - 1).isSurrogate();
}

// Room for everything of a line but the source file and the message: the
// type head, thread number (11), "|{", time text (up to 26), "}<", ":",
// line number (6), ">" and "\r\n".
constexpr int fixedBound = 11 + 2 + 26 + 2 + 1 + 6 + 1 + 2;

}  // namespace

LogLineWriter::LogLineWriter(QTextCodec* textCodec)
    : codec(textCodec ? textCodec : QTextCodec::codecForLocale()),
      encoder(codec->makeEncoder(QTextCodec::IgnoreHeader))
{
    // The fast path narrows ASCII itself and converts only the rest, one
    // field at a time. That gives the same bytes as converting the whole line
    // only if the codec writes ASCII as is and ends every conversion in its
    // plain state; stateful encodings fail the second probe.
    QString ascii;
    QByteArray asciiBytes;
    for (int c = 1; c < 0x80; ++c) {
        ascii += QChar(c);
        asciiBytes += char(c);
    }
    const QString mixed = QString::fromUtf8("a\xe6\x97\xa5\xe6\x9c\xac" "b\xc3\xa9" "c");
    const QByteArray piecewise = encoder->fromUnicode(mixed.left(1)) +
                                 encoder->fromUnicode(mixed.mid(1, 2)) +
                                 encoder->fromUnicode(mixed.mid(3, 1)) +
                                 encoder->fromUnicode(mixed.mid(4, 1)) +
                                 encoder->fromUnicode(mixed.mid(5));
    asciiIdentity = codec->fromUnicode(ascii) == asciiBytes && codec->fromUnicode(mixed) == piecewise;

    for (int type = 0; type < 256; ++type) {
        const QString head = QLatin1Char('[') + typeNames.value(type).leftJustified(8) +
                             QStringLiteral("]|");
        typeHeads[type] = codec->fromUnicode(head);
        longestTypeHead = std::max(longestTypeHead, int(typeHeads[type].size()));
    }
}

LogLineWriter::~LogLineWriter() = default;

char* LogLineWriter::putText(QByteArray& out, char* p, const QString& text, int boundAfter)
{
    const int n = text.size();
    const int ascii = copyAscii(text.constData(), n, p);
    if (ascii == n)
        return p + n;
    const QByteArray rest = encoder->fromUnicode(text.constData() + ascii, n - ascii);
    const int pos = int(p - out.data()) + ascii;
    out.resize(pos + rest.size() + boundAfter);
    p = out.data() + pos;
    std::memcpy(p, rest.constData(), size_t(rest.size()));
    return p + rest.size();
}

void LogLineWriter::append(const LogMessage& msg, QByteArray& out)
{
    const bool longForm = msg.lineNumber != -1;
    // A field that ends in a surrogate leaves the encoder waiting for more,
    // where the whole line goes on and finds it invalid.
    if (!asciiIdentity || endsInSurrogate(msg.message) ||
        (longForm && endsInSurrogate(msg.sourceFile))) {
        out += codec->fromUnicode(formatLogLine(msg));
        return;
    }

    const int start = out.size();
    const int sourceSize = longForm ? msg.sourceFile.size() : 0;
    out.resize(start + longestTypeHead + fixedBound + sourceSize + msg.message.size());
    char* p = out.data() + start;

    const QByteArray& head = typeHeads[msg.type];
    std::memcpy(p, head.constData(), size_t(head.size()));
    p += head.size();
    int len = putDecimal(p, msg.threadId);
    for (; len < 8; ++len)
        p[len] = ' ';
    p += len;
    *p++ = '|';
    *p++ = '{';
    p += putTimeText(p, msg.timeCode);
    *p++ = '}';
    if (longForm) {
        *p++ = '<';
        p = putText(out, p, msg.sourceFile, 8 + msg.message.size() + 2);
        *p++ = ':';
        p += putDecimal(p, msg.lineNumber);
        *p++ = '>';
    }
    p = putText(out, p, msg.message, 2);
    *p++ = '\r';
    *p++ = '\n';
    out.resize(int(p - out.data()));
}
