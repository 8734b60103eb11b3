/*
 * Builds the viewer's window from its parts and passes menu actions, signals and window events on
 * to them, with little logic of its own. The constructor creates the parts in a fixed order,
 * because later ones take earlier ones as arguments, while callbacks given to them read members
 * that are filled in afterwards. The parts share one log model and currentView, which follows the
 * signal of the central tables. Connecting, loading, clearing and quitting are each given
 * SaveControl::settleUnsavedRecords() to ask first. Slots named after a form action are connected
 * by name in setupUi().
 */
#include "mainwindow.h"

#include "archivecontrol.h"
#include "centraltables.h"
#include "connectiondialog.h"
#include "dialogtitlefit.h"
#include "docklayout.h"
#include "filefollower.h"
#include "filesession.h"
#include "filtercontrol.h"
#include "filterdialog.h"
#include "followcontrol.h"
#include "helpmenu.h"
#include "highlightcontrol.h"
#include "journalcontrol.h"
#include "languagemenu.h"
#include "loadfilethread.h"
#include "logdelegate.h"
#include "logmodel.h"
#include "logtableview.h"
#include "markcontrol.h"
#include "quitguard.h"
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
#include <QMenuBar>
#include <QProgressBar>

// The order of the steps is part of the contract. Several lambdas capture only `this` and read
// members such as filterControl when they run, so no part may call them before that member has
// been created.
MainWindow::MainWindow(QWidget* parent, bool startupConnections) : QMainWindow(parent)
{
    delegate = new LogDelegate(this);
    // Before the first table: every table paints the highlight rules.
    highlightControl = new HighlightControl(this);
    highlightControl->attachDelegate(delegate);
    model = logModel();
    // Its dialogs (and the toolkit's it opens) show their titles whole.
    DialogTitleFit::install(QCoreApplication::instance());
    // These three come before setupUi(), which puts their actions and menus into the form's menus.
    // The navigator asks for the current table through a lambda because there is none yet and it
    // changes later.
    archiveControl = new ArchiveControl(this, model);
    fileSession = new FileSession(this, model);
    navigator = new TableNavigator(this, model, [this] { return currentView; });
    setupUi();
    // After setupUi(), which creates the three actions passed here.
    typeToggles = new TypeToggles(this, model, ui.actionInfo, ui.actionWarning, ui.actionError);
    // Before the first table: each one reports its long copies there.
    statusFields = new StatusFields(this, model);
    progressBar = statusFields->progressBar();

    central = new CentralTables(this, model, [this](QAbstractItemModel* tableModel) {
        return createTableView(tableModel, true);
    });
    // Connected before setCombined(), so that the first table announced already reaches
    // currentView.
    connect(central, &CentralTables::currentViewChanged, this, [this](QTableView* view) {
        currentView = view;
        updateRowsField();
    });
    central->setCombined(true);
    updateRowsField();

    // Before the start-up connections: binding a library waits in a local
    // event loop, where records may already come in.
    connect(model, &LogModel::logCountChange, this, &MainWindow::onUpdateTypeCount);
    connect(model, &LogModel::logCleared, this, &MainWindow::onLogCleared);
    // The file name is asked through a lambda, so an override of askSaveFileName() in a subclass
    // is used. The filter's result is looked up at the time of saving, since filterControl is only
    // created in setupFilterAndDocks().
    saveControl = new SaveControl(
        this, model, [this](const QString& caption) { return askSaveFileName(caption); },
        [this] { return filterControl->result(); });

    // Reconnects the libraries connected at the last exit; the model is still
    // empty then, so only later connections clear it.
    connectionDialog = new ConnectionDialog(this, startupConnections);
    connect(connectionDialog, &ConnectionDialog::socketConnect, model, &LogModel::clear);
    // Asked before a connection empties the table by way of socketConnect. The row count is taken
    // when the question is put, not here.
    connectionDialog->setConnectGuard([this] {
        return saveControl->settleUnsavedRecords(
            tr("连接会清空当前的 %1 条日志，是否先保存？").arg(model->rowCount()));
    });
    // Needs the connection dialog, which gets the writer, and saveControl, which gets the note
    // about kept records.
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
    // Before setupFilterAndDocks(), which connects to the follower created in here.
    setupFileSession();

    setupFilterAndDocks();
    // The dialog may have connected libraries inside its constructor, before connectionChanged had
    // a receiver, so the state is fetched once by hand.
    updateConnectionState();
    ui.settingsMenu->addSeparator();
    ui.settingsMenu->addMenu(new LanguageMenu(this, ui.settingsMenu));
    // Last: the layout takes in every dock and tool bar made above.
    dockLayout->restore();

    setAcceptDrops(true);
}

