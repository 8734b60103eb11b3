/*
 * Drives the rules dialog through its own widgets, found by object name, and checks the outcome
 * through rules(), the error label and the files written. The helpers type rules in and answer
 * file dialogs. Each test builds its own dialogs, and each step in a test starts from the rules
 * and the current row the step before left. Answers to modal windows are set up before the click
 * that opens them.
 */
#include "highlightrulesdialog.h"
#include "highlightruleset.h"
#include "testhelpers.h"
#include "testsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Ends the whole run with qFatal when no child has both this name and type T, so callers use the
// result without a null check.
template <typename T>
T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// The rules as "name:pattern:flags:on|off" in their order.
QString describe(const QVector<HighlightRule>& rules)
{
    // Flags are printed as their integer value, so a rule with the regular expression box ticked
    // reads as "two:cam\d:4:on" and one without options has 0.
    QStringList list;
    for (const HighlightRule& rule : rules) {
        list << QStringLiteral("%1:%2:%3:%4")
                    .arg(rule.name, rule.pattern)
                    .arg(int(rule.flags))
                    .arg(rule.enabled ? QStringLiteral("on") : QStringLiteral("off"));
    }
    return list.join(QLatin1Char(' '));
}

// Relies on the add button making the new rule current, with the edit fields showing it. The rule
// is still current afterwards, so the caller's next clicks on the option boxes change this rule.
void addRule(HighlightRulesDialog* dialog, const QString& name, const QString& pattern)
{
    QTest::mouseClick(child<QPushButton>(dialog, "pushButton_add"), Qt::LeftButton);
    auto* nameEdit = child<QLineEdit>(dialog, "lineEdit_name");
    // Typing replaces a selection, so a name already in the field is not left in front of the
    // typed one. The pattern below is typed without this step.
    nameEdit->selectAll();
    QTest::keyClicks(nameEdit, name);
    QTest::keyClicks(child<QLineEdit>(dialog, "lineEdit_pattern"), pattern);
}

// A file dialog answered as the user does: the path typed, then Enter.
void answerFileDialog(QWidget* modal, const QString& path)
{
    // The cast and the "fileNameEdit" lookup work on Qt's own widget dialog only. A failed check
    // leaves just this function, with the test marked as failed and the class of the window found
    // in the message.
    auto* files = qobject_cast<QFileDialog*>(modal);
    QVERIFY2(files, modal->metaObject()->className());
    auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(path);
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

class TestHighlightRulesDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { failOnUnmatchedSlots(); }
    void editsReordersAndSwitches();
    void refusesBadPatterns_data();
    void refusesBadPatterns();
    void exportsAndImports();

private:
    // Built with the test object, so it is there before the first dialog and outlives them all.
    TestSettings settings;
};

