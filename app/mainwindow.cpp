#include "mainwindow.h"

#include "appsettings.h"
#include "archivecontrol.h"
#include "journalcontrol.h"
#include "quitguard.h"
#include "centraltables.h"
#include "connectiondialog.h"
#include "fileencoding.h"
#include "filterdialog.h"
#include "filterpreset.h"
#include "gototimedialog.h"
#include "loadfilethread.h"
#include "logdelegate.h"
#include "logfilter.h"
#include "logfiltermodel.h"
#include "logmodel.h"
#include "logtableview.h"
#include "markableheader.h"
#include "recentfiles.h"
#include "recorddetails.h"
#include "searchdialog.h"
#include "timecode.h"
#include "timeoverview.h"
#include "timeoverviewwidget.h"
#include "timeseek.h"
#include "uilanguage.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QReadLocker>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTextCodec>
#include <QToolBar>
#include <QUrl>
#include <QWindow>
#include <QtConcurrent>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// The local .txt files that a drag carries; otherwise an empty list and the
// reason in refusal.
QStringList droppedLogFiles(const QMimeData* data, QString& refusal)
{
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    if (urls.isEmpty()) {
        refusal = MainWindow::tr("只能拖入本地的日志文件（.txt）");
        return QStringList();
    }
    QStringList files;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            refusal = MainWindow::tr("只能拖入本地的日志文件（.txt）");
            return QStringList();
        }
        const QFileInfo file(url.toLocalFile());
        if (file.isDir() || file.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) != 0) {
            refusal = MainWindow::tr("只能打开 .txt 日志文件：%1")
                          .arg(QDir::toNativeSeparators(file.filePath()));
            return QStringList();
        }
        files.append(file.filePath());
    }
    return files;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent, bool startupConnections) : QMainWindow(parent)
{
    delegate = new LogDelegate(this);
    model = logModel();
    timeSeek = std::make_unique<TimeSeek>(model);
    archiveControl = new ArchiveControl(this, model);
    setupUi();
    actionInfo->setChecked(true);
    actionWarning->setChecked(true);
    actionError->setChecked(true);

    central = new CentralTables(this, model, [this](QAbstractItemModel* tableModel) {
        return createTableView(tableModel, true);
    });
    connect(central, &CentralTables::currentViewChanged, this, [this](QTableView* view) {
        currentView = view;
        updateRowsField();
    });
    central->setCombined(true);

    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    statusBar()->addPermanentWidget(progressBar, 0);
    progressBar->hide();
    setupStatusFields();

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
    connectionDialog->setConnectGuard([this] {
        return settleUnsavedRecords(
            tr("连接会清空当前的 %1 条日志，是否先保存？").arg(model->rowCount()));
    });
    setupJournal();
    connect(connectionDialog, &ConnectionDialog::connectionChanged, this,
            &MainWindow::updateConnectionState);
    filterDialog = new FilterDialog(this);
    searchDialog = new SearchDialog(this);
    connect(searchDialog, &SearchDialog::applyKeyWord, this, &MainWindow::onApplySearchKeyWord);
    connect(searchDialog, &SearchDialog::scrollToIndex, this, &MainWindow::onScrollToIndex);

    filterDock = new QDockWidget(tr("筛选结果"), this);
    filterDock->setObjectName(QStringLiteral("filterDock"));
    addDockWidget(Qt::BottomDockWidgetArea, filterDock);
    filterDock->hide();

    setupTimeOverview();
    setupRecordDetails();
    updateConnectionState();
    setupLanguageMenu();
    // Last: the layout takes in every dock and tool bar made above.
    restoreWindowLayout();

    setAcceptDrops(true);
}

