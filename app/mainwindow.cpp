#include "mainwindow.h"

#include "appsettings.h"
#include "centraltables.h"
#include "connectiondialog.h"
#include "filterdialog.h"
#include "loadfilethread.h"
#include "logdelegate.h"
#include "logfilter.h"
#include "logfiltermodel.h"
#include "logmodel.h"
#include "markableheader.h"
#include "recentfiles.h"
#include "searchdialog.h"
#include "timeoverview.h"
#include "timeoverviewwidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QWindow>
#include <QtConcurrent>

#include <algorithm>
#include <climits>

namespace {

QString tr8(const char* text)
{
    return QString::fromUtf8(text);
}

// The width a table's time column needs for its full text ("23/11/28
// 09:41:07.512347") at the table's font, as the table's own delegate measures
// it: the widest digit in every place, and the grid line.
int timeColumnWidth(const QTableView* view)
{
    const QFontMetricsF metrics(view->font());
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    QString text = QStringLiteral("00/00/00 00:00:00.000000");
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

// The one local .txt file that a drag carries; otherwise an empty name and
// the reason in refusal.
QString droppedLogFile(const QMimeData* data, QString& refusal)
{
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    if (urls.size() > 1) {
        refusal = tr8("一次只能拖入一个日志文件");
        return QString();
    }
    if (urls.isEmpty() || !urls.constFirst().isLocalFile()) {
        refusal = tr8("只能拖入本地的日志文件（.txt）");
        return QString();
    }
    const QFileInfo file(urls.constFirst().toLocalFile());
    if (file.isDir() || file.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) != 0) {
        refusal =
            tr8("只能打开 .txt 日志文件：%1").arg(QDir::toNativeSeparators(file.filePath()));
        return QString();
    }
    return file.filePath();
}

}  // namespace

MainWindow::MainWindow(QWidget* parent, bool startupConnections) : QMainWindow(parent)
{
    delegate = new LogDelegate(this);
    model = logModel();
    setupUi();
    actionInfo->setChecked(true);
    actionWarning->setChecked(true);
    actionError->setChecked(true);

    central = new CentralTables(this, model, [this](QAbstractItemModel* tableModel) {
        return createTableView(tableModel, true);
    });
    connect(central, &CentralTables::currentViewChanged, this,
            [this](QTableView* view) { currentView = view; });
    central->setCombined(true);

    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    statusBar()->addPermanentWidget(progressBar, 0);
    progressBar->hide();

    // Before the start-up connections: binding a library waits in a local
    // event loop, where records may already come in.
    connect(model, &LogModel::logCountChange, this, &MainWindow::onUpdateTypeCount);
    connect(model, &LogModel::progressStart, progressBar, &QWidget::show);
    connect(model, &LogModel::progressChange, this, &MainWindow::showProgress);
    connect(model, &LogModel::progressFinish, progressBar, &QWidget::hide);
    connect(model, &LogModel::logCleared, this, &MainWindow::onLogCleared);
    connect(model, &LogModel::saveFinished, this, &MainWindow::onSaveFinished);

    // Reconnects the libraries connected at the last exit; the model is still
    // empty then, so only later connections clear it.
    connectionDialog = new ConnectionDialog(this, startupConnections);
    connect(connectionDialog, &ConnectionDialog::socketConnect, model, &LogModel::clear);
    filterDialog = new FilterDialog(this);
    searchDialog = new SearchDialog(this);
    connect(searchDialog, &SearchDialog::applyKeyWord, this, &MainWindow::onApplySearchKeyWord);
    connect(searchDialog, &SearchDialog::scrollToIndex, this, &MainWindow::onScrollToIndex);

    filterDock = new QDockWidget(tr8("筛选结果"), this);
    filterDock->setObjectName(QStringLiteral("filterDock"));
    addDockWidget(Qt::BottomDockWidgetArea, filterDock);
    filterDock->hide();

    setupTimeOverview();

    setAcceptDrops(true);
}

