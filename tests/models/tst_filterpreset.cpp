/*
 * Checks that a filter preset survives the way through JSON and files, that bad input is refused
 * with a precise reason, and that names typed by a user become file names inside the preset
 * folder. The cases start from fullPreset(), and withField() changes a single field of its JSON
 * for the refusals. Since the preset folder is found through the environment, initTestCase()
 * redirects it first, and init() then empties it before each test.
 */
#include "filterpreset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The expected messages are Chinese, so these literals must be decoded as UTF-8; a Latin-1
// conversion would garble them.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// A preset with a value in every field that differs from a default one.
FilterPreset fullPreset()
{
    FilterPreset p;
    p.timeRange = FilterPreset::TimeRange::Custom;
    // The milliseconds are not zero, so a text form that dropped them would fail the round trip.
    p.begin = QDateTime(QDate(2023, 11, 28), QTime(8, 30, 0, 125));
    p.end = QDateTime(QDate(2023, 11, 28), QTime(9, 0, 0, 250));
    p.types = QStringList{QStringLiteral("warning"), QStringLiteral("error")};
    // The two words carry different flags, so mixing them up while writing or reading would show.
    p.keyWord = {u8("open.*失败"), LogMatchRegExp | LogMatchCaseSensitive};
    p.excludeWord = {QStringLiteral("stream"), LogMatchWholeWord};
    p.threadIds = {5, 9};
    p.devices = QStringList{QStringLiteral("CXP-2"), QStringLiteral("GrabA")};
    p.context = 5;
    return p;
}

// The text of fullPreset() with one field set to value (undefined: removed).
QByteArray withField(const QString& key, const QJsonValue& value)
{
    // Starting from a valid preset leaves one thing wrong, so the reason reported must come from
    // that field.
    QJsonObject object = QJsonDocument::fromJson(fullPreset().toJson()).object();
    // A dot reaches one level down: "keyWord.text" gives outer "keyWord" and inner "text", while
    // "version" leaves inner empty and addresses the top level.
    const QString outer = key.section(QLatin1Char('.'), 0, 0);
    const QString inner = key.section(QLatin1Char('.'), 1);
    if (inner.isEmpty()) {
        if (value.isUndefined())
            object.remove(outer);
        else
            object.insert(outer, value);
    } else {
        QJsonObject nested = object.value(outer).toObject();
        if (value.isUndefined())
            nested.remove(inner);
        else
            nested.insert(inner, value);
        // toObject() returned a copy, so the changed object has to be put back.
        object.insert(outer, nested);
    }
    return QJsonDocument(object).toJson();
}

}  // namespace

class TestFilterPreset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void roundTrip_data();
    void roundTrip();
    void refused_data();
    void refused();
    void fileNamesStayInFolder_data();
    void fileNamesStayInFolder();
    void saveLoadAndList();
    void loadNamesFileAndReason();

private:
    // Holds every file the tests write and is deleted with the test object.
    QTemporaryDir data;
};

