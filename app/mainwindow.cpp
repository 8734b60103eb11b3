#include "mainwindow.h"

#include "appsettings.h"
#include "archivecontrol.h"
#include "journalcontrol.h"
#include "quitguard.h"
#include "centraltables.h"
#include "connectiondialog.h"
#include "dialogtitlefit.h"
#include "docklayout.h"
#include "filesession.h"
#include "filtercontrol.h"
#include "helpmenu.h"
#include "languagemenu.h"
#include "filterdialog.h"
#include "loadfilethread.h"
#include "highlightcontrol.h"
#include "logdelegate.h"
#include "logmodel.h"
#include "logtableview.h"
#include "markcontrol.h"
#include "savecontrol.h"
#include "searchcontrol.h"
#include "searchdialog.h"
#include "statusfields.h"
#include "tablenavigator.h"
#include "typetoggles.h"
#include "windowtitle.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>

MainWindow::MainWindow(QWidget* parent, bool startupConnections) : QMainWindow(parent)
{
    delegate = new LogDelegate(this);
    // Before the first table: every table paints the highlight rules.
    highlightControl = new HighlightControl(this);
    highlightControl->attachDelegate(delegate);
    model = logModel();
    // Its dialogs (and the toolkit's it opens) show their titles whole.
    DialogTitleFit::install(QCoreApplication::instance());
    archiveControl = new ArchiveControl(this, model);
    fileSession = new FileSession(this, model);
    navigator = new TableNavigator(this, model, [this] { return currentView; });
    setupUi();
    actionInfo->setChecked(true);
    actionWarning->setChecked(true);
    actionError->setChecked(true);
    typeToggles = new TypeToggles(this, model, actionInfo, actionWarning, actionError);

    central = new CentralTables(this, model, [this](QAbstractItemModel* tableModel) {
        return createTableView(tableModel, true);
    });
    connect(central, &CentralTables::currentViewChanged, this, [this](QTableView* view) {
        currentView = view;
        updateRowsField();
    });
    central->setCombined(true);

    statusFields = new StatusFields(this, model);
    progressBar = statusFields->progressBar();
    updateRowsField();

    // Before the start-up connections: binding a library waits in a local
    // event loop, where records may already come in.
    connect(model, &LogModel::logCountChange, this, &MainWindow::onUpdateTypeCount);
    connect(model, &LogModel::progressStart, progressBar, &QWidget::show);
    connect(model, &LogModel::progressChange, statusFields, &StatusFields::showProgress);
    connect(model, &LogModel::progressFinish, progressBar, &QWidget::hide);
    connect(model, &LogModel::logCleared, this, &MainWindow::onLogCleared);
    saveControl = new SaveControl(
        this, model, [this](const QString& caption) { return askSaveFileName(caption); },
        [this] { return filterControl->result(); });

    // Reconnects the libraries connected at the last exit; the model is still
    // empty then, so only later connections clear it.
    connectionDialog = new ConnectionDialog(this, startupConnections);
    connect(connectionDialog, &ConnectionDialog::socketConnect, model, &LogModel::clear);
    connectionDialog->setConnectGuard([this] {
        return saveControl->settleUnsavedRecords(
            tr("连接会清空当前的 %1 条日志，是否先保存？").arg(model->rowCount()));
    });
    setupJournal();
    connect(connectionDialog, &ConnectionDialog::connectionChanged, this,
            &MainWindow::updateConnectionState);
    filterDialog = new FilterDialog(this);
    searchDialog = new SearchDialog(this);
    connect(searchDialog, &SearchDialog::applyKeyWord, this, &MainWindow::onApplySearchKeyWord);
    connect(searchDialog, &SearchDialog::scrollToIndex, this, &MainWindow::onScrollToIndex);
    searchControl = new SearchControl(this, model, delegate, searchDialog,
                                      [this] { return currentView; });
    connect(searchControl, &SearchControl::firstHit, this, &MainWindow::onScrollToIndex);
    setupFileSession();

    setupFilterAndDocks();
    updateConnectionState();
    settingsMenu->addSeparator();
    settingsMenu->addMenu(new LanguageMenu(this, settingsMenu));
    // Last: the layout takes in every dock and tool bar made above.
    dockLayout->restore();

    setAcceptDrops(true);
}

MainWindow::~MainWindow()
{
    markControl->flush();
    // A save cut off at exit would leave a half-written file.
    model->waitForSaves();
    // Tearing down hides the docks; that is no choice of the user's.
    dockLayout->stopFollowing();
    // Tables losing the focus while they go would report to a window that
    // is no longer a MainWindow.
    for (LogTableView* view : findChildren<LogTableView*>())
        view->disconnect(this);
}

