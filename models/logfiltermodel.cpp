/*
 * Narrows a log to the records that meet a set of criteria, by keeping an ascending list of source
 * rows, rows, in which a proxy row is simply a position. filter() stores the criteria and has a
 * pool thread run refilter(), which judges the records in parallel blocks and swaps the result in
 * under a model reset. After that the source's signals keep the list up to date, judging new or
 * changed records one at a time. When context is above 0, admitted holds the rows that meet the
 * criteria, and rows is derived from it with the neighbours added. Both lists must stay sorted and
 * numbered as the source is, because the lookups are binary searches.
 */
#include "logfiltermodel.h"

#include "logmodel.h"
#include "logprovider.h"
#include "parallelblocks.h"
#include "savelogthread.h"

#include <QEventLoop>
#include <QFont>
#include <QFutureWatcher>
#include <QReadLocker>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <numeric>

LogFilterModel::LogFilterModel(QObject* parent) : QAbstractProxyModel(parent)
{
    // Registered so that a LogFilter can be passed as an argument of a queued signal or call.
    qRegisterMetaType<LogFilter>("LogFilter");
}

LogFilterModel::~LogFilterModel()
{
    // QObject deletes the children it still has at the end of destruction, so a save that is still
    // running has to change parent before that.
    LogModel* model = logModel();
    const auto saves = findChildren<SaveLogThread*>(QString(), Qt::FindDirectChildrenOnly);
    for (SaveLogThread* save : saves) {
        // A finished save goes with this model; without the log model (at
        // exit) the save's own destructor waits for it.
        if (model && !save->isFinished())
            save->setParent(model);
    }
}

const LogModel* LogFilterModel::logSource() const
{
    return qobject_cast<const LogModel*>(sourceModel());
}

void LogFilterModel::setSourceModel(QAbstractItemModel* model)
{
    if (model == sourceModel())
        return;
    beginResetModel();
    // Cuts just the connections made below, so that others between the two objects, such as the
    // base class's own, are left alone.
    for (const QMetaObject::Connection& connection : qAsConst(sourceConnections))
        disconnect(connection);
    sourceConnections.clear();
    QAbstractProxyModel::setSourceModel(model);
    rows.clear();
    admitted.clear();
    if (model) {
        using M = QAbstractItemModel;
        // Removals need both signals: the first finds the proxy rows while the old numbering still
        // holds, the second drops them and renumbers the rest.
        sourceConnections = {
            connect(model, &M::rowsInserted, this, &LogFilterModel::sourceRowsInserted),
            connect(model, &M::rowsAboutToBeRemoved, this,
                    &LogFilterModel::sourceRowsAboutToBeRemoved),
            connect(model, &M::rowsRemoved, this, &LogFilterModel::sourceRowsRemoved),
            connect(model, &M::dataChanged, this, &LogFilterModel::sourceDataChanged),
            connect(model, &M::headerDataChanged, this, &LogFilterModel::sourceHeaderDataChanged),
            connect(model, &M::layoutAboutToBeChanged, this,
                    &LogFilterModel::sourceLayoutAboutToBeChanged),
            connect(model, &M::layoutChanged, this, &LogFilterModel::sourceLayoutChanged),
            connect(model, &M::modelAboutToBeReset, this, &LogFilterModel::sourceAboutToBeReset),
            connect(model, &M::modelReset, this, &LogFilterModel::sourceReset),
            // Moves and column changes do not happen in a log; they are
            // taken as a reset rather than followed in detail.
            connect(model, &M::rowsAboutToBeMoved, this, &LogFilterModel::sourceAboutToBeReset),
            connect(model, &M::rowsMoved, this, &LogFilterModel::sourceReset),
            connect(model, &M::columnsAboutToBeInserted, this,
                    &LogFilterModel::sourceAboutToBeReset),
            connect(model, &M::columnsInserted, this, &LogFilterModel::sourceReset),
            connect(model, &M::columnsAboutToBeRemoved, this,
                    &LogFilterModel::sourceAboutToBeReset),
            connect(model, &M::columnsRemoved, this, &LogFilterModel::sourceReset),
            connect(model, &M::columnsAboutToBeMoved, this, &LogFilterModel::sourceAboutToBeReset),
            connect(model, &M::columnsMoved, this, &LogFilterModel::sourceReset),
            // The source's own rows go with it; nothing may map to them.
            connect(model, &QObject::destroyed, this, [this] {
                rows.clear();
                admitted.clear();
            }),
        };
        // Until filter() runs, the criteria are those of a default filter,
        // which admit every record: no record needs to be looked at (and
        // filterAcceptsRow is left to the pass that filter() starts).
        rows.resize(size_t(model->rowCount()));
        // Proxy row i shows source row i at first; with context the same list also counts as the
        // admitted rows.
        std::iota(rows.begin(), rows.end(), 0);
        if (context > 0)
            admitted = rows;
    }
    endResetModel();
}

