// A test program whose one test meets a box it does not expect, as a test of
// a command that suddenly asks a question would. tst_modalguard runs it.

#include <QMessageBox>
#include <QtTest>

class ModalGuardProbe : public QObject
{
    Q_OBJECT

private slots:
    void unexpectedBox()
    {
        QMessageBox::critical(nullptr, QStringLiteral("Probe"), QStringLiteral("nobody answers this box"),
                              QMessageBox::Ok);
        qInfo("the box was closed");
    }
};

QTEST_MAIN(ModalGuardProbe)
#include "modalguardprobe.moc"
