#include "logtableview.h"

#include "appsettings.h"
#include "loglinewriter.h"
#include "logmodel.h"
#include "markableheader.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QReadLocker>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyleOptionViewItem>
#include <QTextCodec>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace {

// The columns a table starts with hidden, as the user last left them.
const QString hiddenColumnsKey = QStringLiteral("HiddenColumns");
// How many columns the tables had when that choice was stored: columns added
// since start hidden, as they would for a new user.
const QString knownColumnsKey = QStringLiteral("HiddenColumnsKnown");
// The columns before the time-span columns came.
constexpr int columnsBeforeTimeSpans = LogModel::IntervalColumn;

// The width a column needs for a text of this pattern, its zeros any digit,
// at the table's font, as the table's own delegate measures it: the widest
// digit in every place, and the grid line.
int textColumnWidth(const QTableView* view, QString text)
{
    const QFontMetricsF metrics(view->font());
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    text.replace(QLatin1Char('0'), widest);

    QStringListModel sample(QStringList{text});
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    option.font = view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.features = QStyleOptionViewItem::HasDisplay;
    const QSize hint = view->itemDelegate()->sizeHint(option, sample.index(0));
    return hint.width() + (view->showGrid() ? 1 : 0);
}

// The column names of the header menu, the library column's included.
QString columnTitle(int column)
{
    switch (column) {
    case LogModel::FromCameraColumn:
        return LogTableView::tr("来源");
    case LogModel::IntervalColumn:
        return LogModel::tr("间隔");
    case LogModel::RelativeColumn:
        return LogModel::tr("相对时间");
    default:
        return columnNames.value(column);
    }
}

}  // namespace

LogTableView::LogTableView(QWidget* parent) : QTableView(parent)
{
    setStyleSheet(QStringLiteral("QWidget:focus{outline: none;}"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The marker jumps count on the scroll bar counting rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    auto* header = new MarkableHeader(Qt::Vertical, this);
    header->reserveSections(LogModel::maxRecords);
    setVerticalHeader(header);

    newRecordsBar = new QPushButton(this);
    newRecordsBar->setObjectName(QStringLiteral("newRecordsBar"));
    newRecordsBar->setCursor(Qt::PointingHandCursor);
    newRecordsBar->setFocusPolicy(Qt::NoFocus);
    newRecordsBar->hide();
    connect(newRecordsBar, &QPushButton::clicked, this, &LogTableView::returnToBottom);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LogTableView::onScrolled);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &LogTableView::onRangeChanged);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int) {
                if (column == LogModel::MessageColumn) {
                    if (!fittingMessage)
                        messageSized = true;
                    return;
                }
                fitMessageColumn();
            });

    addCopyActions();
    addTimeBaseActions();
    addHighlightActions();
    addColumnActions();
}

LogTableView::~LogTableView() = default;

MarkableHeader* LogTableView::markableHeader() const
{
    return qobject_cast<MarkableHeader*>(verticalHeader());
}

bool LogTableView::displaySource()
{
    return openAppSettings()->value(QStringLiteral("DisplaySource")).toInt() == 1;
}

QList<int> LogTableView::defaultHiddenColumns()
{
    const auto store = openAppSettings();
    QList<int> hidden;
    if (store->contains(hiddenColumnsKey)) {
        const int known = store->value(knownColumnsKey, columnsBeforeTimeSpans).toInt();
        for (int column = std::max(known, columnsBeforeTimeSpans); column < LogModel::ColumnCount;
             ++column)
            hidden << column;
        const QStringList stored = store->value(hiddenColumnsKey).toStringList();
        for (const QString& text : stored) {
            bool ok = false;
            const int column = text.toInt(&ok);
            // All columns hidden would leave nothing to right-click.
            if (ok && column >= 0 && column < LogModel::ColumnCount && !hidden.contains(column) &&
                column != LogModel::MessageColumn)
                hidden << column;
        }
    } else {
        hidden << LogModel::SourceFileColumn << LogModel::LineColumn << LogModel::FromCameraColumn
               << LogModel::IntervalColumn << LogModel::RelativeColumn;
    }
    if (displaySource()) {
        hidden.removeAll(LogModel::SourceFileColumn);
        hidden.removeAll(LogModel::LineColumn);
    }
    std::sort(hidden.begin(), hidden.end());
    return hidden;
}

