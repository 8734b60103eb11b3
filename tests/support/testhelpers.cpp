/*
 * Makes the input of other tests: log files on disk, records in memory from a short text layout,
 * and a worker thread run to its end. A step that goes wrong in the file helper stops the whole
 * program through qFatal.
 */
#include "testhelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QTimer>

QString writeLogFile(const QString& path, const QStringList& lines)
{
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
        // A negative offset wraps round in quint64 and the addition wraps it back, so it ends up
        // below the base. "w1000" gives type 1 and the base plus 1000000 microseconds.
        msg.timeCode = timedRecordsBase + quint64(word.mid(1).toLongLong() * 1000);
        msg.threadId = 1;
        msg.message = word;
        batch << msg;
    }
    return batch;
}

bool runToEnd(QThread& thread, int timeoutMs)
{
    QEventLoop loop;
    // Queued from the thread, so it is not lost when the thread ends at once.
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    thread.start();
    loop.exec();
    const bool ended = thread.wait(timeoutMs);
    // Hands over events the worker posted to objects of this thread that the loop left undelivered
    // when it quit.
    QCoreApplication::sendPostedEvents();
    return ended;
}
