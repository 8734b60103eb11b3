// Linked into every widget test program: a modal box that no watch of the
// test answers fails the running test and is closed, so that no test waits
// on a box it did not expect (a failed connection's error box, a question
// added to a command, ...). Watches that answer in time (onNextModal and the
// tests' own answering timers) never meet it.

#include "testhelpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

void closeUnexpected(QWidget* modal)
{
    QString what = QString::fromLatin1(modal->metaObject()->className()) + QLatin1String(" \"") +
                   modal->windowTitle() + QLatin1Char('"');
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        what += QLatin1String(": ") + box->text();
    const QByteArray message =
        QStringLiteral("a modal box that the test did not expect: %1").arg(what).toUtf8();
    QTest::qFail(message.constData(), __FILE__, __LINE__);
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

void installModalGuard()
{
    struct Seen
    {
        QPointer<QWidget> modal;
        QElapsedTimer since;
    };
    auto seen = std::make_shared<Seen>();
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, [seen] {
        QWidget* modal = QApplication::activeModalWidget();
        // Only a box that holds the test in its own event loop (exec()) can
        // make it wait; a modal dialog merely shown is the test's to handle.
        if (!modal || QThread::currentThread()->loopLevel() == 0 || modalIsBeingAnswered(modal)) {
            seen->modal = nullptr;
            return;
        }
        if (modal != seen->modal) {
            seen->modal = modal;
            seen->since.start();
            return;
        }
        if (seen->since.elapsed() >= unexpectedModalGraceMs) {
            seen->modal = nullptr;
            closeUnexpected(modal);
        }
    });
    timer->start();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installModalGuard)
