#pragma once

#include <QMainWindow>

class ConnectionDialog;
class LogDelegate;
class LogFilterModel;
class LogModel;
struct LogFilter;
class QAbstractItemModel;
class QAction;
class QDockWidget;
class QMenu;
class QProgressBar;
class QTableView;
class QToolBar;

// The viewer's one window: menus, type counters, the log tables, progress bar
// and the filter result dock.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // A log table configured for the viewer; the central tables pass withDelegate.
    QTableView* createTableView(QAbstractItemModel* model, bool withDelegate);
    // Whether the source-file and line-number columns are shown ("DisplaySource" == 1).
    static bool displaySource();

    QTableView* currentTableView() const { return currentView; }

    // Shows in the central tables only the types whose actions are checked.
    void applyTypeFilter();

protected:
    // The name to save to, from the save-file dialog; empty when cancelled.
    virtual QString askSaveFileName(const QString& caption);

private slots:
    void on_action_open_triggered();
    // Completion of a file load (the loader thread's finished).
    void onLogFileLoad();
    void on_action_save_triggered();
    void on_actionSaveFilter_triggered();
    // The end of a save: the status message, or the error box.
    void onSaveFinished(bool ok, const QString& error);
    void on_actionConnect_triggered();
    void on_action_clear_triggered();
    void on_actionInfo_triggered();
    void on_actionWarning_triggered();
    void on_actionError_triggered();
    void on_actionStayOnTop_triggered();
    void on_action_combine_triggered(bool checked);
    void on_action_lastMarker_triggered();
    void on_action_nextMarker_triggered();
    void onUpdateTypeCount();
    void onLogCleared();
    void onCopyActionTriggered();

private:
    void setupUi();
    QAction* addFormAction(const char* objectName, const QString& text, const QString& toolTip,
                           const QKeySequence& shortcut = QKeySequence(), bool checkable = false);
    void addCopyAction(QTableView* view);
    void addColumnActions(QTableView* view);
    // A proxy over the log model, owned by the window, already filtered.
    LogFilterModel* createFilterProxy(const LogFilter& filter);
    // Gives view a new model and releases the proxy it showed before.
    void replaceTableModel(QTableView* view, QAbstractItemModel* tableModel);
    void releaseProxy(QAbstractItemModel* proxy);
    void jumpToMarker(bool forward);

    // Shared by the central tables; created before the first table.
    LogDelegate* delegate = nullptr;
    QTableView* currentView = nullptr;
    // Counts rebuilds of the central area and new models for its tables.
    // Filtering runs a local event loop in which the user may switch the
    // display or toggle a type again; work started before such a change is
    // dropped instead of overwriting the newer state.
    int centralGeneration = 0;
    LogModel* model = nullptr;
    QProgressBar* progressBar = nullptr;
    ConnectionDialog* connectionDialog = nullptr;
    QDockWidget* filterDock = nullptr;

    QMenu* menu = nullptr;
    QMenu* menu_2 = nullptr;
    QMenu* menu_3 = nullptr;
    QToolBar* toolBar = nullptr;

    QAction* action_open = nullptr;
    QAction* action_save = nullptr;
    QAction* actionSaveFilter = nullptr;
    QAction* actionConnect = nullptr;
    QAction* actionStayOnTop = nullptr;
    QAction* actionScrollBottom = nullptr;
    QAction* action_combine = nullptr;
    QAction* action_lastMarker = nullptr;
    QAction* action_nextMarker = nullptr;
    QAction* action_search = nullptr;
    QAction* action_filter = nullptr;
    QAction* action_clear = nullptr;
    QAction* actionInfo = nullptr;
    QAction* actionWarning = nullptr;
    QAction* actionError = nullptr;
};