QModelIndex LogFilterModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QModelIndex();
    // The index carries no pointer, since the row number is enough for mapToSource() to look up
    // the source row.
    return createIndex(row, column);
}

QModelIndex LogFilterModel::parent(const QModelIndex& child) const
{
    Q_UNUSED(child)
    return QModelIndex();
}

QModelIndex LogFilterModel::sibling(int row, int column, const QModelIndex& idx) const
{
    Q_UNUSED(idx)
    return index(row, column);
}

int LogFilterModel::rowCount(const QModelIndex& parent) const
{
    // hidden is above 0 just while sourceRowsInserted() has enlarged the list but not yet begun
    // its announcement; until then the old count must be reported.
    return parent.isValid() ? 0 : int(rows.size()) - hidden;
}

// Skips the stretch of rows not announced yet. With rows {2, 5, 6, 9}, hiddenAt 1 and hidden 2,
// row 0 gives 2 and row 1 gives 9. There is no range check here: callers compare the row with
// rowCount() first.
int LogFilterModel::sourceRowOf(int row) const
{
    return rows[size_t(row < hiddenAt ? row : row + hidden)];
}

int LogFilterModel::columnCount(const QModelIndex& parent) const
{
    const QAbstractItemModel* model = sourceModel();
    return parent.isValid() || !model ? 0 : model->columnCount();
}

bool LogFilterModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex LogFilterModel::mapToSource(const QModelIndex& proxyIndex) const
{
    const QAbstractItemModel* model = sourceModel();
    // The row is compared with the present count because an index kept from before a removal may
    // point past the end of the list.
    if (!model || !proxyIndex.isValid() || proxyIndex.model() != this ||
        proxyIndex.row() >= rowCount())
        return QModelIndex();
    return model->index(sourceRowOf(proxyIndex.row()), proxyIndex.column());
}

QModelIndex LogFilterModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel() ||
        sourceIndex.parent().isValid())
        return QModelIndex();
    // The search relies on rows being ascending; a source row that is not in the list is filtered
    // out and has no proxy index.
    const auto found = std::lower_bound(rows.cbegin(), rows.cend(), sourceIndex.row());
    if (found == rows.cend() || *found != sourceIndex.row())
        return QModelIndex();
    int row = int(found - rows.cbegin());
    // The reverse of sourceRowOf(): with hiddenAt 1 and hidden 2, list position 3 is proxy row 1,
    // and positions 1 and 2 map to nothing.
    if (hidden > 0 && row >= hiddenAt) {
        // Rows being announced do not exist yet.
        if (row < hiddenAt + hidden)
            return QModelIndex();
        row -= hidden;
    }
    return index(row, sourceIndex.column());
}