void LogTableView::setModel(QAbstractItemModel* newModel)
{
    const bool first = model() == nullptr;
    QTableView::setModel(newModel);

    disconnect(arrivals);
    disconnect(baseChanges);
    logSource = qobject_cast<LogModel*>(newModel);
    if (auto* proxy = qobject_cast<QAbstractProxyModel*>(newModel))
        logSource = qobject_cast<LogModel*>(proxy->sourceModel());
    if (logSource) {
        arrivals = connect(logSource, &LogModel::logCountChange, this,
                           &LogTableView::onRecordsArrived);
        baseChanges = connect(logSource, &LogModel::timeBaseChanged, this,
                              &LogTableView::updateTimeBaseActions);
    }
    updateTimeBaseActions();
    rowsAtPause = rowCountNow();
    updateNewRecordsBar();
    if (!first || !newModel)
        return;

    // The columns of a new table; a later model (a type toggle) keeps them.
    const QList<int> hidden = defaultHiddenColumns();
    for (int column = 0; column < LogModel::ColumnCount; ++column)
        setColumnHidden(column, hidden.contains(column));
    const bool withSource = displaySource();
    setColumnWidth(LogModel::TypeColumn, 60);
    setColumnWidth(LogModel::ThreadColumn, 50);
    setColumnWidth(LogModel::TimeColumn, 160);
    setColumnWidth(LogModel::SourceFileColumn, 100);
    setColumnWidth(LogModel::LineColumn, 50);
    setColumnWidth(LogModel::FromCameraColumn, 80);
    const int spanWidth = textColumnWidth(this, QStringLiteral("+00:00.000000"));
    setColumnWidth(LogModel::IntervalColumn, spanWidth);
    setColumnWidth(LogModel::RelativeColumn, spanWidth);
    // The spans are read beside the time they come from.
    QHeaderView* header = horizontalHeader();
    header->moveSection(header->visualIndex(LogModel::IntervalColumn),
                        header->visualIndex(LogModel::TimeColumn) + 1);
    header->moveSection(header->visualIndex(LogModel::RelativeColumn),
                        header->visualIndex(LogModel::IntervalColumn) + 1);
    fittingMessage = true;
    setColumnWidth(LogModel::MessageColumn, withSource ? 330 : 480);
    fittingMessage = false;
    // Wider where the font needs it: the microseconds tell records apart.
    setColumnWidth(LogModel::TimeColumn,
                   std::max(columnWidth(LogModel::TimeColumn),
                            textColumnWidth(this, QStringLiteral("00/00/00 00:00:00.000000"))));
    const auto entries = horizontalHeader()->actions();
    for (int column = 0; column < entries.size(); ++column)
        entries.at(column)->setChecked(!isColumnHidden(column));
    fitMessageColumn();
}

