/*
 * Shows the marks of a LogModel as a table and turns clicks and the Delete key into actions on the
 * log's rows. The table's rows belong to a MarkListModel, so each goes through recordRow() before
 * it is emitted or handed to marks(). Delete reaches the dock through an event filter on the table
 * and ends in removeSelected().
 */
#include "marksdock.h"

#include "logmodel.h"
#include "marklistmodel.h"
#include "recordmarks.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTableView>

#include <algorithm>

MarksDock::MarksDock(LogModel* model, QWidget* parent)
    : QDockWidget(tr("标记"), parent), model(model)
{
    setObjectName(QStringLiteral("marksDock"));
    list = new MarkListModel(model, this);
    view = new QTableView(this);
    view->setObjectName(QStringLiteral("marksTable"));
    view->setModel(list);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    // Wide enough for their texts, measured once: sizing to the contents
    // would measure every mark.
    const QFontMetrics metrics = view->fontMetrics();
    const struct {
        int column;
        QString widest;
    } widths[] = {{MarkListModel::TimeColumn, QStringLiteral("00/00/00 00:00:00.000000")},
                  {MarkListModel::LibraryColumn, QStringLiteral("ZelkBoard")},
                  {MarkListModel::TypeColumn, QStringLiteral("warning")},
                  {MarkListModel::NoteColumn, QStringLiteral("0000000000000000000000")}};
    for (const auto& entry : widths)
        view->setColumnWidth(entry.column, metrics.horizontalAdvance(entry.widest) + 16);
    view->installEventFilter(this);
    connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        const int row = list->recordRow(index.row());
        if (row >= 0)
            emit recordChosen(row);
    });
    setWidget(view);
}

bool MarksDock::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses go to the table, which holds the focus, so the dock has to filter them there.
    // Returning true keeps Delete from the table's own key handling.
    if (watched == view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        removeSelected();
        return true;
    }
    return QDockWidget::eventFilter(watched, event);
}

void MarksDock::removeSelected()
{
    // Record rows are collected before the first removal: the list shrinks as marks go, and table
    // rows looked up later would name other marks.
    std::vector<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        rows.push_back(list->recordRow(index.row()));
    // With no row selected, the current one is taken off instead.
    if (rows.empty() && view->currentIndex().isValid())
        rows.push_back(list->recordRow(view->currentIndex().row()));
    const int current = view->currentIndex().row();
    for (int row : rows)
        model->marks()->remove(row);
    // The next mark is at hand for the next Delete.
    if (list->rowCount() > 0) {
        // If row 4 of five marks was removed, min(4, 3) gives row 3. Without a current row, -1
        // becomes 0.
        const int next = std::min(std::max(current, 0), list->rowCount() - 1);
        view->setCurrentIndex(list->index(next, 0));
    }
}