// One dialog carries the whole sequence. The order goes from one, two, three to three, one, two,
// then one, three, two, and after the removal one, two.
void TestHighlightRulesDialog::editsReordersAndSwitches()
{
    HighlightRulesDialog dialog;
    dialog.show();
    addRule(&dialog, QStringLiteral("one"), QStringLiteral("open"));
    addRule(&dialog, QStringLiteral("two"), QStringLiteral("cam\\d"));
    // Rule "two" is current until the third is added, so these four changes belong to it. They
    // must stay between the two addRule calls.
    child<QCheckBox>(&dialog, "checkBox_withRegExp")->click();
    // The test fixes the order of the combo entries: index 1 here is Scope::Match, and index 2 of
    // the library box is Library::Board.
    child<QComboBox>(&dialog, "comboBox_scope")->setCurrentIndex(1);
    child<QCheckBox>(&dialog, "checkBox_error")->click();
    child<QComboBox>(&dialog, "comboBox_library")->setCurrentIndex(2);
    addRule(&dialog, QStringLiteral("three"), QStringLiteral("x"));
    QCOMPARE(describe(dialog.rules()), QStringLiteral("one:open:0:on two:cam\\d:4:on three:x:0:on"));
    const HighlightRule two = dialog.rules().at(1);
    QCOMPARE(two.scope, HighlightRule::Scope::Match);
    QCOMPARE(two.types, QStringList{QStringLiteral("error")});
    QCOMPARE(two.library, HighlightRule::Library::Board);

    auto* list = child<QListWidget>(&dialog, "listWidget_rules");
    // The rule added last is the current one, which is what the Up clicks below move.
    QCOMPARE(list->currentRow(), 2);
    // The current row has to travel with the rule: two clicks take "three" from row 2 to row 0
    // without choosing it again, and there Up is disabled.
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_up"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_up"), Qt::LeftButton);
    QVERIFY(!child<QPushButton>(&dialog, "pushButton_up")->isEnabled());
    QCOMPARE(describe(dialog.rules()), QStringLiteral("three:x:0:on one:open:0:on two:cam\\d:4:on"));
    // The fields follow the chosen rule.
    list->setCurrentRow(2);
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_pattern")->text(), QStringLiteral("cam\\d"));
    QVERIFY(child<QCheckBox>(&dialog, "checkBox_withRegExp")->isChecked());
    // Row 2 is the last one, so Down has nowhere to move the rule and the row stays as it is.
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_down"), Qt::LeftButton);
    QCOMPARE(list->currentRow(), 2);
    list->setCurrentRow(0);
    // Moves "three" from row 0 to row 1, which puts "one" first.
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_down"), Qt::LeftButton);
    QCOMPARE(describe(dialog.rules()), QStringLiteral("one:open:0:on three:x:0:on two:cam\\d:4:on"));

    // Switched off by its tick in the list.
    list->item(2)->setCheckState(Qt::Unchecked);
    list->setCurrentRow(1);
    // Row 1 is "three". The rule "two" moves up into its place and keeps the off state it got from
    // the tick.
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_remove"), Qt::LeftButton);
    QCOMPARE(describe(dialog.rules()), QStringLiteral("one:open:0:on two:cam\\d:4:off"));
    QCOMPARE(list->count(), 2);

    // A colour switched off is left as it is.
    list->setCurrentRow(0);
    QVERIFY(child<QCheckBox>(&dialog, "checkBox_background")->isChecked());
    child<QCheckBox>(&dialog, "checkBox_background")->click();
    // An invalid QColor stands for a colour that is off. A new rule has its background on, so one
    // click makes it invalid, while one click on the foreground box makes that colour valid.
    QVERIFY(!dialog.rules().at(0).background.isValid());
    child<QCheckBox>(&dialog, "checkBox_foreground")->click();
    QVERIFY(dialog.rules().at(0).foreground.isValid());

    QTest::mouseClick(child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// QtTest runs the test of the same name once for each row here, with fresh local dialogs each
// time.
void TestHighlightRulesDialog::refusesBadPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regExp");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<QString>("reason");

    QTest::newRow("expression") << "open([" << true << false << QString::fromUtf8("关键词不是有效的正则表达式");
    // The expression box is not ticked in this row, yet "(" is refused as a bad expression: the
    // whole word option alone is enough for that.
    QTest::newRow("whole word") << "(" << false << true << QString::fromUtf8("关键词不是有效的正则表达式");
    QTest::newRow("empty") << "" << false << false << QString::fromUtf8("模式不能为空");
}