void LogTableView::addCopyActions()
{
    auto* copy = new QAction(tr("复制"), this);
    copy->setObjectName(QStringLiteral("actionCopyCell"));
    connect(copy, &QAction::triggered, this, &LogTableView::copyCurrentCell);
    addAction(copy);
    auto* copyRows = new QAction(tr("复制行"), this);
    copyRows->setObjectName(QStringLiteral("actionCopyRows"));
    copyRows->setShortcut(QKeySequence::Copy);
    copyRows->setShortcutContext(Qt::WidgetShortcut);
    connect(copyRows, &QAction::triggered, this, &LogTableView::copySelectedRows);
    addAction(copyRows);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void LogTableView::addTimeBaseActions()
{
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    auto* setBase = new QAction(tr("设为时间基准"), this);
    setBase->setObjectName(QStringLiteral("actionSetTimeBase"));
    connect(setBase, &QAction::triggered, this, &LogTableView::setTimeBaseFromCurrentRow);
    addAction(setBase);
    clearTimeBaseAction = new QAction(tr("清除时间基准"), this);
    clearTimeBaseAction->setObjectName(QStringLiteral("actionClearTimeBase"));
    clearTimeBaseAction->setEnabled(false);
    connect(clearTimeBaseAction, &QAction::triggered, this, [this] {
        if (logSource)
            logSource->clearTimeBase();
    });
    addAction(clearTimeBaseAction);
}

void LogTableView::addHighlightActions()
{
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    // The cell under the pointer: a right click makes it the current one.
    auto* quick = new QAction(tr("高亮所选文字"), this);
    quick->setObjectName(QStringLiteral("actionQuickHighlight"));
    connect(quick, &QAction::triggered, this, [this] {
        const QModelIndex cell = currentIndex();
        const QString text = cell.data(Qt::DisplayRole).toString();
        if (cell.isValid() && !text.trimmed().isEmpty())
            emit quickHighlightRequested(text, cell.column());
    });
    addAction(quick);
    auto* clearQuick = new QAction(tr("清除快速高亮"), this);
    clearQuick->setObjectName(QStringLiteral("actionClearQuickHighlights"));
    connect(clearQuick, &QAction::triggered, this, &LogTableView::clearQuickHighlightsRequested);
    addAction(clearQuick);
}

void LogTableView::updateTimeBaseActions()
{
    clearTimeBaseAction->setEnabled(logSource && logSource->hasTimeBase());
}

void LogTableView::setTimeBaseFromCurrentRow()
{
    const QModelIndex current =
        selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
    LogMessage record;
    if (!current.isValid() || !recordAt(current.row(), &record))
        return;
    logSource->setTimeBase(record);
    setColumnShown(LogModel::RelativeColumn, true);
}

void LogTableView::addColumnActions()
{
    QHeaderView* header = horizontalHeader();
    header->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (int column = 0; column < LogModel::ColumnCount; ++column) {
        auto* action = new QAction(columnTitle(column), this);
        action->setCheckable(true);
        action->setChecked(true);
        // Without the message column a table would have nothing left to read.
        action->setEnabled(column != LogModel::MessageColumn);
        connect(action, &QAction::triggered, this,
                [this, column](bool checked) { setColumnShown(column, checked); });
        header->addAction(action);
    }
}

void LogTableView::setColumnShown(int column, bool shown)
{
    if (column < 0 || column >= LogModel::ColumnCount)
        return;
    setColumnHidden(column, !shown);
    const auto entries = horizontalHeader()->actions();
    if (column < entries.size())
        entries.at(column)->setChecked(shown);
    QStringList hidden;
    for (int c = 0; c < LogModel::ColumnCount; ++c) {
        if (isColumnHidden(c))
            hidden << QString::number(c);
    }
    const auto store = openAppSettings();
    store->setValue(hiddenColumnsKey, hidden);
    store->setValue(knownColumnsKey, int(LogModel::ColumnCount));
    fitMessageColumn();
}

void LogTableView::fitMessageColumn()
{
    if (messageSized || !model() || isColumnHidden(LogModel::MessageColumn))
        return;
    int others = 0;
    for (int column = 0; column < LogModel::ColumnCount; ++column) {
        if (column != LogModel::MessageColumn && !isColumnHidden(column))
            others += columnWidth(column);
    }
    const int base = displaySource() ? 330 : 480;
    const int width = std::max(base, viewport()->width() - others);
    if (width == columnWidth(LogModel::MessageColumn))
        return;
    fittingMessage = true;
    setColumnWidth(LogModel::MessageColumn, width);
    fittingMessage = false;
}

void LogTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitMessageColumn();
    placeNewRecordsBar();
}

int LogTableView::rowCountNow() const
{
    return model() ? model()->rowCount() : 0;
}

void LogTableView::setFollowEnabled(bool enabled)
{
    followOn = enabled;
    if (enabled)
        returnToBottom();
    else
        updateNewRecordsBar();
}

int LogTableView::newRecordCount() const
{
    return following || !followOn ? 0 : std::max(0, rowCountNow() - rowsAtPause);
}

void LogTableView::setFollowing(bool on)
{
    if (following == on)
        return;
    following = on;
    if (!on)
        rowsAtPause = rowCountNow();
    updateNewRecordsBar();
}

void LogTableView::returnToBottom()
{
    setFollowing(true);
    ownScroll = true;
    scrollToBottom();
    ownScroll = false;
}

void LogTableView::onScrolled(int value)
{
    if (ownScroll)
        return;
    setFollowing(value >= verticalScrollBar()->maximum());
}

void LogTableView::onRangeChanged(int, int max)
{
    // The rows of a batch that was only scrolled to (see onRecordsArrived)
    // are laid out now: on to the new bottom.
    if (!followOn || !following || hiddenByChoice() || verticalScrollBar()->isSliderDown())
        return;
    ownScroll = true;
    verticalScrollBar()->setValue(max);
    ownScroll = false;
}

void LogTableView::onRecordsArrived()
{
    // A clear: the count starts again from the rows left.
    if (rowCountNow() < rowsAtPause)
        rowsAtPause = rowCountNow();
    if (!followOn)
        return;
    if (!following) {
        updateNewRecordsBar();
        return;
    }
    // A hidden table goes to its bottom when it is shown; a held scroll bar stays.
    if (hiddenByChoice() || verticalScrollBar()->isSliderDown())
        return;
    ownScroll = true;
    // Laying the rows out for every batch would cost live intake most of the
    // GUI thread's time. So batches in quick succession only move the scroll
    // bar, and the view's own layout, once per pass of the event loop, grows
    // the range, which the table follows (onRangeChanged).
    if (lastFullScroll.isValid() && lastFullScroll.elapsed() < 50) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->maximum());
    } else {
        lastFullScroll.start();
        scrollToBottom();
    }
    ownScroll = false;
}

