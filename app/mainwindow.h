#pragma once

#include "logmatch.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QModelIndex>
#include <QPointer>

#include <memory>

class ArchiveControl;
class JournalControl;
class CentralTables;
class ConnectionDialog;
class FilterDialog;
class SearchDialog;
class TimeOverview;
class TimeSeek;
class TimeOverviewWidget;
class LogDelegate;
class LogTableView;
class RecordDetails;
class LogFilterModel;
class LogModel;
struct LogFilter;
class QAbstractItemModel;
class QAction;
class QCloseEvent;
class QDockWidget;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QProgressBar;
class QTextCodec;
class QTableView;
class QToolBar;

// The viewer's one window: menus, type counters, the log tables, progress bar
// and the filter result dock.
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
    bool openLogFile(const QString& fileName);
    // Loads several log files into one table, their records merged by time;
    // one file is loaded as openLogFile does.
    bool openLogFiles(const QStringList& fileNames);

    // A log table configured for the viewer; the central tables pass withDelegate.
    LogTableView* createTableView(QAbstractItemModel* model, bool withDelegate);

    QTableView* currentTableView() const { return currentView; }
    // The encoding the last file was read in ("UTF-8", "GB18030", ...);
    // empty before the first load ends.
    QString fileEncodingName() const { return loadedEncoding; }

    // Shows in the central tables only the types whose actions are checked.
    void applyTypeFilter();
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
    void on_action_clearRecent_triggered();
    // Loads the last file again in an encoding the user picks.
    void on_action_reopenEncoding_triggered();
    // Completion of a file load (the loader thread's finished).
    void onLogFileLoad();
    // Progress of a load, a search or a save into progressBar.
    void showProgress(int value);
    void on_action_save_triggered();
    void on_actionSaveFilter_triggered();
    // The end of a save: the status message, or the error box.
    void onSaveFinished(bool ok, const QString& error);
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
    // The first record at or after a time the user types, in the focused table.
    void on_action_goToTime_triggered();
    // The next or previous error or warning from the focused table's current row.
    void on_action_nextError_triggered();
    void on_action_previousError_triggered();
    void on_action_nextWarning_triggered();
    void on_action_previousWarning_triggered();
    void onUpdateTypeCount();
    void onLogCleared();
    // Highlights str in the central tables and searches every record for it;
    // an empty str ends the highlighting.
    void onApplySearchKeyWord(QString str, LogMatchFlags flags);
    // Selects and shows the log model's record at index in the central table.
    void onScrollToIndex(QModelIndex index);
    void on_action_about_triggered();
    void on_action_quit_triggered();
    // The record the user looks at in view, into the detail dock.
    void showRecordDetails(LogTableView* view);

