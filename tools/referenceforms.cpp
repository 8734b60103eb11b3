/*
 * Each function here is a short, direct statement of one rule, holding no state between calls.
 * Text goes into a record through parseLine and back out through savedLine. filterAcceptsRow joins
 * the smaller rules: it reads cells from a model and gives the message text to matchKeyword and
 * boardNameOf. addBatch keeps a growing list in time order, and timeCodeSpan measures between two
 * codes.
 */
#include "referenceforms.h"

#include "logmodel.h"
#include "logprovider.h"
#include "timecode.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QRegExp>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>

namespace ReferenceForms {

bool parseLine(const QString& line, LogMessage* msg)
{
    QRegExp longForm(QStringLiteral("\\[(.+)\\]\\|(.+)\\|\\{(.+)\\}<(.+):(\\d+)>(.+)"));
    QRegExp shortForm(QStringLiteral("\\[(.+)\\]\\|(.+)\\|\\{(.+)\\}(.+)"));
    bool isLong = true;
    QRegExp* rx = &longForm;
    // The long form must be tried first, since the short one also fits a long line:
    // "[I]|12|{t}<a.cpp:7>hi" would then give "<a.cpp:7>hi" as the message.
    if (longForm.indexIn(line, 0) < 0) {
        isLong = false;
        rx = &shortForm;
        if (shortForm.indexIn(line, 0) < 0)
            return false;
    }
    const QString type = rx->cap(1).trimmed();
    // A type not in typeNames leaves msg->type as the caller had it, and the line is still
    // accepted.
    for (int i = 0; i < typeNames.size(); ++i) {
        if (type == typeNames.at(i)) {
            msg->type = quint8(i);
            break;
        }
    }
    // Text that is no number gives 0, which filterAcceptsRow treats as no thread.
    msg->threadId = rx->cap(2).toInt();
    msg->timeCode = timeCodeFromText(rx->cap(3));
    if (isLong) {
        msg->sourceFile = rx->cap(4);
        msg->lineNumber = rx->cap(5).toShort();
        msg->message = rx->cap(6).trimmed();
    } else {
        msg->message = rx->cap(4).trimmed();
    }
    return true;
}

QByteArray savedLine(const LogMessage& msg, QTextCodec* codec)
{
    return codec->fromUnicode(formatLogLine(msg));
}

QString boardNameOf(const QString& message)
{
    QRegExp rx(QStringLiteral("board:\\s?([\\w\\-]+)"), Qt::CaseInsensitive);
    if (rx.indexIn(message) < 0)
        return QString();
    QString name = rx.cap(1);
    // At most one trailing character that is not a digit is cut: "board: A12x" gives "A12",
    // "board: A1xy" gives "A1x" and "board: X" gives an empty name.
    if (!name.isEmpty() && !name.at(name.size() - 1).isDigit())
        name.chop(1);
    return name;
}

QColor boardColorOf(const QMap<QString, QColor>& boardColors, const QString& message)
{
    for (auto it = boardColors.cbegin(); it != boardColors.cend(); ++it) {
        // Nothing anchors the key's end, so key "A1" also matches "board:A12", and it wins over a
        // key "A12" because the map yields it first.
        QRegExp rx(QStringLiteral("board:\\s?%1").arg(it.key()), Qt::CaseInsensitive);
        if (rx.indexIn(message) >= 0)
            return it.value();
    }
    return QColor();
}

bool matchKeyword(const QString& text, const QString& keyWord, LogMatchFlags flags)
{
    QString pattern = keyWord;
    if (flags & LogMatchWholeWord)
        pattern = QStringLiteral("\\b%1\\b").arg(keyWord);
    if (flags & (LogMatchWholeWord | LogMatchRegExp)) {
        const QRegularExpression rx(pattern, (flags & LogMatchCaseSensitive)
                                                 ? QRegularExpression::NoPatternOption
                                                 : QRegularExpression::CaseInsensitiveOption);
        // An invalid pattern matches nothing: as the keyword it rejects every row, as the exclude
        // word it rejects none.
        if (!rx.isValid())
            return false;
        return rx.match(text).hasMatch();
    }
    return text.contains(keyWord, (flags & LogMatchCaseSensitive) ? Qt::CaseSensitive
                                                                  : Qt::CaseInsensitive);
}

bool filterAcceptsRow(const QAbstractItemModel& model, int row, const LogFilter& filter)
{
    const auto cell = [&](int column, int role = Qt::DisplayRole) {
        return model.index(row, column).data(role);
    };
    // -1 accepts both sources; otherwise the bool is compared as 0 or 1.
    if (filter.source != -1 &&
        cell(LogModel::FromCameraColumn, LogModel::valueRole).toBool() != filter.source)
        return false;
    // The range applies only when both ends are set, and both ends belong to it.
    if (filter.beginTime != 0 && filter.endTime != 0) {
        const quint64 time = cell(LogModel::TimeColumn, LogModel::valueRole).toULongLong();
        if (time < filter.beginTime || time > filter.endTime)
            return false;
    }
    if (!filter.types.isEmpty() &&
        !filter.types.contains(cell(LogModel::TypeColumn).toString()))
        return false;
    if (!filter.keyWord.isEmpty() &&
        !ReferenceForms::matchKeyword(cell(LogModel::MessageColumn).toString(), filter.keyWord,
                                      filter.flags))
        return false;
    if (!filter.excludeWord.isEmpty() &&
        ReferenceForms::matchKeyword(cell(LogModel::MessageColumn).toString(), filter.excludeWord,
                                     filter.excludeFlags))
        return false;
    if (!filter.threadIds.isEmpty()) {
        const int id = cell(LogModel::ThreadColumn).toInt();
        // Thread 0 is rejected even if the list holds 0.
        if (id == 0 || !filter.threadIds.contains(id))
            return false;
    }
    if (!filter.devices.isEmpty()) {
        const QString board = ReferenceForms::boardNameOf(cell(LogModel::MessageColumn).toString());
        if (board.isEmpty() || !filter.devices.contains(board))
            return false;
    }
    return true;
}

void addBatch(QVector<LogMessage>& logs, const QVector<LogMessage>& batch)
{
    if (batch.isEmpty())
        return;
    const quint64 t = batch.constFirst().timeCode;
    // The comparison is strict, so a batch starting at the last record's own time takes the
    // merging path.
    if (logs.isEmpty() || logs.constLast().timeCode < t) {
        logs += batch;
        return;
    }
    int k = logs.size() - 1;
    // With held times 10, 20, 30 and a batch 20, 25, k stops at 1; the tail 30, 20, 25 is sorted
    // to 20, 25, 30 and the list ends as 10, 20, 20, 25, 30. If all are later, k reaches -1 and
    // the whole list is sorted again.
    while (k >= 0 && logs.at(k).timeCode > t)
        --k;
    QVector<LogMessage> tail = logs.mid(k + 1);
    tail += batch;
    std::stable_sort(tail.begin(), tail.end(), [](const LogMessage& a, const LogMessage& b) {
        return a.timeCode < b.timeCode;
    });
    logs.resize(k + 1);
    logs += tail;
}

qint64 timeCodeSpan(quint64 from, quint64 to)
{
    const auto moment = [](quint64 code) {
        const QString text = QStringLiteral("20") + timeCodeToText(code);
        return QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy/MM/dd")),
                         QTime::fromString(text.mid(11, 8), QStringLiteral("hh:mm:ss")), Qt::UTC);
    };
    const qint64 seconds = moment(from).secsTo(moment(to));
    // The last six digits of a code are its microseconds, which moment() leaves out. From .900000
    // to .100000 of the next second is 1000000 + 100000 - 900000 = 200000; the casts to signed let
    // the result go below zero.
    return seconds * 1000000 + qint64(to % 1000000) - qint64(from % 1000000);
}

}  // namespace ReferenceForms
