#include "linedecoder.h"
#include "loadfilethread.h"
#include "loggenerator.h"
#include "logprovider.h"
#include "referenceloader.h"
#include "fileencoding.h"
#include "sourcefilelists.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QtTest>

// How a file is to be read: the encoding chosen (empty: none, the loader
// decides), the system's encoding the loader is told of, and the one it
// must end up reading in, which the reference stream then reads in too.
struct Encoding
{
    QByteArray chosen;
    QByteArray locale = "UTF-8";
    QByteArray expected = "UTF-8";
};

// The loader against its first form (a QTextStream read line by line): whole
// files, generated, mutated byte by byte and random, each compared in every
// field of every record, in the library detected, the batches and every
// progress value. ZELK_DIFFERENTIAL_LINES sets how many mutated lines the
// "mutated" rows write in all (scripts/differential.sh runs millions).
class TestLoadDifferential : public QObject
{
    Q_OBJECT

private slots:
    void decoderAgreesWithReader();
    void decoderSharesSourceNames();
    void loaderAgrees_data();
    void loaderAgrees();
    void loaderAgreesOnLongLines_data();
    void loaderAgreesOnLongLines();
    void loaderAgreesInEncodings_data();
    void loaderAgreesInEncodings();
    void detectsEncoding_data();
    void detectsEncoding();
    void mergedLoadAgrees_data();
    void mergedLoadAgrees();
    void lastRecordsAgree_data();
    void lastRecordsAgree();

private:
    QByteArray generatedLines(int count, quint32 seed);
    // Generated records, many with Chinese messages, in `codec`.
    QByteArray encodedLines(int count, quint32 seed, QTextCodec* codec);
    QByteArray mutatedLines(int count, quint32 seed, QTextCodec* codec = nullptr);
    QByteArray randomBytes(int size, quint32 seed);
    // Generated records of one library in that shape.
    QByteArray libraryLines(int count, quint32 seed, bool fromCamera,
                            const LogGenerator::Shape& shape);
    QString writeFile(const QByteArray& content);
    QByteArray mutate(QByteArray line);
    QByteArray special();
    // Loads the file both ways and compares; `blockSize` and `limit` (0: the
    // model's) for the loader, which keeps the reference's last `limit` records.
    void compareLoads(const QByteArray& content, qint64 blockSize, int* accepted,
                      const Encoding& encoding = Encoding(), int limit = 0);

    QRandomGenerator rng{20240607};
    QTemporaryDir dir;
    int files = 0;
};

namespace {

// Byte sequences where the line form, UTF-8 and the text stream have corners.
const char* const specials[] = {
    "[", "]", "]|", "|{", "}<", "}", "<", ">", ":", ":12>", ":7>", "|", "{", "0", "9", " ",
    "\t", "\r", "\n", "\r\n", "\r\r\n", "\n\n", "\xef\xbb\xbf",  // byte-order mark
    "\xe4\xb8",                                                    // unfinished sequence
    "\xff", "\xfe", "\x80", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80",
    "\xf0\x9f\x98\x80",                            // beyond the basic plane
    "\xd9\xa3", "\xef\xbc\x95", "\xe0\xa5\xad",    // digits of other scripts
    "\xe3\x80\x80", "\xc2\xa0", "\xc2\x85",        // white space outside ASCII
    "\xe6\x89\x93\xe5\xbc\x80", "\xe5\xa4\xb1\xe8\xb4\xa5",  // Chinese
    "\xef\xbf\xbd", "\xef\xbf\xbf",
    "[info]", "[warning]|", "{23/11/28 09:41:07.512347}", "<zc_api.cpp:", "board:CXP-1",
    // GB18030: a lead byte alone, half of a four-byte form, U+FEFF, the
    // ideographic space and a full-width digit
    "\x81", "\x81\x30", "\x84\x31\x95\x33", "\xa1\xa1", "\xa3\xb5",
};
const int specialCount = int(sizeof(specials) / sizeof(specials[0]));

QString fields(const LogMessage& m)
{
    return QStringLiteral("type %1 thread %2 time %3 file '%4' line %5 camera %6 message '%7'")
        .arg(m.type)
        .arg(m.threadId)
        .arg(m.timeCode)
        .arg(m.sourceFile)
        .arg(m.lineNumber)
        .arg(m.fromCamera)
        .arg(m.message);
}

// The names not in `seen` yet, in their order, each once; adds them to it.
QStringList newNames(const QStringList& names, QSet<QString>* seen)
{
    QStringList fresh;
    for (const QString& name : names) {
        if (!name.isEmpty() && !seen->contains(name)) {
            seen->insert(name);
            fresh.append(name);
        }
    }
    return fresh;
}

bool sameRecord(const LogMessage& a, const LogMessage& b)
{
    return a.fromCamera == b.fromCamera && a.type == b.type && a.lineNumber == b.lineNumber &&
           a.threadId == b.threadId && a.timeCode == b.timeCode && a.sourceFile == b.sourceFile &&
           a.message == b.message;
}

// Collects the batches where they would go to the model, and the progress.
class CollectingLoader : public LoadFileThread
{
public:
    CollectingLoader()
    {
        connect(this, &LoadFileThread::progressChanged, this,
                [this](int pos) { progress.append(pos); }, Qt::DirectConnection);
    }
    QVector<QVector<LogMessage>> batches;
    QVector<QStringList> boardNames;  // of each batch
    QVector<int> progress;

protected:
    void handOver(QVector<LogMessage>&& batch, QStringList&& boards) override
    {
        batches.append(std::move(batch));
        boardNames.append(std::move(boards));
    }
};

}  // namespace

