#pragma once

#include <QObject>

#include <functional>

class QSessionManager;
class QWidget;

// Asks before the window goes while it holds records that are nowhere else:
// at its close (the close button, the quit command) and at the end of the
// desktop session. `settle` asks the question and saves if so chosen; false
// keeps the window.
class QuitGuard : public QObject
{
    Q_OBJECT

public:
    QuitGuard(QWidget* window, std::function<bool()> settle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onCommitData(QSessionManager& manager);

    QWidget* const window;
    std::function<bool()> settle;
    // The session's end asked already: the close that follows goes through.
    bool settled = false;
};
