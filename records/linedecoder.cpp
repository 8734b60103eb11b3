#include "linedecoder.h"

#include "logprovider.h"

#include <QTextCodec>

#include <cstring>
#include <map>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <mutex>

// The byte path mirrors LogProvider::parseLine step by step (see there for
// how the greedy line form is read from the right). It may work on bytes
// because every separator is ASCII and, in UTF-8, an ASCII byte is always
// that character, even amid invalid bytes; every condition the reader puts
// on the spans between separators is "at least one character", which holds
// for characters exactly when it holds for bytes.

namespace {

QTextCodec* utf8Codec()
{
    static QTextCodec* const codec = QTextCodec::codecForMib(106);
    return codec;
}

inline bool isHigh(char c)
{
    return uchar(c) >= 0x80;
}

inline bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// White space as QChar::isSpace() sees it among ASCII characters.
inline bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Index of the first byte >= 0x80 in [from, to), or to.
int firstHigh(const char* s, int from, int to)
{
    int i = from;
#ifdef __SSE2__
    for (; i + 16 <= to; i += 16) {
        const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
        if (mask != 0)
            return i + __builtin_ctz(uint(mask));
    }
#endif
    for (; i + 8 <= to; i += 8) {
        quint64 word;
        std::memcpy(&word, s + i, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    while (i < to && !isHigh(s[i]))
        ++i;
    return i;
}

// Last i in [0, maxPos] with s[i] == a, or -1.
inline int lastByte(const char* s, int maxPos, char a)
{
    if (maxPos < 0)
        return -1;
#ifdef __GLIBC__
    const void* hit = memrchr(s, a, size_t(maxPos) + 1);
    return hit ? int(static_cast<const char*>(hit) - s) : -1;
#else
    for (int i = maxPos; i >= 0; --i) {
        if (s[i] == a)
            return i;
    }
    return -1;
#endif
}

// Last i in [0, maxPos] with s[i] == a and s[i + 1] == b, or -1.
int lastPair(const char* s, int maxPos, char a, char b)
{
    for (int i = lastByte(s, maxPos, a); i >= 0; i = lastByte(s, i - 1, a)) {
        if (s[i + 1] == b)
            return i;
    }
    return -1;
}

constexpr int undecided = -2;

// Rightmost ':' followed by one or more digits, then '>', then at least one
// character; -1 if none, undecided where a non-ASCII character stands where
// the reader would ask whether it is a digit (it may be one of another script).
int lastLineNumberColon(const char* s, int len)
{
    for (int i = lastByte(s, len - 2, '>'); i >= 2; i = lastByte(s, i - 1, '>')) {
        if (isHigh(s[i - 1]))
            return undecided;
        if (!isAsciiDigit(s[i - 1]))
            continue;
        int j = i - 1;
        while (j >= 0 && (isAsciiDigit(s[j]) || isHigh(s[j]))) {
            if (isHigh(s[j]))
                return undecided;
            --j;
        }
        if (j >= 0 && s[j] == ':')
            return j;
        i = j + 1;  // the digit run cannot end at another '>'
    }
    return -1;
}

// As the line reader's thread number: blanks around plain digits here,
// anything else by the toolkit's conversion.
int threadNumber(const char* s, int from, int to)
{
    int i = from;
    while (i < to && s[i] == ' ')
        ++i;
    const bool negative = i < to && s[i] == '-';
    if (negative)
        ++i;
    int value = 0;
    int digits = 0;
    while (i < to && isAsciiDigit(s[i]) && digits < 9) {
        value = value * 10 + (s[i] - '0');
        ++digits;
        ++i;
    }
    while (i < to && s[i] == ' ')
        ++i;
    if (digits == 0 || i != to)
        return QString::fromLatin1(s + from, to - from).toInt();
    return negative ? -value : value;
}

qint16 lineNumberOf(const char* s, int from, int to)
{
    if (to - from > 9)
        return QString::fromLatin1(s + from, to - from).toShort();
    int value = 0;
    for (int i = from; i < to; ++i)
        value = value * 10 + (s[i] - '0');
    return value > 32767 ? 0 : qint16(value);
}

// The time code of a time in the layout nearly every line has,
// "yy/MM/dd hh:mm:ss.zzzzzz", as the digits of the span read one after the
// other: the layout checked a word at a time and the digits read at their
// places. False for any other span, which is then read digit by digit.
class FixedTimeLayout
{
public:
    static constexpr int size = 24;
    FixedTimeLayout()
    {
        static const char layout[] = "00/00/00 00:00:00.000000";
        char digitMask[size];
        char separators[size];
        for (int i = 0; i < size; ++i) {
            const bool digit = layout[i] == '0';
            digitMask[i] = digit ? char(0xff) : 0;
            separators[i] = digit ? 0 : layout[i];
        }
        std::memcpy(digits, digitMask, size);
        std::memcpy(others, separators, size);
    }
    bool read(const char* t, quint64* code) const
    {
        constexpr quint64 high = 0xf0f0f0f0f0f0f0f0ULL;
        constexpr quint64 low = 0x0f0f0f0f0f0f0f0fULL;
        quint64 ok = 0;
        for (int w = 0; w < size / 8; ++w) {
            quint64 word;
            std::memcpy(&word, t + 8 * w, 8);
            // Separators in their places; digits '0' to '9' in the others:
            // high half 3, low half at most 9 (adding 6 stays within the byte).
            ok |= (word & ~digits[w]) ^ others[w];
            ok |= ((word & high) ^ (0x3030303030303030ULL & high)) & digits[w];
            ok |= ((word & low) + 0x0606060606060606ULL) & 0x1010101010101010ULL & digits[w];
        }
        if (ok != 0)
            return false;
        // Two digits at a time, at the places of the layout above.
        const auto pair = [t](int at) { return quint64(t[at] - '0') * 10 + quint64(t[at + 1] - '0'); };
        quint64 value = pair(0);
        for (const int at : {3, 6, 9, 12, 15, 18, 20, 22})
            value = value * 100 + pair(at);
        *code = value;
        return true;
    }

private:
    quint64 digits[size / 8];
    quint64 others[size / 8];
};

const FixedTimeLayout& fixedTimeLayout()
{
    static const FixedTimeLayout layout;
    return layout;
}

// The type names as bytes, for lines whose type field is plain ASCII.
struct TypeNameBytes
{
    TypeNameBytes()
    {
        for (const QString& name : typeNames)
            names.append(name.toLatin1());
    }
    QVector<QByteArray> names;
};

const TypeNameBytes& typeNameBytes()
{
    static const TypeNameBytes bytes;
    return bytes;
}

// A UTF-8 byte-order mark across the start of a piece of the stream at file
// offset pieceStart, or a few bytes behind it (behind the rest of a
// character the piece before began): the stream may drop it there. s and
// size: the bytes from file offset `offset` on.
bool markNearPieceStart(const char* s, int size, qint64 offset, qint64 pieceStart)
{
    const int at = int(pieceStart - offset);
    for (int i = qMax(0, at - 2); i <= at + 3 && i + 3 <= size; ++i) {
        if (s[i] == '\xef' && s[i + 1] == '\xbb' && s[i + 2] == '\xbf')
            return true;
    }
    return false;
}

// The same at any piece start within the bytes.
bool markNearAnyPieceStart(const char* s, int size, qint64 offset)
{
    const qint64 piece = LineDecoder::streamPieceSize;
    for (qint64 start = (offset + piece - 1) / piece * piece; start < offset + size; start += piece) {
        if (start > 0 && markNearPieceStart(s, size, offset, start))
            return true;
    }
    return false;
}

}  // namespace

QString LineDecoder::text(const char* data, int size, bool terminated, qint64 offset,
                          const MarkRule& dropsMark)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    // With the "\n" decoded too, an unfinished sequence before it is replaced
    // as the stream replaces it; at the end of the file the state keeps it.
    // A "\n" leaves no state behind, so the line decodes from a fresh one.
    const int total = terminated ? size + 1 : size;
    QString line;
    for (int done = 0; done < total;) {
        const qint64 pieceEnd = ((offset + done) / streamPieceSize + 1) * streamPieceSize;
        const int piece = int(qMin<qint64>(total - done, pieceEnd - (offset + done)));
        // At a piece's start the stream's decoder may still drop a mark:
        // then the codec, given the same state, drops it here too.
        const qint64 pieceStart = offset + done;
        if (dropsMark && pieceStart % streamPieceSize == 0 && pieceStart > 0 &&
            markNearPieceStart(data, total, offset, pieceStart) && dropsMark(pieceStart))
            state.flags &= ~QTextCodec::ConversionFlags(QTextCodec::IgnoreHeader);
        else
            state.flags |= QTextCodec::IgnoreHeader;
        line += utf8Codec()->toUnicode(data + done, piece, &state);
        done += piece;
    }
    if (terminated)
        line.chop(1);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

LineDecoder::LineDecoder() = default;
LineDecoder::~LineDecoder() = default;

namespace {

// The two-byte characters of a codec, found by decoding every pair once;
// null for a codec without any (one byte per character).
const std::vector<ushort>* pairTableOf(QTextCodec* codec)
{
    static std::mutex lock;
    static std::map<QTextCodec*, std::unique_ptr<std::vector<ushort>>> tables;
    std::lock_guard<std::mutex> locker(lock);
    auto found = tables.find(codec);
    if (found != tables.end())
        return found->second.get();
    std::unique_ptr<std::vector<ushort>> table(new std::vector<ushort>(1 << 16, 0));
    int entries = 0;
    for (int lead = 0x81; lead <= 0xfe; ++lead) {
        for (int trail = 0x40; trail <= 0xfe; ++trail) {
            // With a line feed behind it, which must come out as one.
            const char pair[3] = {char(lead), char(trail), '\n'};
            QTextCodec::ConverterState state;
            const QString text = codec->toUnicode(pair, 3, &state);
            if (text.size() != 2 || text.at(1) != QLatin1Char('\n'))
                continue;
            const QChar c = text.at(0);
            if (c.unicode() < 0x80 || c == QChar::ReplacementCharacter || c.isSurrogate())
                continue;
            (*table)[size_t(lead << 8 | trail)] = c.unicode();
            ++entries;
        }
    }
    if (entries == 0)
        table.reset();
    return (tables[codec] = std::move(table)).get();
}

}  // namespace

void LineDecoder::setCodec(QTextCodec* newCodec)
{
    codec = newCodec && newCodec->mibEnum() != 106 ? newCodec : nullptr;
    codecState.reset(codec ? new QTextCodec::ConverterState : nullptr);
    pairs = codec ? pairTableOf(codec) : nullptr;
}

bool LineDecoder::appendPairs(const char* data, int size, int high)
{
    if (!pairs)
        return false;
    const int start = codecLine.size();
    codecLine.resize(start + size - high);
    ushort* out = reinterpret_cast<ushort*>(codecLine.data()) + start;
    const auto* s = reinterpret_cast<const uchar*>(data);
    const ushort* table = pairs->data();
    int i = high;
    while (i < size) {
        const uchar c = s[i];
        if (c < 0x80) {
            *out++ = c;
            ++i;
            continue;
        }
        const ushort u = i + 1 < size ? table[c << 8 | s[i + 1]] : 0;
        if (u == 0) {
            codecLine.resize(start);
            return false;
        }
        *out++ = u;
        i += 2;
    }
    codecLine.resize(int(out - reinterpret_cast<const ushort*>(codecLine.constData())));
    return true;
}

LineDecoder::Outcome LineDecoder::parseText(const QString& line, LogMessage* msg, int* length)
{
    *length = 0;
    if (line.isEmpty())
        return Empty;
    if (line.size() > maxLineLength)
        return TooLong;
    *length = line.size();
    return LogProvider().parseLine(line, msg) ? Accepted : Rejected;
}

LineDecoder::Outcome LineDecoder::decodeText(const char* data, int size, bool terminated,
                                             qint64 offset, LogMessage* msg, int* length)
{
    return parseText(text(data, size, terminated, offset, markRule), msg, length);
}

LineDecoder::Outcome LineDecoder::decodeInCodec(const char* data, int size, bool terminated,
                                                int high, LogMessage* msg, int* length)
{
    // The ASCII in front stands for itself in the codec, and leaves its
    // decoder as fresh as it found it.
    codecLine.resize(0);
    codecLine.append(QLatin1String(data, high));
    if (terminated && appendPairs(data, size, high)) {
        // Whole characters of two bytes and ASCII only: as the codec reads them.
        if (codecLine.endsWith(QLatin1Char('\r')))
            codecLine.chop(1);
        return parseText(codecLine, msg, length);
    }
    // With its line feed, so that the codec ends a character left unfinished
    // as it does within the file.
    const int total = terminated ? size + 1 : size;
    codecLine.append(codec->toUnicode(data + high, total - high, codecState.get()));
    if (!terminated) {
        // The end of the file drops what the state still holds.
        codecState.reset(new QTextCodec::ConverterState);
    } else if (codecLine.endsWith(QLatin1Char('\n'))) {
        codecLine.chop(1);
    }
    if (codecLine.endsWith(QLatin1Char('\r')))
        codecLine.chop(1);
    return parseText(codecLine, msg, length);
}

LineDecoder::Outcome LineDecoder::decode(const char* data, int size, bool terminated,
                                         qint64 offset, LogMessage* msg, int* length)
{
    boardStart = boardNotKnown;
    boardLength = 0;
    // A line of plain ASCII reads the same in every codec this decoder takes.
    if (codec) {
        const int high = firstHigh(data, 0, size);
        if (high < size)
            return decodeInCodec(data, size, terminated, high, msg, length);
    }
    return decodeUtf8(data, size, terminated, offset, msg, length);
}

QString LineDecoder::sharedSourceFile(const char* data, int size)
{
    const auto matches = [data, size](const CachedName& slot) {
        return slot.used && slot.bytes.size() == size && std::memcmp(slot.bytes.constData(), data, size_t(size)) == 0;
    };
    if (matches(cache[lastSlot]))
        return cache[lastSlot].name;
    // The first and last eight bytes (and the length) tell the few names of
    // a file apart; names that only differ in between meet in one slot.
    quint64 head = 0;
    quint64 tail = 0;
    std::memcpy(&head, data, size_t(qMin(size, 8)));
    if (size > 8)
        std::memcpy(&tail, data + size - 8, 8);
    const quint64 h = (head * 0x9e3779b97f4a7c15ULL) ^ (tail * 0xc2b2ae3d27d4eb4fULL) ^ quint64(size);
    // Open addressing: a name whose slot is taken goes to the next free one
    // of a few, so every name of a log of a few dozen stays; with all of
    // those taken, it replaces the name in its own slot.
    const int home = int((h ^ (h >> 29)) >> 58) & (cacheSize - 1);
    for (int probe = 0; probe < maxProbes; ++probe) {
        const int at = (home + probe) & (cacheSize - 1);
        CachedName& slot = cache[at];
        if (slot.used && !matches(slot))
            continue;
        if (!slot.used) {
            slot.used = true;
            slot.bytes = QByteArray(data, size);
            slot.name = QString::fromLatin1(data, size);
        }
        lastSlot = at;
        return slot.name;
    }
    CachedName& slot = cache[home];
    slot.bytes = QByteArray(data, size);
    slot.name = QString::fromLatin1(data, size);
    lastSlot = home;
    return slot.name;
}

LineDecoder::Outcome LineDecoder::decodeUtf8(const char* data, int size, bool terminated,
                                             qint64 offset, LogMessage* msg, int* length)
{
    *length = 0;
    // The last line's end is decided by the decoded text; a line that may be
    // too long is measured in characters.
    if (!terminated || size > maxLineLength)
        return decodeText(data, size, terminated, offset, msg, length);
    const char* s = data;
    int len = size;
    if (len > 0 && s[len - 1] == '\r')
        --len;
    if (len == 0)
        return Empty;

    const void* bracket = std::memchr(s, '[', size_t(len));
    if (len < 9 || !bracket) {
        // Rejected whatever the characters; only their number is needed.
        if (firstHigh(s, 0, len) < len)
            return decodeText(data, size, terminated, offset, msg, length);
        *length = len;
        return Rejected;
    }
    const int open = int(static_cast<const char*>(bracket) - s);

    const int colon = lastLineNumberColon(s, len);
    if (colon == undecided)
        return decodeText(data, size, terminated, offset, msg, length);
    int fileStart = -1;
    int timeStart = -1;
    int threadStart = -1;
    bool longForm = false;
    if (colon >= 0) {
        fileStart = lastPair(s, colon - 3, '}', '<');
        if (fileStart >= 0) {
            timeStart = lastPair(s, fileStart - 3, '|', '{');
            if (timeStart >= 0) {
                threadStart = lastPair(s, timeStart - 3, ']', '|');
                longForm = threadStart >= 0 && open <= threadStart - 2;
            }
        }
    }
    int messageStart = -1;
    int timeEnd = -1;
    int gt = -1;
    bool accepted = true;
    if (longForm) {
        timeEnd = fileStart;
        gt = colon + 1;
        while (s[gt] != '>')
            ++gt;
        messageStart = gt + 1;
    } else {
        const int brace = lastByte(s, len - 2, '}');
        timeStart = brace < 0 ? -1 : lastPair(s, brace - 3, '|', '{');
        threadStart = timeStart < 0 ? -1 : lastPair(s, timeStart - 3, ']', '|');
        accepted = threadStart >= 0 && open <= threadStart - 2;
        timeEnd = brace;
        messageStart = brace + 1;
    }

    const int high = firstHigh(s, 0, len);
    if (!accepted) {
        if (high < len)
            return decodeText(data, size, terminated, offset, msg, length);
        *length = len;
        return Rejected;
    }
    // Characters outside ASCII in front of the message: the fields would need
    // the toolkit's notion of white space and digits.
    if (high < messageStart)
        return decodeText(data, size, terminated, offset, msg, length);

    // The message, white space trimmed: first ASCII white space among the
    // bytes, then, past non-ASCII text, whatever else the toolkit trims.
    int from = messageStart;
    int to = len;
    while (from < to && isAsciiSpace(s[from]))
        ++from;
    while (to > from && isAsciiSpace(s[to - 1]))
        --to;
    // A mark where a piece of the stream begins: the stream may drop it.
    if (high < len && markNearAnyPieceStart(s, len, offset))
        return decodeText(data, size, terminated, offset, msg, length);

    QString message;
    int board = boardNotKnown;
    int boardSize = 0;
    if (high >= len) {
        message = QString::fromLatin1(s + from, to - from);
        *length = len;
        board = boardNameAtAscii(s + from, to - from, &boardSize);
    } else {
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        message = utf8Codec()->toUnicode(s + from, to - from, &state);
        if (state.invalidChars != 0 || state.remainingChars != 0)
            return decodeText(data, size, terminated, offset, msg, length);
        *length = messageStart + (from - messageStart) + message.size() + (len - to);
        message = std::move(message).trimmed();
    }

    const char* typeBegin = s + open + 1;
    const char* typeEnd = s + threadStart;
    while (typeBegin < typeEnd && isAsciiSpace(*typeBegin))
        ++typeBegin;
    while (typeEnd > typeBegin && isAsciiSpace(typeEnd[-1]))
        --typeEnd;
    const int typeSize = int(typeEnd - typeBegin);
    const QVector<QByteArray>& names = typeNameBytes().names;
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).size() == typeSize &&
            std::memcmp(names.at(i).constData(), typeBegin, size_t(typeSize)) == 0) {
            msg->type = quint8(i);
            break;
        }
    }
    msg->threadId = threadNumber(s, threadStart + 2, timeStart);
    quint64 code = 0;
    if (timeEnd - timeStart - 2 != FixedTimeLayout::size ||
        !fixedTimeLayout().read(s + timeStart + 2, &code)) {
        code = 0;
        for (int i = timeStart + 2; i < timeEnd; ++i) {
            if (isAsciiDigit(s[i]))
                code = code * 10 + quint64(s[i] - '0');
        }
    }
    msg->timeCode = code;
    if (longForm) {
        msg->sourceFile = sharedSourceFile(s + fileStart + 2, colon - fileStart - 2);
        msg->lineNumber = lineNumberOf(s, colon + 1, gt);
    }
    msg->message = std::move(message);
    boardStart = board;
    boardLength = boardSize;
    return Accepted;
}
