#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class LogFilterModel;
class LogModel;
struct LogFilter;
class QAbstractItemModel;
class QMainWindow;
class QModelIndex;
class QTabWidget;
class QTableView;
class QWidget;

// The log tables in the window's central area: one combined table, or one tab
// per library, each showing the log model directly or through a proxy that
// the window owns. Proxies that no table shows any more are released at once:
// every proxy left on the log model re-tests each new batch.
class CentralTables : public QObject
{
    Q_OBJECT

public:
    // Makes a configured log table (with the shared delegate) over a model.
    using TableFactory = std::function<QTableView*(QAbstractItemModel* model)>;

    CentralTables(QMainWindow* window, LogModel* model, TableFactory createTable);

    // The table the user works in; null only while the area is being rebuilt.
    QTableView* currentView() const { return current; }
    // The tab widget in separate display, otherwise null.
    QTabWidget* tabWidget() const;

    // Replaces the central area with one table over the log model, or with
    // the two library tabs. Runs local event loops while the tabs filter.
    void setCombined(bool combine);
    // Shows only the given type names in the central tables (empty: all).
    void applyTypes(const QStringList& types);
    // Selects and shows the record at sourceIndex (a log model index) in the
    // current table; in separate display switches to the other tab when the
    // record is not in this one. False when no table shows the record.
    bool showRecord(const QModelIndex& sourceIndex);

    // Removes a table (or a widget holding tables) for good: releases the
    // window's proxies its tables show and schedules it for deletion.
    void discard(QWidget* widget);

signals:
    void currentViewChanged(QTableView* view);

private:
    LogFilterModel* createProxy(const LogFilter& filter);
    void releaseProxy(QAbstractItemModel* proxy);
    void replaceModel(QTableView* view, QAbstractItemModel* tableModel);
    void setCurrent(QTableView* view);
    // The row of sourceIndex in view's model, or -1.
    int rowIn(QTableView* view, const QModelIndex& sourceIndex) const;
    void select(QTableView* view, int row);

    QMainWindow* window;
    LogModel* model;
    TableFactory createTable;
    QTableView* current = nullptr;
    bool combined = true;
    // Counts rebuilds of the area and new models for its tables. Filtering
    // runs a local event loop in which the user may switch the display or
    // toggle a type again; work started before such a change is dropped
    // instead of overwriting the newer state.
    int generation = 0;
};
