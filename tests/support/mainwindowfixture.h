#pragma once

#include "testsettings.h"

#include <QString>

#include <functional>

class MainWindow;
class QAction;

// A shown main window over an empty log model, with the settings store reset
// to a temporary one whose start-up connections are off. open() in a test's
// init(), close() in its cleanup().
class MainWindowFixture
{
public:
    // False when the window was not exposed. make, if given, makes the
    // window (a subclass that answers its file dialogs, say).
    bool open(const std::function<MainWindow*()>& make = nullptr);
    void close();

    MainWindow* window = nullptr;
    TestSettings settings;
    // The question before unsaved live records go is answered 不保存 while
    // the window is open, so that tests about other things never wait on
    // it; tests of the question itself turn this off before open().
    bool discardUnsavedRecords = true;

    QAction* action(const char* name) const;
    QString statusText() const;
    // "message@tab" of the row selected in the current table, "" when none
    // is, "none" without a table; the tab is 0 in combined display.
    QString selection() const;
};
