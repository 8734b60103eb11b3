#include "appsettings.h"
#include "archivepacker.h"
#include "connectiondialog.h"
#include "filefollower.h"
#include "logmodel.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include <QtTest>
#include <QtWidgets>

class TestFollowFile : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void followsTheOpenedFile();
    void settingPausesAndIsRemembered();
    void utf16FileIsNotFollowed();
    void compressedFileIsNotFollowed();
    void connectingEndsFollowing();

private:
    // Opens the window (with the setting as given, unless null) and loads path.
    void openAndLoad(const QString& path, const QVariant& setting = QVariant());
    QString writeRecords(int from, int count);

    QTemporaryDir dir;
    MainWindowFixture fixture;
    QString path;
    int files = 0;
};

namespace {

QByteArray record(int i)
{
    return QStringLiteral("[info]|3|{23/11/28 09:%1:%2.000000}<zc_api.cpp:1>line %3\r\n")
        .arg(i / 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(i)
        .toUtf8();
}

QStringList modelMessages()
{
    QStringList messages;
    for (const LogMessage& msg : logModel()->messages())
        messages.append(msg.message);
    return messages;
}

QStringList lines(int from, int to)
{
    QStringList expected;
    for (int i = from; i < to; ++i)
        expected.append(QStringLiteral("line %1").arg(i));
    return expected;
}

} // namespace

void TestFollowFile::cleanup()
{
    fixture.close();
}

QString TestFollowFile::writeRecords(int from, int count)
{
    QFile out(path);
    if (!out.open(QIODevice::Append))
        return out.errorString();
    for (int i = from; i < from + count; ++i)
        out.write(record(i));
    return QString();
}

void TestFollowFile::openAndLoad(const QString& name, const QVariant& setting)
{
    path = dir.filePath(name);
    QCOMPARE(writeRecords(0, 3), QString());
    QVERIFY(fixture.open([setting] {
        if (setting.isValid())
            openAppSettings()->setValue(QStringLiteral("FollowFiles"), setting);
        return new MainWindow;
    }));
    QVERIFY(fixture.window->openLogFile(path));
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    QCOMPARE(modelMessages(), lines(0, 3));
}

void TestFollowFile::followsTheOpenedFile()
{
    openAndLoad(QStringLiteral("grows.txt"));
    QAction* follow = fixture.action("actionFollowFiles");
    QVERIFY(follow && follow->isCheckable() && follow->isChecked());
    // 设置 holds it.
    QVERIFY(
        fixture.window->findChild<QMenu*>(QStringLiteral("menu_2"))->actions().contains(follow));

    QCOMPARE(writeRecords(3, 1200), QString());
    QTRY_COMPARE(logModel()->rowCount(), 1203);
    QCOMPARE(modelMessages(), lines(0, 1203));
    // They stand in the file: closing asks nothing.
    QVERIFY(!logModel()->holdsUnsavedRecords());

    QFile cut(path);
    QVERIFY(cut.open(QIODevice::ReadWrite) && cut.resize(0));
    cut.close();
    QTRY_COMPARE(fixture.statusText(),
                 QStringLiteral("文件已被截断，从头继续跟随：") + QDir::toNativeSeparators(path));
    QCOMPARE(writeRecords(5000, 2), QString());
    QTRY_COMPARE(logModel()->rowCount(), 1205);
    QCOMPARE(modelMessages(), lines(0, 1203) + lines(5000, 5002));

    QVERIFY(QFile::remove(path));
    QTRY_COMPARE_WITH_TIMEOUT(
        fixture.statusText(),
        QStringLiteral("文件已不存在，不再跟随：") + QDir::toNativeSeparators(path), 5000);
}

void TestFollowFile::settingPausesAndIsRemembered()
{
    openAndLoad(QStringLiteral("paused%1.txt").arg(++files));
    QAction* follow = fixture.action("actionFollowFiles");
    follow->trigger();
    QCOMPARE(openAppSettings()->value(QStringLiteral("FollowFiles")).toBool(), false);
    QCOMPARE(writeRecords(3, 2), QString());
    QTest::qWait(FileFollower::pollMs);
    QCOMPARE(logModel()->rowCount(), 3);
    // On again: what came meanwhile comes in.
    follow->trigger();
    QCOMPARE(openAppSettings()->value(QStringLiteral("FollowFiles")).toBool(), true);
    QTRY_COMPARE(modelMessages(), lines(0, 5));
    fixture.close();

    // Off at the start: a file loaded then is not followed.
    openAndLoad(QStringLiteral("paused%1.txt").arg(++files), false);
    QVERIFY(!fixture.action("actionFollowFiles")->isChecked());
    QCOMPARE(writeRecords(3, 2), QString());
    QTest::qWait(FileFollower::pollMs);
    QCOMPARE(logModel()->rowCount(), 3);
}

void TestFollowFile::utf16FileIsNotFollowed()
{
    path = dir.filePath(QStringLiteral("wide.txt"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QTextStream stream(&out);
        stream.setCodec("UTF-16LE");
        stream.setGenerateByteOrderMark(true);
        stream << QString::fromUtf8(record(0) + record(1));
    }
    QVERIFY(fixture.open());
    QVERIFY(fixture.window->openLogFile(path));
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    QCOMPARE(modelMessages(), lines(0, 2));
    QTRY_COMPARE(fixture.statusText(),
                 QStringLiteral("此编码的文件无法跟随：") + QDir::toNativeSeparators(path));
    QVERIFY(fixture.window->findChild<FileFollower*>()->followedFiles().isEmpty());
}

// Nothing appends to a log inside a compressed file: it loads without a
// note about following, and nothing is watched. In UTF-16, which a file on
// the disk could not be followed in, so that a note would show if the
// member were taken for a file.
void TestFollowFile::compressedFileIsNotFollowed()
{
    path = dir.filePath(QStringLiteral("packed.txt.gz"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QTextCodec* wide = QTextCodec::codecForName("UTF-16LE");
        const QByteArray member = QByteArray("\xff\xfe", 2) +
                                  wide->fromUnicode(QString::fromUtf8(record(0) + record(1)));
        const QByteArray packed = ArchivePacker::pack(QStringLiteral("gz"), {{QString(), member}});
        QVERIFY(!packed.isEmpty());
        out.write(packed);
    }
    QVERIFY(fixture.open());
    QVERIFY(fixture.window->openLogFile(path));
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    QCOMPARE(modelMessages(), lines(0, 2));
    QTest::qWait(50);
    QVERIFY(!fixture.statusText().contains(QStringLiteral("无法跟随")));
    QVERIFY(fixture.window->findChild<FileFollower*>()->followedFiles().isEmpty());
}

// Live records take the table: the file's lines would mix with them.
void TestFollowFile::connectingEndsFollowing()
{
    openAndLoad(QStringLiteral("live.txt"));
    auto* connection = fixture.window->findChild<ConnectionDialog*>();
    QVERIFY(connection);
    emit connection->socketConnect();
    QCOMPARE(logModel()->rowCount(), 0);
    QCOMPARE(writeRecords(3, 2), QString());
    QTest::qWait(FileFollower::pollMs);
    QCOMPARE(logModel()->rowCount(), 0);
    QVERIFY(fixture.window->findChild<FileFollower*>()->followedFiles().isEmpty());
}

QTEST_MAIN(TestFollowFile)
#include "tst_followfile.moc"