private:
    void setupUi();
    QAction* addFormAction(const char* objectName, const QString& text, const QString& toolTip,
                           const QKeySequence& shortcut = QKeySequence(), bool checkable = false);
    // The detail dock, its toggle in 设置; the status-bar fields.
    void setupRecordDetails();
    void setupStatusFields();
    // Rows the current table shows / rows the log model holds.
    void updateRowsField();
    // Each library's state in the status bar and the window title.
    void updateConnectionState();
    void updateWindowTitle();
    void jumpToMarker(bool forward);
    // The log table with the keyboard focus, else the current central one.
    LogTableView* focusedTable() const;
    // Selects, centred, the next row of the given type code in the focused
    // table, going round its end with a note in the status bar.
    void stepToType(int type, bool forward);
    // The warning that ends an open while a library is connected; true then.
    bool refuseOpenWhileConnected();
    // Before records go (a clear, an open, a new connection): when the model
    // holds live records that are nowhere on disk, asks 保存 / 不保存 / 取消.
    // True when the command may go on: nothing to ask, 不保存, or 保存 and
    // the save has ended well.
    void setupJournal();
    // question: the text to ask with; empty for the one of clear and open.
    bool settleUnsavedRecords(const QString& question = QString());
    // The save command, then waits (the window kept running) until that save
    // has ended; true when it wrote every record.
    bool saveAndWait();
    void openRecentFile(const QString& fileName);
    void refreshRecentMenu();
    void repaintCentralTables();
    // The filter command from the dialog on: run it, then filter and show.
    void runFilterCommand();
    // Shows the records that meet the criteria in the dock, as the filter
    // command does once its dialog is confirmed.
    void applyFilter(const LogFilter& criteria);
    // Lists the presets in 编辑 > 筛选预设.
    void refreshPresetMenu();
    // Applies the preset of the file as the filter dialog's OK would; a file
    // that is no valid preset is refused with the reason.
    void applyFilterPreset(const QString& fileName);
    // "共筛选出%1条" for result in the status bar, kept up to date while it
    // stands there.
    void followFilterCount(LogFilterModel* result);
    void showFilterCount();
    // The box that ends a load that gave no records, parented to the window
    // and shown once the window is on the screen.
    void showLoadFailure(QMessageBox::Icon icon, const QString& title, const QString& text);
    // The time overview dock, its toggle in 设置 and on the tool bar.
    void setupTimeOverview();
    // 设置 > 语言: the language of the next start.
    void setupLanguageMenu();
    // The geometry and layout that the last window stored when it closed.
    void restoreWindowLayout();
    // A bar was clicked: its first record that the central tables show.
    void showOverviewRecord(int bucket, int source);
    // Bars were dragged across: the filter command over their time range.
    void filterOverviewRange(int firstBucket, int lastBucket);

    // Shared by the central tables; created before the first table.
    LogDelegate* delegate = nullptr;
    CentralTables* central = nullptr;
    ArchiveControl* archiveControl = nullptr;
    JournalControl* journalControl = nullptr;
    // A save asked for before records go is on its way.
    bool settling = false;
    // The table the user works in (the central tables' current one); null
    // while the central area is being rebuilt.
    QTableView* currentView = nullptr;
    LogModel* model = nullptr;
    QProgressBar* progressBar = nullptr;
    ConnectionDialog* connectionDialog = nullptr;
    FilterDialog* filterDialog = nullptr;
    SearchDialog* searchDialog = nullptr;
    // Search and filter wait for their workers in local event loops, in which
    // the user may start the next one; a result that a newer request has
    // overtaken is dropped.
    int searchGeneration = 0;
    int filterGeneration = 0;
    QDockWidget* filterDock = nullptr;
    // The result whose row count the status bar shows, and that text.
    QPointer<LogFilterModel> countedResult;
    QString filterCountText;
    bool filterCountPending = false;
    QDockWidget* overviewDock = nullptr;
    TimeOverview* overview = nullptr;
    TimeOverviewWidget* overviewWidget = nullptr;
    // The layout has been stored by a close: what hides the docks from then
    // on is no choice of the user's.
    bool layoutStored = false;

    QMenu* menu = nullptr;
    QMenu* menu_2 = nullptr;
    QMenu* menu_3 = nullptr;
    QMenu* menu_recent = nullptr;
    QMenu* menu_filterPresets = nullptr;
    QToolBar* toolBar = nullptr;

    QAction* action_open = nullptr;
    QAction* action_reopenEncoding = nullptr;
    // The files loaded last, and the encoding the first was read in.
    QStringList loadedFiles;
    QString loadedEncoding;
    // The encoding the user picked last for a reopen (empty: none yet), the
    // one the next load is read in (null: as its first lines say), and the
    // status text that names a file's encoding.
    QString pickedEncoding;
    QTextCodec* nextEncoding = nullptr;
    QString encodingStatus;
    QAction* action_save = nullptr;
    QAction* actionSaveFilter = nullptr;
    QAction* actionConnect = nullptr;
    QAction* actionStayOnTop = nullptr;
    QAction* actionScrollBottom = nullptr;
    QAction* action_combine = nullptr;
    QAction* action_lastMarker = nullptr;
    QAction* action_nextMarker = nullptr;
    QAction* action_goToTime = nullptr;
    QAction* action_nextError = nullptr;
    QAction* action_previousError = nullptr;
    QAction* action_nextWarning = nullptr;
    QAction* action_previousWarning = nullptr;
    // Finds the rows of a time for 跳转到时间.
    std::unique_ptr<TimeSeek> timeSeek;
    // The last note of a step that went round a table's end.
    QString wrapNote;
    QAction* action_search = nullptr;
    QAction* action_filter = nullptr;
    QAction* action_clear = nullptr;
    QAction* actionInfo = nullptr;
    QAction* actionWarning = nullptr;
    QAction* actionError = nullptr;
    QAction* action_clearRecent = nullptr;
    QAction* action_quit = nullptr;
    QAction* action_about = nullptr;
    QMenu* menu_help = nullptr;

    QDockWidget* detailDock = nullptr;
    RecordDetails* recordDetails = nullptr;
    QLabel* rowsField = nullptr;
    QLabel* cameraField = nullptr;
    QLabel* boardField = nullptr;
    QLabel* encodingField = nullptr;
    // The files whose records the tables show; empty for live records.
    QStringList openFiles;
};
