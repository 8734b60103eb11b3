/*
 * Drives highlight rules from the places a user sets them, the quick action on a table cell, a
 * request from the record details and the rules dialog, to the places they show. HighlightControl
 * holds the rule list; tables and details are attached to it, and its matcher turns rules into
 * marks. The tests compare rule lists as text through describe() and read the settings back to see
 * that each change was also stored. A control starts with the stored rules, so settings left by
 * one test would change the next.
 */
#include "highlightcontrol.h"
#include "highlightmatcher.h"
#include "highlightruleset.h"
#include "logdelegate.h"
#include "logmodel.h"
#include "logtableview.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "recordlayout.h"
#include "recorddetails.h"
#include "testhelpers.h"
#include "testsettings.h"
#include "appsettings.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <cmath>

namespace {

// The rules as "pattern:target:background:quick" in their order.
QString describe(const QVector<HighlightRule>& rules)
{
    QStringList list;
    for (const HighlightRule& rule : rules) {
        // The three texts go in together and the quick suffix by a second arg() call. A pattern
        // that itself held a marker such as %1 would be filled by that second call, so the test
        // patterns must hold none.
        list << QStringLiteral("%1:%2:%3%4")
                    .arg(rule.pattern, HighlightRule::targetName(rule.target), rule.background.name())
                    .arg(rule.quick ? QStringLiteral(":quick") : QString());
    }
    return list.join(QLatin1Char(' '));
}

// Makes a rule that is not quick, with the pattern as its name too. The fields left unset keep
// their defaults, among them the message target that shows as "lost:message:#eeeeee".
HighlightRule userRule(const QString& pattern)
{
    HighlightRule rule;
    rule.name = pattern;
    rule.pattern = pattern;
    rule.background = QColor(QStringLiteral("#eeeeee"));
    return rule;
}

// Relative luminance, as the web's contrast guidelines define it.
double luminance(const QColor& color)
{
    // Undoes the gamma curve of one channel, given from 0 to 1: linear near black, a power curve
    // above. The weights below add up to 1, so white gives 1 and black 0.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// The lighter colour always goes on top, so the order of the arguments doesn't matter. The result
// runs from 1 for equal colours to 21 for black and white: (1 + 0.05) / (0 + 0.05).
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The gap between the strongest and the weakest channel: 0 for any grey such as #eeeeee, 255 for
// pure red.
int chroma(const QColor& color)
{
    return std::max({color.red(), color.green(), color.blue()}) -
           std::min({color.red(), color.green(), color.blue()});
}

}  // namespace

class TestHighlightControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { failOnUnmatchedSlots(); }
    // Runs before each test function. The dialog test, for one, counts on starting without rules:
    // it adds one and expects exactly one.
    void init() { settings.reset(); }
    void quickHighlightAddsAndClears();
    void quickColorsRead();
    void dialogSetsAndKeepsRules();
    void stoppedRuleIsNamed();
    void windowPaintsRulesEverywhere();

private:
    TestSettings settings;
};

