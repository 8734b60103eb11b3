#pragma once

#include "logmessage.h"
#include "statusnote.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class LogModel;
class LogTableView;
class QAction;
class QMainWindow;
class QTableView;
class TimeSeek;

// Moving about in the focused log table: the row markers, 跳转到时间 (the
// first record at or after a time) and the steps to the next or previous
// error or warning.
class TableNavigator : public QObject
{
    Q_OBJECT

public:
    // The table the user works in, or null.
    using CurrentTable = std::function<QTableView*()>;

    // The actions and the boxes are the window's.
    TableNavigator(QMainWindow* window, LogModel* model, CurrentTable currentTable);
    ~TableNavigator() override;

    // 跳转到时间 and the four steps, in their menu order.
    QList<QAction*> actions() const { return menuActions; }

    // The previous or next row marker of the focused table.
    void jumpToMarker(bool forward);
    // The records are gone, and with them every table's markers.
    void clearMarkers();

private:
    // The log table with the keyboard focus, else the current central one.
    LogTableView* focusedTable() const;
    void goToTime();
    // Selects, centred, the next row of the given type in the focused table,
    // going round its end with a note in the status bar.
    void stepToType(LogType type, bool forward);

    QMainWindow* const window;
    LogModel* const model;
    CurrentTable currentTable;
    QList<QAction*> menuActions;
    // Finds the rows of a time for 跳转到时间.
    std::unique_ptr<TimeSeek> timeSeek;
    // The note of a step that went round a table's end.
    StatusNote wrapNote;
};
