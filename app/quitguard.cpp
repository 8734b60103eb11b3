#include "quitguard.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QWidget>

QuitGuard::QuitGuard(QWidget* window, std::function<bool()> settle)
    : QObject(window), window(window), settle(std::move(settle))
{
    window->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &QuitGuard::onCommitData);
}

bool QuitGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    if (settled || !settle || settle())
        return QObject::eventFilter(watched, event);
    event->ignore();
    return true;
}

void QuitGuard::onCommitData(QSessionManager& manager)
{
    // Without leave to ask, the records go; with it, the user decides, and
    // 取消 asks the desktop to stay.
    if (!manager.allowsInteraction())
        return;
    const bool leave = !settle || settle();
    manager.release();
    if (!leave) {
        manager.cancel();
        return;
    }
    settled = true;
}
