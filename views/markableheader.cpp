/*
 * A row header that turns clicks, double clicks and jumps on table rows into marks kept by the log
 * model's RecordMarks, and paints a ribbon on marked rows. Marks are stored by log model row, so
 * table rows pass through sourceRow() on the way in and tableRow() on the way out, whatever
 * proxies lie between. setModel() picks up the marks of the model it is given; without a log model
 * underneath there are none, and the mouse and paint handlers then do plain header work. The
 * anchor for the last jump is registered with the marks by address and has to be taken out before
 * the marks change or the header goes.
 */
#include "markableheader.h"

#include "logmodel.h"

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QEvent>
#include <QHelpEvent>
#include <QInputDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

MarkableHeader::MarkableHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    // QHeaderView emits sectionClicked only while its sections are clickable, which they are not
    // by default.
    setSectionsClickable(true);
    connect(this, &QHeaderView::sectionClicked, this, &MarkableHeader::onSectionClicked);
}

MarkableHeader::~MarkableHeader()
{
    // The marks hold the address of a member of this header, so it must be withdrawn before the
    // member dies. The pointer is null if the marks went first.
    if (recordMarks)
        recordMarks->removeAnchor(&current);
}

namespace {

// A model of `rows` empty rows: what a header needs to lay out its sections.
class RowCountModel : public QAbstractTableModel
{
public:
    explicit RowCountModel(int rows) : rows(rows) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : rows;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : 1;
    }
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }

private:
    const int rows;
};

}  // namespace

void MarkableHeader::reserveSections(int count)
{
    Q_ASSERT(!model());
    // The sections of a model of that size, then none: the header empties its
    // vector of sections, which keeps its capacity.
    RowCountModel rows(count);
    // This runs the override below, which finds no log model here and so takes up no marks. The
    // second call has to come before rows goes out of scope, as the header would otherwise point
    // at a dead model.
    setModel(&rows);
    setModel(nullptr);
}

namespace {

// The log model under model and the proxies in between, outermost first.
LogModel* logModelUnder(const QAbstractItemModel* model, QVector<const QAbstractProxyModel*>* proxies)
{
    // For a table on proxy B over proxy A over the log model, proxies becomes B, A. A null model
    // ends the loop at once and gives null.
    while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
        if (proxies)
            proxies->append(proxy);
        model = proxy->sourceModel();
    }
    return qobject_cast<LogModel*>(const_cast<QAbstractItemModel*>(model));
}

}  // namespace

void MarkableHeader::setModel(QAbstractItemModel* model)
{
    QHeaderView::setModel(model);
    // Must follow the base call, because followMarks() reads the new model through model().
    followMarks();
}

void MarkableHeader::followMarks()
{
    LogModel* logs = logModelUnder(model(), nullptr);
    RecordMarks* now = logs ? logs->marks() : nullptr;
    // Another proxy over the same log model lands here: the connections and the current marker
    // stay as they are.
    if (now == recordMarks)
        return;
    for (const auto& connection : qAsConst(markConnections))
        disconnect(connection);
    markConnections.clear();
    if (recordMarks)
        recordMarks->removeAnchor(&current);
    // A row of the old log model means nothing in the new one, so the anchor starts empty before
    // it is registered again.
    current.row = -1;
    recordMarks = now;
    if (!now)
        return;
    now->addAnchor(&current);
    const auto repaint = [this] { viewport()->update(); };
    markConnections << connect(now, &RecordMarks::marksChanged, this, repaint)
                    << connect(now, &RecordMarks::marksMoved, this, repaint)
                    << connect(now, &QObject::destroyed, this, [this] { recordMarks = nullptr; });
}

RecordMarks* MarkableHeader::marks() const
{
    return recordMarks;
}

// Maps inwards one proxy at a time. If a filter shows log rows 2, 5 and 9, row 1 gives 5; without
// a proxy the row comes back unchanged. An invalid index has no model, which ends the loop.
int MarkableHeader::sourceRow(int row) const
{
    const QAbstractItemModel* tableModel = model();
    if (!recordMarks || !tableModel || row < 0 || row >= tableModel->rowCount())
        return -1;
    QModelIndex index = tableModel->index(row, 0);
    while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model()))
        index = proxy->mapToSource(index);
    return index.isValid() ? index.row() : -1;
}