// One long run in which each stage builds on the rules left by the stage before, so stages can't
// be reordered without changing the expected lists.
void TestHighlightControl::quickHighlightAddsAndClears()
{
    // Declared before the window, so it is destroyed after the view that shows it.
    LogModel model;
    QVector<LogMessage> records = timedRecords(QStringLiteral("i0 i1000"));
    // Message and source file differ, so the pattern of a quick rule tells which cell it was taken
    // from.
    records[0].message = QStringLiteral("frame 12 lost");
    records[0].sourceFile = QStringLiteral("grab.cpp");
    records[0].lineNumber = 3;
    model.addLogMessages(records);

    QMainWindow window;
    auto* control = new HighlightControl(&window);
    // A rule that isn't quick comes first, to show later that clearing spares it.
    control->setRules({userRule(QStringLiteral("lost"))});
    auto* view = new LogTableView(&window);
    view->setModel(&model);
    auto* details = new RecordDetails(&window);
    control->attachTable(view);
    control->attachDetails(details);
    const auto colors = HighlightControl::quickColors();

    // The cell under the pointer: the message, then the source file.
    view->setCurrentIndex(model.index(0, LogModel::MessageColumn));
    // The action takes its text from the current cell, so the index has to be set before each
    // trigger.
    view->findChild<QAction*>(QStringLiteral("actionQuickHighlight"))->trigger();
    view->setCurrentIndex(model.index(0, LogModel::SourceFileColumn));
    view->findChild<QAction*>(QStringLiteral("actionQuickHighlight"))->trigger();
    // Text selected in the details.
    emit details->quickHighlightRequested(QStringLiteral("12"));
    // The same text again adds nothing.
    emit details->quickHighlightRequested(QStringLiteral("12"));
    // Quick rules follow the user's rule in the order they were asked for and take the palette's
    // pairs in turn: first the background, second the text colour.
    const QString expected =
        QStringLiteral("lost:message:#eeeeee frame 12 lost:message:%1:quick grab.cpp:sourceFile:%2:quick "
                       "12:message:%3:quick")
            .arg(colors.at(0).first.name(), colors.at(1).first.name(), colors.at(2).first.name());
    QCOMPARE(describe(control->currentRules()), expected);
    // Index 0 is the user's rule, so index 1 is the first quick one.
    QCOMPARE(control->currentRules().at(1).foreground, colors.at(0).second);
    // The marks follow at once.
    details->showRecord(model.messages().at(0));
    // Four rules, and each pattern occurs once in this record: "lost", the whole message,
    // "grab.cpp" and "12".
    QCOMPARE(details->extraSelections().size(), 4);

    // Kept across a restart.
    {
        QMainWindow again;
        // This control gets no setRules() call, so whatever it holds was read from the settings.
        HighlightControl restarted(&again);
        QCOMPARE(describe(restarted.currentRules()), expected);
    }

    // A cell with no text to mark, such as the thread number, colours the
    // rows that hold its text as a word of the line form: that thread's rows.
    records = timedRecords(QStringLiteral("i2000 i3000 i4000"));
    // The new records become rows 2 to 4, after the two already there. 4243 is a near miss that
    // must stay plain, and thread 7 carries 4242 only in its message.
    records[0].threadId = 4242;
    records[1].threadId = 4243;
    records[2].threadId = 7;
    records[2].message = QStringLiteral("wait 4242 ms");
    model.addLogMessages(records);
    view->setCurrentIndex(model.index(2, LogModel::ThreadColumn));
    view->findChild<QAction*>(QStringLiteral("actionQuickHighlight"))->trigger();
    const HighlightRule threadRule = control->currentRules().constLast();
    QCOMPARE(threadRule.pattern, QStringLiteral("4242"));
    QCOMPARE(threadRule.target, HighlightRule::Target::Line);
    QCOMPARE(threadRule.scope, HighlightRule::Scope::Row);
    HighlightMatcher matcher;
    // A matcher with this rule alone: its index is 0, which is what rowRule is compared with, and
    // no other rule can colour a row.
    matcher.setRules({threadRule});
    QStringList coloured;
    for (int row = 0; row < model.rowCount(); ++row) {
        const HighlightMarks* marks = matcher.marksOf(row, model.messages().at(row));
        // Rows without marks may come back as null, so the pointer is checked before its fields
        // are read.
        if (marks && marks->rowRule == 0 && marks->rowBackground == threadRule.background)
            coloured << QString::number(model.messages().at(row).threadId);
    }
    // The thread's row and the row whose message holds the number as a word.
    QCOMPARE(coloured, (QStringList{QStringLiteral("4242"), QStringLiteral("7")}));

    view->findChild<QAction*>(QStringLiteral("actionClearQuickHighlights"))->trigger();
    // Clearing must reach both the live list and the stored one, or the quick rules would return
    // at the next start.
    QCOMPARE(describe(control->currentRules()), QStringLiteral("lost:message:#eeeeee"));
    QCOMPARE(describe(HighlightRuleSet::fromSettings(*openAppSettings()).rules),
             QStringLiteral("lost:message:#eeeeee"));
    // The palette starts again.
    emit details->quickHighlightRequested(QStringLiteral("frame"));
    // Four quick rules had been made before the clear, so a palette that simply went on would not
    // give the first colour here.
    QCOMPARE(control->currentRules().at(1).background, colors.at(0).first);
}

void TestHighlightControl::quickColorsRead()
{
    // The marked text keeps a contrast of 4.5 with its mark, and every mark
    // is far more colourful than white and the light board colours, whose
    // channels lie between 150 and 224 (so they differ by 74 at most).
    const auto colors = HighlightControl::quickColors();
    QVERIFY(colors.size() >= 5);
    for (const auto& pair : colors) {
        QVERIFY2(contrast(pair.first, pair.second) >= 4.5, qPrintable(pair.first.name()));
        QVERIFY2(chroma(pair.first) >= 100, qPrintable(pair.first.name()));
    }
}

