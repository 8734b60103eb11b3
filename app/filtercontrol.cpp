#include "filtercontrol.h"

#include "filterdialog.h"
#include "filterpreset.h"
#include "logfilter.h"
#include "logfiltermodel.h"
#include "logmodel.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <utility>

FilterControl::FilterControl(QMainWindow* window, LogModel* model, FilterDialog* dialog,
                             TableFactory createTable, Discard discard)
    : QObject(window),
      window(window),
      model(model),
      dialog(dialog),
      createTable(std::move(createTable)),
      discard(std::move(discard)),
      countNote(window)
{
    resultDock = new QDockWidget(tr("筛选结果"), window);
    resultDock->setObjectName(QStringLiteral("filterDock"));
    window->addDockWidget(Qt::BottomDockWidgetArea, resultDock);
    resultDock->hide();

    presets = new QMenu(tr("筛选预设"), window);
    presets->setObjectName(QStringLiteral("menu_filterPresets"));
    // Presets saved, imported or removed since the last look are listed.
    connect(presets, &QMenu::aboutToShow, this, &FilterControl::refreshPresetMenu);
    refreshPresetMenu();
}

LogFilterModel* FilterControl::result() const
{
    auto* view = qobject_cast<QTableView*>(resultDock->widget());
    return view ? qobject_cast<LogFilterModel*>(view->model()) : nullptr;
}

void FilterControl::run()
{
    if (dialog->exec() != QDialog::Accepted)
        return;
    apply(dialog->logFilter());
}

void FilterControl::runOverRange(const QDateTime& begin, const QDateTime& end)
{
    dialog->setCustomRange(begin, end);
    run();
}

void FilterControl::apply(const LogFilter& criteria)
{
    const int request = ++generation;
    auto* result = new LogFilterModel(window);
    result->setSourceModel(model);
    result->filter(criteria);
    if (request != generation) {
        // A filter command started meanwhile has shown its own result.
        result->deleteLater();
        return;
    }
    showResult(result);
    followCount(result);
}

void FilterControl::refreshPresetMenu()
{
    presets->clear();
    const QStringList files = FilterPreset::files();
    for (const QString& file : files) {
        QAction* action = presets->addAction(FilterPreset::nameOf(file));
        connect(action, &QAction::triggered, this, [this, file] { applyPreset(file); });
    }
    if (files.isEmpty())
        presets->addAction(tr("（无预设）"))->setEnabled(false);
}

void FilterControl::applyPreset(const QString& fileName)
{
    FilterPreset preset;
    QString errorStr;
    if (!FilterPreset::load(fileName, &preset, errorStr)) {
        QMessageBox::critical(window, tr("错误"), errorStr, QMessageBox::Ok);
        return;
    }
    // The dialog holds the choice, so the next filter command opens with it;
    // its pick lists catch up with the model first, as on a showing.
    dialog->updateFromModel();
    dialog->applyPreset(preset);
    apply(dialog->logFilter());
}

void FilterControl::followCount(LogFilterModel* result)
{
    // The count stands in the status bar until another message takes its
    // place, and follows the result as records come and go meanwhile.
    countedResult = result;
    showCount();
    const auto changed = [this, result]() {
        if (result != countedResult || countPending)
            return;
        // Once per pass of the event loop, however many batches came.
        countPending = true;
        QTimer::singleShot(0, this, [this]() {
            countPending = false;
            if (!countedResult)
                return;
            if (!countNote.isShown()) {
                countedResult = nullptr;
                return;
            }
            showCount();
        });
    };
    connect(result, &QAbstractItemModel::rowsInserted, this, changed);
    connect(result, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(result, &QAbstractItemModel::modelReset, this, changed);
    connect(result, &QAbstractItemModel::layoutChanged, this, changed);
}

void FilterControl::showCount()
{
    countNote.show(tr("共筛选出%1条").arg(countedResult->admittedCount()));
}

void FilterControl::showResult(LogFilterModel* result)
{
    QWidget* old = resultDock->widget();
    QTableView* view = createTable(result);
    connect(view, &QTableView::pressed, this, [this, result](const QModelIndex& index) {
        emit recordChosen(result->mapToSource(index));
    });
    resultDock->setWidget(view);
    discard(old);
    resultDock->show();
}