bool LogTableView::hiddenByChoice() const
{
    // A table just put into a shown window is shown with the next pass of the
    // event loop; one behind another tab, or in a closed dock, was hidden.
    for (const QWidget* w = this; w; w = w->parentWidget()) {
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

void LogTableView::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    if (followOn && following)
        returnToBottom();
}

void LogTableView::updateNewRecordsBar()
{
    const int count = newRecordCount();
    if (!followOn || following || count == 0) {
        newRecordsBar->hide();
        return;
    }
    newRecordsBar->setText(tr("有 %1 条新记录，回到底部").arg(count));
    newRecordsBar->adjustSize();
    placeNewRecordsBar();
    newRecordsBar->show();
    newRecordsBar->raise();
}

void LogTableView::placeNewRecordsBar()
{
    // Over the bottom of the rows, in the middle, clear of the scroll bar.
    const QRect area = viewport()->geometry();
    const QSize size = newRecordsBar->sizeHint();
    newRecordsBar->resize(size);
    newRecordsBar->move(area.left() + (area.width() - size.width()) / 2,
                        area.bottom() - size.height() - 8);
}

void LogTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid()) {
        // A row picked above the last one is a row to read: stay there.
        if (current.row() < rowCountNow() - 1)
            setFollowing(false);
        else if (verticalScrollBar()->value() >= verticalScrollBar()->maximum())
            setFollowing(true);
    }
    emit currentRecordChanged(this);
}

void LogTableView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    emit currentRecordChanged(this);
}

void LogTableView::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+C copies rows; the base class would copy the current cell.
    if (event == QKeySequence::Copy) {
        copySelectedRows();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool LogTableView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && index.column() == LogModel::MessageColumn) {
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty()) {
                // As rich text the tool tip wraps a long message.
                QToolTip::showText(help->globalPos(),
                                   Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal),
                                   viewport(), visualRect(index));
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QTableView::viewportEvent(event);
}

void LogTableView::showRow(int row, ScrollHint hint)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    // A hidden column cannot be scrolled to: use the first one shown.
    int column = 0;
    const int columns = model()->columnCount();
    while (column < columns && isColumnHidden(column))
        ++column;
    if (column == columns)
        column = 0;
    // Rows just added have no room in the scroll range until the layout.
    executeDelayedItemsLayout();
    // Scrolled first, so that selecting the row pauses following even when
    // the row lies in the last page.
    scrollTo(model()->index(row, column), hint);
    selectRow(row);
}

void LogTableView::copyCurrentCell()
{
    const QModelIndex current =
        selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
    QApplication::clipboard()->setText(current.data(Qt::DisplayRole).toString(),
                                       QClipboard::Clipboard);
}

void LogTableView::copySelectedRows()
{
    QApplication::clipboard()->setText(selectedRowsText(), QClipboard::Clipboard);
}

bool LogTableView::recordAt(int row, LogMessage* record) const
{
    if (!logSource || !model() || row < 0 || row >= model()->rowCount())
        return false;
    int sourceRow = row;
    if (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model()))
        sourceRow = proxy->mapToSource(proxy->index(row, 0)).row();
    const QVector<LogMessage>& records = logSource->messages();
    if (sourceRow < 0 || sourceRow >= records.size())
        return false;
    *record = records.at(sourceRow);
    return true;
}

QString LogTableView::selectedRowsText() const
{
    if (!logSource || !selectionModel())
        return QString();
    // Row spans from the selection's ranges, never one entry per cell: a
    // selection of every row is one range.
    QVector<QPair<int, int>> spans;
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& range : selection)
        spans.append(qMakePair(range.top(), range.bottom()));
    std::sort(spans.begin(), spans.end());

    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    LogLineWriter writer(utf8);
    QByteArray out;
    const QVector<LogMessage>& records = logSource->messages();
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model());
    // The proxy's mapping is only stable while no worker re-filters it.
    QReadLocker locker(logLock());
    const int rows = model()->rowCount();
    int next = 0;  // rows below this one are written already
    for (const auto& span : qAsConst(spans)) {
        const int last = std::min(span.second, rows - 1);
        for (int row = std::max(span.first, next); row <= last; ++row) {
            const int sourceRow = proxy ? proxy->mapToSource(proxy->index(row, 0)).row() : row;
            if (sourceRow < 0 || sourceRow >= records.size())
                continue;
            writer.append(records.at(sourceRow), out);
            // One "\n" per line: the clipboard gives each platform its own line end.
            out.chop(2);
            out.append('\n');
        }
        next = std::max(next, last + 1);
    }
    return QString::fromUtf8(out);
}