// The child objects are only deleted by the base classes, after this body. What needs them alive
// and the window still a MainWindow has to happen here.
MainWindow::~MainWindow()
{
    // Done while the journal control still exists, since markControl asks it for the writer
    // through the callback set in setupFilterAndDocks().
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
    journalControl = new JournalControl(this, model, QString(), ArchiveControl::folder());
    connectionDialog->setJournal(journalControl->writer());
    connect(journalControl, &JournalControl::keepingChanged, archiveControl,
            &ArchiveControl::setJournalFolder);
    // The control's constructor may already have started the journal and emitted keepingChanged()
    // with nobody connected, so the current folder is passed on by hand.
    archiveControl->setJournalFolder(journalControl->keepingFolder());
    // Fetched anew for each question, because the journal can fail or resume at any time.
    saveControl->setUnsavedNote([this] { return journalControl->unsavedNote(); });
    // The settings actions go right behind the archive action; setupFileSession() later puts the
    // follow action in front of it. The menu then reads follow, archive at limit, journal, journal
    // size.
    journalControl->placeActions(ui.fileMenu, archiveControl->openFolderAction(), ui.settingsMenu,
                                 archiveControl->archiveAtLimitAction());
    new QuitGuard(this, [this] { return saveControl->settleUnsavedRecords(); });
    // Runs only after the search in the journal folder has ended and the user has agreed, so
    // fileSession and its guards are set up by then.
    journalControl->offerRecovery([this](const QStringList& files) {
        // The old session's records take the table; live ones would mix in.
        connectionDialog->disconnectAll();
        // A load is refused while a library is connected, so disconnecting has to come first.
        return openLogFiles(files);
    });
}