QVariant LogFilterModel::data(const QModelIndex& proxyIndex, int role) const
{
    // Only the message: the narrow columns are sized for the plain font.
    if (role == Qt::FontRole && context > 0 && proxyIndex.column() == LogModel::MessageColumn &&
        proxyIndex.isValid() && proxyIndex.model() == this && proxyIndex.row() < rowCount() &&
        isAdmitted(sourceRowOf(proxyIndex.row()))) {
        // Sets the records that meet the criteria apart from the neighbours shown around them.
        // Without context every shown row is an admitted one, so nothing is bold then.
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (proxyIndex.column() != LogModel::IntervalColumn || role != Qt::DisplayRole)
        return QAbstractProxyModel::data(proxyIndex, role);
    // The interval is worked out here rather than taken from the source, because it has to run
    // from the record shown just above: if source rows 3 and 8 are neighbours here, it is the time
    // from 3 to 8. The first row has no predecessor and stays empty.
    const LogModel* model = logSource();
    const int row = proxyIndex.row();
    if (!model || !proxyIndex.isValid() || proxyIndex.model() != this || row <= 0 ||
        row >= rowCount())
        return QVariant();
    const QVector<LogMessage>& records = model->messages();
    const int sourceRow = sourceRowOf(row);
    const int previousRow = sourceRowOf(row - 1);
    if (sourceRow >= records.size() || previousRow >= records.size())
        return QVariant();
    const QString text = LogModel::intervalText(records.at(previousRow), records.at(sourceRow));
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant LogFilterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QAbstractItemModel* model = sourceModel();
    if (!model)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return model->headerData(section, orientation, role);
    if (section < 0 || section >= rowCount())
        return QVariant();
    // A row keeps the header of its source row, so the headers can have gaps where records are
    // filtered out.
    return model->headerData(sourceRowOf(section), orientation, role);
}

int LogFilterModel::admittedCount() const
{
    // Without context the admitted list is not kept up, and the shown rows are themselves the
    // admitted ones.
    return context > 0 ? int(admitted.size()) : rowCount();
}

bool LogFilterModel::isAdmitted(int sourceRow) const
{
    const std::vector<int>& list = context > 0 ? admitted : rows;
    return std::binary_search(list.cbegin(), list.cend(), sourceRow);
}

// Merges overlapping contexts so that each row comes once and in ascending order. With 10 source
// rows, context 2 and admitted rows 3 and 5, row 3 yields 1 to 5 and moves next to 6, then row 5
// adds just 6 and 7. The ends are cut to the source's range.
std::vector<int> LogFilterModel::withContext(const std::vector<int>& admittedRows) const
{
    const QAbstractItemModel* model = sourceModel();
    const int n = model ? model->rowCount() : 0;
    std::vector<int> shown;
    shown.reserve(admittedRows.size());
    int next = 0;  // the first row not shown yet
    for (const int row : admittedRows) {
        const int last = std::min(n - 1, row + context);
        for (int r = std::max(next, row - context); r <= last; ++r)
            shown.push_back(r);
        next = std::max(next, last + 1);
    }
    return shown;
}

// Brings the shown rows between source rows lo and hi in line with admitted, announcing each
// change, and leaves rows outside that range alone. Both lists must already carry the source's
// current numbering, and admitted its final content. Callers may pass bounds beyond the log, as
// they are clamped here.
void LogFilterModel::syncShown(int lo, int hi)
{
    const QAbstractItemModel* model = sourceModel();
    lo = std::max(lo, 0);
    hi = std::min(hi, (model ? model->rowCount() : 0) - 1);
    if (lo > hi)
        return;
    std::vector<int> want;
    int next = lo;
    // An admitted row outside the range can still reach into it: for lo 10, hi 20 and context 3,
    // those from 7 to 23 matter.
    for (auto a = std::lower_bound(admitted.cbegin(), admitted.cend(), lo - context);
         a != admitted.cend() && *a - context <= hi; ++a) {
        const int last = std::min(hi, *a + context);
        for (int r = std::max(next, *a - context); r <= last; ++r)
            want.push_back(r);
        next = std::max(next, last + 1);
    }
    // One pass over the rows shown among lo to hi against those wanted:
    // each stretch that goes, and each that comes, is one announcement.
    size_t i = size_t(std::lower_bound(rows.cbegin(), rows.cend(), lo) - rows.cbegin());
    // From here on i and end are positions in rows, while j is a position in want; end has to
    // follow every erase and insert.
    size_t end = size_t(std::upper_bound(rows.cbegin(), rows.cend(), hi) - rows.cbegin());
    size_t j = 0;
    // For example, rows {4, 5, 6} against want {5, 6, 7}: row 4 is removed at position 0, 5 and 6
    // match, and 7 is inserted at position 2. Rows that stay are never removed and added again, so
    // selections on them survive.
    while (i < end || j < want.size()) {
        if (i < end && j < want.size() && rows[i] == want[j]) {
            ++i;
            ++j;
        } else if (i < end && (j == want.size() || rows[i] < want[j])) {
            size_t k = i;
            while (k < end && (j == want.size() || rows[k] < want[j]))
                ++k;
            beginRemoveRows(QModelIndex(), int(i), int(k) - 1);
            rows.erase(rows.begin() + std::ptrdiff_t(i), rows.begin() + std::ptrdiff_t(k));
            endRemoveRows();
            // i stays where it is, because the erase has moved the next shown row into that
            // position.
            end -= k - i;
        } else {
            size_t m = j;
            while (m < want.size() && (i == end || want[m] < rows[i]))
                ++m;
            beginInsertRows(QModelIndex(), int(i), int(i + (m - j)) - 1);
            rows.insert(rows.begin() + std::ptrdiff_t(i), want.cbegin() + std::ptrdiff_t(j),
                        want.cbegin() + std::ptrdiff_t(m));
            endInsertRows();
            // Steps over the rows just inserted, which already match what is wanted.
            i += m - j;
            end += m - j;
            j = m;
        }
    }
}

// An insertion can also push rows out of a context. With context 2 and row 9 admitted, 10 and 11
// are shown; two records inserted at 10 turn those into 12 and 13, which go unless another
// admitted row reaches them, while the new 10 and 11 take their place.
void LogFilterModel::contextRowsInserted(int first, int last)
{
    // The rows after the insertion point show the same records as before;
    // only their source rows move down.
    const int count = last - first + 1;
    for (auto r = std::lower_bound(rows.begin(), rows.end(), first); r != rows.end(); ++r)
        *r += count;
    const auto at = std::lower_bound(admitted.begin(), admitted.end(), first);
    for (auto a = at; a != admitted.end(); ++a)
        *a += count;
    std::vector<int> accepted;
    for (int row = first; row <= last; ++row) {
        if (filterAcceptsRow(row, QModelIndex()))
            accepted.push_back(row);
    }
    // The position at is still valid, since the loop above changed values in place without
    // resizing the list. It must be used before anything else is inserted.
    admitted.insert(at, accepted.cbegin(), accepted.cend());
    // Contexts reach this far into the new rows and past them.
    syncShown(first - context, last + context);
}

// Asks filterAcceptsRow() for each source row, so during a pass it merely collects the verdicts
// already worked out, and at other times it tests each record on the calling thread.
std::vector<int> LogFilterModel::acceptedRows() const
{
    std::vector<int> accepted;
    const QAbstractItemModel* model = sourceModel();
    const int n = model ? model->rowCount() : 0;
    for (int row = 0; row < n; ++row) {
        if (filterAcceptsRow(row, QModelIndex()))
            accepted.push_back(row);
    }
    return accepted;
}

void LogFilterModel::sourceRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (context > 0) {
        contextRowsInserted(first, last);
        return;
    }
    std::vector<int> accepted;
    for (int row = first; row <= last; ++row) {
        if (filterAcceptsRow(row, parent))
            accepted.push_back(row);
    }
    // The rows shown after the insertion point move down in the source, and
    // make room for the new ones in the same pass.
    const int count = last - first + 1;
    const size_t at = size_t(std::lower_bound(rows.begin(), rows.end(), first) - rows.begin());
    const size_t old = rows.size();
    const size_t added = accepted.size();
    // With no new row to show, the same records stay at the same positions; just their source
    // numbers change, which needs no announcement.
    if (added == 0) {
        for (size_t i = at; i < old; ++i)
            rows[i] += count;
        return;
    }
    // For example, rows {1, 4, 5} with source rows 2 and 3 inserted and both accepted become {1,
    // 2, 3, 6, 7}. The tail is moved from the back, so that no entry is overwritten before it has
    // been copied.
    rows.resize(old + added);
    for (size_t i = old; i-- > at;)
        rows[i + added] = rows[i] + count;
    std::copy(accepted.cbegin(), accepted.cend(), rows.begin() + std::ptrdiff_t(at));
    // Until the announcement has begun, the new rows are left out, so that
    // the rows before and after it show the same records as before.
    hiddenAt = int(at);
    hidden = int(added);
    beginInsertRows(QModelIndex(), hiddenAt, hiddenAt + hidden - 1);
    // The rows must count before endInsertRows(), because whoever hears of the insertion asks for
    // the new rows at once.
    hidden = 0;
    endInsertRows();
}

