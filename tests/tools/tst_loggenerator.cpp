#include "loggenerator.h"
#include "logprovider.h"

#include <QCryptographicHash>
#include <QSet>
#include <QtTest>

#include <algorithm>

class TestLogGenerator : public QObject
{
    Q_OBJECT

private slots:
    void defaultStreamUnchanged_data();
    void defaultStreamUnchanged();
    void shapes_data();
    void shapes();
    void manyBoardsSkewed();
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

// What share of the records has a property; the table gives its bounds.
enum class Measure { Chinese, Long, Short, Disorder };

void TestLogGenerator::shapes_data()
{
    QTest::addColumn<int>("chinese");
    QTest::addColumn<int>("longText");
    QTest::addColumn<int>("shortForm");
    QTest::addColumn<int>("disorder");
    QTest::addColumn<int>("measure");
    QTest::addColumn<double>("least");
    QTest::addColumn<double>("most");
    const auto add = [](const char* name, int c, int l, int s, int d, Measure m, double lo, double hi) {
        QTest::newRow(name) << c << l << s << d << int(m) << lo << hi;
    };
    // -1: as the default. The default's own share comes first for each measure.
    add("default chinese", -1, 0, -1, 0, Measure::Chinese, 0.05, 0.15);
    add("chinese 0", 0, 0, -1, 0, Measure::Chinese, 0, 0);
    add("chinese 50", 50, 0, -1, 0, Measure::Chinese, 0.45, 0.55);
    add("chinese 100", 100, 0, -1, 0, Measure::Chinese, 1, 1);
    add("default long", -1, 0, -1, 0, Measure::Long, 0, 0);
    add("long 1", -1, 1, -1, 0, Measure::Long, 0.005, 0.015);
    add("long 100", -1, 100, -1, 0, Measure::Long, 1, 1);
    add("default short", -1, 0, -1, 0, Measure::Short, 0.25, 0.35);
    add("short 0", -1, 0, 0, 0, Measure::Short, 0, 0);
    add("short 10", -1, 0, 10, 0, Measure::Short, 0.07, 0.13);
    add("short 100", -1, 0, 100, 0, Measure::Short, 1, 1);
    add("default disorder", -1, 0, -1, 0, Measure::Disorder, 0, 0);
    add("disorder 1", -1, 0, -1, 1, Measure::Disorder, 0.005, 0.015);
    add("disorder 20 with the rest", 50, 1, 10, 20, Measure::Disorder, 0.17, 0.23);
}

// Each shape option gives its share of records, and only its own.
void TestLogGenerator::shapes()
{
    QFETCH(int, chinese);
    QFETCH(int, longText);
    QFETCH(int, shortForm);
    QFETCH(int, disorder);
    QFETCH(int, measure);
    QFETCH(double, least);
    QFETCH(double, most);
    LogGenerator::Shape shape;
    shape.chinese = chinese;
    shape.longText = longText;
    shape.shortForm = shortForm;
    shape.disorder = disorder;
    LogGenerator generator(11, true);
    generator.setShape(shape);
    const int count = 20000;
    int hits = 0;
    quint64 last = 0;
    const LogProvider reader;
    for (int i = 0; i < count; ++i) {
        // Through the line form, as a file holds them.
        LogMessage msg;
        QVERIFY(reader.parseLine(generator.nextLine(), &msg));
        const QString& text = msg.message;
        switch (Measure(measure)) {
        case Measure::Chinese:
            hits += std::any_of(text.cbegin(), text.cend(),
                                [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() < 0xa000; });
            break;
        case Measure::Long:
            if (text.size() >= 1000) {
                QVERIFY2(text.size() <= 4000, qPrintable(QString::number(text.size())));
                ++hits;
            }
            break;
        case Measure::Short:
            hits += msg.lineNumber == -1;
            break;
        case Measure::Disorder:
            hits += msg.timeCode < last;
            // A little out of order: within a few milliseconds.
            QVERIFY(msg.timeCode + 5000 >= last);
            break;
        }
        last = std::max(last, msg.timeCode);
    }
    const double share = double(hits) / count;
    QVERIFY2(share >= least && share <= most, qPrintable(QString::number(share)));
}

// Many board names: each one kept whole by the board-name rule, the busiest
// named far more often than most, and many of them in a file.
void TestLogGenerator::manyBoardsSkewed()
{
    LogGenerator::Shape shape;
    shape.boards = 1000;
    LogGenerator generator(5, true);
    generator.setShape(shape);
    QSet<QString> ranks;
    for (int rank = 0; rank < shape.boards; ++rank)
        ranks.insert(LogGenerator::boardOfRank(rank));
    QCOMPARE(ranks.size(), shape.boards);
    QHash<QString, int> seen;
    int named = 0;
    for (int i = 0; i < 50000; ++i) {
        const QString name = boardNameOf(generator.next().message);
        if (name.isEmpty())
            continue;
        ++named;
        QVERIFY2(ranks.contains(name), qPrintable(name));
        ++seen[name];
    }
    QVERIFY(named > 8000 && named < 12000);  // a fifth of the records, as by default
    QVERIFY2(seen.size() > 600, qPrintable(QString::number(seen.size())));
    QVERIFY(seen.value(LogGenerator::boardOfRank(0)) > 20 * seen.value(LogGenerator::boardOfRank(900)) + 20);
}

QTEST_GUILESS_MAIN(TestLogGenerator)
#include "tst_loggenerator.moc"
