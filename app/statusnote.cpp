/*
 * Remembers the text it put in the status bar and clears the bar only while that text stands
 * there.
 */
#include "statusnote.h"

#include <QMainWindow>
#include <QStatusBar>

void StatusNote::show(const QString& note)
{
    text = note;
    window->statusBar()->showMessage(text);
}

void StatusNote::withdraw()
{
    if (isShown())
        window->statusBar()->clearMessage();
    text.clear();
}

bool StatusNote::isShown() const
{
    return !text.isEmpty() && window->statusBar()->currentMessage() == text;
}
