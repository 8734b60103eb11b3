#pragma once

#include <QtGlobal>

class LogModel;
class QAbstractItemModel;

// Finding rows of a log table by time and by type. A table shows the log
// model itself or a proxy over it that keeps the model's row order (a
// filter, never a sort). Run on the GUI thread, under the read side of
// logLock() when the table is a proxy (its mapping changes while a worker
// re-filters it).
class TimeSeek
{
public:
    // The first row of the table whose record's time is at or after `time`,
    // or -1 when there is none. Where the model keeps its records in time
    // order this is a binary search over the table's rows; the rows before
    // that part (batches appended as they came) are walked one by one.
    static int firstRowAtOrAfter(const QAbstractItemModel* table, const LogModel& model,
                                 quint64 time);

    // The next row of the table after `from` (forward) or before it whose
    // record has the type code `type`, going round the table's end once;
    // -1 when no row has it. `from` -1 starts before the first row (forward)
    // or after the last (backward). wrapped, if given, tells whether the row
    // was found only after going round.
    static int nextRowOfType(const QAbstractItemModel* table, const LogModel& model, int from,
                             int type, bool forward, bool* wrapped = nullptr);
};
