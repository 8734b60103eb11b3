#pragma once

#include "statusnote.h"

#include <QModelIndex>
#include <QObject>
#include <QPointer>

#include <functional>

class FilterDialog;
class LogFilterModel;
class LogModel;
class QAbstractItemModel;
class QDateTime;
class QDockWidget;
class QMainWindow;
class QMenu;
class QTableView;
class QWidget;
struct LogFilter;

// The filter command: the filter dialog, the presets, the result dock and the
// live count of the result in the status bar.
class FilterControl : public QObject
{
    Q_OBJECT

public:
    // Makes a log table (without the shared delegate) for the result.
    using TableFactory = std::function<QTableView*(QAbstractItemModel* model)>;
    // Removes a table for good, with the proxies it shows.
    using Discard = std::function<void(QWidget* table)>;

    // The dock, the menu, the proxies and the boxes are the window's.
    FilterControl(QMainWindow* window, LogModel* model, FilterDialog* dialog,
                  TableFactory createTable, Discard discard);

    // 筛选结果: the result dock, in the bottom area, hidden at start.
    QDockWidget* dock() const { return resultDock; }
    // 筛选预设: the saved presets, each applied as the dialog's OK would.
    QMenu* presetMenu() const { return presets; }
    // The filter result the dock shows, or null.
    LogFilterModel* result() const;

    // The filter command from the dialog on: run it, then filter and show.
    void run();
    // The filter command over a time range that the dialog then holds.
    void runOverRange(const QDateTime& begin, const QDateTime& end);
    // Puts a new result table for model into the dock; the table it
    // replaces goes, with its proxy.
    void showResult(LogFilterModel* model);

signals:
    // A row of the result was pressed: its record, a log model index.
    void recordChosen(const QModelIndex& index);

private:
    // Shows the records that meet the criteria in the dock, as the filter
    // command does once its dialog is confirmed.
    void apply(const LogFilter& criteria);
    void refreshPresetMenu();
    // Applies the preset of the file as the filter dialog's OK would; a file
    // that is no valid preset is refused with the reason.
    void applyPreset(const QString& fileName);
    // "共筛选出%1条" for result in the status bar, kept up to date while it
    // stands there.
    void followCount(LogFilterModel* result);
    void showCount();

    QMainWindow* const window;
    LogModel* const model;
    FilterDialog* const dialog;
    TableFactory createTable;
    Discard discard;
    QDockWidget* resultDock = nullptr;
    QMenu* presets = nullptr;
    // Counts the filter commands: one that waits in its local event loop
    // while the user starts the next is overtaken, and its result dropped.
    int generation = 0;
    // The result whose row count the status bar shows, and that text.
    QPointer<LogFilterModel> countedResult;
    StatusNote countNote;
    bool countPending = false;
};