void TestHighlightRulesDialog::refusesBadPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(bool, regExp);
    QFETCH(bool, wholeWord);
    QFETCH(QString, reason);

    HighlightRulesDialog dialog;
    dialog.show();
    // The valid rule at row 0 gives the test a row to move to, away from the bad one at row 1.
    addRule(&dialog, QStringLiteral("good"), QStringLiteral("fine"));
    addRule(&dialog, QStringLiteral("bad"), pattern);
    if (regExp)
        child<QCheckBox>(&dialog, "checkBox_withRegExp")->click();
    if (wholeWord)
        child<QCheckBox>(&dialog, "checkBox_matchWholeWord")->click();
    // Told at once beside the pattern, as the search tells it.
    QVERIFY2(child<QLabel>(&dialog, "label_patternError")->text().contains(reason),
             qPrintable(child<QLabel>(&dialog, "label_patternError")->text()));
    auto* list = child<QListWidget>(&dialog, "listWidget_rules");
    // The message belongs to the current rule, so it goes away on "good". This also leaves row 0
    // current, so the final check shows that OK moved to row 1 itself.
    list->setCurrentRow(0);
    QCOMPARE(child<QLabel>(&dialog, "label_patternError")->text(), QString());

    QStringList boxes;
    // The lambda writes to the local list by reference, so the box has to be answered before this
    // function returns; the QTRY_COMPARE below waits for that.
    onNextModal(&dialog, [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        boxes << box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
    QTRY_COMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).startsWith(QString::fromUtf8("错误|规则“bad”：") + reason), qPrintable(boxes.at(0)));
    // The refused OK leaves the dialog open.
    QVERIFY(dialog.isVisible());
    QCOMPARE(list->currentRow(), 1);
}

void TestHighlightRulesDialog::exportsAndImports()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shared.json"));
    HighlightRulesDialog dialog;
    dialog.show();
    addRule(&dialog, QStringLiteral("one"), QStringLiteral("open"));
    addRule(&dialog, QStringLiteral("two"), QStringLiteral("cam"));
    onNextModal(&dialog, [&](QWidget* modal) { answerFileDialog(modal, file); });
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_export"), Qt::LeftButton);
    HighlightRuleSet written;
    QString errorStr;
    QVERIFY2(HighlightRuleSet::load(file, &written, errorStr), qPrintable(errorStr));
    // Compares whole rules with their operator, so colours, scope and types count too, which
    // describe() leaves out.
    QCOMPARE(written.rules, dialog.rules());

    // Imported after the rules the list holds; those it holds already are not doubled.
    HighlightRulesDialog other;
    other.show();
    addRule(&other, QStringLiteral("mine"), QStringLiteral("grab"));
    QVector<HighlightRule> before = other.rules();
    // Gives the second dialog a copy of the file's "two". Importing one and two then adds only
    // "one", at the end: mine, two, one.
    before.append(written.rules.at(1));
    other.setRules(before);
    onNextModal(&other, [&](QWidget* modal) { answerFileDialog(modal, file); });
    QTest::mouseClick(child<QPushButton>(&other, "pushButton_import"), Qt::LeftButton);
    QCOMPARE(describe(other.rules()), QStringLiteral("mine:grab:0:on two:cam:0:on one:open:0:on"));

    // A bad file is refused whole, with the reason; the list stays.
    QFile bad(dir.filePath(QStringLiteral("bad.json")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Well-formed JSON with an empty rule list, so the version number is the only ground for
    // refusal.
    bad.write("{\"version\": 2, \"rules\": []}");
    // Closing flushes the text to disk before the dialog reads the file.
    bad.close();
    QStringList boxes;
    // The handler for the message box is set up inside the one for the file dialog, before the
    // path is entered, because accepting the path is what brings the box up.
    onNextModal(&other, [&](QWidget* modal) {
        onNextModal(&other, [&](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            QVERIFY(message);
            boxes << message->text();
            message->button(QMessageBox::Ok)->click();
        });
        answerFileDialog(modal, bad.fileName());
    });
    QTest::mouseClick(child<QPushButton>(&other, "pushButton_import"), Qt::LeftButton);
    QTRY_COMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).contains(QString::fromUtf8("未知的高亮规则版本：2")), qPrintable(boxes.at(0)));
    QCOMPARE(other.rules().size(), 3);
}

// QTEST_MAIN supplies main() with the application object. The moc file is included below because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestHighlightRulesDialog)
#include "tst_highlightrulesdialog.moc"
