/*
 * Records go in and come back out as the same space-separated names, so a test can compare a model
 * with its layout as one string.
 */
#include "recordlayout.h"

#include "logmodel.h"

#include <QAbstractItemModel>
#include <QStringList>

namespace {

// Shared by all calls and raised before each use, so the first record ends in 000001 and no two
// records get the same time.
quint64 nextTime = 240101120000000000ULL;  // 24/01/01 12:00:00.000000

}  // namespace

QVector<LogMessage> recordsFromLayout(const QString& layout)
{
    QVector<LogMessage> batch;
    for (const QString& name : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        LogMessage msg;
        msg.fromCamera = name.at(0) == QLatin1Char('c');
        // The type is the letter's position in "iwe": "cw3" gives 1. A name needs at least two
        // characters.
        msg.type = quint8(QStringLiteral("iwe").indexOf(name.at(1)));
        msg.threadId = 7;
        msg.timeCode = ++nextTime;
        msg.message = name;
        batch << msg;
    }
    return batch;
}

QVector<LogMessage> manyRecords(bool camera, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("%1i%2").arg(camera ? 'c' : 'b').arg(i);
    return recordsFromLayout(names.join(QLatin1Char(' ')));
}

QString shownMessages(const QAbstractItemModel* model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, LogModel::MessageColumn).data().toString();
    return names.join(QLatin1Char(' '));
}