void MainWindow::setupJournal()
{
    // After the dialog, so that its receivers have ended before the journal goes.
    journalControl = new JournalControl(this, model);
    connectionDialog->setJournal(journalControl->writer());
    connect(journalControl, &JournalControl::keepingChanged, archiveControl,
            &ArchiveControl::setJournalFolder);
    archiveControl->setJournalFolder(journalControl->keepingFolder());
    saveControl->setUnsavedNote([this] {
        return journalControl->keepsLiveRecords()
                   ? tr("无论是否保存，这些日志都保留在会话日志中。")
                   : QString();
    });
    const QList<QAction*> fileActions = fileMenu->actions();
    fileMenu->insertAction(fileActions.value(fileActions.indexOf(archiveControl->openFolderAction()) + 1),
                           journalControl->openFolderAction());
    const QList<QAction*> settingActions = settingsMenu->actions();
    QAction* before =
        settingActions.value(settingActions.indexOf(archiveControl->archiveAtLimitAction()) + 1);
    settingsMenu->insertAction(before, journalControl->journalAction());
    settingsMenu->insertAction(before, journalControl->sizeAction());
    new QuitGuard(this, [this] { return saveControl->settleUnsavedRecords(); });
    journalControl->offerRecovery([this](const QStringList& files) {
        // The old session's records take the table; live ones would mix in.
        connectionDialog->disconnectAll();
        return openLogFiles(files);
    });
}

void MainWindow::setupFileSession()
{
    fileSession->setConnectedCheck([this] { return connectionDialog->isConnected(); });
    fileSession->setClearGuard([this] { return saveControl->settleUnsavedRecords(); });
    connect(fileSession, &FileSession::loadStarted, this, [this](LoadFileThread* loader) {
        connect(loader, &LoadFileThread::progressChanged, statusFields,
                &StatusFields::showProgress);
        connect(loader, &QThread::finished, this, &MainWindow::onLogFileLoad);
    });
    connect(fileSession, &FileSession::loadingChanged, this, [this](bool loading) {
        statusFields->showLoading(loading);
        action_open->setEnabled(!loading);
        actionConnect->setEnabled(!loading);
        if (!loading)
            updateRowsField();
    });
    connect(fileSession, &FileSession::shownFilesChanged, this, &MainWindow::updateWindowTitle);
    connect(fileSession, &FileSession::encodingShown, statusFields, &StatusFields::setFileEncoding);
}

void MainWindow::setupFilterAndDocks()
{
    // The result dock is the first dock of the window.
    filterControl = new FilterControl(
        this, model, filterDialog,
        [this](QAbstractItemModel* result) { return createTableView(result, false); },
        [this](QWidget* table) { central->discard(table); });
    filterDock = filterControl->dock();
    editMenu->insertMenu(action_clear, filterControl->presetMenu());
    connect(filterControl, &FilterControl::recordChosen, this, &MainWindow::onScrollToIndex);
    markControl = new MarkControl(this, model);
    markControl->setJournal(
        [this] { return journalControl->keepsLiveRecords() ? journalControl->writer() : nullptr; });
    connect(fileSession, &FileSession::loadingChanged, markControl,
            [this](bool loading) { markControl->loadingChanged(loading, fileSession->shownFiles()); });
    connect(markControl, &MarkControl::recordChosen, this, &MainWindow::onScrollToIndex);
    fileMenu->insertAction(archiveControl->openFolderAction(), markControl->exportAction());

    dockLayout = new DockLayout(
        this, model, filterDock, action_combine, [this] { return typeToggles->checkedMask(); },
        [this] { return currentView; });
    connect(dockLayout, &DockLayout::recordChosen, this, &MainWindow::onScrollToIndex);
    connect(dockLayout, &DockLayout::rangeChosen, filterControl, &FilterControl::runOverRange);
    settingsMenu->addSeparator();
    settingsMenu->addAction(dockLayout->overviewToggle());
    toolBar->addSeparator();
    toolBar->addAction(dockLayout->overviewToggle());
    settingsMenu->addAction(dockLayout->detailsToggle());
    settingsMenu->addAction(markControl->dockToggle());
    settingsMenu->addAction(highlightControl->rulesAction());
    highlightControl->attachDetails(dockLayout->details());
}

