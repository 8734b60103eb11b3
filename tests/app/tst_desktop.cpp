/*
 * Drives a real main window through dropped files, the recent menu and the time column, and checks
 * what the user sees along with what is stored. Each test row starts with a window opened by the
 * fixture and ends with it closed and the application font restored. Tests write small log files
 * into a shared temporary folder, start a load, and take the open action becoming enabled again as
 * the sign that it has ended. Row counts then tell whether the old records stayed or were
 * replaced.
 */
#include "archivepacker.h"
#include "appsettings.h"
#include "connectiondialog.h"
#include "logfilter.h"
#include "logfiltermodel.h"
#include "logmodel.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "recentfiles.h"
#include "testhelpers.h"

#include <QtTest>
#include <QtWidgets>

// What a desktop user reaches for: files dropped on the window, the recent
// files under 文件, and a time column that shows its whole text.
class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void drop_data();
    void drop();
    void dropRefusedWhileConnected();
    void openRefusedWhileLoading();
    void recentMenuFollowsOpens();
    void recentEntryOpensItsFile();
    void recentMissingFileIsRemoved();
    void clearRecentList();
    void recentListOutlivesWindow();
    void timeColumnFitsText_data();
    void timeColumnFitsText();

private:
    QString logFile(const QString& name, int records = 3)
    {
        QStringList lines;
        for (int i = 0; i < records; ++i)
            lines << QStringLiteral("[info]|3|{23/11/28 09:41:%1.512347}<zc_api.cpp:1>line %2")
                         .arg(i % 60, 2, 10, QLatin1Char('0'))
                         .arg(i);
        const QString path = writeLogFile(dir.filePath(name), lines);
        if (name.endsWith(QLatin1String(".gz"))) {
            QFile file(path);
            if (!file.open(QIODevice::ReadWrite))
                qFatal("cannot rewrite %s", qPrintable(path));
            // The plain text has to be read and packed before the file is emptied, since the
            // packed bytes replace it under the same name.
            const QByteArray packed = ArchivePacker::pack(QStringLiteral("gz"), {{QString(), file.readAll()}});
            file.resize(0);
            file.write(packed);
        }
        return path;
    }
    // Opens the file as the window's commands do and waits for the load's end.
    void openAndWait(const QString& fileName);
    QMenu* recentMenu() const { return window->findChild<QMenu*>(QStringLiteral("menu_recent")); }
    // The recent menu's entries as shown, "|" for the separator.
    QStringList recentEntries() const;

    // One folder serves all tests, so files of earlier tests remain; a test writes the names it
    // uses again.
    QTemporaryDir dir;
    MainWindowFixture fixture;
    // A reference to the fixture's own pointer, so a test that closes and reopens the fixture goes
    // on with the window it then holds.
    MainWindow*& window = fixture.window;
    QFont applicationFont;
};

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Puts a single row in the model as a marker: a refused open must leave the count at 1, and a load
// must replace the row rather than add to it.
void addOneRecord()
{
    LogMessage msg;
    msg.message = QStringLiteral("shown before");
    msg.timeCode = 231128000000000000ULL;
    logModel()->addLogMessages({msg});
}

// Sends a drag that enters the window and then drops; returns whether the
// window accepted the enter and the drop.
QPair<bool, bool> dragAndDrop(QWidget* window, QMimeData* data)
{
    // Both events are delivered before sendEvent returns, so their accepted flags can be read at
    // the end. The drop is sent even after a refused enter, which makes the window refuse it on
    // its own account. The events don't own the data; the caller does.
    const QPoint centre = window->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

}  // namespace

void TestDesktop::initTestCase()
{
    failOnUnmatchedSlots();
    // Taken before any test changes the font, as cleanup() puts this one back.
    applicationFont = QApplication::font();
}

void TestDesktop::init()
{
    QVERIFY(fixture.open());
}