void LogFilterModel::sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    // The stretch of shown rows whose source rows lie in first to last; it may be empty when none
    // of the removed records is shown.
    const auto from = std::lower_bound(rows.begin(), rows.end(), first);
    const auto to = std::upper_bound(from, rows.end(), last);
    // Kept for sourceRowsRemoved(), which finishes the removal begun here. The list itself is
    // untouched, so the rows about to go can still be mapped and read.
    removingAt = int(from - rows.begin());
    removing = int(to - from);
    // The rows go once the source has let go of them, in the same pass
    // that moves the later ones up.
    if (removing > 0)
        beginRemoveRows(QModelIndex(), removingAt, removingAt + removing - 1);
}

void LogFilterModel::sourceRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    const size_t from = size_t(removingAt);
    const size_t to = from + size_t(removing);
    const size_t old = rows.size();
    // Moves the later rows over the gap, front to back as each goes to a lower or the same
    // position. With rows {1, 3, 4, 8} and source rows 3 to 5 removed, 8 becomes 5 and the list is
    // {1, 5}. It also runs when no shown row goes, as the numbers still have to drop.
    for (size_t i = to; i < old; ++i)
        rows[i - size_t(removing)] = rows[i] - count;
    rows.resize(old - size_t(removing));
    // endRemoveRows() may be called only if the removal was begun, which happened for a count
    // above 0.
    if (removing > 0) {
        removing = 0;
        endRemoveRows();
    }
    if (context > 0) {
        const auto from = std::lower_bound(admitted.begin(), admitted.end(), first);
        const auto to = std::upper_bound(from, admitted.end(), last);
        // The later rows are renumbered before the erase, which would make the iterator to their
        // start invalid.
        for (auto a = to; a != admitted.end(); ++a)
            *a -= count;
        admitted.erase(from, to);
        // The records on either side of the gap are now each other's context.
        syncShown(first - context, first + context - 1);
    }
}

void LogFilterModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QVector<int>& roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent().isValid())
        return;
    const int first = topLeft.row();
    const int last = bottomRight.row();
    // A record may now meet the criteria, or no longer meet them. No
    // criterion looks at the time-span columns: a change of the time base
    // leaves every verdict as it was.
    const bool verdictsMayChange = topLeft.column() <= LogModel::FromCameraColumn;
    // With context a change of one verdict can show or hide several neighbours, so all verdicts
    // are settled in admitted first and the shown rows are then adjusted once.
    if (verdictsMayChange && context > 0) {
        for (int sourceRow = first; sourceRow <= last; ++sourceRow) {
            const auto at = std::lower_bound(admitted.begin(), admitted.end(), sourceRow);
            const bool was = at != admitted.end() && *at == sourceRow;
            const bool is = filterAcceptsRow(sourceRow, QModelIndex());
            if (was && !is)
                admitted.erase(at);
            else if (!was && is)
                admitted.insert(at, sourceRow);
        }
        syncShown(first - context, last + context);
    } else if (verdictsMayChange) {
        // The source rows keep their numbers here, so just the list changes. The position is
        // looked up anew for each row, since an insert or erase invalidates iterators and shifts
        // what follows.
        for (int sourceRow = first; sourceRow <= last; ++sourceRow) {
            const auto at = std::lower_bound(rows.begin(), rows.end(), sourceRow);
            const bool shown = at != rows.end() && *at == sourceRow;
            const bool accepted = filterAcceptsRow(sourceRow, QModelIndex());
            const int row = int(at - rows.begin());
            if (shown && !accepted) {
                beginRemoveRows(QModelIndex(), row, row);
                rows.erase(at);
                endRemoveRows();
            } else if (!shown && accepted) {
                beginInsertRows(QModelIndex(), row, row);
                rows.insert(at, sourceRow);
                endInsertRows();
            }
        }
    }
    // Searched after the verdicts are applied, so that the signal covers the rows still shown,
    // including records shown merely as context.
    const auto from = std::lower_bound(rows.cbegin(), rows.cend(), first);
    const auto to = std::upper_bound(from, rows.cend(), last);
    if (from != to)
        emit dataChanged(index(int(from - rows.cbegin()), topLeft.column()),
                         index(int(to - rows.cbegin()) - 1, bottomRight.column()), roles);
}

