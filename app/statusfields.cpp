/*
 * Fills the status bar with one progress bar and four labels, and keeps them current. The bar is
 * shared: the log model's signals drive it, showLoading resets it for a file load, and
 * followCopies ties in the copies of a table view. The labels change only when their methods are
 * called, so whoever changes the rows shown, a connection or the open file must call the matching
 * one again.
 */
#include "statusfields.h"

#include "loglibrary.h"
#include "logmodel.h"
#include "logtableview.h"

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>

StatusFields::StatusFields(QMainWindow* window, LogModel* model)
    : QObject(window), window(window), model(model)
{
    progress = new QProgressBar(window);
    progress->setRange(0, 100);
    window->statusBar()->addPermanentWidget(progress, 0);
    progress->hide();
    connect(model, &LogModel::progressStart, progress, &QWidget::show);
    // Goes through showProgress, not straight to the bar's setValue, for the cheaper repaint
    // explained there.
    connect(model, &LogModel::progressChange, this, &StatusFields::showProgress);
    connect(model, &LogModel::progressFinish, progress, &QWidget::hide);

    const auto field = [window](const char* name) {
        auto* label = new QLabel(window);
        label->setObjectName(QString::fromLatin1(name));
        window->statusBar()->addPermanentWidget(label);
        return label;
    };
    rowsField = field("rowsField");
    cameraField = field("cameraStateField");
    boardField = field("boardStateField");
    encodingField = field("encodingField");
    encodingField->hide();
}

void StatusFields::showLoading(bool loading)
{
    if (loading) {
        progress->setValue(0);
        progress->show();
    } else {
        progress->hide();
    }
}

void StatusFields::showProgress(int value)
{
    // QProgressBar::setValue paints the bar at once, and with it every
    // pending change of the window: during a load, the table with the rows
    // of the last batches, a hundred times over. With updates held off, the
    // new value is painted with the next ordinary update instead.
    progress->setUpdatesEnabled(false);
    progress->setValue(value);
    progress->setUpdatesEnabled(true);
}

// Call once per view: a second call would connect its signals twice.
void StatusFields::followCopies(LogTableView* view)
{
    connect(view, &LogTableView::rowsCopyProgress, this, [this](int percent, const QString& note) {
        // No separate start signal is connected, so each step makes sure the bar is visible.
        progress->show();
        showProgress(percent);
        window->statusBar()->showMessage(note);
    });
    connect(view, &LogTableView::rowsCopyEnded, this, [this](const QString& note) {
        progress->hide();
        window->statusBar()->showMessage(note);
    });
}

void StatusFields::showRows(const QTableView* current)
{
    // Zero when there is no table or it has no model. Otherwise the rows of the table's own model
    // count: a filter that lets 12 of 3400 records through gives 12 shown of 3400.
    const int shown = current && current->model() ? current->model()->rowCount() : 0;
    rowsField->setText(tr("显示 %1 / 共 %2 条").arg(shown).arg(model->rowCount()));
}

void StatusFields::showConnectionState(bool cameraConnected, bool boardConnected)
{
    const auto state = [](bool connected, const QString& library) {
        // The connection dialog's words for the same states.
        return connected ? tr("%1 已连接").arg(library) : tr("%1 未连接").arg(library);
    };
    cameraField->setText(state(cameraConnected, LogLibrary::nameOf(true)));
    boardField->setText(state(boardConnected, LogLibrary::nameOf(false)));
}

void StatusFields::setFileEncoding(const QString& encoding)
{
    encodingField->setText(encoding.isEmpty() ? QString() : tr("编码：%1").arg(encoding));
    encodingField->setVisible(!encoding.isEmpty());
}
