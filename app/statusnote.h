#pragma once

#include <QString>

class QMainWindow;

// One feature's message in the status bar, which the feature withdraws later
// only while it still stands there: what another feature has shown meanwhile
// stays.
class StatusNote
{
public:
    // The note goes to the status bar window has when it is shown.
    explicit StatusNote(QMainWindow* window) : window(window) {}

    // Shows text without a time-out, as this note.
    void show(const QString& text);
    // Clears the status bar if it still shows this note; the note is gone
    // either way.
    void withdraw();
    // The status bar still shows this note.
    bool isShown() const;

private:
    QMainWindow* window;
    QString text;
};
