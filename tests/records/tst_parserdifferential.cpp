/*
 * Feeds the same random lines to two implementations and demands equal results, field by field.
 * Each row of parserAgrees picks a kind of input: generator lines, mutated ones, plain random
 * text, very long lines or lines assembled from random fields. The helpers build on each other,
 * from randomChar through randomText to mutate and assembled. They all draw from one seeded
 * generator, so a full run repeats the same inputs, and a failure names the line by index and
 * content.
 */
#include "loggenerator.h"
#include "logprovider.h"
#include "referenceforms.h"

#include <QRandomGenerator>
#include <QtTest>

// The hand-written line reader and board-name scan against their regular
// expression forms, on generated lines and on lines mutated at random.
class TestParserDifferential : public QObject
{
    Q_OBJECT

private slots:
    void parserAgrees_data();
    void parserAgrees();

private:
    QString mutate(QString line);
    QString randomText(int length);
    QChar randomChar();
    QString assembled();

    // The rows share this generator and it is not reset between them. A row run on its own can
    // therefore see other lines than it does in a full run.
    QRandomGenerator rng{4711};
};

namespace {

// Characters that matter to the line form and the board pattern, and the
// Unicode corners where hand-written checks tend to differ from the engine.
const char16_t specials[] = {
    '[', ']', '|', '{', '}', '<', '>', ':', ':', '0', '7', '9', '-', '_', '.', '/', '\\', ' ',
    '\t', '\n', '\r', '\v', '\f', 0x00a0, 0x2003, 0x3000, 0x0085, 0x1680, 0x2028,
    0x0663,  // Arabic-indic three
    0xff15,  // fullwidth five
    0x096d,  // Devanagari seven
    0x00b2,  // superscript two (a number, not a decimal digit)
    0x2167,  // Roman numeral eight (letter number)
    0x0130, 0x0131, 0x212a, 0x017f, 0x00df,  // case-mapping oddities
    'b', 'o', 'a', 'r', 'd', 'B', 'O', 'A', 'R', 'D', 'x', 'Z',
    0x0301,  // combining acute
    0x6253, 0x5f00,  // Chinese
    0xd835, 0xdfce,  // mathematical digit zero, as a surrogate pair
    0xdc00,  // lone low surrogate
    0x0000,
};

// Whole separators and board prefixes, which single random characters would rarely form.
const char* const fragments[] = {"board:", "BOARD: ", "Board:\t", "]|", "|{", "}<", "}", ":12>",
                                 ":7>", "[info]", "[warning]|", "{23/11/28 09:41:07.512347}",
                                 "board:CXP-1", "board:GrabA", "<a\\b.cpp:", ">"};

}  // namespace

// Six draws in ten come from the special characters, where ":" is listed twice to double its
// chance. Three in ten are printable ASCII, 0x20 to 0x7e, and one in ten is any 16-bit unit, lone
// surrogates included.
QChar TestParserDifferential::randomChar()
{
    const int pick = rng.bounded(10);
    if (pick < 6)
        return QChar(specials[rng.bounded(int(sizeof(specials) / sizeof(specials[0])))]);
    if (pick < 9)
        return QChar(ushort(0x20 + rng.bounded(0x5f)));
    return QChar(ushort(rng.bounded(0x10000)));
}

// The length is a minimum, as a fragment is added whole: asking for 3 can give 28 characters when
// the 26-character time follows two single ones. Length 0 gives an empty text, which assembled()
// uses for empty fields.
QString TestParserDifferential::randomText(int length)
{
    QString text;
    while (text.size() < length) {
        if (rng.bounded(4) == 0)
            text += QString::fromUtf8(fragments[rng.bounded(int(sizeof(fragments) / sizeof(fragments[0])))]);
        else
            text += randomChar();
    }
    return text;
}

QString TestParserDifferential::mutate(QString line)
{
    const int edits = 1 + rng.bounded(4);
    for (int e = 0; e < edits; ++e) {
        // The position may be one past the end, so that inserts can append. The other cases have
        // to allow for it: delete steps back to the last character and replace does nothing there.
        const int pos = line.isEmpty() ? 0 : rng.bounded(line.size() + 1);
        switch (rng.bounded(4)) {
        case 0:  // insert
            line.insert(pos, randomText(1 + rng.bounded(3)));
            break;
        case 1:  // delete
            if (!line.isEmpty())
                line.remove(qMin(pos, line.size() - 1), 1 + rng.bounded(3));
            break;
        case 2:  // replace
            if (pos < line.size())
                line[pos] = randomChar();
            break;
        default:  // duplicate a piece elsewhere
            if (!line.isEmpty()) {
                const int from = rng.bounded(line.size());
                // mid() makes a copy before the insert, and it stops at the end of the line if
                // fewer than the wanted 1 to 12 characters are left.
                line.insert(pos, line.mid(from, 1 + rng.bounded(12)));
            }
            break;
        }
    }
    return line;
}