// Runs after failed rows too, so a large font can't reach the next test. Tests may have closed the
// fixture already.
void TestDesktop::cleanup()
{
    fixture.close();
    QApplication::setFont(applicationFont);
}

void TestDesktop::openAndWait(const QString& fileName)
{
    // The call only starts the load; the wait processes events until the action is enabled again.
    // A failed check here returns from this helper only, and the calling test goes on.
    QVERIFY(window->openLogFile(fileName));
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
}

QStringList TestDesktop::recentEntries() const
{
    QStringList entries;
    for (QAction* a : recentMenu()->actions())
        entries << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return entries;
}

void TestDesktop::drop_data()
{
    // kind "files": local files of these names in the temporary folder (a name
    // ending in '/' is a folder); "text": plain text; "remote": a web address.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("names");
    // Empty when the drop must be accepted; otherwise the expected status text, with %1 for the
    // path of the last file.
    QTest::addColumn<QString>("refusal");

    QTest::newRow("one .txt file") << "files" << QStringList{"camera.txt"} << QString();
    QTest::newRow("upper-case suffix") << "files" << QStringList{"CAMERA.TXT"} << QString();
    QTest::newRow("two files, one table") << "files" << QStringList{"a.txt", "b.txt"} << QString();
    QTest::newRow("a compressed log") << "files" << QStringList{"camera.txt.gz"} << QString();
    QTest::newRow("text, no file")
        << "text" << QStringList() << u8("只能拖入本地的日志文件（.txt）");
    QTest::newRow("remote file") << "remote" << QStringList()
                                 << u8("只能拖入本地的日志文件（.txt）");
    QTest::newRow("not a .txt file")
        << "files" << QStringList{"camera.log"} << u8("只能打开 .txt 日志文件或其压缩包：%1");
    QTest::newRow("a folder named .txt")
        << "files" << QStringList{"logs.txt/"} << u8("只能打开 .txt 日志文件或其压缩包：%1");
    // One unfit name refuses the whole drop. It comes last because drop() puts the last path into
    // the message.
    QTest::newRow("a .txt file with another kind")
        << "files" << QStringList{"a.txt", "camera.log"} << u8("只能打开 .txt 日志文件或其压缩包：%1");
}

void TestDesktop::drop()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, names);
    QFETCH(QString, refusal);

    auto* data = new QMimeData;
    QScopedPointer<QMimeData> owner(data);
    QList<QUrl> urls;
    for (const QString& name : names) {
        if (name.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(dir.path()).mkpath(name));
            // Without the slash, "logs.txt/" becomes a path that looks like a log file, so only
            // the fact that it is a folder can refuse it.
            urls << QUrl::fromLocalFile(dir.filePath(name.chopped(1)));
        } else {
            // Even camera.log gets valid log lines, so it is its name, not its content, that leads
            // to the refusal.
            urls << QUrl::fromLocalFile(logFile(name));
        }
    }
    if (kind == QLatin1String("files"))
        data->setUrls(urls);
    else if (kind == QLatin1String("text"))
        data->setText(QStringLiteral("[info]|3|{23/11/28 09:41:07.512347}<zc_api.cpp:1>text"));
    else
        data->setUrls({QUrl(QStringLiteral("https://logs.example/camera.txt"))});
    if (refusal.contains(QLatin1String("%1")))
        refusal = refusal.arg(QDir::toNativeSeparators(urls.value(urls.size() - 1).toLocalFile()));
    addOneRecord();

    const QPair<bool, bool> accepted = dragAndDrop(window, data);
    if (refusal.isEmpty()) {
        QVERIFY(accepted.first);
        QVERIFY(accepted.second);
        // Three records per file and no marker row: two files give 6, not 7. The rows are awaited
        // first because the open is queued, and just after the drop the action may still be
        // enabled from before.
        QTRY_COMPARE(logModel()->rowCount(), 3 * names.size());
        QTRY_VERIFY(fixture.action("action_open")->isEnabled());
        QStringList files;
        for (const QUrl& url : qAsConst(urls))
            files << url.toLocalFile();
        // The list must equal the dropped files in their order, with nothing left over from an
        // earlier row.
        QCOMPARE(RecentFiles::files(), files);
    } else {
        QVERIFY(!accepted.first);
        QVERIFY(!accepted.second);
        QCOMPARE(fixture.statusText(), refusal);
        QTest::qWait(20); // a queued open would run now
        QCOMPARE(logModel()->rowCount(), 1);
        QVERIFY(fixture.action("action_open")->isEnabled());
        QCOMPARE(RecentFiles::files(), QStringList());
    }
}