QByteArray TestLoadDifferential::special()
{
    return QByteArray(specials[rng.bounded(specialCount)]);
}

QByteArray TestLoadDifferential::generatedLines(int count, quint32 seed)
{
    return libraryLines(count, seed, true, LogGenerator::Shape());
}

QByteArray TestLoadDifferential::mutate(QByteArray line)
{
    const int edits = 1 + rng.bounded(4);
    for (int e = 0; e < edits; ++e) {
        const int pos = rng.bounded(line.size() + 1);
        switch (rng.bounded(5)) {
        case 0:
        case 1:
            line.insert(pos, special());
            break;
        case 2:
            line.remove(pos, 1 + rng.bounded(3));
            break;
        case 3:
            if (pos < line.size())
                line[pos] = char(rng.bounded(256));
            break;
        default:
            if (!line.isEmpty()) {
                const int from = rng.bounded(line.size());
                line.insert(pos, line.mid(from, 1 + rng.bounded(12)));
            }
            break;
        }
    }
    return line;
}

QByteArray TestLoadDifferential::encodedLines(int count, quint32 seed, QTextCodec* codec)
{
    LogGenerator generator(seed, true);
    generator.setSourceFiles(SourceFileLists().camera());
    QString text;
    for (int i = 0; i < count; ++i) {
        text += generator.nextLine();
        if (i % 3 == 0)
            text += QStringLiteral(" 打开设备失败，超时 ５ 秒\u3000重试");
        text += QStringLiteral("\r\n");
    }
    return codec->fromUnicode(text);
}

QByteArray TestLoadDifferential::mutatedLines(int count, quint32 seed, QTextCodec* codec)
{
    LogGenerator generator(seed, true);
    generator.setSourceFiles(SourceFileLists().camera());
    // The first line names a camera source file, so that most files get loaded.
    QByteArray out = "[info]|1|{23/11/28 09:41:07.512347}<zc_api.cpp:7>first\r\n";
    const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r\r\n", "\r"};
    for (int i = 0; i < count; ++i) {
        QString text = generator.nextLine();
        if (i % 3 == 0)
            text += QStringLiteral(" 采集失败");
        QByteArray line = codec ? codec->fromUnicode(text) : text.toUtf8();
        if (rng.bounded(3) == 0)
            line = mutate(line);
        out += line + ends[rng.bounded(6)];
    }
    // The last line without its line end, now and then.
    if (rng.bounded(2) == 0)
        out.chop(rng.bounded(3));
    return out;
}

QByteArray TestLoadDifferential::randomBytes(int size, quint32 seed)
{
    QRandomGenerator bytes(seed);
    QByteArray out = "[info]|1|{23/11/28 09:41:07.512347}<zc_api.cpp:7>first\n";
    while (out.size() < size) {
        if (bytes.bounded(3) == 0)
            out += specials[bytes.bounded(specialCount)];
        else
            out += char(bytes.bounded(256));
    }
    return out;
}

void TestLoadDifferential::compareLoads(const QByteArray& content, qint64 blockSize,
                                        int* accepted, const Encoding& encoding, int limit)
{
    const QString fileName = writeFile(content);
    QVERIFY(!fileName.isEmpty());
    QTextCodec* const codec = QTextCodec::codecForName(encoding.expected);
    QVERIFY(codec);
    const SourceFileLists lists;
    const ReferenceLoader::Result expected =
        ReferenceLoader::load(fileName, lists.camera(), lists.board(), LineDecoder::maxLineLength,
                              codec, encoding.chosen.isEmpty());

    CollectingLoader loader;
    if (limit > 0)
        loader.recordLimit = limit;
    const int leftOut = qMax(0, expected.records.size() - loader.recordLimit);
    QVector<LogMessage> expectedRecords = expected.records.mid(leftOut);
    loader.fileName = fileName;
    loader.blockSize = blockSize;
    loader.encoding = encoding.chosen.isEmpty() ? nullptr : QTextCodec::codecForName(encoding.chosen);
    loader.localeCodec = QTextCodec::codecForName(encoding.locale);
    loader.start();
    QVERIFY(loader.wait(120000));
    QVERIFY(loader.errorString().isEmpty());
    QVERIFY(loader.codec());
    QCOMPARE(loader.codec()->name(), codec->name());

    const LoadFileThread::Library library = expected.library == ReferenceLoader::Camera
                                                ? LoadFileThread::Library::Camera
                                            : expected.library == ReferenceLoader::Board
                                                ? LoadFileThread::Library::Board
                                                : LoadFileThread::Library::None;
    QCOMPARE(int(loader.library()), int(library));

    QVector<LogMessage> records;
    QSet<QString> seenByLoader;
    QSet<QString> seenByScan;
    for (int b = 0; b < loader.batches.size(); ++b) {
        const int size = loader.batches.at(b).size();
        if (b + 1 < loader.batches.size())
            QCOMPARE(size, LoadFileThread::batchSize);
        else
            QVERIFY(size >= 1 && size <= LoadFileThread::batchSize);
        records += loader.batches.at(b);
        // The model takes note of each board name the first time it sees it,
        // from the names the loader found instead of from the messages: the
        // names new to it must be the same, in the same order.
        QStringList scanned;
        for (const LogMessage& msg : loader.batches.at(b))
            scanned.append(boardNameOf(msg.message));
        QCOMPARE(newNames(loader.boardNames.at(b), &seenByLoader), newNames(scanned, &seenByScan));
    }
    QCOMPARE(records.size(), expectedRecords.size());
    for (int i = 0; i < records.size(); ++i) {
        if (!sameRecord(records.at(i), expectedRecords.at(i))) {
            QFAIL(qPrintable(QStringLiteral("record %1 of %2:\n  loaded    %3\n  reference %4")
                                 .arg(i)
                                 .arg(fileName, fields(records.at(i)),
                                      fields(expectedRecords.at(i)))));
        }
    }
    if (leftOut == 0) {
        QCOMPARE(loader.leftOut(), qint64(0));
        QCOMPARE(loader.progress, expected.progress);
    } else {
        // Records, or lines that are not empty when the lines left out are
        // never parsed: no fewer than the records left out, no more than
        // the lines in front of those kept.
        int lines = 0;
        for (const QByteArray& line : content.split('\n'))
            lines += !line.isEmpty() && line != "\r";
        QVERIFY2(loader.leftOut() >= leftOut && loader.leftOut() <= lines - records.size(),
                 qPrintable(QStringLiteral("%1 left out, %2 records").arg(loader.leftOut()).arg(leftOut)));
        QVERIFY(std::is_sorted(loader.progress.cbegin(), loader.progress.cend()));
    }
    for (const int pos : qAsConst(loader.progress))
        QVERIFY(pos >= 0 && pos <= 100);
    *accepted = records.size();
}

