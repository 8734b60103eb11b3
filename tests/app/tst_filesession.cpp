#include "filesession.h"
#include "logmodel.h"
#include "recentfiles.h"
#include "testhelpers.h"
#include "testsettings.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextCodec>
#include <QtTest>

// The end of a load as FileSession tells it, each case a report as a loader
// would hand it over: no file is read or written.
class TestFileSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void endOfLoad_data();
    void endOfLoad();
    void archiveNotes_data();
    void archiveNotes();

private:
    TestSettings settings;
};

namespace {

// Starts at the root directory so that the names are absolute on every platform: "a.txt" becomes
// /logs/a.txt on Unix and gets a drive in front on Windows.
QString path(const char* name)
{
    return QDir::rootPath() + QStringLiteral("logs/") + QString::fromLatin1(name);
}

// The same path as messages print it, with backslashes on Windows. The expected texts use this
// form, while the recent files are compared in the path() form.
QString shown(const char* name)
{
    return QDir::toNativeSeparators(path(name));
}

void addRecords(int count)
{
    QVector<LogMessage> batch;
    for (int i = 0; i < count; ++i) {
        LogMessage msg;
        // The index is widened before the multiplication, so the offset is computed in 64 bits.
        // Times rise with the index: the third record lies 2000 after the base.
        msg.timeCode = timedRecordsBase + quint64(i) * 1000;
        msg.message = QStringLiteral("record %1").arg(i);
        batch.append(msg);
    }
    logModel()->addLogMessages(batch);
}

}  // namespace

void TestFileSession::archiveNotes_data()
{
    // notes: "name:fate:kept bytes:reason" (fate d, e, l or c); status: the
    // status message after a load with records; box: the text of the box
    // after a load without.
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QStringList>("unrecognised");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("box");

    const QString damaged = QString::fromUtf8("%1 已损坏，只读取了损坏之前的 4096 字节（truncated gzip input）")
                                .arg(shown("a.txt.gz"));
    QTest::newRow("damaged stream, the records before it shown")
        << QStringList{path("a.txt.gz") + ":d:4096:truncated gzip input"} << QStringList() << 5 << damaged
        << QString();
    QTest::newRow("encrypted and hostile members beside a member that is no log")
        << QStringList{path("l.zip/c.txt") + ":e::", path("l.zip/bomb.txt") + ":c::"}
        << QStringList{path("l.zip/readme.md")} << 2
        << QString::fromUtf8("未从这些文件中获取到日志，请核对文件格式：%1；%2 已加密，未读取；%3 解压后过大，可能是恶意文件，未读取")
               .arg(shown("l.zip/readme.md"), shown("l.zip/c.txt"), shown("l.zip/bomb.txt"))
        << QString();
    QTest::newRow("nothing but a member too large")
        << QStringList{path("a.txt.xz") + ":l::"} << QStringList() << 0 << QString()
        << QString::fromUtf8("提示|未从文件中获取到日志，请核对文件格式！\n%1\n%1 解压后过大，可能是恶意文件，未读取")
               .arg(shown("a.txt.xz"));
}

void TestFileSession::archiveNotes()
{
    QFETCH(QStringList, notes);
    QFETCH(QStringList, unrecognised);
    QFETCH(int, records);

    QMainWindow window;
    FileSession session(&window, logModel());
    addRecords(records);
    LoadFileThread::Report report;
    report.fileNames = QStringList(notes.constFirst().section(QLatin1Char(':'), 0, 0).section(QLatin1Char('/'), 0, 2));
    report.unrecognisedFiles = unrecognised;
    report.codec = QTextCodec::codecForName("UTF-8");
    for (const QString& note : notes) {
        const QStringList fields = note.split(QLatin1Char(':'));
        const QString fates = QStringLiteral("wdelc");
        report.archiveNotes.append({fields.at(0), ArchiveReader::Fate(fates.indexOf(fields.at(1))),
                                    fields.at(2).toLongLong(), fields.at(3)});
    }
    QString box;
    {
        QObject watch;
        onNextModal(&watch, [&](QWidget* modal) {
            auto* shownBox = qobject_cast<QMessageBox*>(modal);
            QVERIFY(shownBox);
            box = shownBox->windowTitle() + QLatin1Char('|') + shownBox->text();
            shownBox->button(QMessageBox::Ok)->click();
        });
        session.endLoad(report);
    }
    QTEST(window.statusBar()->currentMessage(), "status");
    QTEST(box, "box");
}