void TestDesktop::dropRefusedWhileConnected()
{
    auto* connection = window->findChild<ConnectionDialog*>();
    auto* zelkc = connection->findChild<QCheckBox*>(QStringLiteral("checkBox_zelkc"));
    // A check box signals only a change, so it is cleared first to make sure that checking it
    // counts as one.
    zelkc->setChecked(false);
    zelkc->setChecked(true);
    QVERIFY(connection->isConnected());
    addOneRecord();

    QString seen;
    QObject watch;
    // Set up before the drop so that the box finds its handler whenever it opens; clicking OK lets
    // the window go on.
    onNextModal(&watch, [&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        seen = box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    auto* data = new QMimeData;
    QScopedPointer<QMimeData> owner(data);
    data->setUrls({QUrl::fromLocalFile(logFile(QStringLiteral("camera.txt")))});
    // Unlike the refusals in drop(), this drop is accepted as an event, and the message box then
    // turns the open down.
    QCOMPARE(dragAndDrop(window, data), qMakePair(true, true));
    QTRY_COMPARE(seen, u8("提示|请断开与日志模块的连接后再打开日志文件，以避免日志混乱"));
    QCOMPARE(logModel()->rowCount(), 1);
    QVERIFY(fixture.action("action_open")->isEnabled());
    QCOMPARE(RecentFiles::files(), QStringList());
}

void TestDesktop::openRefusedWhileLoading()
{
    // Long enough that the load should still be running at the second open, which follows without
    // the test processing events in between.
    const QString first = logFile(QStringLiteral("first.txt"), 5000);
    const QString second = logFile(QStringLiteral("second.txt"), 2);
    QVERIFY(window->openLogFile(first));
    QVERIFY(!window->openLogFile(second));
    QCOMPARE(fixture.statusText(), u8("正在加载日志文件，请在加载完成后再打开"));
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    // 5000 rather than 5002 or 2: the refused file neither added to the first load nor replaced
    // it.
    QCOMPARE(logModel()->rowCount(), 5000);
    QCOMPARE(RecentFiles::files(), QStringList{first});
}

void TestDesktop::recentMenuFollowsOpens()
{
    auto* fileMenu = window->findChild<QMenu*>(QStringLiteral("menu"));
    QVERIFY(fileMenu->actions().contains(recentMenu()->menuAction()));
    QCOMPARE(recentMenu()->title(), u8("最近打开"));
    auto* clear = window->findChild<QAction*>(QStringLiteral("action_clearRecent"));
    QVERIFY(clear);
    QCOMPARE(clear->text(), u8("清除列表"));
    QCOMPARE(recentEntries(), (QStringList{"|", u8("清除列表")}));
    QVERIFY(!clear->isEnabled());

    QStringList opened;
    // Eleven opens, one more than the list keeps. Prepending puts the newest first, so opened runs
    // from f11 to f1 and its first ten end at f2.
    for (int i = 1; i <= 11; ++i) {
        opened.prepend(QDir::toNativeSeparators(logFile(QStringLiteral("f%1.txt").arg(i), 1)));
        openAndWait(opened.first());
    }
    // The newest ten; the first file opened has gone.
    QCOMPARE(recentEntries(), QStringList(opened.mid(0, 10)) << "|" << u8("清除列表"));
    QVERIFY(clear->isEnabled());
}

void TestDesktop::recentEntryOpensItsFile()
{
    const QString camera = logFile(QStringLiteral("camera.txt"), 4);
    const QString other = logFile(QStringLiteral("other.txt"), 2);
    openAndWait(camera);
    openAndWait(other);
    QCOMPARE(logModel()->rowCount(), 2);

    // The menu reads other, camera, separator, clear, so index 1 is the older file.
    recentMenu()->actions().at(1)->trigger();
    // Triggering starts the load at once, so the disabled action proves that a load began before
    // its end is awaited.
    QVERIFY(!fixture.action("action_open")->isEnabled());
    QTRY_VERIFY(fixture.action("action_open")->isEnabled());
    QCOMPARE(logModel()->rowCount(), 4);
    // Opening a listed file again moves it to the front and doesn't list it twice.
    QCOMPARE(recentEntries().mid(0, 2),
             (QStringList{QDir::toNativeSeparators(camera), QDir::toNativeSeparators(other)}));
    QCOMPARE(openAppSettings()->value(QStringLiteral("LastOpen")).toString(), camera);
}

void TestDesktop::recentMissingFileIsRemoved()
{
    const QString kept = logFile(QStringLiteral("kept.txt"), 1);
    const QString gone = logFile(QStringLiteral("gone.txt"), 2);
    openAndWait(kept);
    // Opened last, so it is the entry at index 0 and its two records are the ones in the model.
    openAndWait(gone);
    QVERIFY(QFile::remove(gone));

    QString seen;
    QObject watch;
    onNextModal(&watch, [&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        seen = box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    recentMenu()->actions().at(0)->trigger();
    // Compared without waiting: the box has to open and be answered inside trigger().
    QCOMPARE(seen, u8("提示|文件已不存在，已从最近打开的列表中移除：\n") +
                       QDir::toNativeSeparators(gone));
    QCOMPARE(RecentFiles::files(), QStringList{kept});
    QCOMPARE(recentEntries(), (QStringList{QDir::toNativeSeparators(kept), "|", u8("清除列表")}));
    // The tables still show the file loaded before.
    QVERIFY(fixture.action("action_open")->isEnabled());
    QCOMPARE(logModel()->rowCount(), 2);
}

void TestDesktop::clearRecentList()
{
    openAndWait(logFile(QStringLiteral("a.txt"), 1));
    openAndWait(logFile(QStringLiteral("b.txt"), 1));
    // An unrelated setting, written to show that clearing removes the list's key alone.
    openAppSettings()->setValue(QStringLiteral("DisplaySource"), 1);

    window->findChild<QAction*>(QStringLiteral("action_clearRecent"))->trigger();
    QCOMPARE(recentEntries(), (QStringList{"|", u8("清除列表")}));
    QVERIFY(!window->findChild<QAction*>(QStringLiteral("action_clearRecent"))->isEnabled());
    const auto store = openAppSettings();
    QVERIFY(!store->contains(QStringLiteral("RecentFiles")));
    // The rest of the store stays.
    QCOMPARE(store->value(QStringLiteral("DisplaySource")).toInt(), 1);
    QCOMPARE(store->value(QStringLiteral("LastOpen")).toString(), dir.filePath("b.txt"));
}

void TestDesktop::recentListOutlivesWindow()
{
    const QString a = logFile(QStringLiteral("a.txt"), 1);
    const QString b = logFile(QStringLiteral("b.txt"), 1);
    openAndWait(a);
    openAndWait(b);
    fixture.close(); // keeps the settings store

    // Built without the fixture, so its entries can only come from the store. The menu is looked
    // up by hand because recentMenu() searches the fixture's window.
    MainWindow next;
    auto* menu = next.findChild<QMenu*>(QStringLiteral("menu_recent"));
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("|") : action->text());
    QCOMPARE(entries, (QStringList{QDir::toNativeSeparators(b), QDir::toNativeSeparators(a), "|",
                                   u8("清除列表")}));
}

void TestDesktop::timeColumnFitsText_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("displaySource");

    // A point size of 0 keeps the application's own font.
    QTest::newRow("default font") << 0 << false;
    QTest::newRow("default font, source columns") << 0 << true;
    QTest::newRow("large font") << 20 << false;
    QTest::newRow("large font, source columns") << 20 << true;
}

void TestDesktop::timeColumnFitsText()
{
    QFETCH(int, pointSize);
    QFETCH(bool, displaySource);

    if (pointSize > 0) {
        // The font is set while no window is open, so that the new one is built with it from the
        // start.
        fixture.close();
        QFont font = applicationFont;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
        QVERIFY(fixture.open());
    }
    window->resize(1400, 1000);
    // Written before the tables below are made, as they take the setting when they are created.
    openAppSettings()->setValue(QStringLiteral("DisplaySource"), displaySource ? 1 : 0);

    // Every digit in every place, for both libraries: the widest time texts
    // of any font.
    QVector<LogMessage> batch;
    for (quint64 digit = 0; digit <= 9; ++digit) {
        LogMessage msg;
        // Repeats one digit in all 18 places: 7 gives 777777777777777777. The largest,
        // 999999999999999999, still fits in 64 bits. Even digits count as camera records and odd
        // ones as board records, so each library gets five.
        msg.timeCode = digit * 111111111111111111ULL;
        msg.fromCamera = digit % 2 == 0;
        msg.message = QStringLiteral("digit %1").arg(digit);
        batch << msg;
    }
    logModel()->addLogMessages(batch);

    const QString full = QStringLiteral("23/11/28 09:41:07.512347");
    // Waits until the table is shown and filled, since before that there is no text to fit. The
    // size hint is asked for through QAbstractItemView because QTableView makes that method
    // protected; the call still reaches the table's own version.
    auto check = [&](QTableView* view) {
        QVERIFY(view);
        QTRY_VERIFY(view->isVisible() && view->model()->rowCount() > 0);
        const int width = view->columnWidth(LogModel::TimeColumn);
        QVERIFY(width >= 160);
        QVERIFY2(width > view->fontMetrics().horizontalAdvance(full),
                 qPrintable(QStringLiteral("%1 px").arg(width)));
        // What the table's delegate asks for its widest time text.
        const int wanted =
            static_cast<QAbstractItemView*>(view)->sizeHintForColumn(LogModel::TimeColumn);
        QVERIFY2(width >= wanted,
                 qPrintable(QStringLiteral("%1 px, %2 wanted").arg(width).arg(wanted)));
        // At 20 points the minimum of 160 must be exceeded, which shows that the width follows the
        // font.
        if (pointSize > 0)
            QVERIFY2(width > 160, qPrintable(QStringLiteral("%1 px").arg(width)));
    };

    // The tables made with the setting: the two tabs, the combined table and
    // the filter result in the dock.
    QAction* combine = fixture.action("action_combine");
    combine->trigger();
    auto* tabs = qobject_cast<QTabWidget*>(window->centralWidget());
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    for (int i = 0; i < tabs->count(); ++i) {
        // A page that isn't current is hidden, and check() waits for a visible table.
        tabs->setCurrentIndex(i);
        check(qobject_cast<QTableView*>(tabs->widget(i)));
    }
    // The second trigger switches back from the tabs to one table, which is then the central
    // widget itself.
    combine->trigger();
    check(qobject_cast<QTableView*>(window->centralWidget()));
    auto* result = new LogFilterModel(window);
    result->setSourceModel(logModel());
    // The default filter has to let records through, as check() waits for at least one row.
    result->filter(LogFilter());
    window->showFilterResult(result);
    check(qobject_cast<QTableView*>(window->findChild<QDockWidget*>("filterDock")->widget()));
}

// Provides the QApplication that widgets need. The class is declared in a .cpp file, so its moc
// output is included below it.
QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
