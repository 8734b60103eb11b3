#pragma once

#include "logmatch.h"

#include <QModelIndex>
#include <QObject>

#include <functional>

class LogDelegate;
class LogModel;
class QMainWindow;
class QTableView;
class SearchDialog;

// The search command: the search dialog, the highlighting of the keyword in
// the central tables, and the search over every record.
class SearchControl : public QObject
{
    Q_OBJECT

public:
    // The table the user works in, or null.
    using CurrentTable = std::function<QTableView*()>;

    // delegate highlights the keyword in the central tables of window.
    SearchControl(QMainWindow* window, LogModel* model, LogDelegate* delegate,
                  SearchDialog* dialog, CurrentTable currentTable);

    // Shows the dialog, in front.
    void showDialog();
    // Highlights str in the central tables and searches every record for it;
    // an empty str ends the highlighting. Waits in a local event loop.
    void applyKeyWord(const QString& str, LogMatchFlags flags);

signals:
    // The first hit of a search, a log model index, to be shown.
    void firstHit(const QModelIndex& index);

private:
    void repaintCentralTables();

    QMainWindow* const window;
    LogModel* const model;
    LogDelegate* const delegate;
    SearchDialog* const dialog;
    CurrentTable currentTable;
    // Counts the searches: one that waits in its local event loop while the
    // user starts the next is overtaken, and its result dropped.
    int generation = 0;
};
