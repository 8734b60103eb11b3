#pragma once

#include <QTemporaryDir>

// Points the per-user settings store and the data location (XDG_DATA_HOME)
// at a fresh temporary directory for the life of the object, so tests never
// touch the user's own settings, journals or archives.
//
// The store starts with "ZelkC" = 0 and "ZelkBoard" = 0, and reset() leaves it so:
// a MainWindow made with an empty store would bind the fixed UDP ports at start-up
// (and block on an error box if another process holds them). Tests of the
// start-up connections use clearAll().
class TestSettings
{
public:
    TestSettings();
    QString path() const { return dir.path(); }
    // Empties the store, then keeps the start-up connections off.
    void reset();
    // Empties the store entirely: a MainWindow then connects both libraries.
    void clearAll();
    // "ZelkC" = 0 and "ZelkBoard" = 0.
    static void disableStartupConnections();

private:
    QTemporaryDir dir;
};

// Installs a message handler that turns "No matching signal" warnings of
// connectSlotsByName into test failures.
void failOnUnmatchedSlots();
