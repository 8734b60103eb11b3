/*
 * Drives the RecentFiles functions through open, remove and clear steps and checks both the list
 * they return and what is left in the settings store. The list itself lives in that store, not in
 * an object, so init() resets the settings before each test and each data row. Some tests write or
 * read the stored value directly, to play the part of an earlier or later run. The listed files
 * are never created: the tests handle names only.
 */
#include "appsettings.h"
#include "recentfiles.h"
#include "testsettings.h"

#include <QtTest>

// The recent-files list in the settings store: order, limit, removal and what
// a later run reads back.
class TestRecentFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void operations_data();
    void operations();
    void storedInSettings();
    void storedListIsCleaned_data();
    void storedListIsCleaned();
    void namesAreMadeAbsolute();

private:
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList paths(const QStringList& names) const
    {
        QStringList result;
        for (const QString& name : names)
            result.append(path(name));
        return result;
    }

    TestSettings settings;
    // Gives absolute names that differ from run to run. Expected lists go through paths() so that
    // they carry the same prefix.
    QTemporaryDir dir;
};

namespace {

// Must match the key RecentFiles uses, because the tests go past it to the store.
const QString recentFilesKey = QStringLiteral("RecentFiles");

// Counts up or down, both ends included: numbered(12, 3) gives the ten names from f12.txt to
// f3.txt, newest first as the list returns them.
QStringList numbered(int from, int to)
{
    QStringList names;
    for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
        names.append(QStringLiteral("f%1.txt").arg(i));
    return names;
}

}  // namespace

void TestRecentFiles::init()
{
    settings.reset();
}

void TestRecentFiles::operations_data()
{
    // "+name" opens a file, "-name" removes it, "clear" empties the list.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    auto opened = [](const QStringList& names) {
        QStringList steps;
        for (const QString& name : names)
            steps.append(QLatin1Char('+') + name);
        return steps;
    };
    QTest::newRow("newest first") << opened({"a.txt", "b.txt", "c.txt"})
                                  << QStringList{"c.txt", "b.txt", "a.txt"};
    QTest::newRow("opened again moves to the front")
        << opened({"a.txt", "b.txt", "c.txt", "a.txt"}) << QStringList{"a.txt", "c.txt", "b.txt"};
    // Twelve are opened and ten fit, so f1.txt and f2.txt drop out.
    QTest::newRow("ten kept, the oldest go") << opened(numbered(1, 12)) << numbered(12, 3);
    // The old entry has to be taken out before the limit is applied. Otherwise the list would
    // briefly hold eleven and f2.txt would be lost.
    QTest::newRow("reopening one of ten keeps all ten")
        << opened(numbered(1, 10) + QStringList{"f1.txt"})
        << QStringList{"f1.txt"} + numbered(10, 2);
    QTest::newRow("remove") << QStringList{"+a.txt", "+b.txt", "+c.txt", "-b.txt"}
                            << QStringList{"c.txt", "a.txt"};
    QTest::newRow("remove a name not listed")
        << QStringList{"+a.txt", "-z.txt"} << QStringList{"a.txt"};
    QTest::newRow("clear") << QStringList{"+a.txt", "+b.txt", "clear"} << QStringList();
    QTest::newRow("clear, then open")
        << QStringList{"+a.txt", "clear", "+b.txt"} << QStringList{"b.txt"};
}

void TestRecentFiles::operations()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    for (const QString& step : steps) {
        if (step == QLatin1String("clear"))
            RecentFiles::clear();
        else if (step.startsWith(QLatin1Char('+')))
            RecentFiles::add(path(step.mid(1)));
        else
            RecentFiles::remove(path(step.mid(1)));
    }
    QCOMPARE(RecentFiles::files(), paths(expected));
}

void TestRecentFiles::storedInSettings()
{
    // An unrelated key, to prove that adding and clearing leave the other settings alone.
    openAppSettings()->setValue(QStringLiteral("LastOpen"), path(QStringLiteral("kept.txt")));
    RecentFiles::add(path(QStringLiteral("a.txt")));
    RecentFiles::add(path(QStringLiteral("b.txt")));

    // What the next run finds in the store.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("LogViewer"));
    QCOMPARE(store.value(recentFilesKey).toStringList(), paths({"b.txt", "a.txt"}));
    QCOMPARE(store.value(QStringLiteral("LastOpen")).toString(), path(QStringLiteral("kept.txt")));
    QCOMPARE(store.value(QStringLiteral("ZelkC")).toInt(), 0);

    RecentFiles::clear();
    QSettings cleared(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("LogViewer"));
    // Clearing removes the key itself and doesn't store an empty list.
    QVERIFY(!cleared.contains(recentFilesKey));
    QCOMPARE(cleared.value(QStringLiteral("LastOpen")).toString(),
             path(QStringLiteral("kept.txt")));
}

void TestRecentFiles::storedListIsCleaned_data()
{
    // What another run or a hand-edited store may have left.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("absent") << QVariant() << QStringList();
    // A variant that holds a single string converts to a list of one.
    QTest::newRow("one name, not a list")
        << QVariant(QStringLiteral("/logs/a.txt")) << QStringList{"/logs/a.txt"};
    QTest::newRow("empty entries")
        << QVariant(QStringList{"", "/logs/a.txt", ""}) << QStringList{"/logs/a.txt"};
    // The first of two equal entries stays, as the front of the list is the newest.
    QTest::newRow("repeated entries keep the newest place")
        << QVariant(QStringList{"/logs/a.txt", "/logs/b.txt", "/logs/a.txt"})
        << QStringList{"/logs/a.txt", "/logs/b.txt"};
    QStringList many;
    for (int i = 0; i < 15; ++i)
        many.append(QStringLiteral("/logs/%1.txt").arg(i));
    QTest::newRow("more than ten") << QVariant(many) << QStringList(many.mid(0, 10));
}

void TestRecentFiles::storedListIsCleaned()
{
    QFETCH(QVariant, stored);
    QFETCH(QStringList, expected);

    // The "absent" row has an invalid variant and writes nothing, so the key stays missing.
    if (stored.isValid())
        openAppSettings()->setValue(recentFilesKey, stored);
    QCOMPARE(RecentFiles::files(), expected);

    // The next open writes the cleaned list back, the new name first.
    RecentFiles::add(QStringLiteral("/logs/new.txt"));
    QStringList written = expected;
    written.prepend(QStringLiteral("/logs/new.txt"));
    // When ten names were already listed, the new one pushes out the last: in the "more than ten"
    // row, /logs/9.txt goes.
    QCOMPARE(openAppSettings()->value(recentFilesKey).toStringList(),
             QStringList(written.mid(0, 10)));
}

// Relative names must be resolved when they are added. The current directory is set back before
// the list is read, so names resolved only then would point to the wrong place. "sub" doesn't
// exist, which shows that ".." is worked out on the text alone.
void TestRecentFiles::namesAreMadeAbsolute()
{
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    RecentFiles::add(QStringLiteral("sub/../a.txt"));
    RecentFiles::add(QStringLiteral("./b.txt"));
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(RecentFiles::files(), paths({"b.txt", "a.txt"}));

    // The same file by another spelling is the same entry.
    RecentFiles::add(path(QStringLiteral("x/../a.txt")));
    QCOMPARE(RecentFiles::files(), paths({"a.txt", "b.txt"}));
    // Removal has to tidy the name in the same way as adding, or "./b.txt" would not be found.
    RecentFiles::remove(path(QStringLiteral("./b.txt")));
    QCOMPARE(RecentFiles::files(), paths({"a.txt"}));
}

// Runs with a core application object but without a GUI.
QTEST_GUILESS_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
