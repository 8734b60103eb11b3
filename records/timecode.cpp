/*
 * Converts between time stamp text, the packed decimal number, QDateTime and microseconds. The
 * packed number sorts by time but cannot be subtracted, as its fields carry at 60, 24 or the
 * length of a month. So timeCodeSpanText() checks both codes, turns them into microseconds and
 * formats the difference.
 */
#include "timecode.h"

quint64 timeCodeFromText(QStringView text)
{
    quint64 value = 0;
    for (const QChar c : text) {
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            value = value * 10 + (c.unicode() - '0');
        } else if (c.unicode() >= 0x80 && c.isDigit()) {
            value = value * 10 + quint64(c.digitValue());
        }
    }
    return value;
}

quint64 timeCodeFromDateTime(const QDateTime& dt)
{
    // QDateTime stops at milliseconds; the three zeros fill the fraction to six digits, which
    // makes 18 in all.
    return timeCodeFromText(dt.toString(QStringLiteral("yy/MM/dd hh:mm:ss.zzz")) +
                            QStringLiteral("000"));
}

QString timeCodeToText(quint64 code)
{
    // Decimal digits, zero-padded to at least 18.
    char digits[24];
    int n = 0;
    do {
        // Lowest digit first, so the loop below reads the array backwards. The largest quint64 has
        // 20 digits, which fit.
        digits[n++] = char('0' + code % 10);
        code /= 10;
    } while (code != 0);
    while (n < 18)
        digits[n++] = '0';

    QString text(n + 6, Qt::Uninitialized);
    QChar* out = text.data();
    int pos = 0;
    static const char separators[] = {'/', '/', ' ', ':', ':', '.'};
    for (int i = n - 1, d = 0; i >= 0; --i, ++d) {
        // d counts digits from the left. A separator goes before digits 2, 4 and so on to 12: d =
        // 6 takes index 2, the space. The fraction then runs on unbroken.
        if (d >= 2 && d <= 12 && d % 2 == 0)
            out[pos++] = QLatin1Char(separators[d / 2 - 1]);
        out[pos++] = QLatin1Char(digits[i]);
    }
    return text;
}

QDateTime timeCodeToDateTime(quint64 code)
{
    // With the century in front, 23 characters end just behind the milliseconds; the microseconds
    // are cut off.
    const QString text = (QStringLiteral("20") + timeCodeToText(code)).left(23);
    return QDateTime::fromString(text, QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
}

bool isValidTimeCode(quint64 code)
{
    if (code > Q_UINT64_C(999999999999999999))
        return false;
    code /= 1000000; // the microseconds take any six digits
    const unsigned ss = unsigned(code % 100);
    code /= 100;
    const unsigned mi = unsigned(code % 100);
    code /= 100;
    const unsigned hh = unsigned(code % 100);
    code /= 100;
    const unsigned dd = unsigned(code % 100);
    code /= 100;
    const unsigned mm = unsigned(code % 100);
    const unsigned yy = unsigned(code / 100);
    if (ss > 59 || mi > 59 || hh > 23 || mm < 1 || mm > 12 || dd < 1)
        return false;
    // February stands at its leap year length; common years return before the table is read. The
    // month is already known to be 1 to 12, which keeps the index inside.
    static const unsigned char monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 to 2099: every fourth year is a leap year, 2000 included.
    if (mm == 2 && yy % 4 != 0)
        return dd <= 28;
    return dd <= monthDays[mm - 1];
}

qint64 timeCodeToMicroseconds(quint64 code)
{
    const qint64 micros = qint64(code % 1000000);
    code /= 1000000;
    const qint64 ss = qint64(code % 100);
    code /= 100;
    const qint64 mi = qint64(code % 100);
    code /= 100;
    const qint64 hh = qint64(code % 100);
    code /= 100;
    const qint64 dd = qint64(code % 100);
    code /= 100;
    const int mm = int(code % 100);
    const qint64 yy = qint64(code / 100) % 100;
    // Days before each month of a common year.
    static const short daysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // 2000 to 2099: every fourth year is a leap year, 2000 included.
    qint64 days = yy * 365 + (yy + 3) / 4 + daysBefore[(mm >= 1 && mm <= 12 ? mm : 1) - 1] + dd - 1;
    // The sum holds the leap days of earlier years, (yy + 3) / 4; the year's own counts only once
    // February is past. For 24/03/01 that is 8760 + 6 + 59 + 0, and 1 more: 8826 days.
    if (yy % 4 == 0 && mm > 2)
        ++days;
    return ((days * 24 + hh) * 60 + mi) * 60 * 1000000 + ss * 1000000 + micros;
}

QString timeSpanText(qint64 microseconds)
{
    // Spans of time codes stay far below the limits of qint64.
    const bool negative = microseconds < 0;
    const quint64 span = negative ? quint64(-microseconds) : quint64(microseconds);
    const quint64 seconds = span / 1000000;
    const unsigned fraction = unsigned(span % 1000000);

    char text[40];
    int n = 0;
    const auto putTwo = [&text, &n](unsigned value) {
        text[n++] = char('0' + value / 10);
        text[n++] = char('0' + value % 10);
    };
    const auto putNumber = [&text, &n](quint64 value) {
        char digits[24];
        int d = 0;
        do {
            digits[d++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (d > 0)
            text[n++] = digits[--d];
    };
    text[n++] = negative ? '-' : '+';
    // Only the leading number goes unpadded. 3723000004 microseconds are 3723 seconds: ss is 3,
    // minutes 62, so "+1:02:03.000004".
    if (seconds < 60) {
        putNumber(seconds);
    } else {
        const unsigned ss = unsigned(seconds % 60);
        const quint64 minutes = seconds / 60;
        if (minutes < 60) {
            putNumber(minutes);
        } else {
            putNumber(minutes / 60);
            text[n++] = ':';
            putTwo(unsigned(minutes % 60));
        }
        text[n++] = ':';
        putTwo(ss);
    }
    text[n++] = '.';
    // Going down from the highest place keeps leading zeros: 123 gives "000123".
    for (unsigned scale = 100000; scale > 0; scale /= 10)
        text[n++] = char('0' + fraction / scale % 10);
    return QString::fromLatin1(text, n);
}

QString timeCodeSpanText(quint64 from, quint64 to)
{
    if (!isValidTimeCode(from) || !isValidTimeCode(to))
        return QString();
    return timeSpanText(timeCodeToMicroseconds(to) - timeCodeToMicroseconds(from));
}