void TestHighlightControl::dialogSetsAndKeepsRules()
{
    QMainWindow window;
    auto* control = new HighlightControl(&window);
    QCOMPARE(control->rulesAction()->text(), QString::fromUtf8("高亮规则…"));
    // The handler has to be registered before the trigger, because the dialog is modal and the
    // checks right after trigger() expect it to be answered already.
    onNextModal(&window, [](QWidget* modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("HighlightRulesDialog"));
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("pushButton_add")), Qt::LeftButton);
        // The keys are typed straight after the click on add, so the new rule must be the one
        // being edited.
        QTest::keyClicks(modal->findChild<QLineEdit*>(QStringLiteral("lineEdit_pattern")),
                         QStringLiteral("timeout"));
        modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    });
    control->rulesAction()->trigger();
    QCOMPARE(control->currentRules().size(), 1);
    QCOMPARE(control->currentRules().at(0).pattern, QStringLiteral("timeout"));
    QCOMPARE(HighlightRuleSet::fromSettings(*openAppSettings()).rules, control->currentRules());

    // Cancelled: nothing changes.
    onNextModal(&window, [](QWidget* modal) {
        // The rule is removed inside the dialog only; Cancel must leave the control's own list
        // with its one rule.
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("pushButton_remove")), Qt::LeftButton);
        modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
    });
    control->rulesAction()->trigger();
    QCOMPARE(control->currentRules().size(), 1);
}

void TestHighlightControl::stoppedRuleIsNamed()
{
    LogModel model;
    QVector<LogMessage> records = timedRecords(QStringLiteral("i0"));
    // The final "!" keeps "$" from matching after the run of a's, so a backtracking engine tries
    // ever more ways to split the run between the nested repeats. Three letters can already be
    // split in four ways, and the number doubles with each further letter.
    records[0].message = QString(10000, QLatin1Char('a')) + QLatin1Char('!');
    model.addLogMessages(records);

    QMainWindow window;
    auto* control = new HighlightControl(&window);
    HighlightRule runaway = userRule(QStringLiteral("(a+)+$"));
    // A name unlike the pattern, so the status bar text proves that the name is shown.
    runaway.name = QStringLiteral("runaway");
    runaway.flags = LogMatchRegExp;
    runaway.scope = HighlightRule::Scope::Match;
    control->setRules({runaway, userRule(QStringLiteral("a!"))});
    auto* view = new LogTableView(&window);
    // Nothing in the test calls the matcher directly; the rule gets run by the shown view working
    // through the control's delegate.
    view->setItemDelegate(control->plainDelegate());
    view->setModel(&model);
    window.setCentralWidget(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(control->matcher()->isStopped(0));
    QTRY_VERIFY2(window.statusBar()->currentMessage().contains(QStringLiteral("runaway")),
                 qPrintable(window.statusBar()->currentMessage()));
    // Stopping counts per rule: the plain second rule goes on working.
    QVERIFY(!control->matcher()->isStopped(1));
}

void TestHighlightControl::windowPaintsRulesEverywhere()
{
    MainWindowFixture fixture;
    QVERIFY(fixture.open());
    MainWindow* window = fixture.window;
    logModel()->addLogMessages(recordsFromLayout(QStringLiteral("ci1 bw2 ce3")));

    // The command sits in 设置.
    QAction* command = fixture.action("action_highlightRules");
    QVERIFY(command);
    QVERIFY(window->findChild<QMenu*>(QStringLiteral("menu_2"))->actions().contains(command));

    // A quick highlight from the central table's cell: one matcher for every table.
    auto* view = qobject_cast<LogTableView*>(window->currentTableView());
    QVERIFY(view);
    // Row 1 holds the message "bw2", which becomes the pattern of the quick rule.
    view->setCurrentIndex(view->model()->index(1, LogModel::MessageColumn));
    view->findChild<QAction*>(QStringLiteral("actionQuickHighlight"))->trigger();
    auto* central = qobject_cast<LogDelegate*>(view->itemDelegate());
    QVERIFY(central && central->highlighter());
    QCOMPARE(describe(central->highlighter()->rules()),
             QStringLiteral("bw2:message:%1:quick").arg(HighlightControl::quickColors().at(0).first.name()));
    const HighlightMarks* marks =
        central->highlighter()->marksOf(1, logModel()->messages().at(1));
    QVERIFY(marks && marks->messageMarks.size() == 1);

    // The details show the marks of the record chosen in the table.
    auto* details = window->findChild<RecordDetails*>();
    QVERIFY(details);
    // The dock is shown first and the current cell then moves to another column of the same row,
    // so the details have a change to follow while visible. The text may arrive later, hence the
    // wait.
    window->findChild<QDockWidget*>(QStringLiteral("detailDock"))->show();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, LogModel::TimeColumn));
    QTRY_VERIFY(details->toPlainText().endsWith(QStringLiteral("bw2")));
    QCOMPARE(details->extraSelections().size(), 1);
    QCOMPARE(details->extraSelections().at(0).cursor.selectedText(), QStringLiteral("bw2"));
    // Kept in the settings, as the next start reads them.
    QCOMPARE(HighlightRuleSet::fromSettings(*openAppSettings()).rules, central->highlighter()->rules());
    fixture.close();
}

QTEST_MAIN(TestHighlightControl)
#include "tst_highlightcontrol.moc"
