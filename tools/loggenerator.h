#pragma once

#include "logmessage.h"

#include <QPair>
#include <QRandomGenerator>
#include <QStringList>
#include <QVector>

// Realistic records of one device library: the three types, a handful of
// threads, about a fifth naming a board, messages of typical length, times
// rising by a few microseconds to a few milliseconds, long and short line forms.
class LogGenerator
{
public:
    explicit LogGenerator(quint32 seed = 1, bool fromCamera = true);

    // Source files written into the long line form; a default set until given.
    void setSourceFiles(const QStringList& files);
    // Time code of the first record.
    void setStartTime(quint64 timeCode);
    // Records timed from `from` up to `to` (time codes) are mostly errors,
    // as when a device fails for a while. Records outside every burst come
    // out as without bursts.
    void addErrorBurst(quint64 from, quint64 to);

    LogMessage next();
    QVector<LogMessage> batch(int count);
    // The next record as a line without its line end.
    QString nextLine();

private:
    QString makeMessage();

    QRandomGenerator rng;
    bool camera;
    QStringList sourceFiles;
    QList<qint32> threads;
    QVector<QPair<quint64, quint64>> bursts;
    quint64 micros;  // microseconds since 2000-01-01 of the last record
};