MainWindow::~MainWindow()
{
    // A save cut off at exit would leave a half-written file.
    model->waitForSaves();
    // Tearing down hides the dock; that is no choice of the user's.
    overviewDock->toggleViewAction()->disconnect(this);
    // Tables losing the focus while they go would report to a window that
    // is no longer a MainWindow.
    for (LogTableView* view : findChildren<LogTableView*>())
        view->disconnect(this);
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

    action_open = addFormAction("action_open", tr("打开"), tr("打开日志文件"),
                                QKeySequence(QStringLiteral("Ctrl+O")));
    action_reopenEncoding =
        addFormAction("action_reopenEncoding", tr("以其他编码重新打开"), QString());
    action_reopenEncoding->setEnabled(false);
    action_save = addFormAction("action_save", tr("保存"), QString(),
                                QKeySequence(QStringLiteral("Ctrl+S")));
    actionSaveFilter = addFormAction("actionSaveFilter", tr("保存筛选结果"), QString());
    actionConnect = addFormAction("actionConnect", tr("连接"), tr("日志连接"));
    actionStayOnTop = addFormAction("actionStayOnTop", tr("窗口置顶"), tr("窗口置顶"),
                                    QKeySequence(), true);
    actionScrollBottom =
        addFormAction("actionScrollBottom", tr("自动滚动到底部"),
                      tr("日志刷新时，表格是否滚动到底部"), QKeySequence(), true);
    action_combine = addFormAction("action_combine", tr("合并显示"),
                                   tr("将ZelkC和ZelkBoard的日志合并显示"), QKeySequence(), true);
    action_combine->setChecked(true);
    action_lastMarker = addFormAction("action_lastMarker", tr("上一处标记"),
                                      tr("跳转到上一处标记的行"),
                                      QKeySequence(QStringLiteral("Ctrl+Up")));
    action_nextMarker = addFormAction("action_nextMarker", tr("下一处标记"),
                                      tr("跳转到下一处标记的行"),
                                      QKeySequence(QStringLiteral("Ctrl+Down")));
    action_search = addFormAction("action_search", tr("搜索"), tr("在日志中搜索内容"),
                                  QKeySequence(QStringLiteral("Ctrl+F")));
    action_filter = addFormAction("action_filter", tr("筛选"), tr("筛选日志内容"),
                                  QKeySequence(QStringLiteral("Ctrl+T")));
    action_clear = addFormAction("action_clear", tr("清空"), tr("清空日志"));
    action_goToTime = addFormAction("action_goToTime", tr("跳转到时间"),
                                    tr("选中某一时间或之后的第一条记录"),
                                    QKeySequence(QStringLiteral("Ctrl+G")));
    action_nextError = addFormAction("action_nextError", tr("下一个错误"), QString(),
                                     QKeySequence(QStringLiteral("F8")));
    action_previousError = addFormAction("action_previousError", tr("上一个错误"), QString(),
                                         QKeySequence(QStringLiteral("Shift+F8")));
    action_nextWarning = addFormAction("action_nextWarning", tr("下一个警告"), QString(),
                                       QKeySequence(QStringLiteral("F7")));
    action_previousWarning = addFormAction("action_previousWarning", tr("上一个警告"), QString(),
                                           QKeySequence(QStringLiteral("Shift+F7")));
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
    menu = new QMenu(tr("文件"), menubar);
    menu->setObjectName(QStringLiteral("menu"));
    menu_2 = new QMenu(tr("设置"), menubar);
    menu_2->setObjectName(QStringLiteral("menu_2"));
    menu_3 = new QMenu(tr("编辑"), menubar);
    menu_3->setObjectName(QStringLiteral("menu_3"));
    menubar->addAction(menu->menuAction());
    menubar->addAction(menu_2->menuAction());
    menubar->addAction(menu_3->menuAction());
    setMenuBar(menubar);

    menu->addAction(action_open);
    menu->addAction(action_reopenEncoding);
    menu->addAction(action_save);
    menu->addAction(actionSaveFilter);
    menu->addAction(archiveControl->openFolderAction());
    menu->addSeparator();
    menu_recent = menu->addMenu(tr("最近打开"));
    menu_recent->setObjectName(QStringLiteral("menu_recent"));
    action_clearRecent = new QAction(tr("清除列表"), this);
    action_clearRecent->setObjectName(QStringLiteral("action_clearRecent"));
    // Another running viewer may have changed the list meanwhile.
    connect(menu_recent, &QMenu::aboutToShow, this, &MainWindow::refreshRecentMenu);
    refreshRecentMenu();
    menu->addSeparator();
    action_quit = addFormAction("action_quit", tr("退出"), QString(),
                                QKeySequence(QStringLiteral("Ctrl+Q")));
    menu->addAction(action_quit);
    menu_help = new QMenu(tr("帮助"), menubar);
    menu_help->setObjectName(QStringLiteral("menu_help"));
    menubar->addAction(menu_help->menuAction());
    action_about = addFormAction("action_about", tr("关于"), QString());
    menu_help->addAction(action_about);
    menu_2->addAction(actionConnect);
    menu_2->addSeparator();
    menu_2->addAction(actionStayOnTop);
    menu_2->addAction(actionScrollBottom);
    menu_2->addAction(archiveControl->archiveAtLimitAction());
    menu_2->addSeparator();
    menu_2->addAction(action_combine);
    menu_2->addSeparator();
    menu_2->addAction(action_lastMarker);
    menu_2->addAction(action_nextMarker);
    menu_3->addAction(action_search);
    menu_3->addAction(action_filter);
    menu_filterPresets = menu_3->addMenu(tr("筛选预设"));
    menu_filterPresets->setObjectName(QStringLiteral("menu_filterPresets"));
    // Presets saved, imported or removed since the last look are listed.
    connect(menu_filterPresets, &QMenu::aboutToShow, this, &MainWindow::refreshPresetMenu);
    refreshPresetMenu();
    menu_3->addAction(action_clear);
    menu_3->addSeparator();
    menu_3->addAction(action_goToTime);
    menu_3->addAction(action_nextError);
    menu_3->addAction(action_previousError);
    menu_3->addAction(action_nextWarning);
    menu_3->addAction(action_previousWarning);

    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setWindowTitle(tr("日志类型"));
    addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->addAction(actionInfo);
    toolBar->addAction(actionWarning);
    toolBar->addAction(actionError);

    auto* statusbar = new QStatusBar(this);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(statusbar);

    QMetaObject::connectSlotsByName(this);
}

