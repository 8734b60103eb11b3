/*
 * Makes test input from short text: log files on disk, and records at chosen times.
 */
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

QString writeLogFile(const QString& path, const QStringList& lines)
{
    // Opening a file for writing does not create its folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QTextStream out(&file);
    for (const QString& line : lines)
        out << line << "\r\n";
    return QFileInfo(path).absoluteFilePath();
}

QVector<LogMessage> timedRecords(const QString& layout)
{
    QVector<LogMessage> batch;
    for (const QString& word : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        LogMessage msg;
        msg.type = quint8(QStringLiteral("iwe").indexOf(word.at(0)));
        // Time codes count microseconds: "w1000" adds 1000000, one second. A negative offset wraps
        // when cast, and the unsigned sum still comes out below the base.
        msg.timeCode = timedRecordsBase + quint64(word.mid(1).toLongLong() * 1000);
        msg.threadId = 1;
        msg.message = word;
        batch << msg;
    }
    return batch;
}