int MarkableHeader::tableRow(int sourceRow) const
{
    QVector<const QAbstractProxyModel*> proxies;
    LogModel* logs = logModelUnder(model(), &proxies);
    if (!logs || sourceRow < 0 || sourceRow >= logs->rowCount())
        return -1;
    QModelIndex index = logs->index(sourceRow, 0);
    // The proxies are listed outermost first, so the way out from the log model runs from the
    // back. A record that a filter leaves out becomes an invalid index and ends the loop: with log
    // rows 2, 5 and 9 shown, 5 gives row 1 and 3 gives -1.
    for (int i = proxies.size() - 1; i >= 0 && index.isValid(); --i)
        index = proxies.at(i)->mapFromSource(index);
    return index.isValid() ? index.row() : -1;
}

bool MarkableHeader::hasMarker(int row) const
{
    // The count is tested before sourceRow(), so painting a table without marks maps no rows
    // through the proxies.
    return recordMarks && recordMarks->count() > 0 && recordMarks->isMarked(sourceRow(row));
}

// Needs recordMarks. Marks whose records this table filters out are skipped. The index may lie one
// step outside the list at either end, which gives -1 and lets the callers wrap around.
int MarkableHeader::shownMark(int index, bool forward) const
{
    const auto& list = recordMarks->marks();
    for (; index >= 0 && index < int(list.size()); index += forward ? 1 : -1) {
        const int row = tableRow(list[size_t(index)].row);
        if (row >= 0)
            return row;
    }
    return -1;
}

bool MarkableHeader::hasMarkers() const
{
    return recordMarks && shownMark(0, true) >= 0;
}

// Neighbours are sought in log model order. With marks on rows 3, 8 and 12, all shown, row 8
// starts at index 0 and gives 3; row 3 starts at index -1, finds nothing and wraps to 12. A row
// outside the table goes straight to the last shown mark.
int MarkableHeader::markerBefore(int row) const
{
    Q_ASSERT(hasMarkers());
    const int source = sourceRow(row);
    if (source >= 0) {
        const int before = shownMark(recordMarks->indexAtOrAfter(source) - 1, false);
        if (before >= 0)
            return before;
    }
    return shownMark(recordMarks->count() - 1, false);
}

int MarkableHeader::markerAfter(int row) const
{
    Q_ASSERT(hasMarkers());
    const int source = sourceRow(row);
    if (source >= 0) {
        // The search starts at source + 1 so that a mark on the row itself is not found again.
        // With marks on 3, 8 and 12, row 8 gives 12, and row 12 runs off the end and wraps to 3.
        const int after = shownMark(recordMarks->indexAtOrAfter(source + 1), true);
        if (after >= 0)
            return after;
    }
    return shownMark(0, true);
}

int MarkableHeader::getCurrentMarker() const
{
    return tableRow(current.row);
}

QString MarkableHeader::noteOf(int row) const
{
    return recordMarks ? recordMarks->note(sourceRow(row)) : QString();
}

void MarkableHeader::editNote(int row)
{
    const int source = sourceRow(row);
    if (source < 0)
        return;
    // A local pointer, so the note goes to the marks it was asked for even if the header gets
    // another model while the box is open.
    QPointer<RecordMarks> marks = recordMarks;
    // The box runs an event loop: records may come in before the record
    // meanwhile, or the records may go.
    RecordMarks::Anchor record{source};
    marks->addAnchor(&record);
    bool ok = false;
    const QString note = QInputDialog::getText(this, tr("编辑备注"), tr("备注："), QLineEdit::Normal,
                                               marks->note(source), &ok);
    if (!marks)
        return;
    // The anchor lives on the stack, so it is withdrawn before any later return.
    marks->removeAnchor(&record);
    if (!ok || record.row < 0)
        return;
    // One line: a line break pasted in would split the note's line.
    QString line = note;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    marks->setNote(record.row, line.trimmed());
}

QSize MarkableHeader::sizeHint() const
{
    // QHeaderView measures up to two hundred labels through the style
    // whenever sections were added, which in a live table is after every
    // batch. The labels are row numbers, as wide as their digits: measured
    // again only when the last label's length, the model or the font changes.
    const QAbstractItemModel* headerModel = model();
    const int lastLabelLength =
        headerModel && count() > 0
            ? headerModel->headerData(count() - 1, orientation()).toString().size()
            : -1;
    // Growing from 999 to 1000 rows lengthens the last label from three to four characters and
    // measures again; growing on to 9999 does not.
    if (!measuredHint.size.isValid() || measuredHint.model != headerModel ||
        measuredHint.lastLabelLength != lastLabelLength) {
        measuredHint.size = QHeaderView::sizeHint();
        measuredHint.model = headerModel;
        measuredHint.lastLabelLength = lastLabelLength;
    }
    QSize size = measuredHint.size;
    // Room for the ribbon, added outside the cached size so that it does not pile up from call to
    // call.
    size.setWidth(size.width() + 16);
    return size;
}

