#pragma once

#include "logmodel.h"

#include <QVector>
#include <QtGlobal>

class QAbstractItemModel;

// Finding rows of a log table by time and by type. A table shows the log
// model itself or a proxy over it that keeps the model's row order (a
// filter, never a sort). Used on the GUI thread, under the read side of
// logLock() (a proxy's mapping changes while a worker re-filters it).
class TimeSeek
{
public:
    // blockSize: rows per block of the running maxima kept for the rows
    // that are not in time order (see firstRowAtOrAfter).
    explicit TimeSeek(LogModel* model, int blockSize = 1024);
    ~TimeSeek();
    TimeSeek(const TimeSeek&) = delete;
    TimeSeek& operator=(const TimeSeek&) = delete;

    // The first row of the table whose record's time is at or after `time`,
    // or -1 when there is none. Where the model keeps its records in time
    // order this is a binary search over the table's rows. The rows before
    // that part (batches appended as they came) are searched by the running
    // maximum of their times, kept per block of rows and brought up to date
    // from the first row the model changed since the last call, and only as
    // far as a search has needed them.
    int firstRowAtOrAfter(const QAbstractItemModel* table, quint64 time);

    // The next row of the table after `from` (forward) or before it whose
    // record has the type code `type`, going round the table's end once;
    // -1 when no row has it. `from` -1 starts before the first row (forward)
    // or after the last (backward). wrapped, if given, tells whether the row
    // was found only after going round.
    static int nextRowOfType(const QAbstractItemModel* table, const LogModel& model, int from,
                             int type, bool forward, bool* wrapped = nullptr);

private:
    // The first model row before `end` whose time is at or after `time`, or
    // `end` when there is none; `end` is at most the model's
    // timeOrderedFrom().
    int firstSourceAtOrAfter(quint64 time, int end);
    // Drops the blocks from the first row the model changed since the last call on.
    void forgetChangedBlocks();

    LogModel* model;
    const int block;
    LogModel::ChangeMark changes;
    // blockMax[i]: the latest time of the model rows [0, (i + 1) * block).
    QVector<quint64> blockMax;
};