void TestFileSession::initTestCase()
{
    registerLogMessageTypes();
}

// Qt Test calls this before each data row, so no row sees the records or settings of the one
// before.
void TestFileSession::init()
{
    settings.reset();
    logModel()->clear();
}

void TestFileSession::endOfLoad_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("failedFile");
    QTest::addColumn<QStringList>("unrecognised");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<qint64>("leftOut");
    QTest::addColumn<bool>("shrank");
    // Records in the model when the load ends.
    QTest::addColumn<int>("records");
    // The encoding of a load before this one (empty: none), and a message
    // another part of the window shows after it.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("status");
    // "title|text" of the box that ends the load, empty: none.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("encodingShown");
    QTest::addColumn<QStringList>("recent");

    const QStringList one{path("a.txt")};
    const QStringList three{path("a.txt"), path("b.txt"), path("c.txt")};
    const QByteArray utf8("UTF-8");
    // Title and text are joined by "|" just as the watch in endOfLoad() joins them. The last line
    // is the failure text of the rows that use this, so the two must be changed together.
    const QString cannotOpen = QString::fromUtf8("错误|无法打开日志文件：%1\nNo such file");
    const QString nothing = QString::fromUtf8("提示|未从文件中获取到日志，请核对文件格式！\n");

    // The box names b.txt, the file that failed, and not the first of the three. A failed load
    // enters none of its files in the recent list.
    QTest::newRow("failed") << three << "No such file" << path("b.txt") << QStringList()
                            << QByteArray() << qint64(0) << false << 0 << QByteArray() << QString()
                            << QString() << cannotOpen.arg(shown("b.txt")) << QString()
                            << QStringList();
    QTest::newRow("failed, no name: the first file")
        << three << "No such file" << QString() << QStringList() << QByteArray() << qint64(0)
        << false << 0 << QByteArray() << QString() << QString() << cannotOpen.arg(shown("a.txt"))
        << QString() << QStringList();
    // No failure but no records either: the box lists all the files, one to a line. The codec is
    // set, yet no encoding is shown and the recent list stays empty.
    QTest::newRow("empty") << three << QString() << QString() << QStringList() << utf8 << qint64(0)
                           << false << 0 << QByteArray() << QString() << QString()
                           << nothing + QStringList{shown("a.txt"), shown("b.txt"), shown("c.txt")}
                                            .join(QLatin1Char('\n'))
                           << QString() << QStringList();
    // The records column also serves as the report's limit, so the 3 there gives both the "3条" of
    // the limit and the "3条" of the records kept.
    QTest::newRow("over the limit")
        << one << QString() << QString() << QStringList() << utf8 << qint64(1500) << false << 3
        << QByteArray() << QString()
        << QString::fromUtf8("文件中的日志超过3条的上限，只加载了最后3条，开头的1500条未加载")
        << QString() << QString() << one;
    // One file gave records, which is enough for a status message instead of a box, and for all
    // three names to become recent files, the unrecognised ones included.
    QTest::newRow("unrecognised files")
        << three << QString() << QString() << QStringList{path("b.txt"), path("c.txt")} << utf8
        << qint64(0) << false << 2 << QByteArray() << QString()
        << QString::fromUtf8("未从这些文件中获取到日志，请核对文件格式：%1，%2")
               .arg(shown("b.txt"), shown("c.txt"))
        << QString() << QString() << three;
    QTest::newRow("another encoding")
        << one << QString() << QString() << QStringList() << QByteArray("GB18030") << qint64(0)
        << false << 1 << QByteArray() << QString() << QString::fromUtf8("文件编码：GB18030")
        << QString() << "GB18030" << one;
    // The earlier Big5 load leaves its message in the status bar. A UTF-8 load has nothing to
    // announce, so the empty status expected here means that the old message was taken away.
    QTest::newRow("UTF-8 after another encoding")
        << one << QString() << QString() << QStringList() << utf8 << qint64(0) << false << 1
        << QByteArray("Big5") << QString() << QString() << QString() << QString() << one;
    // As above, but "other" has replaced the Big5 message by then. It doesn't belong to the
    // session, so the end of the load must leave it standing.
    QTest::newRow("UTF-8 after another encoding, another message meanwhile")
        << one << QString() << QString() << QStringList() << utf8 << qint64(0) << false << 1
        << QByteArray("Big5") << "other" << "other" << QString() << QString() << one;
    // Both the change of the file and GB18030 could be told here. The status bar has room for one
    // message and the change wins; the encoding still goes out through encodingShown.
    QTest::newRow("file shrank")
        << one << QString() << QString() << QStringList() << QByteArray("GB18030") << qint64(0)
        << true << 1 << QByteArray() << QString() << QString::fromUtf8("文件在读取时已改变")
        << QString() << "GB18030" << one;
}

