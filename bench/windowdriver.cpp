/*
 * Operates a real MainWindow through its named child widgets and times the commands. Each call
 * sets the dialog's fields, clicks a button or triggers an action, and reads the outcome from the
 * widgets. The calls share one window, so stepNext goes on from the state that an earlier search
 * left.
 */
#include "windowdriver.h"

#include "benchcontext.h"
#include "logfiltermodel.h"
#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>

namespace {

// Finds a descendant by type and object name. A miss ends the program through qFatal, so callers
// use the result without a check.
template <typename T>
T* child(const QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s in the window", name);
    return found;
}

}  // namespace

WindowDriver::WindowDriver() : window(new MainWindow)
{
    window->show();
    // Handles the events of the first show here, before a measurement starts.
    QApplication::processEvents();
}

// Defined here because unique_ptr needs the complete MainWindow to delete it.
WindowDriver::~WindowDriver() = default;

double WindowDriver::search(const QString& keyWord, LogMatchFlags flags, int* hits)
{
    QDialog* dialog = child<QDialog>(window.get(), "SearchDialog");
    dialog->show();
    child<QLineEdit>(dialog, "lineEdit_keyWord")->setText(keyWord);
    // Each box is set both ways, so options of an earlier search do not linger.
    child<QCheckBox>(dialog, "checkBox_caseSense")->setChecked(flags & LogMatchCaseSensitive);
    child<QCheckBox>(dialog, "checkBox_matchWholeWord")->setChecked(flags & LogMatchWholeWord);
    child<QCheckBox>(dialog, "checkBox_withRegExp")->setChecked(flags & LogMatchRegExp);
    QPushButton* button = child<QPushButton>(dialog, "pushButton_search");
    QElapsedTimer timer;
    timer.start();
    // The search waits for its worker in a local event loop: the click
    // returns when the hit is selected and the label is set.
    button->click();
    const double ms = msSince(timer);
    if (hits) {
        // Splits the label at runs of non-digits and takes field 1. For "abc 12 def" field 0 is
        // empty and field 1 is 12; a label without digits gives 0.
        const QString label = child<QLabel>(dialog, "label_searchResult")->text();
        *hits = label.section(QRegularExpression(QStringLiteral("\\D+")), 1, 1).toInt();
    }
    return ms;
}

QVector<double> WindowDriver::stepNext(int steps)
{
    QDialog* dialog = child<QDialog>(window.get(), "SearchDialog");
    QPushButton* next = child<QPushButton>(dialog, "pushButton_next");
    QVector<double> times;
    for (int i = 0; i < steps; ++i) {
        QElapsedTimer timer;
        timer.start();
        next->click();
        times.append(msSince(timer));
    }
    return times;
}

double WindowDriver::filter(const QString& keyWord, LogMatchFlags flags, int* rows)
{
    QDialog* dialog = child<QDialog>(window.get(), "FilterDialog");
    QElapsedTimer timer;
    // Fills the dialog once it runs, then confirms it.
    QTimer::singleShot(0, dialog, [dialog, keyWord, flags, &timer] {
        child<QComboBox>(dialog, "comboBox_logTime")->setCurrentIndex(0);
        child<QLineEdit>(dialog, "lineEdit_keyWord")->setText(keyWord);
        child<QCheckBox>(dialog, "checkBox_caseSense")->setChecked(flags & LogMatchCaseSensitive);
        child<QCheckBox>(dialog, "checkBox_matchWholeWord")->setChecked(flags & LogMatchWholeWord);
        child<QCheckBox>(dialog, "checkBox_useERegExp")->setChecked(flags & LogMatchRegExp);
        // Starts after the fields are filled, so opening and filling the dialog are not timed. The
        // reference stays valid because trigger() returns after the dialog has closed.
        timer.start();
        child<QPushButton>(dialog, "pushButton_OK")->click();
    });
    child<QAction>(window.get(), "action_filter")->trigger();
    const double ms = msSince(timer);
    if (rows) {
        // Without a dock holding a table, rows becomes -1, which differs from a result of 0 rows.
        auto* dock = window->findChild<QDockWidget*>(QStringLiteral("filterDock"));
        auto* view = dock ? qobject_cast<QTableView*>(dock->widget()) : nullptr;
        *rows = view ? view->model()->rowCount() : -1;
    }
    return ms;
}

int WindowDriver::proxyCount() const
{
    // Proxies given to deleteLater still count as children until these events are delivered.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window->findChildren<LogFilterModel*>().size();
}

int WindowDriver::selectedRow() const
{
    QTableView* view = window->currentTableView();
    if (!view || !view->selectionModel())
        return -1;
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}
