/*
 * Checks that a HighlightRuleSet survives being written as JSON, to a file and to the settings,
 * and that faulty input is refused with a precise reason. fullSet() supplies a valid set, and
 * withField() spoils one field of its JSON, so each refusal has a single cause. The reasons are
 * compared as the user would read them, so rewording a message means changing the table here too.
 * Throughout, a failed read must leave the caller's set as it was.
 */
#include "highlightruleset.h"
#include "testsettings.h"
#include "appsettings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Expects the literal's bytes to be UTF-8, so the source file has to stay in that encoding.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Two rules whose every field differs from a default rule and from each other.
HighlightRuleSet fullSet()
{
    HighlightRule first;
    first.name = u8("帧计数");
    // Quotes, a backslash and Chinese characters in one pattern make the JSON escaping part of the
    // round trip.
    first.pattern = u8("frame \\d+ \"丢失\"");
    first.flags = LogMatchRegExp | LogMatchCaseSensitive;
    first.target = HighlightRule::Target::Line;
    first.library = HighlightRule::Library::Board;
    first.types = QStringList{QStringLiteral("warning"), QStringLiteral("error")};
    first.foreground = QColor(QStringLiteral("#1020f0"));
    first.scope = HighlightRule::Scope::Match;
    first.enabled = false;
    HighlightRule second;
    second.name = QStringLiteral("trigger");
    second.pattern = QStringLiteral("trig");
    second.flags = LogMatchWholeWord;
    second.target = HighlightRule::Target::SourceFile;
    second.library = HighlightRule::Library::Camera;
    // The alpha of 0x80 would be lost if the colour were written as plain #rrggbb; roundTrip()
    // looks for it.
    second.background = QColor(0xff, 0xcc, 0x00, 0x80);
    second.quick = true;
    HighlightRuleSet set;
    set.rules = {first, second};
    return set;
}

// The text of fullSet() with one field of its second rule (or, for "version"
// and "rules", of the file) set to value; undefined: removed.
QByteArray withField(const QString& key, const QJsonValue& value)
{
    // Starts from text that is read without error, so that whatever is refused afterwards is due
    // to the one changed field.
    QJsonObject object = QJsonDocument::fromJson(fullSet().toJson()).object();
    const auto put = [&](QJsonObject& o) {
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
    };
    // These keys belong to the file's outer object. Any other key is taken as a field of a rule,
    // so a new outer field has to be added here to be tested.
    if (key == QLatin1String("version") || key == QLatin1String("rules") || key == QLatin1String("extra")) {
        put(object);
    } else {
        // Qt hands out JSON arrays and objects as copies. The changed rule has to be put back into
        // the array and the array into the object, or the change would be lost.
        QJsonArray rules = object.value(QStringLiteral("rules")).toArray();
        QJsonObject rule = rules.at(1).toObject();
        put(rule);
        rules.replace(1, rule);
        object.insert(QStringLiteral("rules"), rules);
    }
    return QJsonDocument(object).toJson();
}

}  // namespace

class TestHighlightRuleSet : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void refused_data();
    void refused();
    void fileAndSettings();
};

void TestHighlightRuleSet::roundTrip()
{
    // The empty set is tried as well: no rules is a valid content, not an error.
    for (const HighlightRuleSet& set : {fullSet(), HighlightRuleSet()}) {
        // The target starts with three rules, more than either set has, so rules left over from
        // before would show in the size.
        HighlightRuleSet read = fullSet();
        read.rules.append(HighlightRule());  // replaced entirely
        QString errorStr;
        QVERIFY2(HighlightRuleSet::fromJson(set.toJson(), &read, errorStr), qPrintable(errorStr));
        QCOMPARE(read.rules.size(), set.rules.size());
        QVERIFY(read == set);
    }
    // Colours left as they are stay invalid, and alpha survives.
    HighlightRuleSet read;
    QString errorStr;
    QVERIFY(HighlightRuleSet::fromJson(fullSet().toJson(), &read, errorStr));
    // The first rule sets no background. It must come back as an invalid colour, meaning "leave as
    // it is", and not as black.
    QVERIFY(!read.rules.at(0).background.isValid());
    QCOMPARE(read.rules.at(1).background.alpha(), 0x80);
}