void MarkableHeader::changeEvent(QEvent* event)
{
    // Reset before the base class handles the event, so a hint asked for during that handling is
    // already measured anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        measuredHint = MeasuredHint();
    QHeaderView::changeEvent(event);
}

QPolygon MarkableHeader::ribbonPolygon(const QRect& rect)
{
    // x is taken from the header's left edge, which is the section's left
    // edge in a vertical header.
    const int w = rect.right() - rect.left();
    const int xL = w - 14;
    const int xR = w - 4;
    const int h = rect.bottom() - rect.top();
    const int half = (h + 1) / 2;
    // The ribbon is centred and at most 30 pixels high, keeping clear of the section's edges in
    // low rows. A section 60 wide and 24 high at the origin has w 59 and h 23: x runs from 45 to
    // 55, y from 5 to 19, and the notch is at 50, 14.
    const int yT = rect.top() + std::max(half - 15, 5);
    const int yB = rect.top() + std::min(h - 4, half + 15);
    const int notchX = static_cast<int>(xR * 0.5 + xL * 0.5);
    const int notchY = static_cast<int>((yB - yT) * 0.67 + yT);

    QPolygon polygon;
    polygon << QPoint(xL, yT) << QPoint(xR, yT) << QPoint(xR, yB) << QPoint(notchX, notchY)
            << QPoint(xL, yB) << QPoint(xL, yT);
    return polygon;
}

void MarkableHeader::addMarker(int row)
{
    if (recordMarks)
        recordMarks->add(sourceRow(row));
}

void MarkableHeader::removeMarker(int row)
{
    if (recordMarks)
        recordMarks->remove(sourceRow(row));
}

void MarkableHeader::clearMarker()
{
    current.row = -1;
}

void MarkableHeader::setCurrentMarker(int row)
{
    // Kept as a log model row, so the anchor can follow the record. A row outside the table stores
    // -1, the same as clearMarker().
    current.row = sourceRow(row);
}

void MarkableHeader::onSectionClicked(int logicalIndex)
{
    if (swallowClick) {
        swallowClick = false;
        return;
    }
    const int source = sourceRow(logicalIndex);
    if (!recordMarks || source < 0)
        return;
    if (recordMarks->isMarked(source)) {
        // The note is read before the mark is removed, for a double click that may follow.
        lastUnmarked = RecordMarks::Mark{source, recordMarks->note(source)};
        recordMarks->remove(source);
    } else {
        lastUnmarked.row = -1;
        recordMarks->add(source);
    }
}

void MarkableHeader::mousePressEvent(QMouseEvent* event)
{
    // A new press begins a click of its own, so a flag left over from an earlier double click must
    // not swallow it.
    swallowClick = false;
    QHeaderView::mousePressEvent(event);
}

void MarkableHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int section = logicalIndexAt(event->pos());
    const int source = sourceRow(section);
    if (event->button() != Qt::LeftButton || source < 0 || orientation() != Qt::Vertical) {
        QHeaderView::mouseDoubleClickEvent(event);
        return;
    }
    // The release that ends the double click must not toggle again.
    swallowClick = true;
    const int width = viewport()->width() - 1;
    // The sensitive strip reaches two pixels past the drawn ribbon on both sides, over the
    // section's full height: in a header 60 wide, x from 43 to 57 counts while the ribbon spans 45
    // to 55.
    const bool onRibbon = event->pos().x() >= width - 16 && event->pos().x() <= width - 2;
    if (!onRibbon) {
        // Off the ribbon a double click is two clicks.
        swallowClick = false;
        onSectionClicked(section);
        swallowClick = true;
        return;
    }
    // The first click of the double click took the mark away: it comes back.
    if (!recordMarks->isMarked(source)) {
        // The old note returns only to the record it was taken from. A record that was unmarked
        // before the double click got its mark from the first click and does not come here.
        recordMarks->add(source, lastUnmarked.row == source ? lastUnmarked.note : QString());
    }
    lastUnmarked.row = -1;
    editNote(section);
}

bool MarkableHeader::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString note = noteOf(logicalIndexAt(help->pos()));
        if (!note.isEmpty()) {
            // As plain text: a note with markup in it shows as written.
            QToolTip::showText(help->globalPos(),
                               Qt::convertFromPlainText(note, Qt::WhiteSpaceNormal), this);
            return true;
        }
        // A tip still open from another section must not stay up over a row without a note.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QHeaderView::viewportEvent(event);
}

void MarkableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();

    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(QColor(QStringLiteral("#66aaaa"))));
    if (!hasMarker(logicalIndex))
        return;
    // Drawn after the base class has painted the section, whose background would otherwise cover
    // the ribbon.
    painter->drawPolygon(ribbonPolygon(rect), Qt::OddEvenFill);
}