void TestLoadDifferential::decoderAgreesWithReader()
{
    // Line by line, without files: the decoder against the text stream's
    // decoding followed by the line reader. Lines end in "\n" at data[size].
    const LogProvider reader;
    LineDecoder decoder;
    LogGenerator generator(7, true);
    int accepted = 0;
    int boardsOnBytes = 0;
    for (int i = 0; i < 300000; ++i) {
        QByteArray line = generator.nextLine().toUtf8();
        if (i % 2)
            line = mutate(line);
        line.replace('\n', ' ');
        const int size = line.size();
        line += '\n';
        for (const bool terminated : {true, false}) {
            LogMessage fast;
            LogMessage slow;
            fast.type = slow.type = quint8(i % 3);
            int length = -1;
            // Now and then the line crosses the end of a piece of the stream.
            const qint64 offset = i % 5 == 0 ? LineDecoder::streamPieceSize - rng.bounded(size + 1) : 0;
            const LineDecoder::Outcome outcome =
                decoder.decode(line.constData(), size, terminated, offset, &fast, &length);
            const QString text = LineDecoder::text(line.constData(), size, terminated, offset);
            const bool ok = !text.isEmpty() && reader.parseLine(text, &slow);
            const QByteArray context = "line " + QByteArray::number(i) + ": " +
                                       line.toPercentEncoding(" []|{}<>:/\\");
            QVERIFY2((outcome == LineDecoder::Accepted) == ok, context.constData());
            QVERIFY2(outcome != LineDecoder::Empty || text.isEmpty(), context.constData());
            QVERIFY2(length == (outcome == LineDecoder::Empty ? 0 : text.size()),
                     context.constData());
            QVERIFY2(sameRecord(fast, slow), context.constData());
            accepted += ok;
            // The board name the decoder found on the bytes, where it could.
            int knownLength = 0;
            const int known = decoder.boardName(&knownLength);
            if (outcome == LineDecoder::Accepted && known != LineDecoder::boardNotKnown) {
                int expectedLength = 0;
                const int expected = boardNameAt(slow.message, &expectedLength);
                QVERIFY2(known == expected && knownLength == expectedLength, context.constData());
                boardsOnBytes += known >= 0 && knownLength > 0;
            }
        }
    }
    QVERIFY2(boardsOnBytes > 10000, qPrintable(QString::number(boardsOnBytes)));
    // Both outcomes, or the comparison proves little.
    QVERIFY2(accepted > 300000 && accepted < 600000, qPrintable(QString::number(accepted)));
    // A check on the decoding itself: the byte-order mark, unfinished and
    // invalid sequences, and the "\r" rules as a text stream has them.
    const auto hex = [](const QString& s) {
        QStringList units;
        for (const QChar c : s)
            units << QString::number(c.unicode(), 16);
        return units.join(QLatin1Char(' '));
    };
    QCOMPARE(hex(LineDecoder::text("\xef\xbb\xbfx\n", 4, true, 0)), QStringLiteral("feff 78"));
    QCOMPARE(hex(LineDecoder::text("a\xe4\xb8\n", 3, true, 0)), QStringLiteral("61 fffd fffd"));
    QCOMPARE(hex(LineDecoder::text("a\xe4\xb8", 3, false, 0)), QStringLiteral("61"));
    QCOMPARE(hex(LineDecoder::text("a\r\r\n", 3, true, 0)), QStringLiteral("61 d"));
    QCOMPARE(hex(LineDecoder::text("a\r\xe4", 3, false, 0)), QStringLiteral("61"));
    // A mark opening a piece of the stream goes as long as the file's rule says.
    const qint64 beforePiece = LineDecoder::streamPieceSize - 1;
    const auto drops = [](qint64) { return true; };
    const auto keeps = [](qint64) { return false; };
    QCOMPARE(hex(LineDecoder::text("a\xef\xbb\xbf" "b\n", 5, true, beforePiece, drops)),
             QStringLiteral("61 62"));
    QCOMPARE(hex(LineDecoder::text("a\xef\xbb\xbf" "b\n", 5, true, beforePiece, keeps)),
             QStringLiteral("61 feff 62"));
    QCOMPARE(hex(LineDecoder::text("a\xef\xbb\xbf" "b\n", 5, true, beforePiece - 3, drops)),
             QStringLiteral("61 feff 62"));
    // A line that opens a piece with a mark: a record either way, one
    // character shorter when the mark goes.
    const QByteArray opening = "\xef\xbb\xbf[info]|1|{23/11/28 09:41:07.512347}x\n";
    for (const bool dropped : {true, false}) {
        LineDecoder marked;
        marked.setMarkRule([dropped](qint64) { return dropped; });
        LogMessage msg;
        int length = 0;
        QCOMPARE(marked.decode(opening.constData(), opening.size() - 1, true,
                               LineDecoder::streamPieceSize, &msg, &length),
                 LineDecoder::Accepted);
        QCOMPARE(length, opening.size() - (dropped ? 4 : 3));
        QCOMPARE(msg.message, QStringLiteral("x"));
    }
}