void MainWindow::setupFileSession()
{
    // First, so that a load's end reaches the follower before the loader goes.
    followControl = new FollowControl(this, model);
    connect(fileSession, &FileSession::loadStarted, followControl, &FollowControl::watchLoad);
    // A connection empties the table for live records; lines still being added to the earlier file
    // must not get in among them.
    connect(connectionDialog, &ConnectionDialog::socketConnect, followControl, &FollowControl::stop);
    ui.settingsMenu->insertAction(archiveControl->archiveAtLimitAction(), followControl->followAction());
    // The session knows neither the dialog nor the save control; these two callbacks let it find
    // out about a live connection and settle unsaved records before it replaces the table.
    fileSession->setConnectedCheck([this] { return connectionDialog->isConnected(); });
    fileSession->setClearGuard([this] { return saveControl->settleUnsavedRecords(); });
    // Each load brings its own thread object, so its signals are connected anew each time.
    connect(fileSession, &FileSession::loadStarted, this, [this](LoadFileThread* loader) {
        connect(loader, &LoadFileThread::progressChanged, statusFields,
                &StatusFields::showProgress);
        connect(loader, &QThread::finished, this, &MainWindow::onLogFileLoad);
    });
    // Opening and connecting are both blocked during a load, as either would change the table the
    // loader is filling. The row count is refreshed when the load ends.
    connect(fileSession, &FileSession::loadingChanged, this, [this](bool loading) {
        statusFields->showLoading(loading);
        ui.action_open->setEnabled(!loading);
        ui.actionConnect->setEnabled(!loading);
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
    // Inserted before the clear action, which puts the presets directly behind the filter command.
    ui.editMenu->insertMenu(ui.action_clear, filterControl->presetMenu());
    connect(filterControl, &FilterControl::recordChosen, this, &MainWindow::onScrollToIndex);
    markControl = new MarkControl(this, model);
    // Gives the writer only while records are really being kept, and null when the journal is off
    // or has failed. Asked at each use, so the answer is never out of date.
    markControl->setJournal(
        [this] { return journalControl->keepsLiveRecords() ? journalControl->writer() : nullptr; });
    // The signal carries only the flag; the lambda adds the files shown at that moment.
    connect(fileSession, &FileSession::loadingChanged, markControl,
            [this](bool loading) { markControl->loadingChanged(loading, fileSession->shownFiles()); });
    connect(markControl, &MarkControl::recordChosen, this, &MainWindow::onScrollToIndex);
    connect(followControl->follower(), &FileFollower::recordsAdded, markControl,
            &MarkControl::filesGrew);
    const QList<QAction*> fileActions = ui.fileMenu->actions();
    // Goes behind the action that saves the filter result. The action found at the next position
    // is that group's separator, so the export stays within the group.
    ui.fileMenu->insertAction(fileActions.value(fileActions.indexOf(ui.actionSaveFilter) + 1),
                              markControl->exportAction());

    // After filterControl, whose dock it takes. The type mask and the current table are passed as
    // lambdas because both change while the window is open.
    dockLayout = new DockLayout(
        this, model, filterDock, ui.action_combine, [this] { return typeToggles->checkedMask(); },
        [this] { return currentView; });
    connect(dockLayout, &DockLayout::recordChosen, this, &MainWindow::onScrollToIndex);
    connect(dockLayout, &DockLayout::rangeChosen, filterControl, &FilterControl::runOverRange);
    dockLayout->placeToggles(ui.settingsMenu, ui.toolBar);
    ui.settingsMenu->addAction(markControl->dockToggle());
    ui.settingsMenu->addAction(highlightControl->rulesAction());
    // Only possible now, as the details belong to the dock layout.
    highlightControl->attachDetails(dockLayout->details());
}

void MainWindow::setupUi()
{
    // Must come first: everything below uses the menus and actions it creates.
    ui.setupUi(this);
    menuBar()->addAction((new HelpMenu(this, ArchiveControl::folder(), menuBar()))->menuAction());

    // Opening, keeping, the folders, quitting.
    ui.fileMenu->addActions({ui.action_open, fileSession->reopenEncodingAction()});
    ui.fileMenu->addMenu(fileSession->recentMenu());
    ui.fileMenu->addSeparator();
    ui.fileMenu->addActions({ui.action_save, ui.actionSaveFilter});
    ui.fileMenu->addSeparator();
    ui.fileMenu->addAction(archiveControl->openFolderAction());
    ui.fileMenu->addSeparator();
    ui.fileMenu->addAction(ui.action_quit);
    ui.settingsMenu->addAction(ui.actionConnect);
    ui.settingsMenu->addSeparator();
    ui.settingsMenu->addActions({ui.actionStayOnTop, ui.actionScrollBottom});
    ui.settingsMenu->addSeparator();
    ui.settingsMenu->addAction(archiveControl->archiveAtLimitAction());
    ui.settingsMenu->addSeparator();
    ui.settingsMenu->addAction(ui.action_combine);
    ui.settingsMenu->addSeparator();
    ui.settingsMenu->addActions({ui.action_lastMarker, ui.action_nextMarker});
    // The filter presets come in between, with the filter command.
    ui.editMenu->addActions({ui.action_search, ui.action_filter, ui.action_clear});
    ui.editMenu->addSeparator();
    ui.editMenu->addActions(navigator->actions());

    // Connects on_<object name>_<signal> to the child of that name, so on_action_open_triggered()
    // gets the triggered signal of action_open. The compiler checks none of this: renaming a slot
    // or an object loses the connection. Objects created later are not found, so this stays at the
    // end.
    QMetaObject::connectSlotsByName(this);
}

// Used for the central tables and for the filter result alike, so a setting made here applies to
// both. It needs the delegate, highlightControl and statusFields, which is why the constructor
// creates these before the first table.
LogTableView* MainWindow::createTableView(QAbstractItemModel* tableModel, bool withDelegate)
{
    auto* view = new LogTableView(this);
    // Before the model: the time column is sized by the table's delegate.
    view->setItemDelegate(withDelegate ? delegate : highlightControl->plainDelegate());
    highlightControl->attachTable(view);
    view->setModel(tableModel);
    // The state is set once by hand, because toggled reports only later changes.
    view->setFollowEnabled(ui.actionScrollBottom->isChecked());
    connect(ui.actionScrollBottom, &QAction::toggled, view, &LogTableView::setFollowEnabled);
    connect(view, &LogTableView::currentRecordChanged, this, &MainWindow::showRecordDetails);
    statusFields->followCopies(view);
    return view;
}

void MainWindow::showRecordDetails(LogTableView* view)
{
    // The docks come after the first tables.
    if (dockLayout)
        dockLayout->showRecordDetails(view);
}

// May run while the constructor is still waiting in the connection dialog, so it uses only parts
// created before that dialog.
void MainWindow::onUpdateTypeCount()
{
    typeToggles->showCounts();
    updateRowsField();
}

// currentView can be null while the central tables are rebuilt, and is passed on as it is.
void MainWindow::updateRowsField()
{
    statusFields->showRows(currentView);
}

void MainWindow::on_actionStayOnTop_triggered()
{
    // A checkable action has already switched when triggered arrives, so isChecked() is the new
    // state.
    dockLayout->setStayOnTop(ui.actionStayOnTop->isChecked());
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

// Qt delivers a drop only after the drag was accepted, so the answer given here decides which
// drags reach dropEvent().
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
    // sender() names the thread whose finished signal is being handled. In a plain call it is
    // null, the cast fails and nothing happens.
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
    // False means the records are to stay, for instance because the question was cancelled.
    // Clearing the model leads on to onLogCleared() by signal.
    if (saveControl->settleUnsavedRecords())
        model->clear();
}

// Reached through the model's signal, whoever cleared it, so those who clear need not reset the
// markers, the shown files or the details themselves.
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

// The three type slots do the same, because applyTypeFilter() reads the state of all the toggles
// anew instead of changing a single type.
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
    // Hiding types changes the rows shown but not the model's count, so logCountChange would not
    // refresh the field.
    updateRowsField();
}

void MainWindow::on_action_combine_triggered(bool checked)
{
    // If this brings another table to the front, currentView and the row count follow through
    // currentViewChanged.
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

// The common end of search hits, filter results, marks and the docks' choices: whatever picks a
// record, the central table is moved here.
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
    // Stored before the base class handles the event, while the docks are still laid out as the
    // user left them. If the close is then refused, closeRefused() tells the layout that the
    // window stays.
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
    // The title can be asked for before the dialog exists; both libraries then count as not
    // connected.
    const bool camera = connectionDialog && connectionDialog->isCameraConnected();
    const bool board = connectionDialog && connectionDialog->isBoardConnected();
    setWindowTitle(WindowTitle::of(camera, board, fileSession->shownFiles()));
}

void MainWindow::on_action_quit_triggered()
{
    // Closing the window rather than ending the application directly, so that quitting from the
    // menu passes through closeEvent() like the window's own close button.
    close();
}