void LogFilterModel::sourceHeaderDataChanged(Qt::Orientation orientation, int first, int last)
{
    // Columns map one to one and pass through; vertical sections are source rows and have to be
    // translated to the shown rows in that range.
    if (orientation == Qt::Horizontal) {
        emit headerDataChanged(orientation, first, last);
        return;
    }
    const auto from = std::lower_bound(rows.cbegin(), rows.cend(), first);
    const auto to = std::upper_bound(from, rows.cend(), last);
    if (from != to)
        emit headerDataChanged(orientation, int(from - rows.cbegin()),
                               int(to - rows.cbegin()) - 1);
}

void LogFilterModel::sourceLayoutAboutToBeChanged()
{
    // Sent before the list is taken, so that persistent indexes which listeners create in response
    // are included.
    emit layoutAboutToBeChanged();
    layoutProxyIndexes = persistentIndexList();
    // The source side is held in persistent indexes, which the source updates as it rearranges its
    // rows. They have to be made now, while rows still describes the old order.
    layoutSourceIndexes.clear();
    layoutSourceIndexes.reserve(layoutProxyIndexes.size());
    for (const QModelIndex& proxyIndex : qAsConst(layoutProxyIndexes))
        layoutSourceIndexes.append(QPersistentModelIndex(mapToSource(proxyIndex)));
}

void LogFilterModel::sourceLayoutChanged()
{
    // The records may have changed places, so the old row numbers say nothing any more and every
    // record is judged again.
    rows = acceptedRows();
    if (context > 0) {
        admitted.swap(rows);
        rows = withContext(admitted);
    }
    // Each entry pairs by position with layoutProxyIndexes. A record that is no longer shown maps
    // to an invalid index, which invalidates its persistent index too.
    QModelIndexList moved;
    moved.reserve(layoutSourceIndexes.size());
    for (const QPersistentModelIndex& sourceIndex : qAsConst(layoutSourceIndexes))
        moved.append(mapFromSource(sourceIndex));
    changePersistentIndexList(layoutProxyIndexes, moved);
    layoutProxyIndexes.clear();
    layoutSourceIndexes.clear();
    emit layoutChanged();
}

void LogFilterModel::sourceAboutToBeReset()
{
    beginResetModel();
}

// Ends the reset that sourceAboutToBeReset() began. The lists are rebuilt between the two, so
// nobody is told of a state in which they disagree with the source.
void LogFilterModel::sourceReset()
{
    rows = acceptedRows();
    if (context > 0) {
        admitted.swap(rows);
        rows = withContext(admitted);
    }
    endResetModel();
}

// While refilter() has its verdicts set, the answer is read from them and no text is searched.
// Otherwise the record is tested with the shared matchers. A row outside the log is refused either
// way.
bool LogFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    Q_UNUSED(sourceParent)
    if (passVerdicts)
        return sourceRow >= 0 && size_t(sourceRow) < passVerdicts->size() &&
               (*passVerdicts)[size_t(sourceRow)];
    const LogModel* model = logSource();
    if (!model || sourceRow < 0 || sourceRow >= model->messages().size())
        return false;
    return rejection(model->messages().at(sourceRow), matcher, excluder) == NoCriterion;
}

LogFilterModel::Criterion LogFilterModel::rejectingCriterion(const LogMessage& msg) const
{
    return rejection(msg, matcher, excluder);
}