void TestLoadDifferential::decoderSharesSourceNames()
{
    // Every name of both libraries' source files in one log, in no order:
    // each name is held once, however the names follow one another.
    const SourceFileLists lists;
    const QStringList names = lists.camera() + lists.board();
    LineDecoder decoder;
    QHash<QString, const QChar*> held;
    for (int i = 0; i < 20000; ++i) {
        const QString& name = names.at(i % 7 == 0 ? i % names.size() : rng.bounded(names.size()));
        const QByteArray line = "[info]|1|{23/11/28 09:41:07.512347}<" + name.toLatin1() + ":12>x\n";
        LogMessage msg;
        int length = 0;
        QCOMPARE(decoder.decode(line.constData(), line.size() - 1, true, 0, &msg, &length),
                 LineDecoder::Accepted);
        QCOMPARE(msg.sourceFile, name);
        const QChar* const data = held.value(name, msg.sourceFile.constData());
        QVERIFY2(msg.sourceFile.constData() == data, qPrintable(name));
        held.insert(name, data);
    }
    QCOMPARE(held.size(), names.size());
}

void TestLoadDifferential::loaderAgrees_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("lines");
    QTest::addColumn<qint64>("blockSize");

    const int mutated = qMax(1000, qEnvironmentVariableIntValue("ZELK_DIFFERENTIAL_LINES"));
    const int mutatedTotal = qEnvironmentVariableIsSet("ZELK_DIFFERENTIAL_LINES") ? mutated : 400000;
    QTest::newRow("generated, default blocks") << 0 << 100000 << LoadFileThread::defaultBlockSize;
    QTest::newRow("generated, small blocks") << 0 << 20000 << qint64(4096);
    QTest::newRow("generated with a byte-order mark") << 1 << 20000 << qint64(5000);
    QTest::newRow("generated in UTF-16") << 2 << 5000 << LoadFileThread::defaultBlockSize;
    QTest::newRow("mutated, default blocks") << 3 << mutatedTotal << LoadFileThread::defaultBlockSize;
    QTest::newRow("mutated, tiny blocks") << 3 << 20000 << qint64(97);
    QTest::newRow("random bytes") << 4 << 2000000 << qint64(65536);
    QTest::newRow("random bytes, tiny blocks") << 4 << 100000 << qint64(61);
    QTest::newRow("empty file") << 5 << 0 << qint64(16);
}

void TestLoadDifferential::loaderAgrees()
{
    QFETCH(int, kind);
    QFETCH(int, lines);
    QFETCH(qint64, blockSize);
    int accepted = 0;
    // Broken UTF-8 is read as UTF-8 only when chosen: from its first lines
    // alone it would be read as GB18030.
    Encoding utf8Chosen;
    utf8Chosen.chosen = "UTF-8";
    switch (kind) {
    case 0:
        compareLoads(generatedLines(lines, 11), blockSize, &accepted);
        QCOMPARE(accepted, lines);
        break;
    case 1:
        compareLoads("\xef\xbb\xbf" + generatedLines(lines, 12), blockSize, &accepted);
        QCOMPARE(accepted, lines);
        break;
    case 2: {
        const QString text = QString::fromUtf8(generatedLines(lines, 13));
        QByteArray utf16("\xff\xfe");
        utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        Encoding byMark;
        byMark.expected = "UTF-16LE";
        compareLoads(utf16, blockSize, &accepted, byMark);
        QCOMPARE(accepted, lines);
        break;
    }
    case 3: {
        // In files of 100,000 lines, so that two loads' records fit in memory.
        qint64 total = 0;
        for (int done = 0, seed = 100; done < lines; done += 100000, ++seed) {
            compareLoads(mutatedLines(qMin(100000, lines - done), quint32(seed)), blockSize,
                         &accepted, utf8Chosen);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(accepted > 0);
            total += accepted;
        }
        qDebug("%d mutated lines, %lld records", lines, total);
        break;
    }
    case 4:
        compareLoads(randomBytes(lines, quint32(lines)), blockSize, &accepted, utf8Chosen);
        break;
    default:
        compareLoads(QByteArray(), blockSize, &accepted);
        QCOMPARE(accepted, 0);
        break;
    }
}

