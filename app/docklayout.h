#pragma once

#include <QModelIndex>
#include <QObject>

#include <functional>

class LogModel;
class LogTableView;
class QAction;
class QDateTime;
class QDockWidget;
class QMainWindow;
class QMenu;
class QTableView;
class QToolBar;
class RecordDetails;
class TimeOverview;
class TimeOverviewWidget;

// The window's layout: the time overview dock (时间分布), the record details
// dock (记录详情), the geometry, tool bar and dock places that a closing
// window stores for the next start, and whether it stays on top.
class DockLayout : public QObject
{
    Q_OBJECT

public:
    // The table the user works in, or null.
    using CurrentTable = std::function<QTableView*()>;
    // The types the central tables show, a bit per type code.
    using ShownTypes = std::function<unsigned()>;

    // The docks are the window's, made after resultDock, which has no
    // result at start. combine is 合并显示, which the overview follows.
    DockLayout(QMainWindow* window, LogModel* model, QDockWidget* resultDock, QAction* combine,
               ShownTypes shownTypes, CurrentTable currentTable);

    // Each dock's toggle at the end of settingsMenu, after a separator; the
    // overview's also at the end of toolBar.
    void placeToggles(QMenu* settingsMenu, QToolBar* toolBar);
    RecordDetails* details() const { return recordDetails; }

    // The geometry and layout that the last window stored when it closed;
    // called once every dock and tool bar is made.
    void restore();
    // The window closes: stores its layout. Until closeRefused, what hides
    // the docks is no choice of the user's.
    void store();
    void closeRefused();
    // The window goes: what hides the docks from now on is no choice of the
    // user's either.
    void stopFollowing();

    // Keeps the window above the others, without re-creating it.
    void setStayOnTop(bool onTop);

    // The record the user looks at in view, when view is the focused or the
    // current table.
    void showRecordDetails(LogTableView* view);
    void clearRecordDetails();

signals:
    // A bar of the overview was clicked: its first record that the central
    // tables show, a log model index.
    void recordChosen(const QModelIndex& index);
    // Bars were dragged across: the time range they cover.
    void rangeChosen(const QDateTime& begin, const QDateTime& end);

private:
    void setupOverview(QAction* combine);
    void setupRecordDetails();
    void showOverviewRecord(int bucket, int source);
    void chooseOverviewRange(int firstBucket, int lastBucket);

    QMainWindow* const window;
    LogModel* const model;
    QDockWidget* const resultDock;
    ShownTypes shownTypes;
    CurrentTable currentTable;
    QDockWidget* overviewDock = nullptr;
    TimeOverview* overview = nullptr;
    TimeOverviewWidget* overviewWidget = nullptr;
    QDockWidget* detailDock = nullptr;
    RecordDetails* recordDetails = nullptr;
    // The layout has been stored by a close: what hides the docks from then
    // on is no choice of the user's.
    bool layoutStored = false;
};
