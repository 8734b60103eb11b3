// onNextModal, declared in testhelpers.h: the one helper that needs widgets,
// so it lives in zelk_widgettestsupport and the core tests link none.

#include "testhelpers.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

void onNextModal(QObject* context, std::function<void(QWidget*)> handle)
{
    auto* timer = new QTimer(context);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, context, [timer, handle]() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            handle(modal);
        }
    });
    timer->start();
}
