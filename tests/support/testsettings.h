#pragma once

#include <QTemporaryDir>

// Points the per-user settings store at a fresh temporary directory for the
// life of the object, so tests never touch the user's own settings.
class TestSettings
{
public:
    TestSettings();
    QString path() const { return dir.path(); }
    // Empties the store.
    void reset();

private:
    QTemporaryDir dir;
};

// Installs a message handler that turns "No matching signal" warnings of
// connectSlotsByName into test failures.
void failOnUnmatchedSlots();
