/*
 * Moves the user to a row of a log table, found by marker, time or record type, and puts a message
 * in the status bar when there is none. The constructor makes the menu actions, which trigger
 * goToTime() and stepToType(). Both get their table from focusedTable() and search its model under
 * a read lock that ends before the view is moved. jumpToMarker() works on the focused table view
 * alone and leaves the search to its header.
 */
#include "tablenavigator.h"

#include "gototimedialog.h"
#include "logmodel.h"
#include "logtableview.h"
#include "markableheader.h"
#include "timecode.h"
#include "timeseek.h"

#include <QItemSelectionModel>
#include <QAction>
#include <QMainWindow>
#include <QPointer>
#include <QReadLocker>
#include <QScrollBar>
#include <QStatusBar>

#include <utility>

TableNavigator::TableNavigator(QMainWindow* window, LogModel* model, CurrentTable currentTable)
    : QObject(window),
      window(window),
      model(model),
      currentTable(std::move(currentTable)),
      timeSeek(std::make_unique<TimeSeek>(model)),
      wrapNote(window)
{
    // The order of the calls is the order actions() returns, so the menu follows it.
    const auto add = [this, window](const char* objectName, const QString& text,
                                    const QString& toolTip, const char* shortcut) {
        auto* action = new QAction(text, window);
        action->setObjectName(QString::fromLatin1(objectName));
        // Without a tool tip of its own, a QAction shows one made from its text.
        if (!toolTip.isEmpty())
            action->setToolTip(toolTip);
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        menuActions.append(action);
        return action;
    };
    connect(add("action_goToTime", tr("跳转到时间"), tr("选中某一时间或之后的第一条记录"),
                "Ctrl+G"),
            &QAction::triggered, this, &TableNavigator::goToTime);
    const struct {
        const char* objectName;
        QString text;
        const char* shortcut;
        LogType type;
        bool forward;
    } steps[] = {
        {"action_nextError", tr("下一个错误"), "F8", ErrorType, true},
        {"action_previousError", tr("上一个错误"), "Shift+F8", ErrorType, false},
        {"action_nextWarning", tr("下一个警告"), "F7", WarningType, true},
        {"action_previousWarning", tr("上一个警告"), "Shift+F7", WarningType, false},
    };
    for (const auto& step : steps) {
        // The lambda takes copies, as it outlives both the loop variable and the array.
        const LogType type = step.type;
        const bool forward = step.forward;
        connect(add(step.objectName, step.text, QString(), step.shortcut), &QAction::triggered,
                this, [this, type, forward] { stepToType(type, forward); });
    }
}

// Defaulted here, where TimeSeek is a complete type; the header only declares it, and unique_ptr
// needs the whole type to delete it.
TableNavigator::~TableNavigator() = default;

void TableNavigator::jumpToMarker(bool forward)
{
    auto* view = qobject_cast<QTableView*>(window->focusWidget());
    if (!view) {
        window->statusBar()->showMessage(tr("未找到可跳转的表格"));
        return;
    }
    auto* header = qobject_cast<MarkableHeader*>(view->verticalHeader());
    if (!header || !header->hasMarkers()) {
        window->statusBar()->showMessage(tr("当前表格无可跳转的标记"));
        return;
    }

    int reference = header->getCurrentMarker();
    // With no current marker the search starts from the first marked row on the page, or from the
    // top row if none is marked. With top row 40 and a page step of 20, rows 40 to 60 are tried,
    // and a marker at 47 makes 47 the reference.
    if (reference == -1) {
        // The tables scroll per row: the value is the top visible row and the
        // page step the number of rows in a page.
        const QScrollBar* bar = view->verticalScrollBar();
        const int top = bar->value();
        const int last = top + bar->pageStep();
        reference = top;
        for (int row = top; row <= last; ++row) {
            if (header->hasMarker(row)) {
                reference = row;
                break;
            }
        }
    }

    const int target = forward ? header->markerAfter(reference) : header->markerBefore(reference);
    header->setCurrentMarker(target);
    QAbstractItemModel* tableModel = view->model();
    // A marker can lie past the model's last row; it is then the header's current one, but the
    // selection stays where it was.
    if (!tableModel || target >= tableModel->rowCount())
        return;
    // The one row, whatever keys are held: selectRow() would take the Ctrl
    // of Ctrl+Up for a toggle of that row.
    view->selectionModel()->setCurrentIndex(
        tableModel->index(target, LogModel::TypeColumn),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(tableModel->index(target, LogModel::TypeColumn), QAbstractItemView::EnsureVisible);
}

void TableNavigator::clearMarkers()
{
    // The search goes through all levels of children, so tables in tabs not now shown lose their
    // markers too.
    const auto headers = window->findChildren<MarkableHeader*>();
    for (MarkableHeader* header : headers)
        header->clearMarker();
}

LogTableView* TableNavigator::focusedTable() const
{
    if (auto* view = qobject_cast<LogTableView*>(window->focusWidget()))
        return view;
    // The cast gives null for no table or one of another class, so callers have to check the
    // result.
    return qobject_cast<LogTableView*>(currentTable());
}

void TableNavigator::goToTime()
{
    // Becomes null if the view is deleted while the dialog is open, which a plain pointer would
    // not show.
    QPointer<LogTableView> view = focusedTable();
    if (!view || !view->model() || view->model()->rowCount() == 0) {
        window->statusBar()->showMessage(tr("当前表格中没有记录"));
        return;
    }
    // A time without a date takes the date of the record the user looks at.
    LogMessage reference;
    const QModelIndex current = view->currentIndex();
    // Row 0 stands in when there is no current row or its record can't be read.
    if (!view->recordAt(current.isValid() ? current.row() : 0, &reference))
        view->recordAt(0, &reference);
    GoToTimeDialog dialog(reference.timeCode, window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog ran an event loop: the table may have gone or changed.
    if (!view || !view->model())
        return;
    const quint64 time = dialog.time();
    int row = -1;
    {
        QReadLocker locker(logLock());
        row = timeSeek->firstRowAtOrAfter(view->model(), time);
    }
    if (row < 0) {
        window->statusBar()->showMessage(
            tr("当前表格中没有 %1 或之后的记录").arg(timeCodeToText(time)));
        return;
    }
    // With the focus here, the next step or marker jump works on this same table.
    view->setFocus();
    view->showRow(row, QAbstractItemView::PositionAtCenter);
}

void TableNavigator::stepToType(LogType type, bool forward)
{
    LogTableView* view = focusedTable();
    if (!view || !view->model()) {
        window->statusBar()->showMessage(tr("未找到可跳转的表格"));
        return;
    }
    const QModelIndex current = view->currentIndex();
    bool wrapped = false;
    int row = -1;
    {
        QReadLocker locker(logLock());
        row = TimeSeek::nextRowOfType(view->model(), *model, current.isValid() ? current.row() : -1,
                                      type, forward, &wrapped);
    }
    // The constructor passes only the error and warning types, so anything but an error gets the
    // warning text.
    if (row < 0) {
        window->statusBar()->showMessage(type == ErrorType ? tr("当前表格中没有错误")
                                                           : tr("当前表格中没有警告"));
        return;
    }
    view->showRow(row, QAbstractItemView::PositionAtCenter);
    // A step that stays within the table takes back the note of an earlier one that went round.
    if (wrapped)
        wrapNote.show(forward ? tr("已到表格末尾，从开头继续") : tr("已到表格开头，从末尾继续"));
    else
        wrapNote.withdraw();
}
