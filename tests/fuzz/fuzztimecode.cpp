#include "fuzzsupport.h"
#include "timecode.h"

#include <QDateTime>

#include <cstring>

// The time-code conversions against their plain forms: the code's text is its
// decimal digits padded to 18 with separators put in one after another; the
// date-time is that text behind "20", cut to milliseconds, read as local time;
// a text's code is its decimal digits (any script) read as one number that
// wraps. And the ways back: the text of a code reads back to the code, and a
// valid date-time of a code reads back to the code without its microseconds.
//
// Input: eight bytes of a code (little-endian), then a text as UTF-8, or as
// raw UTF-16 when the code is odd.

namespace {

QString referenceText(quint64 code)
{
    QString text = QString::number(code).rightJustified(18, QLatin1Char('0'));
    text.insert(2, QLatin1Char('/'));
    text.insert(5, QLatin1Char('/'));
    text.insert(8, QLatin1Char(' '));
    text.insert(11, QLatin1Char(':'));
    text.insert(14, QLatin1Char(':'));
    text.insert(17, QLatin1Char('.'));
    return text;
}

quint64 referenceCode(const QString& text)
{
    quint64 value = 0;
    for (const QChar c : text) {
        if (c.isDigit())
            value = value * 10 + quint64(c.digitValue());
    }
    return value;
}

QString dateTimeText(const QDateTime& dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz t"))
                        : QStringLiteral("(invalid)");
}

void checkCode(quint64 code)
{
    const QString text = timeCodeToText(code);
    const QString expected = referenceText(code);
    if (text != expected) {
        mismatch("time text differs",
                 QStringLiteral("code %1\ntext      \"%2\"\nreference \"%3\"")
                     .arg(code)
                     .arg(text, expected));
    }
    // Every digit of the code is in the text, twenty at most: no wrapping.
    if (timeCodeFromText(text) != code)
        mismatch("time text does not read back", QStringLiteral("code %1 text \"%2\" reads %3")
                                                     .arg(code)
                                                     .arg(text)
                                                     .arg(timeCodeFromText(text)));

    const QDateTime dt = timeCodeToDateTime(code);
    const QDateTime expectedDt = QDateTime::fromString(
        (QStringLiteral("20") + expected).left(23), QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
    if (dt.isValid() != expectedDt.isValid() || (dt.isValid() && dt != expectedDt)) {
        mismatch("date-time differs", QStringLiteral("code %1\ndate-time %2\nreference %3")
                                          .arg(code)
                                          .arg(dateTimeText(dt), dateTimeText(expectedDt)));
    }
    // A code of more than 18 digits has a date-time (its first 18 digits
    // give one), but that reads back to another code.
    if (dt.isValid() && code < 1000000000000000000ULL) {
        const quint64 back = timeCodeFromDateTime(dt);
        if (back != code - code % 1000) {
            mismatch("date-time does not read back",
                     QStringLiteral("code %1 date-time %2 reads %3")
                         .arg(code)
                         .arg(dateTimeText(dt))
                         .arg(back));
        }
        if (timeCodeToDateTime(back) != dt)
            mismatch("date-time of the read-back code differs",
                     QStringLiteral("code %1 back %2").arg(code).arg(back));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quint64 code = 0;
    const size_t head = size < 8 ? size : 8;
    std::memcpy(&code, data, head);
    // The whole range, the range of 18 digits, and a plausible stamp
    // (months, days and hours mostly in range) derived from the same bits.
    checkCode(code);
    checkCode(code % 1000000000000000000ULL);
    const quint64 plausible =
        ((code % 100) * 10000000000000000ULL) + ((code >> 7) % 12 + 1) * 100000000000000ULL +
        ((code >> 11) % 31 + 1) * 1000000000000ULL + ((code >> 16) % 24) * 10000000000ULL +
        ((code >> 21) % 60) * 100000000ULL + ((code >> 27) % 60) * 1000000ULL +
        (code >> 33) % 1000000;
    checkCode(plausible);

    const QByteArray bytes(reinterpret_cast<const char*>(data + head), int(size - head));
    const QString text =
        (code & 1) ? QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2)
                   : QString::fromUtf8(bytes);
    const quint64 fromText = timeCodeFromText(text);
    const quint64 expected = referenceCode(text);
    if (fromText != expected) {
        mismatch("code of a text differs", QStringLiteral("text \"%1\"\ncode      %2\nreference %3")
                                               .arg(QString::fromLatin1(escaped(text)))
                                               .arg(fromText)
                                               .arg(expected));
    }
    return 0;
}
