/*
 * Gives a test a new main window over emptied state and reads back what that window shows. open()
 * takes down the previous window first, then empties the settings and the log, and makes the next
 * window last, so that it starts from the clean state. The readers also answer when no window is
 * open.
 */
#include "mainwindowfixture.h"

#include "logmodel.h"
#include "mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTableView>
#include <QStatusBar>
#include <QTest>

bool MainWindowFixture::open(const std::function<MainWindow*()>& make)
{
    close();
    settings.reset();
    logModel()->clear();
    window = make ? make() : new MainWindow;
    if (discardUnsavedRecords) {
        // The question's own event loop still runs timers, so polling can answer it while the test
        // is blocked. The window owns the timer, and the watch ends with it.
        auto* answer = new QTimer(window);
        answer->setInterval(10);
        QObject::connect(answer, &QTimer::timeout, window, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->objectName() == QLatin1String("unsavedRecordsBox"))
                box->button(QMessageBox::Discard)->click();
        });
        answer->start();
    }
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

void MainWindowFixture::close()
{
    delete window;
    // A second close() then deletes null, which does nothing.
    window = nullptr;
    logModel()->clear();
}

QAction* MainWindowFixture::action(const char* name) const
{
    return window ? window->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
}

QString MainWindowFixture::statusText() const
{
    return window ? window->statusBar()->currentMessage() : QString();
}

QString MainWindowFixture::selection() const
{
    QTableView* view = window ? window->currentTableView() : nullptr;
    if (!view || !view->selectionModel())
        return QStringLiteral("none");
    // Asks for each selected row's index in the message column, so data() below is the message:
    // "ci0" selected on tab 1 gives "ci0@1".
    const QModelIndexList rows = view->selectionModel()->selectedRows(LogModel::MessageColumn);
    if (rows.isEmpty())
        return QString();
    auto* tabs = qobject_cast<QTabWidget*>(window->centralWidget());
    return QStringLiteral("%1@%2").arg(rows.first().data().toString()).arg(tabs ? tabs->currentIndex() : 0);
}
