#include "mainwindow.h"

#include "appsettings.h"
#include "connectiondialog.h"
#include "loadfilethread.h"
#include "logdelegate.h"
#include "logfilter.h"
#include "logfiltermodel.h"
#include "logmodel.h"
#include "markableheader.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QWindow>

namespace {

QString tr8(const char* text)
{
    return QString::fromUtf8(text);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    delegate = new LogDelegate(this);
    model = logModel();
    setupUi();
    actionInfo->setChecked(true);
    actionWarning->setChecked(true);
    actionError->setChecked(true);

    currentView = createTableView(model, true);
    setCentralWidget(currentView);

    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    statusBar()->addPermanentWidget(progressBar, 0);
    progressBar->hide();

    // Reconnects the libraries connected at the last exit; the model is still
    // empty then, so only later connections clear it.
    connectionDialog = new ConnectionDialog(this);
    connect(connectionDialog, &ConnectionDialog::socketConnect, model, &LogModel::clear);

    connect(model, &LogModel::logCountChange, this, &MainWindow::onUpdateTypeCount);
    connect(model, &LogModel::progressStart, progressBar, &QWidget::show);
    connect(model, &LogModel::progressChange, progressBar, &QProgressBar::setValue);
    connect(model, &LogModel::progressFinish, progressBar, &QWidget::hide);
    connect(model, &LogModel::logCleared, this, &MainWindow::onLogCleared);
    connect(model, &LogModel::saveFinished, this, &MainWindow::onSaveFinished);

    filterDock = new QDockWidget(tr8("筛选结果"), this);
    filterDock->setObjectName(QStringLiteral("filterDock"));
    addDockWidget(Qt::BottomDockWidgetArea, filterDock);
    filterDock->hide();
}

MainWindow::~MainWindow()
{
    // A save cut off at exit would leave a half-written file.
    model->waitForSaves();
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
    addCopyAction(view);
    addColumnActions(view);
    if (withDelegate)
        view->setItemDelegate(delegate);
    view->setVerticalHeader(new MarkableHeader(Qt::Vertical, view));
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
    if (actionScrollBottom->isChecked() && currentView)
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

void MainWindow::on_action_open_triggered()
{
    // Live records and a file's records would mix in one table.
    if (connectionDialog->isConnected()) {
        QMessageBox::warning(this, tr8("提示"),
                             tr8("请断开与日志模块的连接后再打开日志文件，以避免日志混乱"),
                             QMessageBox::Ok);
        return;
    }
    const QString lastOpen = openAppSettings()->value(QStringLiteral("LastOpen")).toString();
    const QString fileName = QFileDialog::getOpenFileName(this, tr8("打开日志"), lastOpen,
                                                          QStringLiteral("*.txt"));
    if (fileName.isEmpty())
        return;
    openAppSettings()->setValue(QStringLiteral("LastOpen"),
                                QFileInfo(fileName).absoluteFilePath());

    progressBar->setValue(0);
    progressBar->show();
    model->clear();
    action_open->setEnabled(false);
    actionConnect->setEnabled(false);

    auto* loader = new LoadFileThread(this);
    connect(loader, &LoadFileThread::progressChanged, progressBar, &QProgressBar::setValue);
    connect(loader, &QThread::finished, this, &MainWindow::onLogFileLoad);
    loader->fileName = fileName;
    loader->start();
}

void MainWindow::onLogFileLoad()
{
    // A finished loader is never restarted.
    if (auto* loader = qobject_cast<LoadFileThread*>(sender()))
        loader->deleteLater();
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

LogFilterModel* MainWindow::createFilterProxy(const LogFilter& filter)
{
    auto* proxy = new LogFilterModel(this);
    proxy->setSourceModel(model);
    proxy->filter(filter);
    return proxy;
}

void MainWindow::releaseProxy(QAbstractItemModel* proxy)
{
    // Every proxy left on the log model re-tests each new batch, so one that
    // no table shows any more must go. Only the window's own proxies qualify;
    // the log model itself is never released.
    auto* filterModel = qobject_cast<LogFilterModel*>(proxy);
    if (filterModel && filterModel->parent() == this)
        filterModel->deleteLater();
}

void MainWindow::replaceTableModel(QTableView* view, QAbstractItemModel* tableModel)
{
    QAbstractItemModel* old = view->model();
    view->setModel(tableModel);
    if (old != tableModel)
        releaseProxy(old);
}

void MainWindow::applyTypeFilter()
{
    // While the central area is being rebuilt there is nothing to apply to;
    // the new tables show all types anyway.
    if (!centralWidget() || !currentView)
        return;
    const int generation = ++centralGeneration;

    LogFilter filter;
    if (actionInfo->isChecked())
        filter.types << QStringLiteral("info");
    if (actionWarning->isChecked())
        filter.types << QStringLiteral("warning");
    if (actionError->isChecked())
        filter.types << QStringLiteral("error");

    if (action_combine->isChecked()) {
        LogFilterModel* proxy = createFilterProxy(filter);
        if (generation != centralGeneration || !currentView) {
            proxy->deleteLater();
            return;
        }
        replaceTableModel(currentView, proxy);
        return;
    }

    QVector<LogFilterModel*> proxies;
    for (int source : {1, 0}) {
        filter.source = source;
        proxies << createFilterProxy(filter);
        if (generation != centralGeneration)
            break;
    }
    auto* tabs = qobject_cast<QTabWidget*>(centralWidget());
    if (generation != centralGeneration || !tabs || tabs->count() != proxies.size()) {
        for (LogFilterModel* proxy : proxies)
            proxy->deleteLater();
        return;
    }
    for (int i = 0; i < proxies.size(); ++i) {
        if (auto* view = qobject_cast<QTableView*>(tabs->widget(i)))
            replaceTableModel(view, proxies.at(i));
        else
            proxies.at(i)->deleteLater();
    }
}

void MainWindow::on_action_combine_triggered(bool checked)
{
    const int generation = ++centralGeneration;
    if (QWidget* old = takeCentralWidget()) {
        old->disconnect(this);
        const auto views = old->findChildren<QTableView*>();
        for (QTableView* view : views)
            releaseProxy(view->model());
        if (auto* view = qobject_cast<QTableView*>(old))
            releaseProxy(view->model());
        old->deleteLater();
    }
    currentView = nullptr;

    if (checked) {
        currentView = createTableView(model, true);
        setCentralWidget(currentView);
        return;
    }

    auto* tabs = new QTabWidget(this);
    connect(tabs, &QTabWidget::currentChanged, this,
            [this, tabs](int index) { currentView = qobject_cast<QTableView*>(tabs->widget(index)); });
    const struct
    {
        int source;
        const char* title;
    } libraries[] = {{1, "ZelkC"}, {0, "ZelkBoard"}};
    for (const auto& library : libraries) {
        LogFilter filter;
        filter.source = library.source;
        LogFilterModel* proxy = createFilterProxy(filter);
        if (generation != centralGeneration) {
            // A newer switch has built the central area meanwhile.
            tabs->disconnect(this);
            proxy->deleteLater();
            for (QTableView* view : tabs->findChildren<QTableView*>())
                releaseProxy(view->model());
            tabs->deleteLater();
            return;
        }
        tabs->addTab(createTableView(proxy, true), QString::fromLatin1(library.title));
    }
    setCentralWidget(tabs);
}