// A line built field by field from random text, so that separators appear
// inside the fields as often as between them.
QString TestParserDifferential::assembled()
{
    auto field = [this] { return randomText(rng.bounded(5)); };
    QString line = field() + QLatin1Char('[') + field() + QStringLiteral("]|") + field() +
                   QStringLiteral("|{") + field() + QLatin1Char('}');
    if (rng.bounded(2)) {
        line += QLatin1Char('<') + field() + QLatin1Char(':');
        // Adds zero to three characters, about two thirds of them digits, so empty and malformed
        // line numbers turn up beside good ones.
        for (int i = rng.bounded(4); i > 0; --i)
            line += rng.bounded(3) ? QChar('0' + rng.bounded(10)) : randomChar();
        line += QLatin1Char('>');
    }
    line += field();
    // A third of the lines are also mutated, which can break the frame of brackets itself.
    return rng.bounded(3) == 0 ? mutate(line) : line;
}

void TestParserDifferential::parserAgrees_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::newRow("generated lines") << 0 << 100000;
    QTest::newRow("mutated lines") << 1 << 200000;
    QTest::newRow("random text") << 2 << 50000;
    // Each of these lines gets at least 200 and often far more extra characters, so a small count
    // is enough.
    QTest::newRow("long lines") << 3 << 300;
    QTest::newRow("assembled from random fields") << 4 << 100000;
}

void TestParserDifferential::parserAgrees()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    LogGenerator generator(quint32(kind + 1));
    const LogProvider provider;
    int accepted = 0;
    int boards = 0;
    for (int i = 0; i < count; ++i) {
        QString line;
        switch (kind) {
        case 0:
            line = generator.nextLine();
            break;
        case 1:
            line = mutate(generator.nextLine());
            break;
        case 2:
            line = randomText(rng.bounded(60));
            break;
        case 4:
            line = assembled();
            break;
        default: {
            line = generator.nextLine();
            const QString extra = randomText(200 + rng.bounded(2000));
            line.insert(rng.bounded(line.size() + 1), extra);
            break;
        }
        }

        LogMessage fast;
        LogMessage reference;
        // Both records start with the same type, which changes from line to line. An unknown type
        // name must leave it alone, and a reader that reset it to 0 would show up on two lines in
        // three.
        fast.type = reference.type = quint8(i % 3);
        const bool fastOk = provider.parseLine(line, &fast);
        const bool referenceOk = ReferenceForms::parseLine(line, &reference);
        // Percent encoding keeps control characters readable and stops a NUL from cutting the
        // message short. The separators are left as they are, to keep the shape of the line
        // visible.
        const QByteArray context = "line " + QByteArray::number(i) + ": " + line.toUtf8().toPercentEncoding(" []|{}<>:/\\");
        QVERIFY2(fastOk == referenceOk, context.constData());
        accepted += fastOk;
        // The fields are compared after a rejection too, so both readers must then leave the
        // record in the same state.
        QVERIFY2(fast.type == reference.type, context.constData());
        QVERIFY2(fast.threadId == reference.threadId, context.constData());
        QVERIFY2(fast.timeCode == reference.timeCode, context.constData());
        QVERIFY2(fast.sourceFile == reference.sourceFile, context.constData());
        QVERIFY2(fast.lineNumber == reference.lineNumber, context.constData());
        QVERIFY2(fast.message == reference.message, context.constData());

        // Falls back to the raw line when there is no message, so rejected input also tests the
        // board scan.
        const QString text = fastOk ? fast.message : line;
        const QString board = boardNameOf(text);
        QVERIFY2(board == ReferenceForms::boardNameOf(text), context.constData());
        boards += !board.isEmpty();
    }
    // The inputs must exercise both outcomes, or the comparison proves little.
    QVERIFY(accepted > 0);
    // The 300 long lines are too few to insist on a board name among them.
    if (kind != 3)
        QVERIFY(boards > 0);
    // Only mutated lines and random text are required to include rejected ones.
    if (kind == 1 || kind == 2)
        QVERIFY(accepted < count);
    qDebug("%d of %d lines accepted, %d carry a board name", accepted, count, boards);
}

QTEST_APPLESS_MAIN(TestParserDifferential)
#include "tst_parserdifferential.moc"
