#include "logprovider.h"

#include "timecode.h"

#include <QHash>

#include <cstring>

// The line forms are
//   long:  "[" type "]|" thread "|{" time "}<" file ":" digits ">" message
//   short: "[" type "]|" thread "|{" time "}" message
// read as a leftmost search with greedy captures of at least one character each,
// where any character may stand inside a capture. Greedy captures taken from the
// left mean: each separator is the rightmost one that still leaves room for
// everything to its right. So the separators are found from the right end, each
// bounded by the one found after it, and the match starts at the first "[".

namespace {

// Last i in [0, maxPos] with s[i] == a (an ASCII character), or -1. The
// separators mostly stand far to the left of a long message, so the search
// runs over bytes with the C library's vectorised memrchr and confirms each
// byte hit as a whole UTF-16 unit.
int lastChar(const QChar* s, int maxPos, ushort a)
{
#ifndef __GLIBC__
    for (int i = maxPos; i >= 0; --i) {
        if (s[i].unicode() == a)
            return i;
    }
    return -1;
#else
    const char* bytes = reinterpret_cast<const char*>(s);
    size_t length = maxPos < 0 ? 0 : size_t(maxPos + 1) * sizeof(QChar);
    while (length > 0) {
        const void* hit = memrchr(bytes, int(a), length);
        if (!hit)
            return -1;
        const size_t offset = size_t(static_cast<const char*>(hit) - bytes);
        if (offset % sizeof(QChar) == (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 0 : 1)) {
            const int i = int(offset / sizeof(QChar));
            if (s[i].unicode() == a)
                return i;
        }
        length = offset;
    }
    return -1;
#endif
}

// Last i in [0, maxPos] with s[i] == a and s[i + 1] == b, or -1.
int lastPair(const QChar* s, int maxPos, ushort a, ushort b)
{
    for (int i = lastChar(s, maxPos, a); i >= 0; i = lastChar(s, i - 1, a)) {
        if (s[i + 1].unicode() == b)
            return i;
    }
    return -1;
}

inline bool isDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return u >= '0' && u <= '9';
    return c.isDigit();
}

// Rightmost ':' followed by one or more digits, then '>', then at least one character.
int lastLineNumberColon(const QChar* s, int len)
{
    for (int i = lastChar(s, len - 2, '>'); i >= 2; i = lastChar(s, i - 1, '>')) {
        if (!isDigit(s[i - 1]))
            continue;
        int j = i - 1;
        while (j >= 0 && isDigit(s[j]))
            --j;
        if (j >= 0 && s[j].unicode() == ':')
            return j;
        i = j + 1;  // the digit run cannot end at another '>'
    }
    return -1;
}

// The thread field is nearly always blanks around plain ASCII digits; such text
// is converted here, anything else by the toolkit, so results match
// QString::toInt() in every case.
int threadNumber(const QString& line, int from, int to)
{
    const QChar* s = line.constData();
    int i = from;
    while (i < to && s[i].unicode() == ' ')
        ++i;
    const bool negative = i < to && s[i].unicode() == '-';
    if (negative)
        ++i;
    int value = 0;
    int digits = 0;
    while (i < to && s[i].unicode() >= '0' && s[i].unicode() <= '9' && digits < 9) {
        value = value * 10 + (s[i].unicode() - '0');
        ++digits;
        ++i;
    }
    while (i < to && s[i].unicode() == ' ')
        ++i;
    if (digits == 0 || i != to)
        return QStringRef(&line, from, to - from).toInt();
    return negative ? -value : value;
}

// The line-number field is a run of decimal digits; as QString::toShort(),
// values beyond the 16-bit range give 0.
qint16 lineNumberOf(const QString& line, int from, int to)
{
    const QChar* s = line.constData();
    if (to - from > 9)
        return QStringRef(&line, from, to - from).toShort();
    int value = 0;
    for (int i = from; i < to; ++i) {
        const ushort u = s[i].unicode();
        if (u < '0' || u > '9')
            return QStringRef(&line, from, to - from).toShort();
        value = value * 10 + (u - '0');
    }
    return value > 32767 ? 0 : qint16(value);
}

// Source-file names repeat on nearly every line; hand out one shared string per
// name instead of a copy per record. Per thread, so readers share no state.
QString sharedSourceFile(QStringView name)
{
    constexpr int cacheSize = 256;
    thread_local QString cache[cacheSize];
    const uint h = qHash(name) & (cacheSize - 1);
    QString& slot = cache[h];
    if (slot != name)
        slot = name.toString();
    return slot;
}

}  // namespace