// Returns the first criterion that the record fails, in the order tested here, so a record failing
// several is put down to the earliest. The matchers are parameters because one instance must not
// be used by two threads at once; the other criteria are just read and can be shared.
LogFilterModel::Criterion LogFilterModel::rejection(const LogMessage& msg,
                                                    const KeywordMatcher& keyWord,
                                                    const KeywordMatcher& excludeWord) const
{
    // Cheap comparisons first; the text tests come last.
    if (useSource && (msg.fromCamera ? 1 : 0) != criteria.source)
        return SourceCriterion;
    if (useTime && (msg.timeCode < criteria.beginTime || msg.timeCode > criteria.endTime))
        return TimeCriterion;
    if (useTypes && !typeAdmitted[msg.type])
        return TypesCriterion;
    if (useKeyWord && !keyWord.matches(msg.message))
        return KeyWordCriterion;
    // After the keyword: only the records it kept are searched again.
    if (useExcludeWord && excludeWord.matches(msg.message))
        return ExcludeWordCriterion;
    if (useThreadIds) {
        // A record without a thread number shows an empty cell, which reads as 0.
        const int id = msg.threadId == -1 ? 0 : msg.threadId;
        // An id of 0 is refused even if 0 is among the admitted numbers, so records without a
        // thread number drop out as soon as this criterion is in use.
        if (id == 0 || !std::binary_search(sortedThreadIds.cbegin(), sortedThreadIds.cend(), id))
            return ThreadIdsCriterion;
    }
    if (useDevices) {
        const QString board = boardNameOf(msg.message);
        // A message from which no board name can be read fails the criterion, whatever names are
        // admitted.
        if (board.isEmpty() || !criteria.devices.contains(board))
            return DevicesCriterion;
    }
    return NoCriterion;
}

void LogFilterModel::filter(LogFilter filter)
{
    // Everything that rejection() reads has to be in place before the pass starts below, because
    // the pass reads it from other threads.
    criteria = filter;
    useSource = criteria.source != -1;
    useTime = criteria.beginTime != 0 && criteria.endTime != 0;
    useTypes = !criteria.types.isEmpty();
    useKeyWord = !criteria.keyWord.isEmpty();
    useExcludeWord = !criteria.excludeWord.isEmpty();
    useThreadIds = !criteria.threadIds.isEmpty();
    useDevices = !criteria.devices.isEmpty();
    // The bounded value is written back, so that the stored criteria state the context really in
    // effect: 80 becomes 50 and -1 becomes 0.
    criteria.context = qBound(0, criteria.context, int(LogFilter::maxContext));
    context = criteria.context;

    matcher = useKeyWord ? KeywordMatcher(criteria.keyWord, criteria.flags) : KeywordMatcher();
    // An exclusion that does not compile matches nothing, so it leaves every record in.
    excluder = useExcludeWord ? KeywordMatcher(criteria.excludeWord, criteria.excludeFlags)
                              : KeywordMatcher();
    // The type cell shows the type's name, and nothing for an unknown code.
    for (size_t code = 0; code < typeAdmitted.size(); ++code)
        typeAdmitted[code] = criteria.types.contains(typeNames.value(int(code)));
    // Sorted for the binary search in rejection(); the order in criteria stays as given.
    sortedThreadIds = criteria.threadIds.toVector();
    std::sort(sortedThreadIds.begin(), sortedThreadIds.end());

    QEventLoop loop;
    QFutureWatcher<void> watcher;
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    // The pass runs on a pool thread while the local loop below goes on handling events, so
    // filter() returns with the result in place without freezing the interface.
    watcher.setFuture(QtConcurrent::run([this] { refilter(); }));
    // The watcher reports the end through a posted event, so it cannot slip past exec().
    loop.exec();
    // An application that quits ends every local loop at once; the pass must
    // still be over before the rows are used.
    watcher.waitForFinished();
}

