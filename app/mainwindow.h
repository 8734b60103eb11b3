#pragma once

#include "logmatch.h"
#include "mainwindowform.h"

#include <QMainWindow>
#include <QModelIndex>

class ArchiveControl;
class CentralTables;
class ConnectionDialog;
class DockLayout;
class FileSession;
class FilterControl;
class FilterDialog;
class FollowControl;
class HighlightControl;
class JournalControl;
class LogDelegate;
class LogFilterModel;
class LogModel;
class LogTableView;
class MarkControl;
class SaveControl;
class SearchControl;
class SearchDialog;
class StatusFields;
class TableNavigator;
class TypeToggles;
class QAbstractItemModel;
class QCloseEvent;
class QDockWidget;
class QDragEnterEvent;
class QDropEvent;
class QProgressBar;
class QTableView;

// The viewer's one window: its form, and the parts that do the work wired
// together (files, saving, search, filter, navigation, type toggles, docks,
// status fields).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // startupConnections false: the libraries connected at the last exit are
    // not reconnected in this run (it was started with a file).
    explicit MainWindow(QWidget* parent = nullptr, bool startupConnections = true);
    ~MainWindow() override;

    // Loads a log file as the open command does once a file is chosen: the
    // menu command, the command line, a drop and the recent files use it.
    // Refused while a library is connected or a file loads; false then.
    bool openLogFile(const QString& fileName) { return openLogFiles(QStringList(fileName)); }
    // Loads several log files into one table, their records merged by time;
    // one file is loaded as openLogFile does.
    bool openLogFiles(const QStringList& fileNames);

    // A log table configured for the viewer; the central tables pass withDelegate
    // (the search highlights in them), the others paint the highlight rules alone.
    LogTableView* createTableView(QAbstractItemModel* model, bool withDelegate);

    QTableView* currentTableView() const { return currentView; }
    // The encoding the last file was read in ("UTF-8", "GB18030", ...);
    // empty before the first load ends.
    QString fileEncodingName() const;

    // Puts a new result table for model into the filter result dock; the
    // table it replaces goes, with its proxy.
    void showFilterResult(LogFilterModel* model);

    // The encoding of the open file, shown in the status bar unless empty
    // (the file is UTF-8 then, or there is no file).
    void setFileEncoding(const QString& encoding);

protected:
    // A single .txt file dropped on the window is opened; anything else is
    // refused with a status message.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Stores the window's geometry, its tool bar and dock layout and whether
    // the time overview is shown, for the next start.
    void closeEvent(QCloseEvent* event) override;

protected:
    // The name to save to, from the save-file dialog; empty when cancelled.
    virtual QString askSaveFileName(const QString& caption);

private slots:
    void on_action_open_triggered();
    // Completion of a file load (the loader thread's finished).
    void onLogFileLoad();
    void on_action_save_triggered();
    void on_actionSaveFilter_triggered();
    void on_actionConnect_triggered();
    void on_action_search_triggered();
    void on_action_clear_triggered();
    void on_action_filter_triggered();
    void on_actionInfo_triggered();
    void on_actionWarning_triggered();
    void on_actionError_triggered();
    void on_actionStayOnTop_triggered();
    void on_action_combine_triggered(bool checked);
    void on_action_lastMarker_triggered();
    void on_action_nextMarker_triggered();
    void onUpdateTypeCount();
    void onLogCleared();
    // Highlights str in the central tables and searches every record for it;
    // an empty str ends the highlighting.
    void onApplySearchKeyWord(QString str, LogMatchFlags flags);
    // Selects and shows the log model's record at index in the central table.
    void onScrollToIndex(QModelIndex index);
    void on_action_quit_triggered();
    // The record the user looks at in view, into the detail dock.
    void showRecordDetails(LogTableView* view);

private:
    void setupUi();
    // The parts behind the form, each wired to the others here.
    void setupFileSession();
    // The session journal's part: its actions, its receivers, the question
    // before quitting and the offer after an unclean end.
    void setupJournal();
    void setupFilterAndDocks();
    // Shows in the central tables only the types whose actions are checked.
    void applyTypeFilter();
    // Rows the current table shows / rows the log model holds.
    void updateRowsField();
    // Each library's state in the status bar and the window title.
    void updateConnectionState();
    void updateWindowTitle();

    // Shared by the central tables; created before the first table.
    LogDelegate* delegate = nullptr;
    CentralTables* central = nullptr;
    ArchiveControl* archiveControl = nullptr;
    HighlightControl* highlightControl = nullptr;
    JournalControl* journalControl = nullptr;
    StatusFields* statusFields = nullptr;
    FileSession* fileSession = nullptr;
    FollowControl* followControl = nullptr;
    SaveControl* saveControl = nullptr;
    SearchControl* searchControl = nullptr;
    FilterControl* filterControl = nullptr;
    TableNavigator* navigator = nullptr;
    TypeToggles* typeToggles = nullptr;
    DockLayout* dockLayout = nullptr;
    MarkControl* markControl = nullptr;
    // The table the user works in (the central tables' current one); null
    // while the central area is being rebuilt.
    QTableView* currentView = nullptr;
    LogModel* model = nullptr;
    QProgressBar* progressBar = nullptr;
    ConnectionDialog* connectionDialog = nullptr;
    FilterDialog* filterDialog = nullptr;
    SearchDialog* searchDialog = nullptr;
    QDockWidget* filterDock = nullptr;

    MainWindowForm ui;
};