void TestHighlightRuleSet::refused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason");

    // The reason is only the start of the expected message. Where it ends in a colon, details
    // follow that are not fixed here, such as the JSON parser's own words.
    const auto row = [](const char* name, const QByteArray& json, const char* reason) {
        QTest::newRow(name) << json << u8(reason);
    };
    row("not JSON", "{\"version\": 1,", "不是有效的 JSON：");
    row("an array", "[]", "不是高亮规则：内容不是 JSON 对象");
    row("no version", withField("version", QJsonValue::Undefined), "缺少字段“version”");
    row("later version", withField("version", 2), "未知的高亮规则版本：2");
    // JSON has one kind of number, so 1.5 must be turned away explicitly and not cut down to
    // version 1.
    row("version a fraction", withField("version", 1.5), "字段“version”应为整数");
    row("unknown file field", withField("extra", 1), "未知的字段“extra”");
    row("no rules", withField("rules", QJsonValue::Undefined), "缺少字段“rules”");
    row("rules an object", withField("rules", QJsonObject()), "字段“rules”应为数组");
    // Messages count rules from 1, so index 0 is rule 1 here, and the rule that withField()
    // changes, at index 1, is rule 2 in the rows below.
    row("a rule a number", "{\"version\": 1, \"rules\": [3]}", "第1条规则：规则应为 JSON 对象");
    row("unknown rule field", withField("bold", true), "第2条规则：未知的字段“bold”");
    row("missing rule field", withField("scope", QJsonValue::Undefined), "第2条规则：缺少字段“scope”");
    row("name a number", withField("name", 1), "第2条规则：字段“name”应为文本");
    row("empty pattern", withField("pattern", ""), "第2条规则：字段“pattern”不能为空");
    // The changed rule is a whole-word rule without the regExp option, and its pattern must still
    // compile as an expression.
    row("pattern that does not compile", withField("pattern", "a("),
        "第2条规则：字段“pattern”不是有效的正则表达式：");
    row("option as text", withField("regExp", "no"), "第2条规则：字段“regExp”应为真假值");
    // 1 does not pass for true: values are not converted between JSON types.
    row("enabled as number", withField("enabled", 1), "第2条规则：字段“enabled”应为真假值");
    row("unknown target", withField("target", "thread"), "第2条规则：字段“target”应为以下之一：");
    row("unknown library", withField("library", "zelkc"), "第2条规则：字段“library”应为以下之一：");
    row("unknown scope", withField("scope", "cell"), "第2条规则：字段“scope”应为以下之一：");
    // One unknown type refuses the whole list, even next to a known one.
    row("unknown type", withField("types", QJsonArray{"info", "fatal"}), "第2条规则：字段“types”只能包含");
    // QColor itself would accept "red", so the reader has to be stricter than QColor's own
    // parsing.
    row("colour by name", withField("foreground", "red"), "第2条规则：字段“foreground”应为颜色");
    row("colour not hex", withField("background", "#12345g"), "第2条规则：字段“background”应为颜色");
    row("colour a number", withField("background", 255), "第2条规则：字段“background”应为颜色");
}

void TestHighlightRuleSet::refused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);

    // Refused whole: the set passed in keeps every rule it had.
    const HighlightRuleSet untouched = fullSet();
    HighlightRuleSet read = untouched;
    QString errorStr;
    QVERIFY(!HighlightRuleSet::fromJson(json, &read, errorStr));
    // On failure the message actually given is printed, which shows at once whether the wording or
    // the cause differs.
    QVERIFY2(errorStr.startsWith(reason), qPrintable(errorStr));
    QVERIFY(read == untouched);
}

void TestHighlightRuleSet::fileAndSettings()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("rules.json"));
    QString errorStr;
    QVERIFY2(fullSet().save(fileName, errorStr), qPrintable(errorStr));
    HighlightRuleSet read;
    QVERIFY2(HighlightRuleSet::load(fileName, &read, errorStr), qPrintable(errorStr));
    QVERIFY(read == fullSet());

    // A bad file names itself and the reason.
    QFile bad(dir.filePath(QStringLiteral("bad.json")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(withField("version", 7));
    // Closing writes out what is still buffered, so that load() finds the complete text.
    bad.close();
    QVERIFY(!HighlightRuleSet::load(bad.fileName(), &read, errorStr));
    QVERIFY2(errorStr.contains(QStringLiteral("bad.json")) && errorStr.contains(u8("未知的高亮规则版本：7")),
             qPrintable(errorStr));
    // The set still holds what the good file gave it, so a failed load changes nothing, as with
    // fromJson().
    QVERIFY(read == fullSet());
    QVERIFY(!HighlightRuleSet::load(dir.filePath(QStringLiteral("none.json")), &read, errorStr));
    // Saving into a folder that does not exist has to be reported as a failure.
    QVERIFY(!fullSet().save(dir.filePath(QStringLiteral("no/such/folder/r.json")), errorStr));

    // Kept in the settings across a new store object, as across a restart.
    TestSettings settings;
    {
        auto store = openAppSettings();
        // With nothing stored yet, the result is an empty set.
        QCOMPARE(HighlightRuleSet::fromSettings(*store).rules.size(), 0);
        fullSet().toSettings(*store);
    }
    {
        auto store = openAppSettings();
        QVERIFY(HighlightRuleSet::fromSettings(*store) == fullSet());
        // A lone brace is broken JSON. Reading it from the settings gives an empty set and not the
        // earlier rules, with the cause in the optional reason argument.
        store->setValue(HighlightRuleSet::settingsKey(), QStringLiteral("{"));
        QString reason;
        QCOMPARE(HighlightRuleSet::fromSettings(*store, &reason).rules.size(), 0);
        QVERIFY(reason.startsWith(u8("不是有效的 JSON")));
    }
}

// The rules are plain data and QColor needs no GUI application, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestHighlightRuleSet)
#include "tst_highlightruleset.moc"
