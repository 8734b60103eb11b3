#include "filefollower.h"
#include "loadfilethread.h"
#include "logmodel.h"
#include "sourcefilelists.h"
#include "testhelpers.h"

#include <QtTest>

#include <cstdio>
#include <memory>

class TestFileFollower : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void followsChanges_data();
    void followsChanges();
    void twoFilesMergeByTime();
    void followsInTheFilesEncoding();
    void lineTooLongIsPassedOver();

private:
    // Loads the files for following, as the window does, and follows them.
    void loadAndFollow(const QStringList& paths, bool pollOnly = false,
                       QTextCodec* locale = nullptr);
    QStringList modelMessages() const;

    QTemporaryDir dir;
    std::unique_ptr<FileFollower> follower;
    QStringList notes;
    int fileCount = 0;
};

namespace {

// Record n of a camera log, n milliseconds after the first, its message "m<n>",
// with its line end; `offsetMs` moves its time (another file's records in between).
QByteArray line(int n, int offsetMs = 0, const char* prefix = "m")
{
    static const QString source = SourceFileLists().camera().constFirst();
    const qint64 micros = qint64(n) * 2000 + qint64(offsetMs) * 1000;
    return QStringLiteral("[info]|4120|{23/11/28 09:%1:%2.%3}<%4:88>%5%6\r\n")
        .arg(int(micros / 60000000), 2, 10, QLatin1Char('0'))
        .arg(int(micros / 1000000 % 60), 2, 10, QLatin1Char('0'))
        .arg(int(micros % 1000000), 6, 10, QLatin1Char('0'))
        .arg(source, QLatin1String(prefix))
        .arg(n)
        .toUtf8();
}

void append(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    QVERIFY(out.open(QIODevice::Append));
    QCOMPARE(out.write(bytes), qint64(bytes.size()));
}

} // namespace

void TestFileFollower::init()
{
    logModel()->clear();
    notes.clear();
    follower.reset(new FileFollower(logModel()));
    connect(follower.get(), &FileFollower::truncated, this, [this](const QString& name) {
        notes.append(QStringLiteral("truncated ") + QFileInfo(name).fileName());
    });
    connect(follower.get(), &FileFollower::replaced, this, [this](const QString& name) {
        notes.append(QStringLiteral("replaced ") + QFileInfo(name).fileName());
    });
    connect(follower.get(), &FileFollower::vanished, this, [this](const QString& name) {
        notes.append(QStringLiteral("vanished ") + QFileInfo(name).fileName());
    });
}

void TestFileFollower::cleanup()
{
    follower.reset();
    QCoreApplication::sendPostedEvents();
}

void TestFileFollower::loadAndFollow(const QStringList& paths, bool pollOnly, QTextCodec* locale)
{
    LoadFileThread loader;
    loader.forFollowing = true;
    loader.fileName = paths.constFirst();
    loader.mergedFileNames = paths.mid(1);
    if (locale)
        loader.localeCodec = locale;
    QVERIFY(runToEnd(loader, 20000));
    QCOMPARE(loader.followStarts().size(), paths.size());
    follower->setPollOnly(pollOnly);
    follower->follow(loader.followStarts());
}

QStringList TestFileFollower::modelMessages() const
{
    QStringList messages;
    for (const LogMessage& msg : logModel()->messages())
        messages.append(msg.message);
    return messages;
}

