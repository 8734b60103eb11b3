#include "loggenerator.h"
#include "logprovider.h"

#include <QCryptographicHash>
#include <QtTest>

class TestLogGenerator : public QObject
{
    Q_OBJECT

private slots:
    void defaultStreamUnchanged_data();
    void defaultStreamUnchanged();
};

namespace {

// Digest of the UTF-8 text of `count` lines of a generator.
QByteArray digestOf(LogGenerator& generator, int count)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int i = 0; i < count; ++i) {
        hash.addData(generator.nextLine().toUtf8());
        hash.addData("\n", 1);
    }
    return hash.result().toHex();
}

}  // namespace

void TestLogGenerator::defaultStreamUnchanged_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("fromCamera");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("seed 1 camera") << 1u << true << QByteArray("a794cb52fddfa3f78deed576bae3aa061d3f9b5a");
    QTest::newRow("seed 20231128 camera") << 20231128u << true << QByteArray("1d40f4d0ed7b5147e28119ec67b94082c55da515");
    QTest::newRow("seed 7 board") << 7u << false << QByteArray("4cfba8faad413bc5a8066b127bae7a014eda0017");
}

// The files benchmarks and tests were made with stay the same without shape options.
void TestLogGenerator::defaultStreamUnchanged()
{
    QFETCH(quint32, seed);
    QFETCH(bool, fromCamera);
    QFETCH(QByteArray, digest);
    LogGenerator generator(seed, fromCamera);
    QCOMPARE(digestOf(generator, 20000), digest);
}

QTEST_GUILESS_MAIN(TestLogGenerator)
#include "tst_loggenerator.moc"