void TestFilterPreset::initTestCase()
{
    // The user's data location lies in the temporary folder.
    QVERIFY(data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // More than a sanity check: init() deletes this folder recursively, so without the redirection
    // the user's own presets would be lost. A failure here stops the run before init() is called.
    QVERIFY2(FilterPreset::folder().startsWith(data.path()), qPrintable(FilterPreset::folder()));
}

void TestFilterPreset::init()
{
    // Also makes each test start without the folder, which saveLoadAndList() relies on for its
    // empty list.
    QDir(FilterPreset::folder()).removeRecursively();
}

void TestFilterPreset::roundTrip_data()
{
    QTest::addColumn<FilterPreset>("preset");

    QTest::newRow("every field") << fullPreset();
    QTest::newRow("default: any time, nothing chosen") << FilterPreset();
    for (const auto range : {FilterPreset::TimeRange::LastHour, FilterPreset::TimeRange::Last12Hours,
                             FilterPreset::TimeRange::Last24Hours, FilterPreset::TimeRange::Last7Days}) {
        FilterPreset p = fullPreset();
        p.timeRange = range;
        // A relative range has no fixed times, so roundTrip() expects both to come back invalid.
        p.begin = p.end = QDateTime();
        QTest::addRow("relative range %d", int(range)) << p;
    }
    FilterPreset p;
    p.types = QStringList{QStringLiteral("info"), QStringLiteral("warning"), QStringLiteral("error")};
    // Quotes and backslashes have to be escaped in JSON, and the text mixes them with characters
    // outside ASCII.
    p.excludeWord = {u8("\"引号\" \\ 和 / 斜线"), LogMatchCaseSensitive};
    QTest::newRow("all types, exclusion alone with odd characters") << p;
}

void TestFilterPreset::roundTrip()
{
    QFETCH(FilterPreset, preset);

    FilterPreset read;
    // Reading {5, 9} over this must not leave 42 behind, as appending to the list would.
    read.threadIds = {42};  // replaced entirely
    QString errorStr;
    QVERIFY2(FilterPreset::fromJson(preset.toJson(), &read, errorStr), qPrintable(errorStr));
    QVERIFY(read == preset);
    // These checks still count after the comparison above: they would catch a field that
    // operator== left out.
    QCOMPARE(read.begin, preset.begin);
    QCOMPARE(read.end, preset.end);
    QCOMPARE(read.keyWord.flags, preset.keyWord.flags);
    QCOMPARE(read.excludeWord.text, preset.excludeWord.text);
    QCOMPARE(read.threadIds, preset.threadIds);
    QCOMPARE(read.context, preset.context);
}

void TestFilterPreset::refused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason");

    // The reason is only the beginning of the expected message. Rows that end in a colon leave
    // open the detail that follows, such as the parser's own words.
    const auto row = [](const char* name, const QByteArray& json, const char* reason) {
        QTest::newRow(name) << json << u8(reason);
    };
    row("not JSON", "{\"version\": 1,", "不是有效的 JSON：");
    row("empty file", "", "不是有效的 JSON：");
    row("an array", "[1, 2]", "不是预设：内容不是 JSON 对象");
    row("no version", withField("version", QJsonValue::Undefined), "缺少字段“version”");
    row("version as text", withField("version", "1"), "字段“version”应为整数");
    // The versions on both sides of 1 are refused, so a reader that merely rejects larger numbers
    // would not pass.
    row("later version", withField("version", 2), "未知的预设版本：2");
    row("version 0", withField("version", 0), "未知的预设版本：0");
    row("unknown field", withField("invert", true), "未知的字段“invert”");
    row("missing field", withField("devices", QJsonValue::Undefined), "缺少字段“devices”");
    row("unknown range", withField("timeRange", "lastMonth"), "字段“timeRange”应为以下之一：");
    row("range as number", withField("timeRange", 5), "字段“timeRange”应为以下之一：");
    // fullPreset() has a custom range, which needs both times. A missing one is reported as not
    // being a time, unlike other absent fields.
    row("custom range without begin", withField("begin", QJsonValue::Undefined),
        "字段“begin”应为时间");
    row("end not a time", withField("end", "tomorrow"), "字段“end”应为时间");
    // The preset ends at 09:00:00.250 on that day, so a beginning at 10:00 is too late.
    row("begin after end", withField("begin", "2023-11-28T10:00:00.000"), "开始时间晚于结束时间");
    row("types not an array", withField("types", "info"), "字段“types”应为数组");
    // "info" is valid, so "Error" is what fails: type names are case-sensitive, and one bad entry
    // refuses the whole list.
    row("unknown type name", withField("types", QJsonArray{"info", "Error"}), "字段“types”只能包含");
    row("keyword not an object", withField("keyWord", "open"), "字段“keyWord”应为对象");
    row("keyword text a number", withField("keyWord.text", 5), "字段“keyWord.text”应为文本");
    row("option as text", withField("excludeWord.wholeWord", "yes"),
        "字段“excludeWord.wholeWord”应为真假值");
    row("option missing", withField("keyWord.caseSensitive", QJsonValue::Undefined),
        "字段“keyWord.caseSensitive”应为真假值");
    row("unknown keyword field", withField("keyWord.invert", true), "未知的字段“keyWord.invert”");
    // The keyword has LogMatchRegExp set, so the unclosed group and bracket make it an invalid
    // pattern.
    row("keyword bad regex", withField("keyWord.text", "open(["),
        "字段“keyWord”不是有效的正则表达式：");
    // The exclusion word is not marked as a regular expression, yet a whole-word text is expected
    // to go through the pattern check too.
    row("exclusion bad whole word", withField("excludeWord.text", "("),
        "字段“excludeWord”不是有效的正则表达式：");
    // JSON has a single number type, so a fraction must be told from an integer by its value.
    row("thread number a fraction", withField("threadIds", QJsonArray{5, 1.5}),
        "字段“threadIds”只能包含整数");
    row("thread number as text", withField("threadIds", QJsonArray{"7"}), "字段“threadIds”只能包含整数");
    // A whole number this time, but 1e12 is far beyond the 32-bit limit of 2147483647.
    row("thread number too large", withField("threadIds", QJsonArray{1e12}),
        "字段“threadIds”只能包含整数");
    row("device a number", withField("devices", QJsonArray{"CXP-2", 3}), "字段“devices”只能包含文本");
    row("devices an object", withField("devices", QJsonObject()), "字段“devices”应为数组");
    row("no context", withField("context", QJsonValue::Undefined), "缺少字段“context”");
    row("context as text", withField("context", "3"), "字段“context”应为 0 到 50 之间的整数");
    // -1 and 51 lie directly outside the permitted range, so a limit that is off by one would
    // show.
    row("context below 0", withField("context", -1), "字段“context”应为 0 到 50 之间的整数");
    row("context above 50", withField("context", 51), "字段“context”应为 0 到 50 之间的整数");
}

