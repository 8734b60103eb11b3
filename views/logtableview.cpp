#include "logtableview.h"

#include "appsettings.h"
#include "loglibrary.h"
#include "logmodel.h"
#include "markableheader.h"
#include "rowstextcopy.h"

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
#include <QShortcut>
#include <QStringListModel>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QTimer>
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

// The width a header section needs for text, as the header measures its
// sections (in bold), whether or not the section is shown now.
int headerTextWidth(const QHeaderView* header, const QString& text)
{
    QStyleOptionHeader option;
    option.initFrom(header);
    option.state |= QStyle::State_Raised;
    option.orientation = Qt::Horizontal;
    option.section = 0;
    option.text = text;
    QFont bold = header->font();
    bold.setBold(true);
    option.fontMetrics = QFontMetrics(bold);
    return header->style()
        ->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header)
        .width();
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
        // The model's header texts, in the language of the headers.
        return LogModel::tr(columnNames.value(column).toUtf8().constData());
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

    rowsCopy = new RowsTextCopy(this);
    connect(rowsCopy, &RowsTextCopy::finished, this, &LogTableView::onRowsCopied);
    connect(rowsCopy, &RowsTextCopy::cancelled, this, [this] { endRowsCopy(tr("已取消复制")); });
    connect(rowsCopy, &RowsTextCopy::stale, this, [this] {
        // A batch came in between the choice of rows and the worker's take.
        ++copyRestarts;
        copySelectedRows();
    });
    copyTick = new QTimer(this);
    copyTick->setInterval(100);
    connect(copyTick, &QTimer::timeout, this, &LogTableView::onCopyTick);
    cancelCopyKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancelCopyKey->setContext(Qt::WindowShortcut);
    cancelCopyKey->setEnabled(false);
    connect(cancelCopyKey, &QShortcut::activated, this, &LogTableView::cancelRowsCopy);

    addCopyActions();
    addNoteAction();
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
    // The narrow columns as wide as their header and their widest usual
    // text (its zeros any digit), in the language of the headers; never
    // narrower than the widths of old.
    const auto fit = [this, newModel](int column, int least, const QStringList& samples) {
        int width = std::max(least, headerTextWidth(
            horizontalHeader(), newModel->headerData(column, Qt::Horizontal).toString()));
        for (const QString& sample : samples)
            width = std::max(width, textColumnWidth(this, sample));
        setColumnWidth(column, width);
    };
    fit(LogModel::TypeColumn, 60, typeNames);
    fit(LogModel::ThreadColumn, 50, {QStringLiteral("000000")});
    fit(LogModel::TimeColumn, 160, {QStringLiteral("00/00/00 00:00:00.000000")});
    fit(LogModel::SourceFileColumn, 100, {QStringLiteral("zb_acquisition.cpp")});
    fit(LogModel::LineColumn, 50, {QStringLiteral("00000")});
    fit(LogModel::FromCameraColumn, 80, {LogLibrary::nameOf(false)});
    fit(LogModel::IntervalColumn, 0, {QStringLiteral("+00:00.000000")});
    fit(LogModel::RelativeColumn, 0, {QStringLiteral("+00:00.000000")});
    // The spans are read beside the time they come from.
    QHeaderView* header = horizontalHeader();
    header->moveSection(header->visualIndex(LogModel::IntervalColumn),
                        header->visualIndex(LogModel::TimeColumn) + 1);
    header->moveSection(header->visualIndex(LogModel::RelativeColumn),
                        header->visualIndex(LogModel::IntervalColumn) + 1);
    fittingMessage = true;
    setColumnWidth(LogModel::MessageColumn, withSource ? 330 : 480);
    fittingMessage = false;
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

void LogTableView::addNoteAction()
{
    auto* note = new QAction(tr("编辑备注…"), this);
    note->setObjectName(QStringLiteral("actionEditNote"));
    connect(note, &QAction::triggered, this, [this] {
        const QModelIndex current =
            selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
        if (current.isValid())
            markableHeader()->editNote(current.row());
    });
    addAction(note);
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
    // Until the table is laid out its room says nothing; once it is, the
    // message gives up room down to a useful least width before the other
    // columns go out of sight behind a scroll bar.
    const int base = displaySource() ? 330 : 480;
    const int room = viewport()->width() - others;
    const int width = room >= base || !isVisible() ? std::max(base, room)
                                                    : std::max(minimumMessageWidth, room);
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
    const bool wasShown = newRecordsBar->isVisibleTo(this);
    if (!followOn || following || count == 0) {
        newRecordsBar->hide();
        if (wasShown)
            updateGeometries();
        return;
    }
    newRecordsBar->setText(tr("有 %1 条新记录，回到底部").arg(count));
    newRecordsBar->show();
    if (!wasShown)
        updateGeometries();
    newRecordsBar->raise();
}

int LogTableView::newRecordsBarHeight() const
{
    return newRecordsBar && newRecordsBar->isVisibleTo(this) ? newRecordsBar->sizeHint().height() : 0;
}