void TestLoadDifferential::loaderAgreesOnLongLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("records");

    const int limit = LineDecoder::maxLineLength;
    const QByteArray record = "[info]|1|{23/11/28 09:41:07.512347}<zc_api.cpp:7>";
    // A record whose line has exactly `length` characters, padded with `pad`
    // (one character of pad.size() bytes).
    const auto recordOf = [&record](int length, const QByteArray& pad) {
        return record + pad.repeated(length - record.size());
    };
    const QByteArray first = record + "first\r\n";
    const QByteArray last = record + "last\r\n";
    const QByteArray cjk = "\xe6\x89\x93";

    QTest::newRow("limit, CR LF") << first + recordOf(limit, "x") + "\r\n" + last << 3;
    QTest::newRow("limit plus one, CR LF") << first + recordOf(limit + 1, "x") + "\r\n" + last << 2;
    QTest::newRow("limit plus two, CR LF") << first + recordOf(limit + 2, "x") + "\r\n" + last << 2;
    QTest::newRow("limit, LF") << first + recordOf(limit, "x") + "\n" + last << 3;
    QTest::newRow("limit plus one, LF") << first + recordOf(limit + 1, "x") + "\n" + last << 2;
    QTest::newRow("limit, at the end") << first + recordOf(limit, "x") << 2;
    QTest::newRow("limit plus one, at the end") << first + recordOf(limit + 1, "x") << 1;
    QTest::newRow("limit, at the end with CR") << first + recordOf(limit, "x") + "\r" << 2;
    QTest::newRow("Chinese, limit") << first + recordOf(limit, cjk) + "\r\n" + last << 3;
    QTest::newRow("Chinese, limit plus one") << first + recordOf(limit + 1, cjk) + "\r\n" + last << 2;
    QTest::newRow("far too long first") << QByteArray(4 * limit, 'a') + "\n" + first + last << 2;
    QTest::newRow("far too long between")
        << first + QByteArray(3 * limit + 5, '[') + "\r\n" + last << 2;
    QTest::newRow("far too long at the end") << first + QByteArray(4 * limit, 'a') << 1;

    // A byte-order mark where one of the stream's pieces begins: the stream
    // drops it until it has decoded a character outside plain ASCII.
    const QByteArray mark = "\xef\xbb\xbf";
    const int piece = LineDecoder::streamPieceSize;
    const auto markAt = [&](const QByteArray& before, qint64 at) {
        const QByteArray head = before + record;
        return head + QByteArray(int(at - head.size()), 'x') + mark + "tail\r\n" + last;
    };
    QTest::newRow("mark at a piece start, in a message") << markAt(first, piece) << 3;
    QTest::newRow("mark at the second piece start") << markAt(first, 2 * piece) << 3;
    QTest::newRow("mark at a piece start, after Chinese")
        << markAt(record + cjk + "\r\n", piece) << 3;
    QTest::newRow("mark at a piece start, behind a split character")
        << markAt(first, piece + 1).replace(piece - 2, 3, cjk) << 3;
    {
        const QByteArray filler = first + QByteArray(piece - first.size() - 2, 'x') + "\r\n";
        QTest::newRow("mark opening a line at a piece start")
            << filler + mark + record + "x\r\n" + mark + "\r\n" + last << 3;
    }

    // Invalid and unfinished UTF-8 where the stream's pieces meet: the stream
    // reads it differently from the same bytes within one piece.
    const QByteArray invalid = "\xe9\x87~\xe4\xb8\xff\xe5\xa5\xbd\xe9\x87\xe9";
    for (int shift = 0; shift < invalid.size(); ++shift) {
        const int pad = LineDecoder::streamPieceSize - first.size() - record.size() - shift;
        QTest::newRow(qPrintable(QStringLiteral("invalid bytes across a piece end, shift %1").arg(shift)))
            << first + record + QByteArray(pad, 'x') + invalid + "\r\n" + last << 3;
    }
}

void TestLoadDifferential::loaderAgreesOnLongLines()
{
    QFETCH(QByteArray, content);
    QFETCH(int, records);
    Encoding utf8Chosen;
    utf8Chosen.chosen = "UTF-8";
    for (const qint64 blockSize : {LoadFileThread::defaultBlockSize, qint64(100000)}) {
        int accepted = 0;
        compareLoads(content, blockSize, &accepted, utf8Chosen);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(accepted, records);
    }
}