MainWindow::~MainWindow()
{
    // A save cut off at exit would leave a half-written file.
    model->waitForSaves();
    // Tearing down hides the dock; that is no choice of the user's.
    overviewDock->toggleViewAction()->disconnect(this);
    // Hiding the tables then gives their scroll bars new ranges, when this
    // object is no longer a MainWindow.
    for (QTableView* view : findChildren<QTableView*>())
        view->verticalScrollBar()->disconnect(this);
}

QAction* MainWindow::addFormAction(const char* objectName, const QString& text,
                                   const QString& toolTip, const QKeySequence& shortcut,
                                   bool checkable)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(objectName));
    if (!toolTip.isEmpty())
        action->setToolTip(toolTip);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    action->setCheckable(checkable);
    return action;
}

void MainWindow::setupUi()
{
    setObjectName(QStringLiteral("MainWindow"));
    resize(832, 425);
    setWindowTitle(QStringLiteral("ZelkLogViewer"));

    action_open = addFormAction("action_open", tr8("打开"), tr8("打开日志文件"),
                                QKeySequence(QStringLiteral("Ctrl+O")));
    action_save = addFormAction("action_save", tr8("保存"), QString(),
                                QKeySequence(QStringLiteral("Ctrl+S")));
    actionSaveFilter = addFormAction("actionSaveFilter", tr8("保存筛选结果"), QString());
    actionConnect = addFormAction("actionConnect", tr8("连接"), tr8("日志连接"));
    actionStayOnTop = addFormAction("actionStayOnTop", tr8("窗口置顶"), tr8("窗口置顶"),
                                    QKeySequence(), true);
    actionScrollBottom =
        addFormAction("actionScrollBottom", tr8("自动滚动到底部"),
                      tr8("日志刷新时，表格是否滚动到底部"), QKeySequence(), true);
    action_combine = addFormAction("action_combine", tr8("合并显示"),
                                   tr8("将ZelkC和ZelkBoard的日志合并显示"), QKeySequence(), true);
    action_combine->setChecked(true);
    action_lastMarker = addFormAction("action_lastMarker", tr8("上一处标记"),
                                      tr8("跳转到上一处标记的行"),
                                      QKeySequence(QStringLiteral("Ctrl+Up")));
    action_nextMarker = addFormAction("action_nextMarker", tr8("下一处标记"),
                                      tr8("跳转到下一处标记的行"),
                                      QKeySequence(QStringLiteral("Ctrl+Down")));
    action_search = addFormAction("action_search", tr8("搜索"), tr8("在日志中搜索内容"),
                                  QKeySequence(QStringLiteral("Ctrl+F")));
    action_filter = addFormAction("action_filter", tr8("筛选"), tr8("筛选日志内容"),
                                  QKeySequence(QStringLiteral("Ctrl+T")));
    action_clear = addFormAction("action_clear", tr8("清空"), tr8("清空日志"));
    actionInfo = addFormAction("actionInfo", QStringLiteral("Info(0)"), QString(), QKeySequence(),
                               true);
    actionWarning = addFormAction("actionWarning", QStringLiteral("Warning(0)"), QString(),
                                  QKeySequence(), true);
    actionError = addFormAction("actionError", QStringLiteral("Error(0)"), QString(),
                                QKeySequence(), true);

    auto* centralwidget = new QWidget(this);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    auto* gridLayout = new QGridLayout(centralwidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    setCentralWidget(centralwidget);

    auto* menubar = new QMenuBar(this);
    menubar->setObjectName(QStringLiteral("menubar"));
    menu = new QMenu(tr8("文件"), menubar);
    menu->setObjectName(QStringLiteral("menu"));
    menu_2 = new QMenu(tr8("设置"), menubar);
    menu_2->setObjectName(QStringLiteral("menu_2"));
    menu_3 = new QMenu(tr8("编辑"), menubar);
    menu_3->setObjectName(QStringLiteral("menu_3"));
    menubar->addAction(menu->menuAction());
    menubar->addAction(menu_2->menuAction());
    menubar->addAction(menu_3->menuAction());
    setMenuBar(menubar);

    menu->addAction(action_open);
    menu->addAction(action_save);
    menu->addAction(actionSaveFilter);
    menu->addSeparator();
    menu_recent = menu->addMenu(tr8("最近打开"));
    menu_recent->setObjectName(QStringLiteral("menu_recent"));
    action_clearRecent = new QAction(tr8("清除列表"), this);
    action_clearRecent->setObjectName(QStringLiteral("action_clearRecent"));
    // Another running viewer may have changed the list meanwhile.
    connect(menu_recent, &QMenu::aboutToShow, this, &MainWindow::refreshRecentMenu);
    refreshRecentMenu();
    menu_2->addAction(actionConnect);
    menu_2->addSeparator();
    menu_2->addAction(actionStayOnTop);
    menu_2->addAction(actionScrollBottom);
    menu_2->addSeparator();
    menu_2->addAction(action_combine);
    menu_2->addSeparator();
    menu_2->addAction(action_lastMarker);
    menu_2->addAction(action_nextMarker);
    menu_3->addAction(action_search);
    menu_3->addAction(action_filter);
    menu_3->addAction(action_clear);

    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setWindowTitle(tr8("日志类型"));
    addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->addAction(actionInfo);
    toolBar->addAction(actionWarning);
    toolBar->addAction(actionError);

    auto* statusbar = new QStatusBar(this);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(statusbar);

    QMetaObject::connectSlotsByName(this);
}

bool MainWindow::displaySource()
{
    return openAppSettings()->value(QStringLiteral("DisplaySource")).toInt() == 1;
}

QTableView* MainWindow::createTableView(QAbstractItemModel* tableModel, bool withDelegate)
{
    auto* view = new QTableView(this);
    view->setStyleSheet(QStringLiteral("QWidget:focus{outline: none;}"));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setModel(tableModel);

    const bool withSource = displaySource();
    view->setColumnHidden(LogModel::FromCameraColumn, true);
    if (!withSource) {
        view->setColumnHidden(LogModel::SourceFileColumn, true);
        view->setColumnHidden(LogModel::LineColumn, true);
    }
    view->setColumnWidth(LogModel::TypeColumn, 60);
    view->setColumnWidth(LogModel::ThreadColumn, 50);
    view->setColumnWidth(LogModel::TimeColumn, 160);
    if (withSource) {
        view->setColumnWidth(LogModel::MessageColumn, 330);
        view->setColumnWidth(LogModel::SourceFileColumn, 100);
        view->setColumnWidth(LogModel::LineColumn, 50);
    } else {
        view->setColumnWidth(LogModel::MessageColumn, 480);
    }
    // The layout of rows that auto-scroll did not lay out at once: the table
    // goes on to its new bottom.
    connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this, view](int, int max) {
        if (view != followView)
            return;
        followView = nullptr;
        if (actionScrollBottom->isChecked() && view == currentView)
            view->verticalScrollBar()->setValue(max);
    });
    addCopyAction(view);
    addColumnActions(view);
    if (withDelegate)
        view->setItemDelegate(delegate);
    auto* header = new MarkableHeader(Qt::Vertical, view);
    header->reserveSections(LogModel::maxRecords);
    view->setVerticalHeader(header);
    // Wider where the font needs it: the microseconds tell records apart.
    view->setColumnWidth(LogModel::TimeColumn,
                         std::max(view->columnWidth(LogModel::TimeColumn), timeColumnWidth(view)));
    return view;
}