void MainWindow::setupLanguageMenu()
{
    menu_2->addSeparator();
    auto* languages = menu_2->addMenu(tr("语言"));
    languages->setObjectName(QStringLiteral("menu_language"));
    auto* group = new QActionGroup(languages);
    const struct {
        const char* objectName;
        QString text;
        UiLanguage::Choice choice;
    } entries[] = {
        {"actionLanguageSystem", tr("跟随系统"), UiLanguage::Choice::System},
        // Each language by its own name, in every language.
        {"actionLanguageChinese", QStringLiteral("中文"), UiLanguage::Choice::Chinese},
        {"actionLanguageEnglish", QStringLiteral("English"), UiLanguage::Choice::English},
    };
    const UiLanguage::Choice current = UiLanguage::stored();
    for (const auto& entry : entries) {
        auto* action = languages->addAction(entry.text);
        action->setObjectName(QLatin1String(entry.objectName));
        action->setCheckable(true);
        action->setChecked(entry.choice == current);
        group->addAction(action);
        const UiLanguage::Choice choice = entry.choice;
        connect(action, &QAction::triggered, this, [this, choice] {
            if (choice == UiLanguage::stored())
                return;
            UiLanguage::store(choice);
            QMessageBox::warning(this, tr("提示"), tr("语言将在下次启动时生效。"));
        });
    }
}