void TestLoadDifferential::loaderAgreesInEncodings_data()
{
    QTest::addColumn<QByteArray>("written");   // the encoding the file is written in
    QTest::addColumn<QByteArray>("chosen");    // empty: the loader decides
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("expected");  // the encoding it must read in
    QTest::addColumn<int>("kind");             // generated, mutated, random bytes, marked
    QTest::addColumn<int>("lines");
    QTest::addColumn<qint64>("blockSize");

    const qint64 normal = LoadFileThread::defaultBlockSize;
    QTest::newRow("GB18030 detected under a UTF-8 system")
        << QByteArray("GB18030") << QByteArray() << QByteArray("UTF-8") << QByteArray("GB18030")
        << 0 << 30000 << qint64(4096);
    QTest::newRow("GB18030 chosen, mutated") << QByteArray("GB18030") << QByteArray("GB18030")
                                             << QByteArray("UTF-8") << QByteArray("GB18030") << 1
                                             << 40000 << normal;
    QTest::newRow("GB18030 chosen, mutated, tiny blocks")
        << QByteArray("GB18030") << QByteArray("GB18030") << QByteArray("UTF-8")
        << QByteArray("GB18030") << 1 << 4000 << qint64(97);
    QTest::newRow("GB18030 detected, random bytes")
        << QByteArray("GB18030") << QByteArray() << QByteArray("UTF-8") << QByteArray("GB18030")
        << 2 << 1000000 << qint64(65536);
    QTest::newRow("GB18030 chosen over a UTF-8 mark")
        << QByteArray("GB18030") << QByteArray("GB18030") << QByteArray("UTF-8")
        << QByteArray("GB18030") << 3 << 5000 << qint64(4096);
    QTest::newRow("GBK as the system's encoding")
        << QByteArray("GBK") << QByteArray() << QByteArray("GBK") << QByteArray("GBK") << 0
        << 20000 << normal;
    QTest::newRow("Big5 chosen, mutated") << QByteArray("Big5") << QByteArray("Big5")
                                          << QByteArray("UTF-8") << QByteArray("Big5") << 1
                                          << 50000 << qint64(5000);
    QTest::newRow("Big5 as the system's encoding, random bytes")
        << QByteArray("Big5") << QByteArray() << QByteArray("Big5") << QByteArray("Big5") << 2
        << 500000 << qint64(65536);
    QTest::newRow("ISO-8859-1 chosen, random bytes")
        << QByteArray("ISO-8859-1") << QByteArray("ISO-8859-1") << QByteArray("UTF-8")
        << QByteArray("ISO-8859-1") << 2 << 500000 << qint64(65536);
    QTest::newRow("UTF-16LE chosen") << QByteArray("UTF-16LE") << QByteArray("UTF-16LE")
                                     << QByteArray("UTF-8") << QByteArray("UTF-16LE") << 0 << 5000
                                     << normal;
    QTest::newRow("UTF-16BE chosen") << QByteArray("UTF-16BE") << QByteArray("UTF-16BE")
                                     << QByteArray("UTF-8") << QByteArray("UTF-16BE") << 0 << 5000
                                     << normal;
    QTest::newRow("UTF-8 detected under a GB18030 system")
        << QByteArray("UTF-8") << QByteArray() << QByteArray("GB18030") << QByteArray("UTF-8")
        << 0 << 20000 << qint64(4096);
    QTest::newRow("UTF-8 chosen, mutated") << QByteArray("UTF-8") << QByteArray("UTF-8")
                                           << QByteArray("GB18030") << QByteArray("UTF-8") << 1
                                           << 50000 << qint64(5000);
}

void TestLoadDifferential::loaderAgreesInEncodings()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, expected);
    QFETCH(int, kind);
    QFETCH(int, lines);
    QFETCH(qint64, blockSize);
    QTextCodec* const codec = QTextCodec::codecForName(written);
    QVERIFY(codec);
    const Encoding encoding{chosen, locale, expected};
    int accepted = 0;
    switch (kind) {
    case 0:
        compareLoads(encodedLines(lines, 21, codec), blockSize, &accepted, encoding);
        QCOMPARE(accepted, lines);
        break;
    case 1:
        compareLoads(mutatedLines(lines, 22, codec), blockSize, &accepted, encoding);
        QVERIFY(accepted > lines / 2);
        break;
    case 2:
        compareLoads(randomBytes(lines, quint32(lines + 1)), blockSize, &accepted, encoding);
        QVERIFY(accepted >= 1);
        break;
    default:
        // The mark's bytes read as GB18030 may take the first line's "[" with them.
        compareLoads("\xef\xbb\xbf" + encodedLines(lines, 23, codec), blockSize, &accepted,
                     encoding);
        QVERIFY(accepted >= lines - 1);
        break;
    }
}

void TestLoadDifferential::detectsEncoding_data()
{
    QTest::addColumn<QByteArray>("sample");
    QTest::addColumn<bool>("wholeFile");
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray utf8 = "[info]|1|{23/11/28 09:41:07.512347}\xe6\x89\x93\xe5\xbc\x80\n";
    const QByteArray gb = "[info]|1|{23/11/28 09:41:07.512347}\xb4\xf2\xbf\xaa\n";
    const auto row = [](const char* name, const QByteArray& sample, bool whole, const char* locale,
                        const char* expected) {
        QTest::newRow(name) << sample << whole << QByteArray(locale) << QByteArray(expected);
    };
    row("empty", QByteArray(), true, "GBK", "UTF-8");
    row("ASCII", "[info]|1|{x}y\n", true, "GBK", "UTF-8");
    row("Chinese in UTF-8", utf8, true, "GBK", "UTF-8");
    row("GBK under a UTF-8 system", gb, true, "UTF-8", "GB18030");
    row("GBK under a Big5 system", gb, true, "Big5", "Big5");
    row("GBK under a GBK system", gb, false, "GBK", "GBK");
    // Where the sample or the file ends inside a character.
    row("character cut by the sample's end", utf8 + utf8.left(utf8.size() - 2), false, "GBK",
        "UTF-8");
    row("character cut by the file's end", utf8 + utf8.left(utf8.size() - 3), true, "GBK", "UTF-8");
    row("cut character in one long line", utf8.left(utf8.size() - 2), false, "GBK", "UTF-8");
    row("broken partial line behind the sample's lines", utf8 + "ab\xb4\xf2", false, "GBK", "UTF-8");
    row("broken last line of the file", utf8 + "ab\xb4\xf2", true, "GBK", "GBK");
    row("lead byte before ASCII", utf8 + "\xe6\x89x\n", true, "GBK", "GBK");
    row("overlong form", utf8 + "\xc0\x80\n", true, "GBK", "GBK");
    row("overlong three bytes", utf8 + "\xe0\x9f\xbf\n", true, "GBK", "GBK");
    row("surrogate", utf8 + "\xed\xa0\x80\n", true, "GBK", "GBK");
    row("beyond U+10FFFF", utf8 + "\xf4\x90\x80\x80\n", true, "GBK", "GBK");
    row("highest code point", utf8 + "\xf4\x8f\xbf\xbf\n", true, "GBK", "UTF-8");
    row("lone continuation byte", utf8 + "\x80\n", true, "GBK", "GBK");
    // Only the first lines count: GBK behind them is not looked at.
    const QByteArray over = utf8.repeated(FileEncoding::sampleSize / utf8.size() + 1);
    row("GBK behind the sample", over + gb, false, "GBK", "UTF-8");
    const QByteArray under = utf8.repeated(FileEncoding::sampleSize / utf8.size() - 2);
    row("GBK within the sample", under + gb + utf8, false, "GBK", "GBK");
}

