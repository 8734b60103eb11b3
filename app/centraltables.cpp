#include "centraltables.h"

#include "logfilter.h"
#include "logfiltermodel.h"
#include "loglibrary.h"
#include "logmodel.h"
#include "logtableview.h"

#include <QHeaderView>
#include <QMainWindow>
#include <QReadLocker>
#include <QTabWidget>
#include <QTableView>

CentralTables::CentralTables(QMainWindow* window, LogModel* model, TableFactory createTable)
    : QObject(window), window(window), model(model), createTable(std::move(createTable))
{
}

QTabWidget* CentralTables::tabWidget() const
{
    return combined ? nullptr : qobject_cast<QTabWidget*>(window->centralWidget());
}

void CentralTables::setCurrent(QTableView* view)
{
    if (current == view)
        return;
    current = view;
    emit currentViewChanged(view);
}

LogFilterModel* CentralTables::createProxy(const LogFilter& filter)
{
    // The window as parent is the mark of ownership that releaseProxy looks for.
    auto* proxy = new LogFilterModel(window);
    proxy->setSourceModel(model);
    proxy->filter(filter);
    return proxy;
}

void CentralTables::releaseProxy(QAbstractItemModel* proxy)
{
    // Only the window's own proxies qualify; the log model itself, or a
    // model someone else owns, is never released here.
    auto* filterModel = qobject_cast<LogFilterModel*>(proxy);
    if (filterModel && filterModel->parent() == window)
        filterModel->deleteLater();
}

void CentralTables::discard(QWidget* widget)
{
    if (!widget)
        return;
    // Cut first, so a tab widget being taken down can no longer change current through its
    // currentChanged signal.
    widget->disconnect(this);
    // findChildren leaves out the widget itself, so a bare table, as in combined display, is added
    // by hand.
    auto views = widget->findChildren<QTableView*>();
    if (auto* view = qobject_cast<QTableView*>(widget))
        views.prepend(view);
    for (QTableView* view : qAsConst(views)) {
        QAbstractItemModel* shown = view->model();
        // Detach first, so the table never reads a released proxy.
        view->setModel(nullptr);
        releaseProxy(shown);
    }
    widget->deleteLater();
}

void CentralTables::replaceModel(QTableView* view, QAbstractItemModel* tableModel)
{
    QAbstractItemModel* old = view->model();
    view->setModel(tableModel);
    if (old != tableModel)
        releaseProxy(old);
}

void CentralTables::setCombined(bool combine)
{
    const int request = ++generation;
    combined = combine;
    discard(window->takeCentralWidget());
    setCurrent(nullptr);

    if (combine) {
        QTableView* view = createTable(model);
        window->setCentralWidget(view);
        setCurrent(view);
        return;
    }

    auto* tabs = new QTabWidget(window);
    connect(tabs, &QTabWidget::currentChanged, this, [this, tabs](int index) {
        setCurrent(qobject_cast<QTableView*>(tabs->widget(index)));
    });
    for (const LogLibrary& library : logLibraries) {
        LogFilter filter;
        filter.source = library.fromCamera ? 1 : 0;
        LogFilterModel* proxy = createProxy(filter);
        if (request != generation) {
            // A newer switch has built the central area meanwhile.
            proxy->deleteLater();
            discard(tabs);
            return;
        }
        tabs->addTab(createTable(proxy), QLatin1String(library.name));
    }
    window->setCentralWidget(tabs);
}

void CentralTables::applyTypes(const QStringList& types)
{
    // While the area is being rebuilt there is nothing to apply to; the new
    // tables show all types anyway.
    if (!window->centralWidget() || !current)
        return;
    const int request = ++generation;

    LogFilter filter;
    filter.types = types;
    if (combined) {
        LogFilterModel* proxy = createProxy(filter);
        if (request != generation || !current) {
            proxy->deleteLater();
            return;
        }
        replaceModel(current, proxy);
        return;
    }

    QVector<LogFilterModel*> proxies;
    // The same order as the tabs in setCombined, so proxies.at(0), with source 1, belongs to tab
    // 0.
    for (int source : {1, 0}) {
        filter.source = source;
        proxies << createProxy(filter);
        if (request != generation)
            break;
    }
    QTabWidget* tabs = tabWidget();
    // A loop cut short may leave fewer proxies than tabs. No table shows the new proxies yet, so
    // they are deleted here and no table's model is touched.
    if (request != generation || !tabs || tabs->count() != proxies.size()) {
        for (LogFilterModel* proxy : qAsConst(proxies))
            proxy->deleteLater();
        return;
    }
    for (int i = 0; i < proxies.size(); ++i) {
        if (auto* view = qobject_cast<QTableView*>(tabs->widget(i)))
            replaceModel(view, proxies.at(i));
        else
            proxies.at(i)->deleteLater();
    }
}

int CentralTables::rowIn(QTableView* view, const QModelIndex& sourceIndex) const
{
    if (!view || !view->model())
        return -1;
    if (view->model() == model)
        return sourceIndex.row();
    auto* proxy = qobject_cast<LogFilterModel*>(view->model());
    if (!proxy || proxy->sourceModel() != model)
        return -1;
    // The proxy's mapping is only stable while no worker re-filters it.
    QReadLocker locker(logLock());
    // A record that the filter hides maps to an invalid index, whose row is -1.
    return proxy->mapFromSource(sourceIndex).row();
}

void CentralTables::select(QTableView* view, int row)
{
    // In the middle, so that the records around it show too.
    if (auto* table = qobject_cast<LogTableView*>(view))
        table->showRow(row, QAbstractItemView::PositionAtCenter);
}

bool CentralTables::showRecord(const QModelIndex& sourceIndex)
{
    // A hit taken before the model changed may name a row that is gone.
    if (!sourceIndex.isValid() || sourceIndex.model() != model ||
        sourceIndex.row() >= model->rowCount())
        return false;
    QTableView* view = current;
    if (!view)
        return false;

    if (combined) {
        const int row = rowIn(view, sourceIndex);
        if (row < 0)
            return false;
        select(view, row);
        return true;
    }

    if (!qobject_cast<LogFilterModel*>(view->model()))
        return false;
    int row = rowIn(view, sourceIndex);
    if (row < 0) {
        // The record belongs to the other library, or its type is hidden here.
        QTabWidget* tabs = tabWidget();
        if (!tabs || tabs->count() == 0)
            return false;
        // With two tabs, index 1 gives (1 + 1) % 2 = 0. The signal is handled during this call, so
        // current is already the other table on the next line.
        tabs->setCurrentIndex((tabs->currentIndex() + 1) % tabs->count());
        view = current;
        row = rowIn(view, sourceIndex);
        if (row < 0)
            return false;
    }
    select(view, row);
    return true;
}