void MainWindow::addCopyAction(QTableView* view)
{
    auto* copy = new QAction(tr8("复制"), view);
    connect(copy, &QAction::triggered, this, &MainWindow::onCopyActionTriggered);
    view->addAction(copy);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MainWindow::addColumnActions(QTableView* view)
{
    QHeaderView* header = view->horizontalHeader();
    header->setContextMenuPolicy(Qt::ActionsContextMenu);
    const int count = displaySource() ? columnNames.size() : 4;
    for (int i = 0; i < count; ++i) {
        auto* action = new QAction(columnNames.at(i), view);
        action->setCheckable(true);
        action->setChecked(true);
        connect(action, &QAction::triggered, view,
                [view, i](bool checked) { view->setColumnHidden(i, !checked); });
        header->addAction(action);
    }
}

void MainWindow::onUpdateTypeCount()
{
    qint64 info = 0;
    qint64 warning = 0;
    qint64 error = 0;
    model->typeCounts(info, warning, error);
    actionInfo->setText(QStringLiteral("info(%1)").arg(info));
    actionWarning->setText(QStringLiteral("warning(%1)").arg(warning));
    actionError->setText(QStringLiteral("error(%1)").arg(error));
    if (!actionScrollBottom->isChecked() || !currentView)
        return;
    // Laying the rows out for every batch would cost live intake most of the
    // GUI thread's time. So batches in quick succession only move the scroll
    // bar, and the view's own layout, once per pass of the event loop, grows
    // the range, which the view follows (see createTableView).
    if (lastFullScroll.isValid() && lastFullScroll.elapsed() < 50) {
        QScrollBar* bar = currentView->verticalScrollBar();
        bar->setValue(bar->maximum());
        followView = currentView;
        return;
    }
    lastFullScroll.start();
    currentView->scrollToBottom();
}

void MainWindow::onCopyActionTriggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    auto* view = action ? qobject_cast<QTableView*>(action->parent()) : nullptr;
    if (!view)
        return;
    const QModelIndex current = view->selectionModel() ? view->selectionModel()->currentIndex()
                                                       : QModelIndex();
    QApplication::clipboard()->setText(current.data(Qt::DisplayRole).toString(),
                                       QClipboard::Clipboard);
}