void TestLoadDifferential::detectsEncoding()
{
    QFETCH(QByteArray, sample);
    QFETCH(bool, wholeFile);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, expected);
    QTextCodec* const codec = FileEncoding::detect(sample, wholeFile, QTextCodec::codecForName(locale));
    QVERIFY(codec);
    QCOMPARE(codec->name(), QTextCodec::codecForName(expected)->name());
}

void TestLoadDifferential::lastRecordsAgree_data()
{
    // The file, how it is read, the loader's block size and record limit.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<qint64>("blockSize");
    QTest::addColumn<int>("limit");

    // Records with empty lines, lines of a "\r" alone and rejected lines
    // around where the records kept begin, and among them, so that the lines
    // counted from the end hold fewer records than the limit.
    QByteArray edges = generatedLines(150, 31);
    const QByteArray odd[] = {"\n", "\r\n", "not a record\r\n", "\n\n", "[info]|\r\n", "\r\r\n"};
    for (int i = 0; i < 60; ++i)
        edges += odd[i % 6] + generatedLines(1, quint32(40 + i));
    edges += "tail without a record";
    for (const int limit : {1, 59, 60, 61, 100, 149, 150, 209})
        QTest::newRow(qPrintable(QStringLiteral("odd lines at the edge, limit %1").arg(limit)))
            << edges << QByteArray("UTF-8") << qint64(97) << limit;
    QTest::newRow("odd lines at the edge, one block") << edges << QByteArray("UTF-8")
                                                      << LoadFileThread::defaultBlockSize << 100;
    QTest::newRow("a byte-order mark, all but the first record kept")
        << "\xef\xbb\xbf" + generatedLines(300, 32) << QByteArray("UTF-8") << qint64(4096) << 299;
    // Blank and rejected lines, "\r" line ends, a torn last line, broken UTF-8.
    const int mutated = 30000;
    for (const int limit : {700, 15000, 29000})
        QTest::newRow(qPrintable(QStringLiteral("mutated, limit %1").arg(limit)))
            << mutatedLines(mutated, quint32(33 + limit)) << QByteArray("UTF-8") << qint64(4093)
            << limit;
    QTest::newRow("mutated, many pieces of the count")
        << mutatedLines(200000, 34) << QByteArray("UTF-8") << LoadFileThread::defaultBlockSize
        << 120000;
    QTest::newRow("mutated GB18030") << mutatedLines(mutated, 35, QTextCodec::codecForName("GB18030"))
                                     << QByteArray("GB18030") << qint64(5000) << 9000;
}

void TestLoadDifferential::lastRecordsAgree()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, codec);
    QFETCH(qint64, blockSize);
    QFETCH(int, limit);
    const Encoding encoding{codec, codec, codec};
    int accepted = 0;
    compareLoads(content, blockSize, &accepted, encoding, limit);
    QVERIFY(accepted > 0);
}

QTEST_GUILESS_MAIN(TestLoadDifferential)
#include "tst_loaddifferential.moc"

QByteArray TestLoadDifferential::libraryLines(int count, quint32 seed, bool fromCamera,
                                              const LogGenerator::Shape& shape)
{
    LogGenerator generator(seed, fromCamera);
    const SourceFileLists lists;
    generator.setSourceFiles(fromCamera ? lists.camera() : lists.board());
    if (!shape.isDefault())
        generator.setShape(shape);
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += generator.nextLine().toUtf8() + "\r\n";
    return out;
}

QString TestLoadDifferential::writeFile(const QByteArray& content)
{
    const QString fileName = dir.filePath(QStringLiteral("f%1.txt").arg(++files));
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return fileName;
}

