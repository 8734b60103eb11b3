/*
 * Highlights a keyword and searches the records for it on a worker thread, while a local event
 * loop keeps the window alive. That loop lets a second applyKeyWord run inside the first, so
 * generation tells an overtaken call to drop its result. It also lets the model change under the
 * search, so hits from the first removed row on are cut before they reach the dialog.
 */
#include "searchcontrol.h"

#include "logdelegate.h"
#include "logmodel.h"
#include "searchdialog.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QTableView>
#include <QtConcurrent>

#include <algorithm>
#include <climits>
#include <utility>

SearchControl::SearchControl(QMainWindow* window, LogModel* model, LogDelegate* delegate,
                             SearchDialog* dialog, CurrentTable currentTable)
    : QObject(window),
      window(window),
      model(model),
      delegate(delegate),
      dialog(dialog),
      currentTable(std::move(currentTable))
{
}

void SearchControl::showDialog()
{
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void SearchControl::repaintCentralTables()
{
    // findChildren leaves out the widget it is called on, so a central widget that is itself a
    // table is added by hand.
    if (QWidget* area = window->centralWidget()) {
        auto views = area->findChildren<QTableView*>();
        if (auto* view = qobject_cast<QTableView*>(area))
            views << view;
        for (QTableView* view : qAsConst(views))
            view->viewport()->update();
    }
}

void SearchControl::applyKeyWord(const QString& str, LogMatchFlags flags)
{
    delegate->setKeyWord(str, flags);
    repaintCentralTables();
    // Counted before the test for an empty keyword, so that ending the highlighting also overtakes
    // a search still waiting.
    const int request = ++generation;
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
    const QTableView* current = currentTable();
    const bool withSourceFile = current && !current->isColumnHidden(LogModel::SourceFileColumn);
    watcher.setFuture(
        QtConcurrent::run(model, &LogModel::matchRecords, str, flags, withSourceFile));
    loop.exec();
    watcher.waitForFinished();
    // The lambda writes to a local of this call, so it must be cut off before any return.
    disconnect(tracking);
    if (request != generation)
        return;

    QModelIndexList hits = watcher.result();
    if (firstMoved != INT_MAX) {
        // The binary search needs the hits in ascending row order. With hits in rows 3, 8 and 12
        // and firstMoved 8, only row 3 stays.
        const auto moved = std::lower_bound(
            hits.begin(), hits.end(), firstMoved,
            [](const QModelIndex& hit, int row) { return hit.row() < row; });
        hits.erase(moved, hits.end());
    }
    if (!hits.isEmpty())
        emit firstHit(hits.first());
    dialog->setSearchResult(hits);
}
