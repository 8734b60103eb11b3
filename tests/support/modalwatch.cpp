// onNextModal, declared in testhelpers.h: the one helper that needs widgets,
// so it lives in zelk_widgettestsupport and the core tests link none.

#include "testhelpers.h"

#include <QApplication>
#include <QList>
#include <QTimer>
#include <QWidget>

namespace {

// The modals whose handlers are running; a handler may hold its box open
// while it works, and the guard must leave that box alone.
QList<const QWidget*> answering;

}  // namespace

bool modalIsBeingAnswered(const QWidget* modal)
{
    return answering.contains(modal);
}

void onNextModal(QObject* context, std::function<void(QWidget*)> handle)
{
    auto* timer = new QTimer(context);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, context, [timer, handle]() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answering.append(modal);
            handle(modal);
            answering.removeOne(modal);
        }
    });
    timer->start();
}