void TestLoadDifferential::mergedLoadAgrees_data()
{
    // The files, the encoding each is read in (from its first bytes), the
    // loader's block size and record limit.
    QTest::addColumn<QByteArrayList>("contents");
    QTest::addColumn<QByteArrayList>("codecs");
    QTest::addColumn<qint64>("blockSize");
    QTest::addColumn<int>("limit");

    // Many board names, so that the loader's threads note them in a table.
    LogGenerator::Shape boards;
    boards.boards = 50;
    LogGenerator::Shape unordered = boards;
    unordered.disorder = 5;
    const QByteArray camera = libraryLines(6000, 21, true, boards);
    const QByteArray board = libraryLines(4500, 22, false, boards);
    QTest::newRow("camera and board, overlapping")
        << QByteArrayList{camera, board} << QByteArrayList{"UTF-8", "UTF-8"}
        << LoadFileThread::defaultBlockSize << 1800000;
    QTest::newRow("board first, small blocks")
        << QByteArrayList{board, camera} << QByteArrayList{"UTF-8", "UTF-8"} << qint64(4099)
        << 1800000;
    QTest::newRow("out of order within each file")
        << QByteArrayList{libraryLines(5000, 23, true, unordered),
                          libraryLines(5000, 24, false, unordered)}
        << QByteArrayList{"UTF-8", "UTF-8"} << qint64(8191) << 1800000;
    QTest::newRow("the same file twice: every time equal")
        << QByteArrayList{camera, camera} << QByteArrayList{"UTF-8", "UTF-8"} << qint64(10007)
        << 1800000;
    QTest::newRow("three files, one of no library")
        << QByteArrayList{camera, "no log here\r\n", board}
        << QByteArrayList{"UTF-8", "UTF-8", "UTF-8"} << qint64(65536) << 1800000;
    // The first records of the merged whole are left out, whichever file
    // they come from, with board names first seen among them.
    QTest::newRow("more records than the limit")
        << QByteArrayList{camera, board} << QByteArrayList{"UTF-8", "UTF-8"} << qint64(16384)
        << 7000;
    // One file: the board names a thread notes across its blocks, and only
    // in the block, once the first records are left out.
    QTest::newRow("one file of many boards, small blocks")
        << QByteArrayList{camera} << QByteArrayList{"UTF-8"} << qint64(2039) << 1800000;
    QTest::newRow("one file of many boards, more records than the limit")
        << QByteArrayList{camera} << QByteArrayList{"UTF-8"} << qint64(2039) << 2500;
    const QString text = QString::fromUtf8(libraryLines(3000, 25, false, boards));
    QByteArray utf16("\xff\xfe");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QTest::newRow("a UTF-16 file, read line by line, and a UTF-8 one")
        << QByteArrayList{utf16, camera} << QByteArrayList{"UTF-16LE", "UTF-8"} << qint64(32768)
        << 1800000;
}

void TestLoadDifferential::mergedLoadAgrees()
{
    QFETCH(QByteArrayList, contents);
    QFETCH(QByteArrayList, codecs);
    QFETCH(qint64, blockSize);
    QFETCH(int, limit);

    // Each file by the reference loader, then merged by time: the earliest
    // first record first, of equal times that of the file named first.
    const SourceFileLists lists;
    QStringList names;
    QVector<QVector<LogMessage>> each;
    QStringList unrecognised;
    for (int f = 0; f < contents.size(); ++f) {
        names.append(writeFile(contents.at(f)));
        QVERIFY(!names.constLast().isEmpty());
        const ReferenceLoader::Result result = ReferenceLoader::load(
            names.constLast(), lists.camera(), lists.board(), LineDecoder::maxLineLength,
            QTextCodec::codecForName(codecs.at(f)));
        if (result.library == ReferenceLoader::None)
            unrecognised.append(names.constLast());
        else
            each.append(result.records);
    }
    QVector<LogMessage> expected;
    QVector<int> at(each.size(), 0);
    for (;;) {
        int next = -1;
        for (int f = 0; f < each.size(); ++f) {
            if (at[f] < each[f].size() &&
                (next < 0 || each[f][at[f]].timeCode < each[next][at[next]].timeCode))
                next = f;
        }
        if (next < 0)
            break;
        expected.append(each[next][at[next]++]);
    }
    const int leftOut = qMax(0, expected.size() - limit);
    expected.remove(0, leftOut);

    CollectingLoader loader;
    loader.fileName = names.constFirst();
    loader.mergedFileNames = names.mid(1);
    loader.blockSize = blockSize;
    loader.recordLimit = limit;
    loader.localeCodec = QTextCodec::codecForName("UTF-8");
    loader.start();
    QVERIFY(loader.wait(120000));
    QVERIFY(loader.errorString().isEmpty());
    QCOMPARE(loader.unrecognisedFiles(), unrecognised);
    QCOMPARE(loader.leftOut(), qint64(leftOut));

    QVector<LogMessage> records;
    QSet<QString> seenByLoader;
    QSet<QString> seenByScan;
    for (int b = 0; b < loader.batches.size(); ++b) {
        records += loader.batches.at(b);
        QStringList scanned;
        for (const LogMessage& msg : loader.batches.at(b))
            scanned.append(boardNameOf(msg.message));
        QCOMPARE(newNames(loader.boardNames.at(b), &seenByLoader), newNames(scanned, &seenByScan));
    }
    QCOMPARE(records.size(), expected.size());
    for (int i = 0; i < records.size(); ++i) {
        if (!sameRecord(records.at(i), expected.at(i))) {
            QFAIL(qPrintable(QStringLiteral("record %1:\n  loaded    %2\n  reference %3")
                                 .arg(i)
                                 .arg(fields(records.at(i)), fields(expected.at(i)))));
        }
    }
    // Both libraries, each record with its own.
    QVERIFY(std::any_of(records.cbegin(), records.cend(), [](const LogMessage& m) { return m.fromCamera; }));
    if (contents.size() > 1 && contents.at(0) != contents.at(1))
        QVERIFY(std::any_of(records.cbegin(), records.cend(),
                            [](const LogMessage& m) { return !m.fromCamera; }));
    QVERIFY(!loader.progress.isEmpty());
    QVERIFY(loader.progress.constLast() <= 100);
    QVERIFY(std::is_sorted(loader.progress.cbegin(), loader.progress.cend()));
}