void TestFileFollower::followsChanges_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("pollOnly");
    QTest::addColumn<QString>("expectedNotes");

    // The file starts with three lines and is loaded. Then, step by step:
    // wN appends N lines; p appends the first half of the next line, f its
    // rest with the line end; t truncates the file to nothing; r renames it
    // away and creates a new file at its path; x puts a new file over it in
    // one rename; d deletes it; s stops following; n waits for the next
    // note of the follower; c waits until the model
    // holds every line expected so far and compares it whole.
    QTest::newRow("appended") << "w5 c w1500 c" << false << "";
    QTest::newRow("appended, polled") << "w5 c w1500 c" << true << "";
    QTest::newRow("last line waits for its end") << "w1 p c f c" << false << "";
    QTest::newRow("last line torn at load") << "p c f w1 c" << false << "";
    QTest::newRow("truncated") << "w2 c t w3 c" << false << "truncated f.txt";
    QTest::newRow("truncated, torn line dropped") << "w2 p c t w3 c" << false << "truncated f.txt";
    QTest::newRow("rotated, lines before it read") << "w2 r w3 c" << false << "replaced f.txt";
    QTest::newRow("rotated twice, polled")
        << "w1 r w2 c r w2 c" << true << "replaced f.txt,replaced f.txt";
    QTest::newRow("replaced in one rename") << "w2 c x n w3 c" << false << "replaced f.txt";
    QTest::newRow("truncated, then written") << "w2 c t n w3 c" << false << "truncated f.txt";
    QTest::newRow("rotated, then written") << "w2 c r n w3 c" << false << "replaced f.txt";
    QTest::newRow("vanished") << "w2 c d" << false << "vanished f.txt";
    QTest::newRow("stopped") << "w2 c s" << false << "";
}

void TestFileFollower::followsChanges()
{
    QFETCH(QString, script);
    QFETCH(bool, pollOnly);
    QFETCH(QString, expectedNotes);

    QDir(dir.path()).mkdir(QString::number(++fileCount));
    const QString path = dir.filePath(QStringLiteral("%1/f.txt").arg(fileCount));
    int next = 0;
    QStringList expected;
    QByteArray pending; // the half line written last
    const auto writeLines = [&](const QString& file, int count) {
        QByteArray bytes;
        for (int i = 0; i < count; ++i, ++next) {
            bytes += line(next);
            expected.append(QStringLiteral("m%1").arg(next));
        }
        append(file, bytes);
    };
    const auto writeHalf = [&] {
        const QByteArray whole = line(next);
        append(path, whole.left(whole.size() / 2));
        pending = whole.mid(whole.size() / 2);
    };
    writeLines(path, 3);
    QStringList steps = script.split(QLatin1Char(' '));
    // A torn last line at load is written before it.
    if (steps.constFirst() == QLatin1String("p")) {
        writeHalf();
        steps.removeFirst();
    }
    loadAndFollow(QStringList(path), pollOnly);
    QCOMPARE(modelMessages(), expected);

    bool followed = true;
    int seen = 0;
    for (const QString& step : qAsConst(steps)) {
        const QChar op = step.at(0);
        if (op == QLatin1Char('w')) {
            writeLines(path, step.mid(1).toInt());
        } else if (op == QLatin1Char('p')) {
            writeHalf();
        } else if (op == QLatin1Char('f')) {
            append(path, pending);
            expected.append(QStringLiteral("m%1").arg(next++));
        } else if (op == QLatin1Char('t')) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(0));
            // The half line before the cut is gone with it.
            if (!pending.isEmpty())
                ++next;
            pending.clear();
        } else if (op == QLatin1Char('r')) {
            QFile::remove(path + QStringLiteral(".1"));
            QVERIFY(QFile::rename(path, path + QStringLiteral(".1")));
            append(path, QByteArray());
        } else if (op == QLatin1Char('x')) {
            const QString fresh = path + QStringLiteral(".new");
            append(fresh, QByteArray());
            QVERIFY(::rename(QFile::encodeName(fresh).constData(),
                             QFile::encodeName(path).constData()) == 0);
        } else if (op == QLatin1Char('d')) {
            QVERIFY(QFile::remove(path));
            QTRY_COMPARE_WITH_TIMEOUT(follower->followedFiles(), QStringList(), 5000);
            followed = false;
        } else if (op == QLatin1Char('s')) {
            follower->stop();
            followed = false;
        } else if (op == QLatin1Char('n')) {
            QTRY_VERIFY_WITH_TIMEOUT(notes.size() > seen, 5000);
            seen = notes.size();
        } else if (op == QLatin1Char('c')) {
            QTRY_COMPARE_WITH_TIMEOUT(logModel()->rowCount(), expected.size(), 5000);
            QCOMPARE(modelMessages(), expected);
        }
    }
    if (!followed) {
        // Lines written to the path now reach no table.
        const QStringList before = expected;
        writeLines(path, 2);
        expected = before;
        QTest::qWait(FileFollower::pollMs + 2 * FileFollower::gatherMs);
    } else {
        // Nothing comes twice: wait for rounds that would read it again.
        QTest::qWait(2 * FileFollower::gatherMs);
        append(path, QByteArray());
        QTest::qWait(FileFollower::pollMs + 2 * FileFollower::gatherMs);
    }
    QCOMPARE(modelMessages(), expected);
    QCOMPARE(notes.join(QLatin1Char(',')), expectedNotes);
    // A still local file costs no poll.
    QCOMPARE(follower->isPolling(), pollOnly && followed);
    // Records from the file need no save before they go.
    QVERIFY(!logModel()->holdsUnsavedRecords());
}

