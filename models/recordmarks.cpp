/*
 * Keeps a sorted list of marked rows in step with the log model's records. Lookups and edits go
 * through binary searches on the row, so whatever writes to the list must leave it ascending with
 * no row twice. A merge takes two calls: prepareMerge() works out the new rows from the records as
 * they stand before the batch goes in, and finishMerge() emits the signal afterwards. The `moved`
 * flag carries between them whether a mark was shifted.
 */
#include "recordmarks.h"

#include <algorithm>
#include <numeric>

namespace {

bool rowBefore(const RecordMarks::Mark& mark, int row)
{
    return mark.row < row;
}

bool earlier(const LogMessage& a, const LogMessage& b)
{
    return a.timeCode < b.timeCode;
}

}  // namespace

RecordMarks::RecordMarks(QObject* parent) : QObject(parent) {}

std::vector<RecordMarks::Mark>::iterator RecordMarks::find(int row)
{
    const auto it = std::lower_bound(list.begin(), list.end(), row, rowBefore);
    return it != list.end() && it->row == row ? it : list.end();
}

std::vector<RecordMarks::Mark>::const_iterator RecordMarks::find(int row) const
{
    const auto it = std::lower_bound(list.cbegin(), list.cend(), row, rowBefore);
    return it != list.cend() && it->row == row ? it : list.cend();
}

bool RecordMarks::isMarked(int row) const
{
    return find(row) != list.cend();
}

// Returns count() when no mark lies at or after row, so check the result before indexing marks()
// with it.
int RecordMarks::indexAtOrAfter(int row) const
{
    return int(std::lower_bound(list.cbegin(), list.cend(), row, rowBefore) - list.cbegin());
}

QString RecordMarks::note(int row) const
{
    const auto it = find(row);
    return it != list.cend() ? it->note : QString();
}

bool RecordMarks::toggle(int row)
{
    const auto it = find(row);
    if (it != list.end()) {
        list.erase(it);
        emit marksChanged();
        return false;
    }
    // add() ignores a row outside the records, so the result is looked up rather than assumed to
    // be true.
    add(row);
    return isMarked(row);
}

void RecordMarks::add(int row, const QString& note)
{
    if (!isRecord(row))
        return;
    // The lower bound is both where a duplicate would sit and where the new mark must go to keep
    // the list ascending.
    const auto it = std::lower_bound(list.begin(), list.end(), row, rowBefore);
    if (it != list.end() && it->row == row)
        return;
    list.insert(it, Mark{row, note});
    emit marksChanged();
}

void RecordMarks::remove(int row)
{
    const auto it = find(row);
    if (it == list.end())
        return;
    list.erase(it);
    emit marksChanged();
}

void RecordMarks::setNote(int row, const QString& note)
{
    const auto it = find(row);
    if (it == list.end()) {
        add(row, note);
        return;
    }
    if (it->note == note)
        return;
    it->note = note;
    emit marksChanged();
}

void RecordMarks::setAll(std::vector<Mark> marks)
{
    // Stable, so entries for the same row keep the order given and the later note overwrites the
    // earlier: (7, a), (3, b), (7, c) becomes (3, b), (7, c).
    std::stable_sort(marks.begin(), marks.end(),
                     [](const Mark& a, const Mark& b) { return a.row < b.row; });
    list.clear();
    for (Mark& mark : marks) {
        if (!isRecord(mark.row))
            continue;
        if (!list.empty() && list.back().row == mark.row)
            list.back().note = std::move(mark.note);
        else
            list.push_back(std::move(mark));
    }
    emit marksChanged();
}

void RecordMarks::clear()
{
    // Anchors are reset before the early return, since they can point at records even when nothing
    // is marked.
    for (Anchor* anchor : anchors)
        anchor->row = -1;
    if (list.empty())
        return;
    emit aboutToBeCleared();
    list.clear();
    // Drops a pending move, so a later finishMerge() does not announce marks that are gone.
    moved = false;
    emit marksChanged();
}

// Only the pointer is kept, and merges and clear() write through it: the anchor must be removed
// before it is destroyed.
void RecordMarks::addAnchor(Anchor* anchor)
{
    anchors.push_back(anchor);
}

void RecordMarks::removeAnchor(Anchor* anchor)
{
    anchors.erase(std::remove(anchors.begin(), anchors.end(), anchor), anchors.end());
}

void RecordMarks::prepareMerge(const QVector<LogMessage>& logs, int k, bool tailOrdered,
                               const QVector<LogMessage>& batch)
{
    const auto firstMoved = std::lower_bound(list.begin(), list.end(), k + 1, rowBefore);
    const bool anchorsMove = std::any_of(anchors.cbegin(), anchors.cend(),
                                         [k](const Anchor* a) { return a->row > k; });
    if (firstMoved == list.end() && !anchorsMove)
        return;
    // Adds to an earlier value, so several merges can be prepared before one finishMerge().
    // Anchors moving alone do not set it.
    moved = moved || firstMoved != list.end();

    if (tailOrdered) {
        // Each held record after k gets the batch's records that are earlier
        // than it put in before it.
        const auto shifted = [&](int row) {
            if (row >= logs.size())
                return row + batch.size();
            const quint64 time = logs.at(row).timeCode;
            // Strictly earlier records only, so a batch record of equal time lands after the held
            // one. With k = 4, held times 10 and 20 at rows 5 and 6 and batch times 10 and 15, row
            // 5 stays and row 6 becomes 8.
            const auto before = std::lower_bound(batch.cbegin(), batch.cend(), time,
                                                 [](const LogMessage& m, quint64 t) {
                                                     return m.timeCode < t;
                                                 });
            return row + int(before - batch.cbegin());
        };
        for (auto it = firstMoved; it != list.end(); ++it)
            it->row = shifted(it->row);
        for (Anchor* anchor : anchors) {
            if (anchor->row > k)
                anchor->row = shifted(anchor->row);
        }
        return;
    }

    // The tail is sorted again together with the batch (a stable sort of the
    // tail followed by the batch): the place of each held record is its rank
    // in that order.
    const int tail = logs.size() - (k + 1);
    std::vector<int> order(size_t(tail) + size_t(batch.size()));
    std::iota(order.begin(), order.end(), 0);
    const auto at = [&](int i) -> const LogMessage& {
        return i < tail ? logs.at(k + 1 + i) : batch.at(i - tail);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return earlier(at(a), at(b)); });
    // Inverts the sorted order into a rank for each tail record. With k = 4, tail times 30 and 10
    // and a batch time of 20, order is 1, 2, 0, so row 5 moves to 7 and row 6 to 5.
    std::vector<int> placeOf(size_t(tail), 0);
    for (size_t rank = 0; rank < order.size(); ++rank) {
        if (order[rank] < tail)
            placeOf[size_t(order[rank])] = int(rank);
    }
    const auto placed = [&](int row) {
        return row - (k + 1) < tail ? k + 1 + placeOf[size_t(row - (k + 1))] : row + batch.size();
    };
    for (auto it = firstMoved; it != list.end(); ++it)
        it->row = placed(it->row);
    // Held records may have changed their order among themselves.
    std::sort(firstMoved, list.end(), [](const Mark& a, const Mark& b) { return a.row < b.row; });
    for (Anchor* anchor : anchors) {
        if (anchor->row > k)
            anchor->row = placed(anchor->row);
    }
}

void RecordMarks::finishMerge()
{
    if (!moved)
        return;
    moved = false;
    emit marksMoved();
}