bool LogProvider::parseLine(const QString& line, LogMessage* msg) const
{
    const QChar* s = line.constData();
    const int len = line.size();
    if (len < 9)
        return false;

    // The match starts at the first "[" if anywhere: a match from a later "["
    // is also one from an earlier "[" whose type capture swallows the difference.
    const int open = line.indexOf(QLatin1Char('['));
    if (open < 0)
        return false;

    // Long form, from the right: colon of the line number, "}<", "|{", "]|".
    int colon = lastLineNumberColon(s, len);
    int fileStart = -1;  // "}<" position
    int timeStart = -1;  // "|{" position
    int threadStart = -1;  // "]|" position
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
    int messageStart;
    int timeEnd;
    if (longForm) {
        timeEnd = fileStart;
    } else {
        const int brace = lastChar(s, len - 2, '}');
        if (brace < 0)
            return false;
        timeStart = lastPair(s, brace - 3, '|', '{');
        if (timeStart < 0)
            return false;
        threadStart = lastPair(s, timeStart - 3, ']', '|');
        if (threadStart < 0 || open > threadStart - 2)
            return false;
        timeEnd = brace;
        messageStart = brace + 1;
    }

    const QStringView view(line);
    const QStringView typeText = view.mid(open + 1, threadStart - open - 1).trimmed();
    for (int i = 0; i < typeNames.size(); ++i) {
        if (typeText == typeNames.at(i)) {
            msg->type = quint8(i);
            break;
        }
    }
    msg->threadId = threadNumber(line, threadStart + 2, timeStart);
    msg->timeCode = timeCodeFromText(view.mid(timeStart + 2, timeEnd - timeStart - 2));
    if (longForm) {
        msg->sourceFile = sharedSourceFile(view.mid(fileStart + 2, colon - fileStart - 2));
        int gt = colon + 1;
        while (s[gt].unicode() != '>')
            ++gt;
        msg->lineNumber = lineNumberOf(line, colon + 1, gt);
        messageStart = gt + 1;
    }
    msg->message = view.mid(messageStart).trimmed().toString();
    return true;
}

QString formatLogLine(const LogMessage& msg)
{
    static const QString crlf = QStringLiteral("\r\n");
    QString line;
    line.reserve(64 + msg.sourceFile.size() + msg.message.size());
    line += QLatin1Char('[');
    line += typeNames.value(msg.type).leftJustified(8);
    line += QLatin1String("]|");
    line += QString::number(msg.threadId).leftJustified(8);
    line += QLatin1String("|{");
    line += timeCodeToText(msg.timeCode);
    line += QLatin1Char('}');
    if (msg.lineNumber != -1) {
        line += QLatin1Char('<');
        line += msg.sourceFile;
        line += QLatin1Char(':');
        line += QString::number(msg.lineNumber);
        line += QLatin1Char('>');
    }
    line += msg.message;
    line += crlf;
    return line;
}

namespace {

inline bool isBoardNameChar(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
               u == '_' || u == '-';
    return c.isLetterOrNumber() || c.isMark();
}

inline bool equalsFolded(QChar c, char lower)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return (u | 0x20) == ushort(lower) && u >= 'A';
    return c.toLower().unicode() == ushort(lower);
}

}  // namespace

QString boardNameOf(const QString& message)
{
    int length = 0;
    const int at = boardNameAt(message, &length);
    return at < 0 ? QString() : message.mid(at, length);
}

int boardNameAt(const QString& message, int* length)
{
    const QChar* s = message.constData();
    const int len = message.size();
    for (int colon = message.indexOf(QLatin1Char(':'), 5); colon >= 0;
         colon = message.indexOf(QLatin1Char(':'), colon + 1)) {
        if (!(equalsFolded(s[colon - 5], 'b') && equalsFolded(s[colon - 4], 'o') &&
              equalsFolded(s[colon - 3], 'a') && equalsFolded(s[colon - 2], 'r') &&
              equalsFolded(s[colon - 1], 'd')))
            continue;
        int start = colon + 1;
        if (start < len && s[start].isSpace())
            ++start;
        int end = start;
        while (end < len && isBoardNameChar(s[end]))
            ++end;
        if (end == start)
            continue;
        if (!isDigit(s[end - 1]))
            --end;
        *length = end - start;
        return start;
    }
    *length = 0;
    return -1;
}

namespace {

inline bool isAsciiBoardNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
}

inline bool equalsFoldedAscii(char c, char lower)
{
    return (c | 0x20) == lower && c >= 'A';
}

}  // namespace

int boardNameAtAscii(const char* s, int len, int* length)
{
    // A ':' is rare enough that most messages end the search in one memchr.
    const char* const end = s + len;
    for (const char* hit = len > 5 ? static_cast<const char*>(std::memchr(s + 5, ':', size_t(len - 5)))
                                   : nullptr;
         hit; hit = static_cast<const char*>(std::memchr(hit + 1, ':', size_t(end - hit - 1)))) {
        if (!(equalsFoldedAscii(hit[-5], 'b') && equalsFoldedAscii(hit[-4], 'o') &&
              equalsFoldedAscii(hit[-3], 'a') && equalsFoldedAscii(hit[-2], 'r') &&
              equalsFoldedAscii(hit[-1], 'd')))
            continue;
        const char* start = hit + 1;
        if (start < end && (*start == ' ' || (*start >= '\t' && *start <= '\r')))
            ++start;
        const char* last = start;
        while (last < end && isAsciiBoardNameChar(*last))
            ++last;
        if (last == start)
            continue;
        if (!(last[-1] >= '0' && last[-1] <= '9'))
            --last;
        *length = int(last - start);
        return int(start - s);
    }
    *length = 0;
    return -1;
}