void TestFileFollower::twoFilesMergeByTime()
{
    const QString first = dir.filePath(QStringLiteral("a.txt"));
    const QString second = dir.filePath(QStringLiteral("b.txt"));
    append(first, line(0, 0, "a") + line(1, 0, "a"));
    append(second, line(0, 1, "b") + line(1, 1, "b"));
    loadAndFollow({first, second});
    // Both files' lines come in one round of the follower; the table has them by time.
    QByteArray toFirst;
    QByteArray toSecond;
    QStringList expected = {"a0", "b0", "a1", "b1"};
    for (int n = 2; n < 1200; ++n) {
        toFirst += line(n, 0, "a");
        toSecond += line(n, 1, "b");
        expected << QStringLiteral("a%1").arg(n) << QStringLiteral("b%1").arg(n);
    }
    append(second, toSecond);
    append(first, toFirst);
    QTRY_COMPARE_WITH_TIMEOUT(logModel()->rowCount(), expected.size(), 5000);
    QCOMPARE(modelMessages(), expected);
}

void TestFileFollower::followsInTheFilesEncoding()
{
    QTextCodec* gb = QTextCodec::codecForName("GB18030");
    QVERIFY(gb);
    const QString path = dir.filePath(QStringLiteral("gb.txt"));
    const QString chinese = QStringLiteral("采集卡初始化完成");
    const auto gbLine = [&](int n) {
        return gb->fromUnicode(
            QString::fromUtf8(line(n, 0, ""))
                .replace(QLatin1String("88>"), QStringLiteral("88>%1 ").arg(chinese)));
    };
    append(path, gbLine(0));
    loadAndFollow(QStringList(path), false, gb);
    append(path, gbLine(1) + gbLine(2));
    QTRY_COMPARE_WITH_TIMEOUT(logModel()->rowCount(), 3, 5000);
    QCOMPARE(modelMessages(),
             QStringList({chinese + QStringLiteral(" 0"), chinese + QStringLiteral(" 1"),
                          chinese + QStringLiteral(" 2")}));
}

void TestFileFollower::lineTooLongIsPassedOver()
{
    const QString path = dir.filePath(QStringLiteral("long.txt"));
    append(path, line(0));
    loadAndFollow(QStringList(path));
    // Written in pieces, so that rounds see it unfinished and past the limit.
    QByteArray huge = line(1);
    huge.insert(huge.indexOf("m1"), QByteArray(LineDecoder::maxLineBytes + 10, 'x'));
    const int half = huge.size() / 2;
    append(path, huge.left(half));
    QTest::qWait(3 * FileFollower::gatherMs);
    append(path, huge.mid(half) + line(2));
    QTRY_COMPARE_WITH_TIMEOUT(logModel()->rowCount(), 2, 5000);
    QCOMPARE(modelMessages(), QStringList({"m0", "m2"}));
}

QTEST_GUILESS_MAIN(TestFileFollower)
#include "tst_filefollower.moc"
