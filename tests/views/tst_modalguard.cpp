#include "testhelpers.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

// Every widget test program fails, rather than waits on, a modal box that no
// watch of its test answers.
class TestModalGuard : public QObject
{
    Q_OBJECT

private slots:
    void unansweredBoxFailsTheTestAndCloses();
};

void TestModalGuard::unansweredBoxFailsTheTestAndCloses()
{
    QProcess probe;
    QElapsedTimer elapsed;
    elapsed.start();
    probe.start(QStringLiteral(PROBE_PATH), QStringList());
    QVERIFY(probe.waitForFinished(10 * unexpectedModalGraceMs));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 1);  // one failed test
    QVERIFY2(out.contains(QLatin1String("FAIL!  : ModalGuardProbe::unexpectedBox() a modal box that "
                                        "the test did not expect: QMessageBox \"Probe\": nobody "
                                        "answers this box")),
             qPrintable(out));
    // The box was closed and the test went on to its end.
    QVERIFY2(out.contains(QLatin1String("the box was closed")), qPrintable(out));
    QVERIFY(elapsed.elapsed() >= unexpectedModalGraceMs);
}

QTEST_MAIN(TestModalGuard)
#include "tst_modalguard.moc"