void MainWindow::on_actionStayOnTop_triggered()
{
    QWindow* window = windowHandle();
    if (!window)
        return;
    Qt::WindowFlags flags = window->flags();
    if (actionStayOnTop->isChecked())
        flags |= Qt::WindowStaysOnTopHint;
    else
        flags &= ~Qt::WindowStaysOnTopHint;
    window->setFlags(flags);
}

bool MainWindow::refuseOpenWhileConnected()
{
    // Live records and a file's records would mix in one table.
    if (connectionDialog->isConnected()) {
        QMessageBox::warning(this, tr8("提示"),
                             tr8("请断开与日志模块的连接后再打开日志文件，以避免日志混乱"),
                             QMessageBox::Ok);
        return true;
    }
    return false;
}

void MainWindow::on_action_open_triggered()
{
    if (refuseOpenWhileConnected())
        return;
    const QString lastOpen = openAppSettings()->value(QStringLiteral("LastOpen")).toString();
    const QString fileName = QFileDialog::getOpenFileName(this, tr8("打开日志"), lastOpen,
                                                          QStringLiteral("*.txt"));
    if (fileName.isEmpty())
        return;
    openLogFile(fileName);
}

bool MainWindow::openLogFile(const QString& fileName)
{
    if (refuseOpenWhileConnected())
        return false;
    // A load is running: its records and the next file's would mix.
    if (!action_open->isEnabled()) {
        statusBar()->showMessage(tr8("正在加载日志文件，请在加载完成后再打开"));
        return false;
    }
    // A name that is no file (a missing file from the command line, a
    // folder) loads nothing and ends in the completion warning; it is not
    // remembered.
    const QFileInfo file(fileName);
    if (file.isFile()) {
        openAppSettings()->setValue(QStringLiteral("LastOpen"), file.absoluteFilePath());
        RecentFiles::add(fileName);
        refreshRecentMenu();
    }

    progressBar->setValue(0);
    progressBar->show();
    model->clear();
    action_open->setEnabled(false);
    actionConnect->setEnabled(false);

    auto* loader = new LoadFileThread(this);
    connect(loader, &LoadFileThread::progressChanged, this, &MainWindow::showProgress);
    connect(loader, &QThread::finished, this, &MainWindow::onLogFileLoad);
    loader->fileName = fileName;
    loader->start();
    return true;
}