void MainWindow::setupUi()
{
    setObjectName(QStringLiteral("MainWindow"));
    resize(832, 425);
    setWindowTitle(QStringLiteral("ZelkLogViewer"));

    // The actions of the form; the commands of the parts make their own.
    const struct {
        QAction** action;
        const char* objectName;
        QString text;
        QString toolTip;
        const char* shortcut;
        bool checkable;
    } form[] = {
        {&action_open, "action_open", tr("打开"), tr("打开日志文件"), "Ctrl+O", false},
        {&action_save, "action_save", tr("保存"), QString(), "Ctrl+S", false},
        {&actionSaveFilter, "actionSaveFilter", tr("保存筛选结果"), QString(), "", false},
        {&actionConnect, "actionConnect", tr("连接"), tr("日志连接"), "", false},
        {&actionStayOnTop, "actionStayOnTop", tr("窗口置顶"), tr("窗口置顶"), "", true},
        {&actionScrollBottom, "actionScrollBottom", tr("自动滚动到底部"),
         tr("日志刷新时，表格是否滚动到底部"), "", true},
        {&action_combine, "action_combine", tr("合并显示"), tr("将ZelkC和ZelkBoard的日志合并显示"),
         "", true},
        {&action_lastMarker, "action_lastMarker", tr("上一处标记"), tr("跳转到上一处标记的行"),
         "Ctrl+Up", false},
        {&action_nextMarker, "action_nextMarker", tr("下一处标记"), tr("跳转到下一处标记的行"),
         "Ctrl+Down", false},
        {&action_search, "action_search", tr("搜索"), tr("在日志中搜索内容"), "Ctrl+F", false},
        {&action_filter, "action_filter", tr("筛选"), tr("筛选日志内容"), "Ctrl+T", false},
        {&action_clear, "action_clear", tr("清空"), tr("清空日志"), "", false},
        {&actionInfo, "actionInfo", QStringLiteral("Info(0)"), QString(), "", true},
        {&actionWarning, "actionWarning", QStringLiteral("Warning(0)"), QString(), "", true},
        {&actionError, "actionError", QStringLiteral("Error(0)"), QString(), "", true},
        {&action_quit, "action_quit", tr("退出"), QString(), "Ctrl+Q", false},
    };
    for (const auto& entry : form) {
        auto* action = new QAction(entry.text, this);
        action->setObjectName(QString::fromLatin1(entry.objectName));
        if (!entry.toolTip.isEmpty())
            action->setToolTip(entry.toolTip);
        action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
        action->setCheckable(entry.checkable);
        *entry.action = action;
    }
    // Remembered like the table's columns; off on a first start.
    actionScrollBottom->setChecked(openAppSettings()->value(QStringLiteral("ScrollBottom"), false).toBool());
    connect(actionScrollBottom, &QAction::toggled, this,
            [](bool on) { openAppSettings()->setValue(QStringLiteral("ScrollBottom"), on); });
    action_combine->setChecked(true);

    auto* centralwidget = new QWidget(this);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    auto* gridLayout = new QGridLayout(centralwidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    setCentralWidget(centralwidget);

    auto* menubar = new QMenuBar(this);
    menubar->setObjectName(QStringLiteral("menubar"));
    const auto addMenu = [menubar](const char* objectName, const QString& title) {
        auto* menu = new QMenu(title, menubar);
        menu->setObjectName(QString::fromLatin1(objectName));
        menubar->addAction(menu->menuAction());
        return menu;
    };
    fileMenu = addMenu("menu", tr("文件"));
    settingsMenu = addMenu("menu_2", tr("设置"));
    editMenu = addMenu("menu_3", tr("编辑"));
    menubar->addAction(
        (new HelpMenu(this, ArchiveControl::folder(), menubar))->menuAction());
    setMenuBar(menubar);

    fileMenu->addActions({action_open, fileSession->reopenEncodingAction(), action_save,
                          actionSaveFilter, archiveControl->openFolderAction()});
    fileMenu->addSeparator();
    fileMenu->addMenu(fileSession->recentMenu());
    fileMenu->addSeparator();
    fileMenu->addAction(action_quit);
    settingsMenu->addAction(actionConnect);
    settingsMenu->addSeparator();
    settingsMenu->addActions(
        {actionStayOnTop, actionScrollBottom, archiveControl->archiveAtLimitAction()});
    settingsMenu->addSeparator();
    settingsMenu->addAction(action_combine);
    settingsMenu->addSeparator();
    settingsMenu->addActions({action_lastMarker, action_nextMarker});
    // The filter presets come in between, with the filter command.
    editMenu->addActions({action_search, action_filter, action_clear});
    editMenu->addSeparator();
    editMenu->addActions(navigator->actions());

    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setWindowTitle(tr("日志类型"));
    addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->addActions({actionInfo, actionWarning, actionError});

    auto* statusbar = new QStatusBar(this);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(statusbar);

    QMetaObject::connectSlotsByName(this);
}

LogTableView* MainWindow::createTableView(QAbstractItemModel* tableModel, bool withDelegate)
{
    auto* view = new LogTableView(this);
    // Before the model: the time column is sized by the table's delegate.
    view->setItemDelegate(withDelegate ? delegate : highlightControl->plainDelegate());
    highlightControl->attachTable(view);
    view->setModel(tableModel);
    view->setFollowEnabled(actionScrollBottom->isChecked());
    connect(actionScrollBottom, &QAction::toggled, view, &LogTableView::setFollowEnabled);
    connect(view, &LogTableView::currentRecordChanged, this, &MainWindow::showRecordDetails);
    // A copy of many rows, written in the background: its progress and its end.
    connect(view, &LogTableView::rowsCopyProgress, this, [this](int percent, const QString& note) {
        progressBar->show();
        statusFields->showProgress(percent);
        statusBar()->showMessage(note);
    });
    connect(view, &LogTableView::rowsCopyEnded, this, [this](const QString& note) {
        progressBar->hide();
        statusBar()->showMessage(note);
    });
    return view;
}

void MainWindow::showRecordDetails(LogTableView* view)
{
    // The docks come after the first tables.
    if (dockLayout)
        dockLayout->showRecordDetails(view);
}

void MainWindow::onUpdateTypeCount()
{
    typeToggles->showCounts();
    updateRowsField();
}

void MainWindow::updateRowsField()
{
    // The central table comes before the status bar's fields.
    if (statusFields)
        statusFields->showRows(currentView);
}

void MainWindow::on_actionStayOnTop_triggered()
{
    dockLayout->setStayOnTop(actionStayOnTop->isChecked());
}

void MainWindow::on_action_open_triggered()
{
    fileSession->open();
}

bool MainWindow::openLogFiles(const QStringList& fileNames)
{
    return fileSession->load(fileNames);
}

QString MainWindow::fileEncodingName() const
{
    return fileSession->encodingName();
}

void MainWindow::setFileEncoding(const QString& encoding)
{
    statusFields->setFileEncoding(encoding);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    fileSession->dragEnter(event);
}

void MainWindow::dropEvent(QDropEvent* event)
{
    fileSession->drop(event);
}

void MainWindow::onLogFileLoad()
{
    if (auto* loader = qobject_cast<LoadFileThread*>(sender()))
        fileSession->finishLoad(loader);
}

QString MainWindow::askSaveFileName(const QString& caption)
{
    return QFileDialog::getSaveFileName(this, caption, QString(), QStringLiteral("*.txt"));
}

void MainWindow::on_action_save_triggered()
{
    saveControl->save();
}

void MainWindow::on_actionSaveFilter_triggered()
{
    saveControl->saveFilterResult();
}

void MainWindow::on_actionConnect_triggered()
{
    connectionDialog->exec();
}

void MainWindow::on_action_clear_triggered()
{
    if (saveControl->settleUnsavedRecords())
        model->clear();
}

void MainWindow::onLogCleared()
{
    navigator->clearMarkers();
    // The file's records are gone.
    fileSession->forgetShownFiles();
    dockLayout->clearRecordDetails();
}

void MainWindow::on_action_lastMarker_triggered()
{
    navigator->jumpToMarker(false);
}

void MainWindow::on_action_nextMarker_triggered()
{
    navigator->jumpToMarker(true);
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
    central->applyTypes(typeToggles->checkedNames());
    updateRowsField();
}

void MainWindow::on_action_combine_triggered(bool checked)
{
    central->setCombined(checked);
}

void MainWindow::on_action_search_triggered()
{
    searchControl->showDialog();
}

void MainWindow::onApplySearchKeyWord(QString str, LogMatchFlags flags)
{
    searchControl->applyKeyWord(str, flags);
}

void MainWindow::onScrollToIndex(QModelIndex index)
{
    central->showRecord(index);
}

void MainWindow::on_action_filter_triggered()
{
    filterControl->run();
}

void MainWindow::showFilterResult(LogFilterModel* result)
{
    filterControl->showResult(result);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    dockLayout->store();
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        dockLayout->closeRefused();
}

void MainWindow::updateConnectionState()
{
    statusFields->showConnectionState(connectionDialog->isCameraConnected(),
                                      connectionDialog->isBoardConnected());
    updateWindowTitle();
}

void MainWindow::updateWindowTitle()
{
    const bool camera = connectionDialog && connectionDialog->isCameraConnected();
    const bool board = connectionDialog && connectionDialog->isBoardConnected();
    setWindowTitle(WindowTitle::of(camera, board, fileSession->shownFiles()));
}

void MainWindow::on_action_quit_triggered()
{
    close();
}