LogTableView* MainWindow::createTableView(QAbstractItemModel* tableModel, bool withDelegate)
{
    auto* view = new LogTableView(this);
    // Before the model: the time column is sized by the table's delegate.
    if (withDelegate)
        view->setItemDelegate(delegate);
    view->setModel(tableModel);
    view->setFollowEnabled(actionScrollBottom->isChecked());
    connect(actionScrollBottom, &QAction::toggled, view, &LogTableView::setFollowEnabled);
    connect(view, &LogTableView::currentRecordChanged, this, &MainWindow::showRecordDetails);
    return view;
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
    updateRowsField();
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
        QMessageBox::warning(this, tr("提示"),
                             tr("请断开与日志模块的连接后再打开日志文件，以避免日志混乱"),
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
    // Several files chosen together become one table, merged by time.
    const QStringList fileNames = QFileDialog::getOpenFileNames(this, tr("打开日志"), lastOpen,
                                                                QStringLiteral("*.txt"));
    if (fileNames.isEmpty())
        return;
    openLogFiles(fileNames);
}

bool MainWindow::openLogFile(const QString& fileName)
{
    return openLogFiles(QStringList(fileName));
}

bool MainWindow::openLogFiles(const QStringList& fileNames)
{
    if (fileNames.isEmpty())
        return false;
    if (refuseOpenWhileConnected())
        return false;
    // A load is running: its records and the next file's would mix.
    if (!action_open->isEnabled()) {
        statusBar()->showMessage(tr("正在加载日志文件，请在加载完成后再打开"));
        return false;
    }
    if (!settleUnsavedRecords())
        return false;
    // A name that is no file (a missing file from the command line, a
    // folder) loads nothing and ends in the completion box. Only a load that
    // gives records enters the recent files (onLogFileLoad).
    const QFileInfo file(fileNames.constFirst());
    if (file.isFile())
        openAppSettings()->setValue(QStringLiteral("LastOpen"), file.absoluteFilePath());

    progressBar->setValue(0);
    progressBar->show();
    model->clear();
    openFiles = fileNames;
    setFileEncoding(QString());
    updateWindowTitle();
    action_open->setEnabled(false);
    actionConnect->setEnabled(false);

    auto* loader = new LoadFileThread(this);
    connect(loader, &LoadFileThread::progressChanged, this, &MainWindow::showProgress);
    connect(loader, &QThread::finished, this, &MainWindow::onLogFileLoad);
    loader->fileName = fileNames.constFirst();
    loader->mergedFileNames = fileNames.mid(1);
    loader->encoding = std::exchange(nextEncoding, nullptr);
    loadedFiles = fileNames;
    loader->start();
    return true;
}

void MainWindow::on_action_reopenEncoding_triggered()
{
    const QList<QTextCodec*> codecs = FileEncoding::choices(QTextCodec::codecForLocale());
    QStringList names;
    for (int i = 0; i < codecs.size(); ++i) {
        const QString name = QString::fromLatin1(codecs.at(i)->name());
        // The last entry is the system's.
        names.append(i + 1 < codecs.size() ? name : tr("系统编码（%1）").arg(name));
    }
    // The user's last pick, else the encoding the file is read in now.
    const QString current = pickedEncoding.isEmpty() ? loadedEncoding : pickedEncoding;
    int selected = 0;
    for (int i = 0; i < codecs.size(); ++i) {
        if (QString::fromLatin1(codecs.at(i)->name()) == current) {
            selected = i;
            break;
        }
    }
    bool ok = false;
    const QString picked = QInputDialog::getItem(this, tr("以其他编码重新打开"), tr("编码："), names,
                                                 selected, false, &ok);
    const int index = names.indexOf(picked);
    if (!ok || index < 0)
        return;
    pickedEncoding = QString::fromLatin1(codecs.at(index)->name());
    nextEncoding = codecs.at(index);
    if (!openLogFiles(loadedFiles))
        nextEncoding = nullptr;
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
        QMessageBox::warning(this, tr("提示"),
                             tr("文件已不存在，已从最近打开的列表中移除：\n%1")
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
    if (droppedLogFiles(event->mimeData(), refusal).isEmpty()) {
        statusBar()->showMessage(refusal);
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QString refusal;
    const QStringList fileNames = droppedLogFiles(event->mimeData(), refusal);
    if (fileNames.isEmpty()) {
        statusBar()->showMessage(refusal);
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drag's source waits for the drop to end: the open's message boxes
    // come after it.
    QMetaObject::invokeMethod(
        this, [this, fileNames]() { openLogFiles(fileNames); }, Qt::QueuedConnection);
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
    QStringList fileNames;
    QString failedName;
    QString failure;
    QStringList unrecognised;
    // A finished loader is never restarted.
    if (auto* loader = qobject_cast<LoadFileThread*>(sender())) {
        fileNames = QStringList(loader->fileName) + loader->mergedFileNames;
        failure = loader->errorString();
        failedName = loader->failedFileName();
        unrecognised = loader->unrecognisedFiles();
        loader->deleteLater();
        loadedEncoding = loader->codec() ? QString::fromLatin1(loader->codec()->name()) : QString();
        action_reopenEncoding->setEnabled(loader->codec() != nullptr);
        // Named only when it is not UTF-8; a name shown for the file before goes.
        const QString status =
            loader->codec() && loader->codec()->mibEnum() != 106
                ? tr("文件编码：%1").arg(loadedEncoding)
                : QString();
        if (!status.isEmpty())
            statusBar()->showMessage(status);
        else if (!encodingStatus.isEmpty() && statusBar()->currentMessage() == encodingStatus)
            statusBar()->clearMessage();
        encodingStatus = status;
        setFileEncoding(status.isEmpty() ? QString() : loadedEncoding);
        if (loader->fileShrank())
            statusBar()->showMessage(tr("文件在读取时已改变"));
    }
    progressBar->hide();
    action_open->setEnabled(true);
    actionConnect->setEnabled(true);
    const auto shown = [](const QStringList& names) {
        QStringList native;
        for (const QString& name : names)
            native.append(QDir::toNativeSeparators(name));
        return native;
    };
    updateRowsField();
    if (!failure.isEmpty()) {
        openFiles.clear();
        updateWindowTitle();
        showLoadFailure(QMessageBox::Critical, tr("错误"),
                        tr("无法打开日志文件：%1\n%2")
                            .arg(QDir::toNativeSeparators(failedName.isEmpty() ? fileNames.value(0)
                                                                               : failedName),
                                 failure));
        return;
    }
    // The file holds them: nothing to ask before they go.
    model->markKept();
    auto* loader = qobject_cast<LoadFileThread*>(sender());
    if (loader && loader->leftOut() > 0) {
        statusBar()->showMessage(tr("文件中的日志超过%1条的上限，只加载了最后%1条，开头的%2条未加载")
                                     .arg(loader->recordLimit)
                                     .arg(loader->leftOut()));
    }
    if (model->rowCount() == 0) {
        openFiles.clear();
        updateWindowTitle();
        showLoadFailure(QMessageBox::Warning, tr("提示"),
                        tr("未从文件中获取到日志，请核对文件格式！") + QLatin1Char('\n') +
                            shown(fileNames).join(QLatin1Char('\n')));
        return;
    }
    if (!unrecognised.isEmpty()) {
        statusBar()->showMessage(tr("未从这些文件中获取到日志，请核对文件格式：%1")
                                     .arg(shown(unrecognised).join(QStringLiteral("，"))));
    }
    // The newest entry comes first: the first file of the load on top.
    for (auto name = fileNames.crbegin(); name != fileNames.crend(); ++name)
        RecentFiles::add(*name);
    if (!fileNames.isEmpty())
        refreshRecentMenu();
}

void MainWindow::showLoadFailure(QMessageBox::Icon icon, const QString& title,
                                 const QString& text)
{
    // A load started with the window may end before the window system has
    // placed the window; a box shown then would be centred on nothing.
    QWindow* window = windowHandle();
    if (window && !window->isExposed() && isVisible()) {
        QTimer::singleShot(50, this, [this, icon, title, text]() {
            showLoadFailure(icon, title, text);
        });
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    box.exec();
}

QString MainWindow::askSaveFileName(const QString& caption)
{
    return QFileDialog::getSaveFileName(this, caption, QString(), QStringLiteral("*.txt"));
}

void MainWindow::on_action_save_triggered()
{
    if (model->rowCount() == 0) {
        QMessageBox::critical(this, tr("错误"), tr("没有需要保存的日志！"), QMessageBox::Ok);
        return;
    }
    const QString fileName = askSaveFileName(tr("保存日志"));
    if (fileName.isEmpty())
        return;
    QString errorStr;
    if (!model->dumpToFile(fileName, errorStr))
        onSaveFinished(false, errorStr);
}

void MainWindow::on_actionSaveFilter_triggered()
{
    auto* view = qobject_cast<QTableView*>(filterDock->widget());
    auto* result = view ? qobject_cast<LogFilterModel*>(view->model()) : nullptr;
    if (!result || result->rowCount() == 0) {
        QMessageBox::critical(this, tr("错误"), tr("没有需要保存的筛选结果！"),
                              QMessageBox::Ok);
        return;
    }
    const QString fileName = askSaveFileName(tr("保存筛选结果"));
    if (fileName.isEmpty())
        return;
    QString errorStr;
    if (!result->dumpToFile(fileName, errorStr))
        onSaveFinished(false, errorStr);
}

void MainWindow::onSaveFinished(bool ok, const QString& error)
{
    if (ok) {
        statusBar()->showMessage(tr("已保存到文件"));
        return;
    }
    // An earlier save's success must not stand under this failure.
    statusBar()->showMessage(tr("保存失败"));
    QMessageBox::critical(this, tr("错误"), error, QMessageBox::Ok);
}

void MainWindow::on_actionConnect_triggered()
{
    connectionDialog->exec();
}

void MainWindow::on_action_clear_triggered()
{
    if (settleUnsavedRecords())
        model->clear();
}

void MainWindow::setupJournal()
{
    // After the dialog, so that its receivers have ended before the journal goes.
    journalControl = new JournalControl(this, model);
    connectionDialog->setJournal(journalControl->writer());
    connect(journalControl, &JournalControl::keepingChanged, archiveControl,
            &ArchiveControl::setJournalFolder);
    archiveControl->setJournalFolder(journalControl->keepingFolder());
    const QList<QAction*> fileActions = menu->actions();
    const int archiveAt = fileActions.indexOf(archiveControl->openFolderAction());
    menu->insertAction(fileActions.value(archiveAt + 1), journalControl->openFolderAction());
    const QList<QAction*> settingActions = menu_2->actions();
    QAction* before = settingActions.value(settingActions.indexOf(archiveControl->archiveAtLimitAction()) + 1);
    menu_2->insertAction(before, journalControl->journalAction());
    menu_2->insertAction(before, journalControl->sizeAction());
    new QuitGuard(this, [this] { return settleUnsavedRecords(); });
    journalControl->offerRecovery([this](const QStringList& files) {
        // The old session's records take the table; live ones would mix in.
        connectionDialog->disconnectAll();
        return openLogFiles(files);
    });
}

bool MainWindow::settleUnsavedRecords(const QString& question)
{
    if (!model->holdsUnsavedRecords())
        return true;
    // A command given while the save asked for is still writing waits for
    // its own turn.
    if (settling) {
        statusBar()->showMessage(tr("正在保存日志，请在保存完成后再试"));
        return false;
    }
    QString text = question.isEmpty() ? tr("当前的实时日志尚未保存，也未存档。是否先保存？") : question;
    if (journalControl && journalControl->keepsLiveRecords())
        text += QLatin1Char('\n') + tr("无论是否保存，这些日志都保留在会话日志中。");
    QMessageBox box(QMessageBox::Warning, tr("提示"), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("unsavedRecordsBox"));
    box.button(QMessageBox::Save)->setText(tr("保存"));
    box.button(QMessageBox::Discard)->setText(tr("不保存"));
    box.button(QMessageBox::Cancel)->setText(tr("取消"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    settling = true;
    const bool saved = saveAndWait();
    settling = false;
    return saved;
}

bool MainWindow::saveAndWait()
{
    const quint64 covered = model->changeCount();
    const QString fileName = askSaveFileName(tr("保存日志"));
    if (fileName.isEmpty())
        return false;
    QString errorStr;
    if (!model->dumpToFile(fileName, errorStr)) {
        QMessageBox::critical(this, tr("错误"), errorStr, QMessageBox::Ok);
        return false;
    }
    // Every save reports its end; this one's success shows as the kept
    // count, its failure (in its error box, shown meanwhile) as a report
    // that failed. Another save's failure ends the wait as well: nothing
    // goes then.
    bool failed = false;
    QEventLoop loop;
    connect(model, &LogModel::saveFinished, &loop, [&failed, &loop](bool ok) {
        failed = failed || !ok;
        loop.quit();
    });
    while (!model->keptThrough(covered) && !failed)
        loop.exec();
    return !failed;
}

void MainWindow::onLogCleared()
{
    const auto headers = findChildren<MarkableHeader*>();
    for (MarkableHeader* header : headers)
        header->clearMarker();
    // The file's records are gone.
    openFiles.clear();
    updateWindowTitle();
    recordDetails->clearRecord();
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
        statusBar()->showMessage(tr("未找到可跳转的表格"));
        return;
    }
    auto* header = qobject_cast<MarkableHeader*>(view->verticalHeader());
    if (!header || header->markerCount() == 0) {
        statusBar()->showMessage(tr("当前表格无可跳转的标记"));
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

LogTableView* MainWindow::focusedTable() const
{
    if (auto* view = qobject_cast<LogTableView*>(focusWidget()))
        return view;
    return qobject_cast<LogTableView*>(currentView);
}

void MainWindow::on_action_goToTime_triggered()
{
    QPointer<LogTableView> view = focusedTable();
    if (!view || !view->model() || view->model()->rowCount() == 0) {
        statusBar()->showMessage(tr("当前表格中没有记录"));
        return;
    }
    // A time without a date takes the date of the record the user looks at.
    LogMessage reference;
    const QModelIndex current = view->currentIndex();
    if (!view->recordAt(current.isValid() ? current.row() : 0, &reference))
        view->recordAt(0, &reference);
    GoToTimeDialog dialog(reference.timeCode, this);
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
        statusBar()->showMessage(tr("当前表格中没有 %1 或之后的记录").arg(timeCodeToText(time)));
        return;
    }
    view->setFocus();
    view->showRow(row, QAbstractItemView::PositionAtCenter);
}

void MainWindow::on_action_nextError_triggered()
{
    stepToType(2, true);
}

void MainWindow::on_action_previousError_triggered()
{
    stepToType(2, false);
}

void MainWindow::on_action_nextWarning_triggered()
{
    stepToType(1, true);
}

void MainWindow::on_action_previousWarning_triggered()
{
    stepToType(1, false);
}

void MainWindow::stepToType(int type, bool forward)
{
    LogTableView* view = focusedTable();
    if (!view || !view->model()) {
        statusBar()->showMessage(tr("未找到可跳转的表格"));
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
    if (row < 0) {
        statusBar()->showMessage(type == 2 ? tr("当前表格中没有错误") : tr("当前表格中没有警告"));
        return;
    }
    view->showRow(row, QAbstractItemView::PositionAtCenter);
    if (wrapped) {
        wrapNote = forward ? tr("已到表格末尾，从开头继续") : tr("已到表格开头，从末尾继续");
        statusBar()->showMessage(wrapNote);
    } else if (!wrapNote.isEmpty() && statusBar()->currentMessage() == wrapNote) {
        statusBar()->clearMessage();
    }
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
    updateRowsField();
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
    // The source-file names are searched too where the table shows them.
    const bool withSourceFile =
        currentView && !currentView->isColumnHidden(LogModel::SourceFileColumn);
    watcher.setFuture(
        QtConcurrent::run(model, &LogModel::matchRecords, str, flags, withSourceFile));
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
    applyFilter(filterDialog->logFilter());
}

void MainWindow::applyFilter(const LogFilter& criteria)
{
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
    followFilterCount(result);
}

void MainWindow::refreshPresetMenu()
{
    menu_filterPresets->clear();
    const QStringList files = FilterPreset::files();
    for (const QString& file : files) {
        QAction* action = menu_filterPresets->addAction(FilterPreset::nameOf(file));
        connect(action, &QAction::triggered, this, [this, file] { applyFilterPreset(file); });
    }
    if (files.isEmpty())
        menu_filterPresets->addAction(tr("（无预设）"))->setEnabled(false);
}

void MainWindow::applyFilterPreset(const QString& fileName)
{
    FilterPreset preset;
    QString errorStr;
    if (!FilterPreset::load(fileName, &preset, errorStr)) {
        QMessageBox::critical(this, tr("错误"), errorStr, QMessageBox::Ok);
        return;
    }
    // The dialog holds the choice, so the next filter command opens with it;
    // its pick lists catch up with the model first, as on a showing.
    filterDialog->updateFromModel();
    filterDialog->applyPreset(preset);
    applyFilter(filterDialog->logFilter());
}

void MainWindow::followFilterCount(LogFilterModel* result)
{
    // The count stands in the status bar until another message takes its
    // place, and follows the result as records come and go meanwhile.
    countedResult = result;
    showFilterCount();
    const auto changed = [this, result]() {
        if (result != countedResult || filterCountPending)
            return;
        // Once per pass of the event loop, however many batches came.
        filterCountPending = true;
        QTimer::singleShot(0, this, [this]() {
            filterCountPending = false;
            if (!countedResult)
                return;
            if (statusBar()->currentMessage() != filterCountText) {
                countedResult = nullptr;
                return;
            }
            showFilterCount();
        });
    };
    connect(result, &QAbstractItemModel::rowsInserted, this, changed);
    connect(result, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(result, &QAbstractItemModel::modelReset, this, changed);
    connect(result, &QAbstractItemModel::layoutChanged, this, changed);
}

void MainWindow::showFilterCount()
{
    filterCountText = tr("共筛选出%1条").arg(countedResult->admittedCount());
    statusBar()->showMessage(filterCountText);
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

    overviewDock = new QDockWidget(tr("时间分布"), this);
    overviewDock->setObjectName(QStringLiteral("timeOverviewDock"));
    overviewDock->setWidget(overviewWidget);
    addDockWidget(Qt::TopDockWidgetArea, overviewDock);
    overviewDock->hide();

    // The dock's own toggle follows its close button too; a window that
    // closes hides the dock without unchecking it, so the choice survives.
    QAction* toggle = overviewDock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("actionTimeOverview"));
    toggle->setToolTip(tr("显示各时间段的日志数量"));
    menu_2->addSeparator();
    menu_2->addAction(toggle);
    toolBar->addSeparator();
    toolBar->addAction(toggle);
    overviewDock->setVisible(
        openAppSettings()->value(QStringLiteral("TimeOverview"), false).toBool());
    connect(toggle, &QAction::toggled, this, [this](bool shown) {
        // Closing the window hides its docks: that is no choice of the user's.
        if (!layoutStored)
            openAppSettings()->setValue(QStringLiteral("TimeOverview"), shown);
    });
}

void MainWindow::restoreWindowLayout()
{
    const auto settings = openAppSettings();
    const bool overviewShown = settings->value(QStringLiteral("TimeOverview"), false).toBool();
    restoreGeometry(settings->value(QStringLiteral("WindowGeometry")).toByteArray());
    restoreState(settings->value(QStringLiteral("WindowState")).toByteArray());
    // The result dock has no result yet at start; the overview follows its
    // own choice, which restoreState may have stored over.
    filterDock->hide();
    overviewDock->setVisible(overviewShown);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Taken while the window and its docks are still as the user left them.
    {
        const auto settings = openAppSettings();
        settings->setValue(QStringLiteral("TimeOverview"),
                           overviewDock->toggleViewAction()->isChecked());
        settings->setValue(QStringLiteral("WindowGeometry"), saveGeometry());
        settings->setValue(QStringLiteral("WindowState"), saveState());
    }
    layoutStored = true;
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        layoutStored = false;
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
        statusBar()->showMessage(tr("该时间段内没有可显示的日志"));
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

void MainWindow::setupRecordDetails()
{
    recordDetails = new RecordDetails(this);
    detailDock = new QDockWidget(tr("记录详情"), this);
    detailDock->setObjectName(QStringLiteral("detailDock"));
    detailDock->setWidget(recordDetails);
    addDockWidget(Qt::RightDockWidgetArea, detailDock);
    detailDock->hide();

    QAction* toggle = detailDock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("actionRecordDetails"));
    toggle->setToolTip(tr("显示当前记录的全部内容"));
    menu_2->addAction(toggle);
    detailDock->setVisible(
        openAppSettings()->value(QStringLiteral("RecordDetails"), false).toBool());
    connect(toggle, &QAction::toggled, this,
            [](bool shown) { openAppSettings()->setValue(QStringLiteral("RecordDetails"), shown); });
}

void MainWindow::showRecordDetails(LogTableView* view)
{
    // Only the table the user works in: the focused one.
    if (!view || (view != focusWidget() && view != currentView))
        return;
    const QModelIndex current =
        view->selectionModel() ? view->selectionModel()->currentIndex() : QModelIndex();
    LogMessage record;
    if (current.isValid() && view->recordAt(current.row(), &record))
        recordDetails->showRecord(record);
    else
        recordDetails->clearRecord();
}

void MainWindow::setupStatusFields()
{
    const auto field = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        statusBar()->addPermanentWidget(label);
        return label;
    };
    rowsField = field("rowsField");
    cameraField = field("cameraStateField");
    boardField = field("boardStateField");
    encodingField = field("encodingField");
    encodingField->hide();
    updateRowsField();
}

void MainWindow::updateRowsField()
{
    // The central table comes before the status bar's fields.
    if (!rowsField)
        return;
    const int shown = currentView && currentView->model() ? currentView->model()->rowCount() : 0;
    rowsField->setText(tr("显示 %1 / 共 %2 条").arg(shown).arg(model->rowCount()));
}

void MainWindow::setFileEncoding(const QString& encoding)
{
    encodingField->setText(encoding.isEmpty() ? QString() : tr("编码：%1").arg(encoding));
    encodingField->setVisible(!encoding.isEmpty());
}

void MainWindow::updateConnectionState()
{
    const auto state = [this](bool connected, const QString& library) {
        return connected ? tr("%1 监听中").arg(library) : tr("%1 未连接").arg(library);
    };
    cameraField->setText(state(connectionDialog->isCameraConnected(), QStringLiteral("ZelkC")));
    boardField->setText(state(connectionDialog->isBoardConnected(), QStringLiteral("ZelkBoard")));
    updateWindowTitle();
}

void MainWindow::updateWindowTitle()
{
    const QString application = QStringLiteral("ZelkLogViewer");
    QStringList live;
    if (connectionDialog && connectionDialog->isCameraConnected())
        live << QStringLiteral("ZelkC");
    if (connectionDialog && connectionDialog->isBoardConnected())
        live << QStringLiteral("ZelkBoard");
    QString where;
    if (!live.isEmpty())
        where = tr("%1 实时日志").arg(live.join(QStringLiteral(" + ")));
    else if (!openFiles.isEmpty()) {
        QStringList names;
        for (const QString& file : qAsConst(openFiles))
            names.append(QFileInfo(file).fileName());
        where = names.join(QStringLiteral(" + "));
    }
    setWindowTitle(where.isEmpty() ? application
                                   : tr("%1 — %2").arg(where, application));
}

void MainWindow::on_action_about_triggered()
{
    const QString archive = ArchiveControl::folder();
    const QString text = tr("ZelkLogViewer %1\n"
                            "Qt %2\n"
                            "设置文件：%3\n"
                            "存档文件夹：%4")
                             .arg(QStringLiteral(ZELK_VERSION), QString::fromLatin1(qVersion()),
                                  QDir::toNativeSeparators(openAppSettings()->fileName()),
                                  QDir::toNativeSeparators(archive));
    QMessageBox::about(this, tr("关于"), text);
}

void MainWindow::on_action_quit_triggered()
{
    close();
}
