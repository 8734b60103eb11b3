#include "boardcolors.h"
#include "loggenerator.h"
#include "logmodel.h"
#include "referenceforms.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

class TestBoardColors : public QObject
{
    Q_OBJECT

private slots:
    void keyOrderWhileGrowing();
    void manyKeysMatchReference();
    void clearOfManyNames();
    void preparedNamesAsPlainOnes();
    void namesLeftOutBeforeClear_data();
    void namesLeftOutBeforeClear();
};

namespace {

// Names of many boards in a shuffled order, some differing only in case.
QStringList shuffledNames(int count, quint32 seed)
{
    QStringList names;
    for (int rank = 0; rank < count; ++rank) {
        const QString name = LogGenerator::boardOfRank(rank);
        names << name;
        if (rank % 7 == 0)
            names << name.toLower();
    }
    QRandomGenerator rng(seed);
    std::shuffle(names.begin(), names.end(), rng);
    return names;
}

}  // namespace

// The key order is kept up with names that arrive between the questions.
void TestBoardColors::keyOrderWhileGrowing()
{
    BoardColors colors;
    const QStringList names = shuffledNames(3000, 3);
    QStringList expected;
    for (int i = 0; i < names.size(); ++i) {
        colors.note(names.at(i));
        colors.note(names.at(i / 2));  // a repeat changes nothing
        expected << names.at(i);
        if (i % 701 == 0 || i == names.size() - 1) {
            QStringList sorted = expected;
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(colors.names(), sorted);
            QCOMPARE(colors.map().keys(), sorted);
        }
    }
    QCOMPARE(colors.size(), names.size());
    QVERIFY(colors.contains(names.constFirst()));
    QVERIFY(!colors.contains(QStringLiteral("CXP-0")));
}

// With hundreds of keys, prefixes of one another, the row colour is the
// regular-expression form's.
void TestBoardColors::manyKeysMatchReference()
{
    BoardColors colors;
    const QStringList names = shuffledNames(400, 9);
    for (const QString& name : names)
        colors.note(name);
    QRandomGenerator rng(4);
    for (int i = 0; i < 60; ++i) {
        const QString name = names.at(rng.bounded(names.size()));
        const QStringList messages = {
            QStringLiteral("open board:%1 ok").arg(name),
            QStringLiteral("Board: %1x and board:%2").arg(name.toUpper(), names.at(i)),
            QStringLiteral("board:%1").arg(name.left(name.size() - 1)),
            QStringLiteral("no board here %1").arg(name),
        };
        for (const QString& message : messages)
            QCOMPARE(colors.colorOf(message), ReferenceForms::boardColorOf(colors.map(), message));
    }
}

// A clear of many names forgets them at once; the next names get fresh colours.
void TestBoardColors::clearOfManyNames()
{
    BoardColors colors;
    const int count = BoardColors::backgroundClearFrom + 100;
    for (int rank = 0; rank < count; ++rank)
        colors.note(LogGenerator::boardOfRank(rank));
    QCOMPARE(colors.size(), count);
    const QString name = LogGenerator::boardOfRank(17);
    const QString message = QStringLiteral("grab board:%1 done").arg(name);
    QVERIFY(colors.colorOf(message).isValid());
    colors.clear();
    QVERIFY(colors.isEmpty());
    QVERIFY(colors.names().isEmpty());
    QVERIFY(colors.map().isEmpty());
    QVERIFY(!colors.contains(name));
    QVERIFY(!colors.colorOf(message).isValid());
    colors.note(name);
    QCOMPARE(colors.names(), QStringList{name});
    QCOMPARE(colors.colorOf(message), colors.map().value(name));
    colors.clear();  // a second clear while the first one's names may still be going
    colors.waitForRetired();
    QVERIFY(colors.isEmpty());
}

// Names a loader prepared on its own thread give the same keys, colours and
// backgrounds as the plain names, also where case forms are no plain pair
// and where several keys share a lower-case form.
void TestBoardColors::preparedNamesAsPlainOnes()
{
    QStringList names = shuffledNames(60, 11);
    names << QStringLiteral("\u0130stanbul") << QStringLiteral("istanbul") << QStringLiteral("ISTANBUL")
          << QStringLiteral("\u00c4ra") << QStringLiteral("\u00e4ra") << QStringLiteral("K\u212a-1")
          << QStringLiteral("\U0001D400x") << QStringLiteral("cxp-0") << QStringLiteral("CXP-0");
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    BoardColors plain;
    qsrand(21);
    for (const QString& name : qAsConst(names))
        plain.note(name);
    BoardColors prepared;
    qsrand(21);
    for (const QString& name : qAsConst(names)) {
        const BoardColors::Name ready = BoardColors::prepare(name);
        QCOMPARE(ready.key, name);
        QCOMPARE(ready.folded.size(), name.size());
        prepared.note(ready);
        prepared.note(ready);  // a repeat changes nothing
    }
    QT_WARNING_POP
    QCOMPARE(prepared.size(), names.size());
    QCOMPARE(prepared.map(), plain.map());
    for (const QString& name : qAsConst(names)) {
        QVERIFY(prepared.contains(name));
        for (const QString& message : {QStringLiteral("open board:%1 ok").arg(name),
                                       QStringLiteral("BOARD: %1").arg(name.toUpper()),
                                       QStringLiteral("board:%1").arg(name.toLower())}) {
            QCOMPARE(prepared.colorOf(message), plain.colorOf(message));
            QCOMPARE(prepared.colorOf(message), ReferenceForms::boardColorOf(prepared.map(), message));
        }
    }
}

void TestBoardColors::namesLeftOutBeforeClear_data()
{
    QTest::addColumn<bool>("clearBetween");
    QTest::addColumn<QStringList>("expected");
    // The second batch's list leaves out CXP-1, handed with the first batch.
    QTest::newRow("no clear: the list is taken as it is") << false << QStringList{"CXP-1"};
    QTest::newRow("clear since the list was made: searched") << true << QStringList{"CXP-1", "CXP-2"};
}

// A loader leaves out names it handed over before; a batch made before a
// clear of the model cannot rely on that.
void TestBoardColors::namesLeftOutBeforeClear()
{
    QFETCH(bool, clearBetween);
    QFETCH(QStringList, expected);
    LogModel model;
    LogMessage msg;
    msg.timeCode = 10;
    msg.message = QStringLiteral("open board:CXP-1");
    const quint64 since = model.clearCount();
    model.addLogMessagesWithBoards({msg}, {QStringLiteral("CXP-1")}, since);
    if (clearBetween) {
        model.clear();
        QVERIFY(model.boardNames().isEmpty());
    }
    LogMessage again = msg;
    again.timeCode = 20;
    LogMessage other = msg;
    other.timeCode = 30;
    other.message = QStringLiteral("open board:CXP-2");
    // The list has CXP-2 only when the names were not left out: its search
    // is what finds it after the clear.
    model.addLogMessagesWithBoards({again, other}, clearBetween ? QStringList() : QStringList(), since);
    QCOMPARE(model.boardNames(), expected);
    QCOMPARE(model.rowCount(), clearBetween ? 2 : 3);
}

QTEST_GUILESS_MAIN(TestBoardColors)
#include "tst_boardcolors.moc"