void MainWindow::refreshRecentMenu()
{
    menu_recent->clear();
    const QStringList files = RecentFiles::files();
    for (const QString& file : files) {
        QAction* entry = menu_recent->addAction(QDir::toNativeSeparators(file));
        connect(entry, &QAction::triggered, this, [this, file]() { openRecentFile(file); });
    }
    menu_recent->addSeparator();
    menu_recent->addAction(action_clearRecent);
    action_clearRecent->setEnabled(!files.isEmpty());
}

void MainWindow::openRecentFile(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile()) {
        RecentFiles::remove(fileName);
        refreshRecentMenu();
        QMessageBox::warning(this, tr8("提示"),
                             tr8("文件已不存在，已从最近打开的列表中移除：\n%1")
                                 .arg(QDir::toNativeSeparators(fileName)),
                             QMessageBox::Ok);
        return;
    }
    openLogFile(fileName);
}

void MainWindow::on_action_clearRecent_triggered()
{
    RecentFiles::clear();
    refreshRecentMenu();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    QString refusal;
    if (droppedLogFile(event->mimeData(), refusal).isEmpty()) {
        statusBar()->showMessage(refusal);
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QString refusal;
    const QString fileName = droppedLogFile(event->mimeData(), refusal);
    if (fileName.isEmpty()) {
        statusBar()->showMessage(refusal);
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drag's source waits for the drop to end: the open's message boxes
    // come after it.
    QMetaObject::invokeMethod(
        this, [this, fileName]() { openLogFile(fileName); }, Qt::QueuedConnection);
}

void MainWindow::showProgress(int value)
{
    // QProgressBar::setValue paints the bar at once, and with it every
    // pending change of the window: during a load, the table with the rows
    // of the last batches, a hundred times over. With updates held off, the
    // new value is painted with the next ordinary update instead.
    progressBar->setUpdatesEnabled(false);
    progressBar->setValue(value);
    progressBar->setUpdatesEnabled(true);
}

void MainWindow::onLogFileLoad()
{
    // A finished loader is never restarted.
    if (auto* loader = qobject_cast<LoadFileThread*>(sender())) {
        loader->deleteLater();
        if (loader->fileShrank())
            statusBar()->showMessage(tr("文件在读取时已改变"));
    }
    progressBar->hide();
    action_open->setEnabled(true);
    actionConnect->setEnabled(true);
    if (model->rowCount() == 0) {
        QMessageBox::warning(this, tr8("提示"), tr8("未从文件中获取到日志，请核对文件格式！"),
                             QMessageBox::Ok);
    }
}

QString MainWindow::askSaveFileName(const QString& caption)
{
    return QFileDialog::getSaveFileName(this, caption, QString(), QStringLiteral("*.txt"));
}

void MainWindow::on_action_save_triggered()
{
    if (model->rowCount() == 0) {
        QMessageBox::critical(this, tr8("错误"), tr8("没有需要保存的日志！"), QMessageBox::Ok);
        return;
    }
    const QString fileName = askSaveFileName(tr8("保存日志"));
    if (fileName.isEmpty())
        return;
    QString errorStr;
    if (!model->dumpToFile(fileName, errorStr))
        QMessageBox::critical(this, tr8("错误"), errorStr, QMessageBox::Ok);
}

void MainWindow::on_actionSaveFilter_triggered()
{
    auto* view = qobject_cast<QTableView*>(filterDock->widget());
    auto* result = view ? qobject_cast<LogFilterModel*>(view->model()) : nullptr;
    if (!result || result->rowCount() == 0) {
        QMessageBox::critical(this, tr8("错误"), tr8("没有需要保存的筛选结果！"),
                              QMessageBox::Ok);
        return;
    }
    const QString fileName = askSaveFileName(tr8("保存筛选结果"));
    if (fileName.isEmpty())
        return;
    QString errorStr;
    if (!result->dumpToFile(fileName, errorStr))
        QMessageBox::critical(this, tr8("错误"), errorStr, QMessageBox::Ok);
}

void MainWindow::onSaveFinished(bool ok, const QString& error)
{
    if (ok)
        statusBar()->showMessage(tr8("已保存到文件"));
    else
        QMessageBox::critical(this, tr8("错误"), error, QMessageBox::Ok);
}

void MainWindow::on_actionConnect_triggered()
{
    connectionDialog->exec();
}

void MainWindow::on_action_clear_triggered()
{
    model->clear();
}

void MainWindow::onLogCleared()
{
    const auto headers = findChildren<MarkableHeader*>();
    for (MarkableHeader* header : headers)
        header->clearMarker();
}

void MainWindow::on_action_lastMarker_triggered()
{
    jumpToMarker(false);
}

void MainWindow::on_action_nextMarker_triggered()
{
    jumpToMarker(true);
}

void MainWindow::jumpToMarker(bool forward)
{
    auto* view = qobject_cast<QTableView*>(focusWidget());
    if (!view) {
        statusBar()->showMessage(tr8("未找到可跳转的表格"));
        return;
    }
    auto* header = qobject_cast<MarkableHeader*>(view->verticalHeader());
    if (!header || header->markerCount() == 0) {
        statusBar()->showMessage(tr8("当前表格无可跳转的标记"));
        return;
    }

    int reference = header->getCurrentMarker();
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
    if (!tableModel || target >= tableModel->rowCount())
        return;
    view->selectRow(target);
    view->scrollTo(tableModel->index(target, LogModel::TypeColumn), QAbstractItemView::EnsureVisible);
}

void MainWindow::on_actionInfo_triggered()
{
    applyTypeFilter();
}

void MainWindow::on_actionWarning_triggered()
{
    applyTypeFilter();
}

void MainWindow::on_actionError_triggered()
{
    applyTypeFilter();
}

void MainWindow::applyTypeFilter()
{
    QStringList types;
    if (actionInfo->isChecked())
        types << QStringLiteral("info");
    if (actionWarning->isChecked())
        types << QStringLiteral("warning");
    if (actionError->isChecked())
        types << QStringLiteral("error");
    central->applyTypes(types);
}

void MainWindow::on_action_combine_triggered(bool checked)
{
    central->setCombined(checked);
}

void MainWindow::on_action_search_triggered()
{
    searchDialog->show();
    searchDialog->raise();
    searchDialog->activateWindow();
}

void MainWindow::repaintCentralTables()
{
    if (QWidget* area = centralWidget()) {
        auto views = area->findChildren<QTableView*>();
        if (auto* view = qobject_cast<QTableView*>(area))
            views << view;
        for (QTableView* view : qAsConst(views))
            view->viewport()->update();
    }
}

void MainWindow::onApplySearchKeyWord(QString str, LogMatchFlags flags)
{
    delegate->setKeyWord(str, flags);
    repaintCentralTables();
    const int request = ++searchGeneration;
    if (str.isEmpty())
        return;

    // Batches merged while the window waits may re-sort the rows from some
    // point on; hits there no longer name their records.
    int firstMoved = INT_MAX;
    const auto tracking = connect(model, &QAbstractItemModel::rowsRemoved, this,
                                  [&firstMoved](const QModelIndex&, int first, int) {
                                      firstMoved = std::min(firstMoved, first);
                                  });
    QEventLoop loop;
    QFutureWatcher<QModelIndexList> watcher;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(model, &LogModel::matchStr, str, flags));
    loop.exec();
    watcher.waitForFinished();
    disconnect(tracking);
    if (request != searchGeneration)
        return;

    QModelIndexList hits = watcher.result();
    if (firstMoved != INT_MAX) {
        const auto moved = std::lower_bound(
            hits.begin(), hits.end(), firstMoved,
            [](const QModelIndex& hit, int row) { return hit.row() < row; });
        hits.erase(moved, hits.end());
    }
    if (!hits.isEmpty())
        onScrollToIndex(hits.first());
    searchDialog->setSearchResult(hits);
}

void MainWindow::onScrollToIndex(QModelIndex index)
{
    central->showRecord(index);
}

void MainWindow::on_action_filter_triggered()
{
    runFilterCommand();
}

void MainWindow::runFilterCommand()
{
    if (filterDialog->exec() != QDialog::Accepted)
        return;
    const LogFilter criteria = filterDialog->logFilter();
    const int request = ++filterGeneration;
    auto* result = new LogFilterModel(this);
    result->setSourceModel(model);
    result->filter(criteria);
    if (request != filterGeneration) {
        // A filter command started meanwhile has shown its own result.
        result->deleteLater();
        return;
    }
    showFilterResult(result);
    statusBar()->showMessage(tr8("共筛选出%1条").arg(result->rowCount()));
}

void MainWindow::showFilterResult(LogFilterModel* result)
{
    QWidget* old = filterDock->widget();
    QTableView* view = createTableView(result, false);
    connect(view, &QTableView::pressed, this, [this, result](const QModelIndex& index) {
        onScrollToIndex(result->mapToSource(index));
    });
    filterDock->setWidget(view);
    central->discard(old);
    filterDock->show();
}

void MainWindow::setupTimeOverview()
{
    overview = new TimeOverview(this);
    overview->setModel(model);
    overviewWidget = new TimeOverviewWidget(overview);
    overviewWidget->setCombined(action_combine->isChecked());
    connect(action_combine, &QAction::toggled, overviewWidget, &TimeOverviewWidget::setCombined);
    connect(overviewWidget, &TimeOverviewWidget::bucketClicked, this,
            &MainWindow::showOverviewRecord);
    connect(overviewWidget, &TimeOverviewWidget::bucketsDragged, this,
            &MainWindow::filterOverviewRange);

    overviewDock = new QDockWidget(tr8("时间分布"), this);
    overviewDock->setObjectName(QStringLiteral("timeOverviewDock"));
    overviewDock->setWidget(overviewWidget);
    addDockWidget(Qt::TopDockWidgetArea, overviewDock);
    overviewDock->hide();

    // The dock's own toggle follows its close button too; a window that
    // closes hides the dock without unchecking it, so the choice survives.
    QAction* toggle = overviewDock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("actionTimeOverview"));
    toggle->setToolTip(tr8("显示各时间段的日志数量"));
    menu_2->addSeparator();
    menu_2->addAction(toggle);
    toolBar->addSeparator();
    toolBar->addAction(toggle);
    overviewDock->setVisible(
        openAppSettings()->value(QStringLiteral("TimeOverview"), false).toBool());
    connect(toggle, &QAction::toggled, this,
            [](bool shown) { openAppSettings()->setValue(QStringLiteral("TimeOverview"), shown); });
}

void MainWindow::showOverviewRecord(int bucket, int source)
{
    // The central tables show the checked types only; none checked shows all.
    unsigned types = 0;
    if (actionInfo->isChecked())
        types |= 1u << 0;
    if (actionWarning->isChecked())
        types |= 1u << 1;
    if (actionError->isChecked())
        types |= 1u << 2;
    const int row = overview->firstRecordIn(model->messages(), bucket, bucket, source, types);
    if (row < 0) {
        statusBar()->showMessage(tr8("该时间段内没有可显示的日志"));
        return;
    }
    onScrollToIndex(model->index(row, LogModel::TypeColumn));
}

void MainWindow::filterOverviewRange(int firstBucket, int lastBucket)
{
    // The editors hold milliseconds and the filter takes in the whole end
    // millisecond: the last one before the next bucket begins.
    const QDateTime begin = TimeOverview::dateTimeOf(overview->bucketBegin(firstBucket));
    const QDateTime end = TimeOverview::dateTimeOf(overview->bucketBegin(lastBucket + 1) - 1000);
    filterDialog->setCustomRange(begin, end);
    runFilterCommand();
}
