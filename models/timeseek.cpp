#include "timeseek.h"

#include "logmodel.h"

#include <QAbstractProxyModel>

namespace {

// The model rows behind a table's rows.
class RowMap
{
public:
    RowMap(const QAbstractItemModel* table, const LogModel& model)
        : proxy(qobject_cast<const QAbstractProxyModel*>(table)),
          direct(table == &model),
          rows(direct || (proxy && proxy->sourceModel() == &model) ? table->rowCount() : 0)
    {
    }

    int rowCount() const { return rows; }
    // The model row shown at a table row, or -1.
    int sourceRow(int row) const
    {
        if (direct)
            return row;
        return proxy->mapToSource(proxy->index(row, 0)).row();
    }

private:
    const QAbstractProxyModel* proxy;
    bool direct;
    int rows;
};

}  // namespace

int TimeSeek::firstRowAtOrAfter(const QAbstractItemModel* table, const LogModel& model,
                                quint64 time)
{
    if (!table)
        return -1;
    const RowMap map(table, model);
    const QVector<LogMessage>& logs = model.messages();
    const int rows = map.rowCount();
    const int ordered = model.timeOrderedFrom();
    const auto timeAt = [&](int row) {
        const int source = map.sourceRow(row);
        return source >= 0 && source < logs.size() ? logs.at(source).timeCode : 0;
    };

    // split: the first table row that shows a row of the ordered part. The
    // table keeps the model's row order, so its rows are searched by their
    // model rows.
    int lo = 0;
    int hi = rows;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (map.sourceRow(mid) < ordered)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int split = lo;
    for (int row = 0; row < split; ++row) {
        if (timeAt(row) >= time)
            return row;
    }
    hi = rows;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (timeAt(mid) < time)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < rows ? lo : -1;
}

int TimeSeek::nextRowOfType(const QAbstractItemModel* table, const LogModel& model, int from,
                            int type, bool forward, bool* wrapped)
{
    if (wrapped)
        *wrapped = false;
    if (!table)
        return -1;
    const RowMap map(table, model);
    const QVector<LogMessage>& logs = model.messages();
    const int rows = map.rowCount();
    if (rows == 0)
        return -1;
    if (from < 0 || from >= rows)
        from = forward ? -1 : rows;
    const auto matches = [&](int row) {
        const int source = map.sourceRow(row);
        return source >= 0 && source < logs.size() && logs.at(source).type == type;
    };
    // Every row once, the start row last: from the row after `from` to the
    // end, then round from the other end.
    const int step = forward ? 1 : -1;
    int row = from;
    for (int count = 0; count < rows; ++count) {
        row += step;
        if (row >= rows) {
            row = 0;
        } else if (row < 0) {
            row = rows - 1;
        }
        if (forward ? row <= from : row >= from) {
            if (wrapped)
                *wrapped = true;
        }
        if (matches(row))
            return row;
    }
    if (wrapped)
        *wrapped = false;
    return -1;
}