void LogFilterModel::refilter()
{
    // Held to the end of the function, as logs refers to the model's own records and the row
    // numbers found must still fit them when they are installed.
    QReadLocker locker(logLock());
    const LogModel* model = logSource();
    if (!model)
        return;
    const QVector<LogMessage>& logs = model->messages();
    const int n = logs.size();
    const int blockSize = 4096;
    // Rounds up, so that a short last block counts: 10000 records make 3 blocks, the last one from
    // 8192 to 9999. An empty log makes none.
    const int blocks = (n + blockSize - 1) / blockSize;
    const int workers = ParallelBlocks::workersFor(n);
    // One copy per worker, since each copy builds its own expression and workers do not wait for
    // each other's matches.
    std::vector<KeywordMatcher> matchers(static_cast<size_t>(workers), matcher);
    std::vector<KeywordMatcher> excluders(static_cast<size_t>(workers), excluder);
    // One element per row, and each row belongs to a single block, so the workers write without a
    // lock and the order in which blocks finish does not matter.
    std::vector<char> verdicts(static_cast<size_t>(n));
    ParallelBlocks::run(blocks, workers, [&](int block, int worker) {
        const KeywordMatcher& keyWord = matchers[size_t(worker)];
        const KeywordMatcher& excludeWord = excluders[size_t(worker)];
        const int end = std::min(n, (block + 1) * blockSize);
        for (int row = block * blockSize; row < end; ++row)
            verdicts[size_t(row)] = rejection(logs.at(row), keyWord, excludeWord) == NoCriterion;
    });

    // Makes acceptedRows() read this table through filterAcceptsRow(). The pointer must be cleared
    // before the function ends, because the table is local and later signals test records through
    // the same method.
    passVerdicts = &verdicts;
    std::vector<int> accepted = acceptedRows();
    passVerdicts = nullptr;
    std::vector<int> shown = context > 0 ? withContext(accepted) : std::vector<int>();
    // Under the read lock: no batch can come between the pass and its rows.
    beginResetModel();
    if (context > 0) {
        admitted.swap(accepted);
        rows.swap(shown);
    } else {
        admitted.clear();
        rows.swap(accepted);
    }
    endResetModel();
}

// Returns true once the save has been started, not when the file is written; a target that is
// refused or cannot be opened gives false and leaves the reason to errorStr.
bool LogFilterModel::dumpToFile(QString fileName, QString& errorStr)
{
    // The records themselves, not their rows: a batch or a clear after the
    // copy must not change what is written.
    QVector<LogMessage> records;
    bool libraries[2] = {false, false};  // board, camera
    std::atomic<bool> collected{false};
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    // The copy is made on a pool thread, so that waiting for the log lock does not block the event
    // loop. The captured locals outlive it because the loop below runs until it has finished.
    watcher.setFuture(QtConcurrent::run([this, &records, &libraries, &collected] {
        QReadLocker locker(logLock());
        if (const LogModel* source = logSource()) {
            const QVector<LogMessage>& logs = source->messages();
            records.reserve(int(rows.size()));
            for (const int sourceRow : rows) {
                if (sourceRow >= 0 && sourceRow < logs.size()) {
                    records.append(logs.at(sourceRow));
                    // Notes which libraries the records come from, as that decides below between
                    // one file and one per library.
                    libraries[logs.at(sourceRow).fromCamera ? 1 : 0] = true;
                }
            }
        }
        // Released as soon as the copy is complete, so that writers are not held up by what
        // follows.
        locker.unlock();
        collected.store(true, std::memory_order_release);
    }));
    loop.exec();
    // The watcher's report is invisible to race checkers; this is not.
    collected.load(std::memory_order_acquire);

    // A file reads back as the records of one library: a result that holds
    // both is written as the whole log is, one file per library.
    const SaveLogThread::Mode mode = libraries[0] && libraries[1]
                                         ? SaveLogThread::Mode::SelectedByLibrary
                                         : SaveLogThread::Mode::SelectedRecords;
    LogModel* model = logModel();
    // As a child of this model the save is found by the destructor, which hands it on if it is
    // still running.
    auto* save = new SaveLogThread(mode, fileName, this);
    // The targets are opened only if the log model accepts them. On failure the thread has not
    // been started, so the save can be deleted directly.
    if (!model->checkSaveTargets(save->targets(), errorStr) || !save->openTargets(errorStr)) {
        delete save;
        return false;
    }
    model->trackSave(save);
    // The save takes over the copied records before it starts, so the thread finds them complete
    // and needs nothing from rows.
    save->setRecords(std::move(records));
    save->start();
    return true;
}