void TestFilterPreset::refused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);

    // Refused whole: the preset passed in keeps every value it had.
    FilterPreset untouched;
    // Values unlike the defaults, so that resetting the preset on failure would be noticed as well
    // as filling it partly.
    untouched.keyWord = {QStringLiteral("kept"), LogMatchWholeWord};
    untouched.threadIds = {1};
    FilterPreset read = untouched;
    QString errorStr;
    QVERIFY(!FilterPreset::fromJson(json, &read, errorStr));
    QVERIFY2(errorStr.startsWith(reason), qPrintable(errorStr));
    QVERIFY(read == untouched);
}

void TestFilterPreset::fileNamesStayInFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("plain") << u8("相机 错误") << u8("相机 错误.json");
    QTest::newRow("separators") << QStringLiteral("a/b\\c") << QStringLiteral("a_b_c.json");
    // The slashes become underscores, giving ".._.._etc_passwd", and the leading dots are dropped.
    // The dots left in the middle are harmless without a separator.
    QTest::newRow("climbing out") << QStringLiteral("../../etc/passwd")
                                  << QStringLiteral("_.._etc_passwd.json");
    // Nothing remains once the dots are dropped, so an underscore stands in for the empty name.
    QTest::newRow("dot dot alone") << QStringLiteral("..") << QStringLiteral("_.json");
    QTest::newRow("hidden file") << QStringLiteral(".x") << QStringLiteral("x.json");
    QTest::newRow("trailing dots and spaces") << QStringLiteral(" v1. . ") << QStringLiteral("v1.json");
    QTest::newRow("Windows drive and wildcards") << QStringLiteral("C:*?<>|\"")
                                                 << QStringLiteral("C_______.json");
    QTest::newRow("control characters") << QStringLiteral("a\nb\tc") << QStringLiteral("a_b_c.json");
    // Windows reserves such names in either case and even with an extension, hence the underscore
    // in front.
    QTest::newRow("device name") << QStringLiteral("nul") << QStringLiteral("_nul.json");
    QTest::newRow("device name with extension") << QStringLiteral("COM1.txt")
                                                << QStringLiteral("_COM1.txt.json");
    // The name is cut to 120 characters before ".json" is added, so the extension survives.
    QTest::newRow("long") << QString(300, QLatin1Char('a')) << QString(120, QLatin1Char('a')) + ".json";
}

void TestFilterPreset::fileNamesStayInFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);

    const QString file = FilterPreset::fileOf(name);
    QCOMPARE(QFileInfo(file).fileName(), fileName);
    // The parent must be the preset folder itself, not one below it. The cleanPath() check then
    // shows that no "..", "." or doubled separator is left in the path.
    QCOMPARE(QFileInfo(file).absolutePath(), QDir(FilterPreset::folder()).absolutePath());
    QCOMPARE(QDir::cleanPath(file), file);
}

void TestFilterPreset::saveLoadAndList()
{
    // init() has removed the folder, so listing must cope with one that does not exist.
    QCOMPARE(FilterPreset::files(), QStringList());
    QString errorStr;
    // The folder is made on the first save.
    for (const char* name : {"b", "a", "C"}) {
        FilterPreset p = fullPreset();
        // Each file carries its own name as the keyword, which shows later that load() read the
        // right one.
        p.keyWord.text = QString::fromLatin1(name);
        QVERIFY2(p.save(FilterPreset::fileOf(QString::fromLatin1(name)), errorStr),
                 qPrintable(errorStr));
    }
    // Lies in the folder without the .json ending, so the list below must leave it out.
    QFile stray(FilterPreset::folder() + QStringLiteral("/notes.txt"));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();

    QStringList names;
    for (const QString& file : FilterPreset::files())
        names << FilterPreset::nameOf(file);
    // Neither the order of saving (b, a, C) nor a case-sensitive sort, which would put C first.
    QCOMPARE(names, QStringList({"a", "b", "C"}));

    FilterPreset read;
    QVERIFY2(FilterPreset::load(FilterPreset::fileOf(QStringLiteral("b")), &read, errorStr),
             qPrintable(errorStr));
    QCOMPARE(read.keyWord.text, QStringLiteral("b"));
    FilterPreset expected = fullPreset();
    expected.keyWord.text = QStringLiteral("b");
    QVERIFY(read == expected);
}

void TestFilterPreset::loadNamesFileAndReason()
{
    const QString file = FilterPreset::fileOf(QStringLiteral("broken"));
    // init() removed the folder and QFile does not create directories, so it has to be made before
    // writing.
    QVERIFY(QDir().mkpath(FilterPreset::folder()));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(withField("version", 7));
    out.close();

    FilterPreset read;
    QString errorStr;
    QVERIFY(!FilterPreset::load(file, &read, errorStr));
    // load() wraps the reason from fromJson() in a sentence naming the file, with the platform's
    // own separators.
    QCOMPARE(errorStr, u8("预设文件“%1”无效：未知的预设版本：7").arg(QDir::toNativeSeparators(file)));

    QVERIFY(!FilterPreset::load(file + QStringLiteral(".missing"), &read, errorStr));
    QVERIFY2(errorStr.startsWith(u8("无法读取预设文件“")), qPrintable(errorStr));
}

QTEST_GUILESS_MAIN(TestFilterPreset)
#include "tst_filterpreset.moc"
