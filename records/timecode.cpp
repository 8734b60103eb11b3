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
    return timeCodeFromText(dt.toString(QStringLiteral("yy/MM/dd hh:mm:ss.zzz")) +
                            QStringLiteral("000"));
}

QString timeCodeToText(quint64 code)
{
    // Decimal digits, zero-padded to at least 18.
    char digits[24];
    int n = 0;
    do {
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
        if (d >= 2 && d <= 12 && d % 2 == 0)
            out[pos++] = QLatin1Char(separators[d / 2 - 1]);
        out[pos++] = QLatin1Char(digits[i]);
    }
    return text;
}

QDateTime timeCodeToDateTime(quint64 code)
{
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
    static const unsigned char monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 to 2099: every fourth year is a leap year, 2000 included.
    if (mm == 2 && yy % 4 != 0)
        return dd <= 28;
    return dd <= monthDays[mm - 1];
}