void LogTableView::updateGeometries()
{
    // Moving the rows' lower edge resizes them, which lays the table out
    // again: that pass is this one.
    if (settingBarRoom)
        return;
    QTableView::updateGeometries();
    const int room = newRecordsBarHeight();
    if (room > 0) {
        // The bar takes a strip of its own below the rows, so that it hides
        // none of them. The base class gives the rows all the height (the
        // headers take the left and top margins); the rows give up the
        // bar's height here, and the row header and the scroll range follow.
        settingBarRoom = true;
        const QMargins margins = viewportMargins();
        setViewportMargins(margins.left(), margins.top(), margins.right(), room);
        settingBarRoom = false;
        const QRect rows = viewport()->geometry();
        QHeaderView* header = verticalHeader();
        if (!header->isHidden())
            header->setGeometry(isRightToLeft() ? rows.right() + 1 : rows.left() - header->width(),
                                rows.top(), header->width(), rows.height());
        const int rowHeight = std::max(1, header->defaultSectionSize());
        const int fullRows = std::max(1, rows.height() / rowHeight);
        verticalScrollBar()->setPageStep(fullRows);
        verticalScrollBar()->setRange(0, std::max(0, rowCountNow() - fullRows));
    }
    placeNewRecordsBar();
}

void LogTableView::placeNewRecordsBar()
{
    if (!newRecordsBar)
        return;  // laid out during construction
    const QRect rows = viewport()->geometry();
    newRecordsBar->setGeometry(rows.left(), rows.bottom() + 1, rows.width(),
                               newRecordsBarHeight());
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
    // This row alone, whatever keys are held: selectRow() would take a held
    // Shift (Shift+F8) for a range from the last row clicked.
    selectionModel()->setCurrentIndex(model()->index(row, column),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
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
    const RowsTextCopy::Spans spans = selectedSourceSpans();
    // After a few restarts in a row (records keep coming in just then), the
    // rows are written here and now.
    if (!logSource || RowsTextCopy::rowCount(spans) <= directCopyRows || copyRestarts > 3) {
        const bool wasRunning = rowsCopy->isRunning();
        rowsCopy->cancel();
        QApplication::clipboard()->setText(logSource ? RowsTextCopy::textOf(logSource, spans)
                                                     : QString(),
                                           QClipboard::Clipboard);
        if (wasRunning || copyAnnounced)
            endRowsCopy(tr("已复制 %1 行").arg(RowsTextCopy::rowCount(spans)));
        copyRestarts = 0;
        return;
    }
    rowsCopy->start(logSource, spans);
    cancelCopyKey->setEnabled(true);
    copyTick->start();
}

bool LogTableView::isCopyingRows() const
{
    return rowsCopy->isRunning();
}

void LogTableView::cancelRowsCopy()
{
    rowsCopy->cancel();
}

void LogTableView::onCopyTick()
{
    if (!rowsCopy->isRunning())
        return;
    copyAnnounced = true;
    emit rowsCopyProgress(rowsCopy->progress(),
                          tr("正在复制 %1 行，按 Esc 取消").arg(rowsCopy->rows()));
}

void LogTableView::onRowsCopied(const QString& text)
{
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
    endRowsCopy(tr("已复制 %1 行").arg(rowsCopy->rows()));
}

void LogTableView::endRowsCopy(const QString& note)
{
    copyTick->stop();
    cancelCopyKey->setEnabled(false);
    copyRestarts = 0;
    const bool announced = copyAnnounced;
    copyAnnounced = false;
    if (announced)
        emit rowsCopyEnded(note);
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
    return logSource ? RowsTextCopy::textOf(logSource, selectedSourceSpans()) : QString();
}

QVector<QPair<int, int>> LogTableView::selectedSourceSpans() const
{
    RowsTextCopy::Spans sourceSpans;
    if (!logSource || !selectionModel())
        return sourceSpans;
    // Row spans from the selection's ranges, never one entry per cell: a
    // selection of every row is one range.
    QVector<QPair<int, int>> spans;
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& range : selection)
        spans.append(qMakePair(range.top(), range.bottom()));
    std::sort(spans.begin(), spans.end());

    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model());
    // The proxy's mapping is only stable while no worker re-filters it; the
    // log model's rows change only on this thread.
    QReadLocker locker(proxy ? logLock() : nullptr);
    const int rows = model()->rowCount();
    const int records = logSource->messages().size();
    const auto add = [&sourceSpans](int first, int last) {
        if (!sourceSpans.isEmpty() && sourceSpans.last().second + 1 == first)
            sourceSpans.last().second = last;
        else
            sourceSpans.append(qMakePair(first, last));
    };
    int next = 0;  // rows below this one are taken already
    for (const auto& span : qAsConst(spans)) {
        const int last = std::min(span.second, rows - 1);
        const int first = std::max(span.first, next);
        if (!proxy) {
            if (first <= std::min(last, records - 1))
                add(first, std::min(last, records - 1));
        } else {
            for (int row = first; row <= last; ++row) {
                const int sourceRow = proxy->mapToSource(proxy->index(row, 0)).row();
                if (sourceRow >= 0 && sourceRow < records)
                    add(sourceRow, sourceRow);
            }
        }
        next = std::max(next, last + 1);
    }
    return sourceSpans;
}
