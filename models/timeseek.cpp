#include "timeseek.h"

#include "logmodel.h"
#include "parallelblocks.h"

#include <QAbstractProxyModel>
#include <QWriteLocker>

#include <algorithm>
#include <limits>

namespace {

// Blocks of running maxima worked out on the searching thread before the
// rest are worked out on several; more than this many threads gain nothing
// on a pass that memory bandwidth bounds.
constexpr int firstStepBlocks = 64;
constexpr int maxWorkers = 8;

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

    // The table row showing a model row, or -1 when the table leaves it out.
    int tableRow(int source) const
    {
        if (direct)
            return source;
        return proxy->mapFromSource(proxy->sourceModel()->index(source, 0)).row();
    }

private:
    const QAbstractProxyModel* proxy;
    bool direct;
    int rows;
};

}  // namespace

TimeSeek::TimeSeek(LogModel* logModel, int blockSize)
    : model(logModel), block(std::max(1, blockSize))
{
    QWriteLocker locker(logLock());
    model->addChangeMark(&changes);
}

TimeSeek::~TimeSeek()
{
    QWriteLocker locker(logLock());
    model->removeChangeMark(&changes);
}

void TimeSeek::forgetChangedBlocks()
{
    // Blocks from the first changed row on are out of date.
    if (changes.firstChanged < blockMax.size() * block)
        blockMax.resize(changes.firstChanged / block);
    changes.firstChanged = std::numeric_limits<int>::max();
}

int TimeSeek::firstSourceAtOrAfter(quint64 time, int end)
{
    forgetChangedBlocks();
    const QVector<LogMessage>& logs = model->messages();
    // The rows before the first block whose running maximum reaches the time
    // are all earlier; the row is in that block, or in the rest after the
    // complete blocks. Blocks are added only as far as the search needs.
    const int blocks = end / block;
    int first = int(std::lower_bound(blockMax.cbegin(),
                                     blockMax.cbegin() + std::min(blocks, int(blockMax.size())),
                                     time) -
                    blockMax.cbegin());
    if (first == blockMax.size()) {
        // A first step on this thread, which most searches need no more of;
        // then all the rest at once on several cores: the maxima of a whole
        // model out of order are a pass over all its records, the first
        // lookup after a reorder, and a single core reads them at a third
        // of the speed of a few.
        quint64 latest = blockMax.isEmpty() ? 0 : blockMax.constLast();
        QVector<quint64> stepMax;
        for (int step = 0; first < blocks; ++step) {
            const int count = step == 0 ? std::min(firstStepBlocks, blocks - first) : blocks - first;
            const int workers = step == 0 ? 1 : std::min(maxWorkers, ParallelBlocks::workersFor(count * block));
            stepMax.resize(count);
            const int base = first;
            ParallelBlocks::run(count, workers, [&](int b, int) {
                quint64 most = 0;
                const LogMessage* const rows = logs.constData() + (base + b) * block;
                for (int row = 0; row < block; ++row)
                    most = std::max(most, rows[row].timeCode);
                stepMax[b] = most;
            });
            bool reached = false;
            for (int b = 0; b < count && !reached; ++b) {
                latest = std::max(latest, stepMax.at(b));
                blockMax.append(latest);
                reached = latest >= time;
                if (!reached)
                    ++first;
            }
            if (reached)
                break;
        }
    }
    for (int row = first * block; row < end; ++row) {
        if (logs.at(row).timeCode >= time)
            return row;
    }
    return end;
}

int TimeSeek::firstRowAtOrAfter(const QAbstractItemModel* table, quint64 time)
{
    if (!table)
        return -1;
    const RowMap map(table, *model);
    const QVector<LogMessage>& logs = model->messages();
    const int rows = map.rowCount();
    const int ordered = model->timeOrderedFrom();
    const auto timeAt = [&](int row) {
        const int source = map.sourceRow(row);
        return source >= 0 && source < logs.size() ? logs.at(source).timeCode : 0;
    };

    // The rows that are not in time order: the first one at or after the
    // time that the table shows. Mostly ordered as they are, the rows after
    // the first one found are mostly at or after the time too.
    if (rows > 0 && ordered > 0) {
        for (int source = firstSourceAtOrAfter(time, ordered); source < ordered; ++source) {
            if (logs.at(source).timeCode < time)
                continue;
            const int row = map.tableRow(source);
            if (row >= 0)
                return row;
        }
    }

    // The ordered part: a binary search over the table's rows that show it,
    // from the first one on (the table keeps the model's row order).
    int lo = 0;
    int hi = rows;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (map.sourceRow(mid) < ordered)
            lo = mid + 1;
        else
            hi = mid;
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
    const int rows = map.rowCount();
    if (rows == 0)
        return -1;
    const QVector<LogMessage>& logs = model.messages();
    const int sources = logs.size();
    // The model's rows are walked rather than the table's: the type is
    // looked at in the records themselves, and only a record of the type is
    // looked up in the table. The table keeps the model's order, so the
    // model's order round from the start row is the table's.
    int start = from >= 0 && from < rows ? map.sourceRow(from) : -1;
    if (start < 0 || start >= sources)
        start = forward ? -1 : sources;
    const int step = forward ? 1 : -1;
    int source = start;
    bool round = false;
    for (int count = 0; count < sources; ++count) {
        source += step;
        if (source >= sources) {
            source = 0;
            round = true;
        } else if (source < 0) {
            source = sources - 1;
            round = true;
        }
        if (logs.at(source).type != type)
            continue;
        const int row = map.tableRow(source);
        if (row >= 0) {
            if (wrapped)
                *wrapped = round;
            return row;
        }
    }
    return -1;
}
