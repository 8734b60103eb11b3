#include "mainwindowfixture.h"

#include "logmodel.h"
#include "mainwindow.h"

#include <QAction>
#include <QStatusBar>
#include <QTest>

bool MainWindowFixture::open(const std::function<MainWindow*()>& make)
{
    close();
    settings.reset();
    logModel()->clear();
    window = make ? make() : new MainWindow;
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

void MainWindowFixture::close()
{
    delete window;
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