void TestFileSession::endOfLoad()
{
    QFETCH(QStringList, files);
    QFETCH(QString, failure);
    QFETCH(QString, failedFile);
    QFETCH(QStringList, unrecognised);
    QFETCH(QByteArray, codec);
    QFETCH(qint64, leftOut);
    QFETCH(bool, shrank);
    QFETCH(int, records);
    QFETCH(QByteArray, before);
    QFETCH(QString, meanwhile);

    QMainWindow window;
    FileSession session(&window, logModel());
    // The status check makes sure that the earlier load did leave a message, otherwise the rows
    // about removing it would pass without testing anything. Its record is cleared so that only
    // the row's own count remains.
    if (!before.isEmpty()) {
        LoadFileThread::Report earlier;
        earlier.fileNames = files;
        earlier.codec = QTextCodec::codecForName(before);
        addRecords(1);
        session.endLoad(earlier);
        QVERIFY(!window.statusBar()->currentMessage().isEmpty());
        logModel()->clear();
    }
    if (!meanwhile.isEmpty())
        window.statusBar()->showMessage(meanwhile);
    addRecords(records);
    RecentFiles::clear();

    LoadFileThread::Report report;
    report.fileNames = files;
    report.failure = failure;
    report.failedFileName = failedFile;
    report.unrecognisedFiles = unrecognised;
    report.codec = codec.isEmpty() ? nullptr : QTextCodec::codecForName(codec);
    // codecForName() returns null for a name Qt doesn't know. Without this check such a row would
    // silently run as one without a codec.
    QVERIFY(codec.isEmpty() || report.codec);
    report.leftOut = leftOut;
    report.recordLimit = records;
    report.fileShrank = shrank;

    // The spies start after the earlier load, so the counts of one below cover only the load under
    // test.
    QSignalSpy loading(&session, &FileSession::loadingChanged);
    QSignalSpy encoding(&session, &FileSession::encodingShown);
    QString box;
    bool parented = false;
    {
        // The block ends the watch's life right after endLoad(), so a row without a box leaves no
        // watch behind to catch a later dialog.
        QObject watch;
        onNextModal(&watch, [&](QWidget* modal) {
            auto* shownBox = qobject_cast<QMessageBox*>(modal);
            QVERIFY(shownBox);
            parented = shownBox->parentWidget() == &window;
            box = shownBox->windowTitle() + QLatin1Char('|') + shownBox->text();
            shownBox->button(QMessageBox::Ok)->click();
        });
        session.endLoad(report);
    }
    QTEST(window.statusBar()->currentMessage(), "status");
    QTEST(box, "box");
    // The flag stays false when no box came, so this single comparison covers both cases: a box
    // must belong to the window, and no box leaves nothing to check.
    QCOMPARE(parented, !box.isEmpty());
    QCOMPARE(loading.count(), 1);
    QCOMPARE(loading.at(0).at(0).toBool(), false);
    QCOMPARE(encoding.count(), 1);
    QTEST(encoding.at(0).at(0).toString(), "encodingShown");
    QTEST(RecentFiles::files(), "recent");
    // Reopening depends on the codec alone, not on records: it is enabled in the "empty" row too,
    // and disabled in both failed ones.
    QCOMPARE(session.reopenEncodingAction()->isEnabled(), report.codec != nullptr);
    // The session's name for the encoding is set for UTF-8 as well, where the encodingShown signal
    // carries an empty text.
    QCOMPARE(session.encodingName(), QString::fromLatin1(codec));
    // The records came from files: nothing to ask before they go.
    QVERIFY(!logModel()->holdsUnsavedRecords());
    logModel()->clear();
}

QTEST_MAIN(TestFileSession)
#include "tst_filesession.moc"
