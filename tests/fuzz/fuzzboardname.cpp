#include "fuzzsupport.h"
#include "logmodel.h"
#include "logprovider.h"
#include "referenceforms.h"

#include <QSet>

#include <algorithm>

// The board-name rule and the row colour that follows from it. Each line of
// the input is a message: its board name must equal the regular expression
// form's; the messages then go into a log model (in one or two batches), whose
// board keys must be exactly the names found, and whose background for every
// row, and for the messages in upper and lower case, must be the colour of
// the first key (in key order) whose "board:" pattern the regular expression
// form finds in the message.
//
// Input: a flags byte, then the messages as UTF-8 (or as raw UTF-16, to
// reach lone surrogates), one per line.

namespace {

QString textOf(const QByteArray& bytes, bool utf16)
{
    if (!utf16)
        return QString::fromUtf8(bytes);
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

QString colorText(const QColor& color)
{
    return color.isValid() ? color.name(QColor::HexArgb) : QStringLiteral("(none)");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t flags = input.byte();
    const QString text = textOf(input.rest(), flags & 1);
    const QStringList messages = text.split(QLatin1Char('\n'));
    if (messages.size() > 200)
        return 0;

    QSet<QString> names;
    QVector<LogMessage> records;
    for (int i = 0; i < messages.size(); ++i) {
        const QString& message = messages.at(i);
        const QString name = boardNameOf(message);
        const QString expected = ReferenceForms::boardNameOf(message);
        if (name != expected) {
            mismatch("board name differs from the reference form",
                     QStringLiteral("message \"%1\"\nname      \"%2\"\nreference \"%3\"")
                         .arg(QString::fromLatin1(escaped(message)),
                              QString::fromLatin1(escaped(name)),
                              QString::fromLatin1(escaped(expected))));
        }
        // Plain ASCII messages have their names found on their bytes as well.
        const QByteArray latin1 = message.toLatin1();
        if (std::all_of(latin1.begin(), latin1.end(), [](char c) { return uchar(c) < 0x80; }) &&
            QString::fromLatin1(latin1) == message) {
            int length = 0;
            const int at = boardNameAtAscii(latin1.constData(), latin1.size(), &length);
            const QString onBytes = at < 0 ? QString() : message.mid(at, length);
            if (onBytes != expected) {
                mismatch("board name on the bytes differs from the reference form",
                         QStringLiteral("message \"%1\"\nname      \"%2\"\nreference \"%3\"")
                             .arg(QString::fromLatin1(escaped(message)),
                                  QString::fromLatin1(escaped(onBytes)),
                                  QString::fromLatin1(escaped(expected))));
            }
        }
        if (!expected.isEmpty())
            names.insert(expected);
        LogMessage record;
        record.type = (flags & 2) ? quint8(i % 3) : 0;
        record.timeCode = quint64(i);
        record.message = message;
        records.append(record);
    }

    // One model for the whole run: a model reserves room for all the records
    // it may hold, which costs far more than a run.
    static LogModel model;
    model.clear();
    if (flags & 4) {
        const int half = records.size() / 2;
        model.addLogMessages(records.mid(0, half));
        model.addLogMessages(records.mid(half));
    } else {
        model.addLogMessages(records);
    }

    const QMap<QString, QColor>& colors = model.boardColorMap();
    QStringList expectedKeys = names.values();
    std::sort(expectedKeys.begin(), expectedKeys.end());
    if (colors.keys() != expectedKeys || model.boardNames() != expectedKeys) {
        QByteArray keys;
        for (const QString& key : colors.keys())
            keys += " \"" + escaped(key) + '"';
        QByteArray wanted;
        for (const QString& key : qAsConst(expectedKeys))
            wanted += " \"" + escaped(key) + '"';
        mismatch("board keys differ from the names found",
                 QStringLiteral("keys:%1\nexpected:%2")
                     .arg(QString::fromLatin1(keys), QString::fromLatin1(wanted)));
    }
    for (const QColor& color : colors) {
        const int r = color.red(), g = color.green(), b = color.blue();
        if (color.alpha() != 255 || r < 150 || r > 224 || g < 150 || g > 224 || b < 150 || b > 224)
            mismatch("board colour out of range", colorText(color));
    }

    const auto compareColor = [&](const QString& message) {
        const QColor color = model.boardColorOf(message);
        const QColor expected = ReferenceForms::boardColorOf(colors, message);
        if (color != expected) {
            QByteArray keys;
            for (auto it = colors.cbegin(); it != colors.cend(); ++it)
                keys += " \"" + escaped(it.key()) + "\"=" + it.value().name().toLatin1();
            mismatch("board colour differs from the reference form",
                     QStringLiteral("message \"%1\"\ncolour    %2\nreference %3\nkeys:%4")
                         .arg(QString::fromLatin1(escaped(message)), colorText(color),
                              colorText(expected), QString::fromLatin1(keys)));
        }
    };
    for (const QString& message : messages) {
        compareColor(message);
        compareColor(message.toUpper());
        compareColor(message.toLower());
    }

    // What the table shows: error and warning rows keep their own colours.
    const QColor errorColor(QStringLiteral("#bbff1111"));
    const QColor warningColor(QStringLiteral("#bbffff11"));
    for (int row = 0; row < model.rowCount(); ++row) {
        const LogMessage& record = model.messages().at(row);
        const QVariant shown = model.index(row, LogModel::MessageColumn).data(Qt::BackgroundRole);
        const QColor expected = record.type == 2   ? errorColor
                                : record.type == 1 ? warningColor
                                                   : ReferenceForms::boardColorOf(colors, record.message);
        const bool agrees = expected.isValid() ? shown.value<QColor>() == expected : !shown.isValid();
        if (!agrees) {
            mismatch("row background differs",
                     QStringLiteral("row %1 type %2 message \"%3\"\nshown %4\nexpected %5")
                         .arg(row)
                         .arg(record.type)
                         .arg(QString::fromLatin1(escaped(record.message)),
                              colorText(shown.value<QColor>()), colorText(expected)));
        }
    }
    return 0;
}
