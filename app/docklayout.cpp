#include "docklayout.h"

#include "appsettings.h"
#include "logmodel.h"
#include "logtableview.h"
#include "markableheader.h"
#include "recorddetails.h"
#include "recordmarks.h"
#include "timeoverview.h"
#include "timeoverviewwidget.h"

#include <QAction>
#include <QDateTime>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>

#include <utility>

DockLayout::DockLayout(QMainWindow* window, LogModel* model, QDockWidget* resultDock,
                       QAction* combine, ShownTypes shownTypes, CurrentTable currentTable)
    : QObject(window),
      window(window),
      model(model),
      resultDock(resultDock),
      shownTypes(std::move(shownTypes)),
      currentTable(std::move(currentTable))
{
    setupOverview(combine);
    setupRecordDetails();
}

void DockLayout::setupOverview(QAction* combine)
{
    overview = new TimeOverview(window);
    overview->setModel(model);
    overviewWidget = new TimeOverviewWidget(overview);
    overviewWidget->setCombined(combine->isChecked());
    connect(combine, &QAction::toggled, overviewWidget, &TimeOverviewWidget::setCombined);
    connect(overviewWidget, &TimeOverviewWidget::bucketClicked, this,
            &DockLayout::showOverviewRecord);
    connect(overviewWidget, &TimeOverviewWidget::bucketsDragged, this,
            &DockLayout::chooseOverviewRange);

    overviewDock = new QDockWidget(tr("时间分布"), window);
    overviewDock->setObjectName(QStringLiteral("timeOverviewDock"));
    overviewDock->setWidget(overviewWidget);
    window->addDockWidget(Qt::TopDockWidgetArea, overviewDock);
    overviewDock->hide();

    // The dock's own toggle follows its close button too; a window that
    // closes hides the dock without unchecking it, so the choice survives.
    QAction* toggle = overviewDock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("actionTimeOverview"));
    toggle->setToolTip(tr("显示各时间段的日志数量"));
    overviewDock->setVisible(
        openAppSettings()->value(QStringLiteral("TimeOverview"), false).toBool());
    connect(toggle, &QAction::toggled, this, [this](bool shown) {
        // Closing the window hides its docks: that is no choice of the user's.
        if (!layoutStored)
            openAppSettings()->setValue(QStringLiteral("TimeOverview"), shown);
    });
}

void DockLayout::setupRecordDetails()
{
    recordDetails = new RecordDetails(window);
    // A note edited or a mark gone: the record shown again with its note.
    connect(model->marks(), &RecordMarks::marksChanged, this, [this] {
        auto* view = qobject_cast<LogTableView*>(window->focusWidget());
        showRecordDetails(view ? view : qobject_cast<LogTableView*>(currentTable()));
    });
    detailDock = new QDockWidget(tr("记录详情"), window);
    detailDock->setObjectName(QStringLiteral("detailDock"));
    detailDock->setWidget(recordDetails);
    window->addDockWidget(Qt::RightDockWidgetArea, detailDock);
    detailDock->hide();

    QAction* toggle = detailDock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("actionRecordDetails"));
    toggle->setToolTip(tr("显示当前记录的全部内容"));
    detailDock->setVisible(
        openAppSettings()->value(QStringLiteral("RecordDetails"), false).toBool());
    connect(toggle, &QAction::toggled, window,
            [](bool shown) { openAppSettings()->setValue(QStringLiteral("RecordDetails"), shown); });
}

void DockLayout::placeToggles(QMenu* settingsMenu, QToolBar* toolBar)
{
    settingsMenu->addSeparator();
    settingsMenu->addAction(overviewDock->toggleViewAction());
    toolBar->addSeparator();
    toolBar->addAction(overviewDock->toggleViewAction());
    settingsMenu->addAction(detailDock->toggleViewAction());
}

void DockLayout::restore()
{
    const auto settings = openAppSettings();
    const bool overviewShown = settings->value(QStringLiteral("TimeOverview"), false).toBool();
    window->restoreGeometry(settings->value(QStringLiteral("WindowGeometry")).toByteArray());
    window->restoreState(settings->value(QStringLiteral("WindowState")).toByteArray());
    // The result dock has no result yet at start; the overview follows its
    // own choice, which restoreState may have stored over.
    resultDock->hide();
    overviewDock->setVisible(overviewShown);
}

void DockLayout::store()
{
    // Taken while the window and its docks are still as the user left them.
    {
        const auto settings = openAppSettings();
        settings->setValue(QStringLiteral("TimeOverview"),
                           overviewDock->toggleViewAction()->isChecked());
        settings->setValue(QStringLiteral("WindowGeometry"), window->saveGeometry());
        settings->setValue(QStringLiteral("WindowState"), window->saveState());
    }
    layoutStored = true;
}

void DockLayout::closeRefused()
{
    layoutStored = false;
}

void DockLayout::stopFollowing()
{
    overviewDock->toggleViewAction()->disconnect(this);
}

void DockLayout::setStayOnTop(bool onTop)
{
    // The native window's flags: the widget's own are left as they are, so
    // the window is neither hidden nor re-created.
    QWindow* handle = window->windowHandle();
    if (!handle)
        return;
    Qt::WindowFlags flags = handle->flags();
    if (onTop)
        flags |= Qt::WindowStaysOnTopHint;
    else
        flags &= ~Qt::WindowStaysOnTopHint;
    handle->setFlags(flags);
}

void DockLayout::showOverviewRecord(int bucket, int source)
{
    // The central tables show the checked types only; none checked shows all.
    const int row =
        overview->firstRecordIn(model->messages(), bucket, bucket, source, shownTypes());
    if (row < 0) {
        window->statusBar()->showMessage(tr("该时间段内没有可显示的日志"));
        return;
    }
    emit recordChosen(model->index(row, LogModel::TypeColumn));
}

void DockLayout::chooseOverviewRange(int firstBucket, int lastBucket)
{
    // The editors hold milliseconds and the filter takes in the whole end
    // millisecond: the last one before the next bucket begins.
    const QDateTime begin = TimeOverview::dateTimeOf(overview->bucketBegin(firstBucket));
    const QDateTime end = TimeOverview::dateTimeOf(overview->bucketBegin(lastBucket + 1) - 1000);
    emit rangeChosen(begin, end);
}

void DockLayout::showRecordDetails(LogTableView* view)
{
    // Only the table the user works in: the focused one.
    if (!view || (view != window->focusWidget() && view != currentTable()))
        return;
    const QModelIndex current =
        view->selectionModel() ? view->selectionModel()->currentIndex() : QModelIndex();
    LogMessage record;
    if (current.isValid() && view->recordAt(current.row(), &record))
        recordDetails->showRecord(record, view->markableHeader()->noteOf(current.row()));
    else
        recordDetails->clearRecord();
}

void DockLayout::clearRecordDetails()
{
    recordDetails->clearRecord();
}
