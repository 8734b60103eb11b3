/*
 * Tests SearchDialog from the outside: input goes in through its widgets, results through
 * setSearchResult(), and what comes back is read from its two signals, its widgets and its message
 * boxes. The tests play the part of the window that runs the search, so a search started by a
 * click stays pending until the test reports a result or closes the dialog. Fixture holds the
 * dialog with its recorders and helpers; small table models or a LogModel supply the hits. The
 * later tests change the model to check that hits and the current position follow its rows.
 */
#include "logmatch.h"
#include "logmessage.h"
#include "logmodel.h"
#include "searchdialog.h"
#include "testhelpers.h"
#include "testsettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <climits>
#include <memory>

// Qt Test runs the private slots in declaration order, initTestCase() first; a slot with a partner
// named *_data runs once per row that the partner adds. The class has no data members, so the
// tests pass no dialog or model on to one another.
class TestSearchDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void form_data();
    void form();
    void dialogFrame();

    void emptyKeyword_data();
    void emptyKeyword();
    void invalidPattern_data();
    void invalidPattern();
    void searchRequest_data();
    void searchRequest();
    void result_data();
    void result();
    void emptyResultKeepsPosition();
    void stepping_data();
    void stepping();
    void changedInputSearchesAgain_data();
    void changedInputSearchesAgain();
    void enterSearchesOnlyWhenChanged();
    void steppingWithoutHits_data();
    void steppingWithoutHits();
    void closeResets();
    void escapeHidesWithoutReset();

    void secondSearchWhileSearching();
    void closeDuringSearchReenables();

    void logModelChanges_data();
    void logModelChanges();
    void appendTouchesNoHit();
    void randomBatchesKeepOnlyValidHits();
    void modelChanges_data();
    void modelChanges();
    void resultBeyondModelDropped();
    void newResultsWatchOnlyTheirModel_data();
    void newResultsWatchOnlyTheirModel();
};

namespace {

QString tr8(const char* text)
{
    return QString::fromUtf8(text);
}

// The order matters: searchWidgetsEnabled() reports in it, and the tests compare with six bare
// booleans. The keyword field is left out because it stays usable during a search.
const QStringList searchWidgets = {"pushButton_search",  "pushButton_last",
                                   "pushButton_next",    "checkBox_caseSense",
                                   "checkBox_matchWholeWord", "checkBox_withRegExp"};

// The dialog, shown, with its emissions and the message boxes it raised
// (each noted as "icon|title|text" and closed with OK).
struct Fixture
{
    Fixture()
    {
        dialog.show();
        // Waits until the window is up before a test sends clicks and keys. qFatal() ends the
        // whole run, as a constructor can't return a failure to Qt Test.
        if (!QTest::qWaitForWindowExposed(&dialog))
            qFatal("search dialog not exposed");
        watchBoxes();
    }

    template <class T>
    T* find(const QString& name) const
    {
        // The result is not null: a child that is absent or of another type ends the run, so
        // callers use the pointer unchecked.
        T* child = dialog.findChild<T*>(name);
        if (!child)
            qFatal("no child %s", qPrintable(name));
        return child;
    }
    QLineEdit* field() const { return find<QLineEdit>(QStringLiteral("lineEdit_keyWord")); }
    QCheckBox* box(const char* name) const { return find<QCheckBox>(QString::fromLatin1(name)); }
    QString resultText() const { return find<QLabel>(QStringLiteral("label_searchResult"))->text(); }

    void click(const char* name)
    {
        // The event goes through the widget, so a disabled button swallows it. A test therefore
        // has to end a pending search, with setSearchResult() or by closing, before it can click
        // again.
        QTest::mouseClick(find<QPushButton>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    void search(const QString& text)
    {
        field()->setText(text);
        click("pushButton_search");
    }
    // 'n' presses "下一个", 'p' presses "上一个".
    void steps(const QString& keys)
    {
        // Any letter other than 'n' presses the previous button. "npn" from the first of three
        // hits goes to the second, back to the first and to the second again.
        for (const QChar key : keys)
            click(key == QLatin1Char('n') ? "pushButton_next" : "pushButton_last");
    }

    // Which of the six widgets that a search disables are enabled.
    QList<bool> searchWidgetsEnabled() const
    {
        QList<bool> out;
        for (const QString& name : searchWidgets)
            out << find<QWidget>(name)->isEnabled();
        return out;
    }

    // applyKeyWord emissions as "text|flags".
    QStringList applied() const
    {
        // The flags appear as their number: "cam" with the regexp box checked is noted as "cam|4".
        // Reading does not clear the spy, so the list covers the fixture's entire life.
        QStringList out;
        for (const QList<QVariant>& args : appliedSpy)
            out << QStringLiteral("%1|%2").arg(args.at(0).toString()).arg(int(args.at(1).value<LogMatchFlags>()));
        return out;
    }
    QList<QModelIndex> scrolled() const
    {
        // The recorded values are plain QModelIndex copies, which do not follow later model
        // changes. Their row numbers stay readable, but their data may be read only while the
        // model is unchanged.
        QList<QModelIndex> out;
        for (const QList<QVariant>& args : scrolledSpy)
            out << args.at(0).value<QModelIndex>();
        return out;
    }
    QList<int> scrolledRows() const
    {
        QList<int> out;
        for (const QModelIndex& index : scrolled())
            out << index.row();
        return out;
    }
    QList<int> resultRows() const
    {
        // Reads the dialog's present list, not a recorded one, so a call after a model change
        // shows where the hits are now.
        QList<int> out;
        for (const QModelIndex& index : dialog.searchResults())
            out << index.row();
        return out;
    }

    void watchBoxes()
    {
        // Armed ahead of the action that raises a box, so that one which blocks its caller still
        // gets noted and closed.
        onNextModal(&dialog, [this](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                // An unexpected dialog is noted too, so that comparing the boxes fails, and closed
                // so that the test can go on.
                boxes << QStringLiteral("not a message box");
                modal->close();
            } else {
                const QString icon = box->icon() == QMessageBox::Critical ? QStringLiteral("critical")
                                                                           : QStringLiteral("other");
                // Noted before the button is clicked, because closing may destroy the box.
                boxes << QStringLiteral("%1|%2|%3").arg(icon, box->windowTitle(), box->text());
                if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                    ok->click();
                else
                    box->close();
            }
            // Arms the watch again for the next box; a test that steps twice without hits raises
            // two.
            watchBoxes();
        });
    }

    // Declared ahead of the spies, which connect to it while the members are initialised in this
    // order. Both spies therefore record before the constructor shows the dialog.
    SearchDialog dialog;
    QSignalSpy appliedSpy{&dialog, &SearchDialog::applyKeyWord};
    QSignalSpy scrolledSpy{&dialog, &SearchDialog::scrollToIndex};
    QStringList boxes;
};

const QString noResultBox = QStringLiteral("critical|") + tr8("错误|未搜索到结果！");
const QString emptyKeywordBox = QStringLiteral("critical|") + tr8("错误|关键词不能为空！");

QString countText(int hits)
{
    // The number is that of the reported result; the tests expect it to stay in the label when the
    // model drops hits later.
    return tr8("搜索到%1条结果").arg(hits);
}

// A 7-column table whose message cells read "hit" in the given rows.
std::unique_ptr<QStandardItemModel> tableWithHits(int rows, const QList<int>& hitRows)
{
    auto model = std::make_unique<QStandardItemModel>(rows, LogModel::ColumnCount);
    for (int row = 0; row < rows; ++row) {
        // "miss" does not contain "hit", so an index that lands on a wrong row is told apart by
        // its text. The other columns stay empty.
        model->setData(model->index(row, LogModel::MessageColumn),
                       hitRows.contains(row) ? QStringLiteral("hit") : QStringLiteral("miss"));
    }
    return model;
}

QModelIndexList messageCells(const QAbstractItemModel& model, const QList<int>& rows)
{
    // The rows are taken as given, in their order and without a look at the text. The indexes are
    // not persistent and point into the model, which must outlive their use.
    QModelIndexList out;
    for (const int row : rows)
        out << model.index(row, LogModel::MessageColumn);
    return out;
}

// A record whose message is unique to its time code; hits read "hit <t>".
LogMessage record(quint64 timeCode, bool hit)
{
    LogMessage msg;
    msg.timeCode = timeCode;
    // With the time code in the text, "hit 20" can still be recognised after its row has moved.
    msg.message = QStringLiteral("%1 %2").arg(hit ? QStringLiteral("hit") : QStringLiteral("miss")).arg(timeCode);
    return msg;
}

QString messageAt(const QModelIndex& index)
{
    // Goes to the message column whatever column the index is in. The index must be valid, since
    // model() of an invalid one is null.
    return index.model()->index(index.row(), LogModel::MessageColumn).data().toString();
}

}  // namespace

void TestSearchDialog::initTestCase()
{
    failOnUnmatchedSlots();
    // Has to come before the first spy: QSignalSpy keeps arguments as QVariant, and applied()
    // reads the flags back out of one.
    registerLogMatchTypes();
}

void TestSearchDialog::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("layout");

    // The layout named is the one that holds the widget directly; the count label sits in the
    // outer one, below the three rows.
    QTest::newRow("label") << "label" << "QLabel" << tr8("关键词：") << "horizontalLayout_3";
    QTest::newRow("keyword") << "lineEdit_keyWord" << "QLineEdit" << "" << "horizontalLayout_3";
    QTest::newRow("search") << "pushButton_search" << "QPushButton" << tr8("搜索") << "horizontalLayout_3";
    QTest::newRow("case") << "checkBox_caseSense" << "QCheckBox" << tr8("区分大小写") << "horizontalLayout_2";
    QTest::newRow("whole word") << "checkBox_matchWholeWord" << "QCheckBox" << tr8("全词匹配")
                                << "horizontalLayout_2";
    QTest::newRow("regexp") << "checkBox_withRegExp" << "QCheckBox" << tr8("使用正则表达式")
                            << "horizontalLayout_2";
    QTest::newRow("previous") << "pushButton_last" << "QPushButton" << tr8("上一个") << "horizontalLayout";
    QTest::newRow("next") << "pushButton_next" << "QPushButton" << tr8("下一个") << "horizontalLayout";
    QTest::newRow("count") << "label_searchResult" << "QLabel" << "" << "verticalLayout";
}

void TestSearchDialog::form()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QString, layout);

    SearchDialog dialog;
    auto* widget = dialog.findChild<QWidget*>(name);
    QVERIFY(widget);
    QVERIFY(widget->inherits(qPrintable(className)));
    // "text" is a property of the label, field, check box and button classes alike, so one read
    // serves all rows of the table.
    QCOMPARE(widget->property("text").toString(), text);
    QVERIFY(widget->isEnabled());
    auto* parentLayout = dialog.findChild<QLayout*>(layout);
    QVERIFY(parentLayout);
    // indexOf() looks at the layout's own items, so a widget that sits in a nested layout gives
    // -1.
    QVERIFY(parentLayout->indexOf(widget) >= 0);
    if (auto* box = qobject_cast<QCheckBox*>(widget))
        QVERIFY(!box->isChecked());
    // A button that takes no focus leaves it in the keyword field when clicked, so Enter and
    // typing still reach the field.
    if (qobject_cast<QPushButton*>(widget))
        QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
}

void TestSearchDialog::dialogFrame()
{
    SearchDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("SearchDialog"));
    QCOMPARE(dialog.windowTitle(), tr8("搜索"));
    // Checked on a dialog that has not been shown, as a window system may adjust the size on show.
    QCOMPARE(dialog.size(), QSize(293, 122));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));

    auto* top = dialog.findChild<QLayout*>(QStringLiteral("verticalLayout"));
    QVERIFY(top);
    QCOMPARE(dialog.layout(), top);
    QStringList rows;
    for (int i = 0; i < top->count(); ++i) {
        QLayoutItem* item = top->itemAt(i);
        // Holds for layouts and widgets. A spacer is neither, so one added at this level would
        // need a case of its own here.
        rows << (item->layout() ? item->layout()->objectName() : item->widget()->objectName());
    }
    QCOMPARE(rows, QStringList({"horizontalLayout_3", "horizontalLayout_2", "horizontalLayout",
                                "label_searchResult"}));
    const QSizePolicy policy = dialog.findChild<QLabel*>(QStringLiteral("label_searchResult"))->sizePolicy();
    QCOMPARE(policy.horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(policy.verticalPolicy(), QSizePolicy::Fixed);

    QVERIFY(dialog.searchResults().isEmpty());
    QCOMPARE(dialog.currentResultIndex(), -1);
    QVERIFY(!dialog.isSearching());
}

void TestSearchDialog::emptyKeyword_data()
{
    QTest::addColumn<bool>("searchedBefore");
    QTest::addColumn<QString>("trigger");

    QTest::newRow("search button") << false << "search";
    // Enter and next start a search when the keyword differs from the last one, so these two rows
    // search for "cam" first and then empty the field.
    QTest::newRow("enter after a search") << true << "enter";
    QTest::newRow("next after a search") << true << "next";
}

void TestSearchDialog::emptyKeyword()
{
    QFETCH(bool, searchedBefore);
    QFETCH(QString, trigger);

    Fixture fx;
    QStringList expectedApplied;
    if (searchedBefore) {
        fx.search(QStringLiteral("cam"));
        // Ends the search with no hits, which enables the buttons again; without it the later
        // click on next would do nothing.
        fx.dialog.setSearchResult({});
        expectedApplied << QStringLiteral("cam|0");
    }
    fx.field()->clear();
    if (trigger == QLatin1String("search"))
        fx.click("pushButton_search");
    else if (trigger == QLatin1String("next"))
        fx.click("pushButton_next");
    else
        QTest::keyClick(fx.field(), Qt::Key_Return);

    // One box about the empty keyword, not the one about no hits, although the last result was
    // empty too.
    QCOMPARE(fx.boxes, QStringList{emptyKeywordBox});
    QCOMPARE(fx.applied(), expectedApplied);
    QVERIFY(fx.scrolled().isEmpty());
    QCOMPARE(fx.searchWidgetsEnabled(), QList<bool>({true, true, true, true, true, true}));
    QVERIFY(!fx.dialog.isSearching());
}

void TestSearchDialog::invalidPattern_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<QString>("box");
    // The last two lines of the box: the position, the keyword marked there.
    QTest::addColumn<QString>("where");

    // "([" breaks off at its end: the error offset is 2, shown counted from 1 as the third
    // character, with the mark behind the text.
    QTest::newRow("regular expression")
        << "([" << "checkBox_withRegExp" << tr8("出错位置：第3个字符\n([ ▶");
    // A whole word search is checked as an expression too, even without the regexp box. The stray
    // ")" at offset 1 is the second character, so the mark comes between "a" and ")".
    QTest::newRow("whole word")
        << "a)" << "checkBox_matchWholeWord" << tr8("出错位置：第2个字符\na ▶ )");
}

void TestSearchDialog::invalidPattern()
{
    QFETCH(QString, keyWord);
    QFETCH(QString, box);
    QFETCH(QString, where);

    const auto model = tableWithHits(5, {1});
    Fixture fx;
    fx.search(QStringLiteral("hit"));
    // Leaves a count of 1 in the label, which the failing search has to remove, and enables the
    // search button for the next click.
    fx.dialog.setSearchResult(messageCells(*model, {1}));
    fx.box(qPrintable(box))->setChecked(true);
    fx.search(keyWord);

    // The expression's own error and where it is, not a count of 0.
    QCOMPARE(fx.boxes.size(), 1);
    // Splitting the note into icon, title and text relies on the error text holding no '|' of its
    // own.
    const QStringList parts = fx.boxes.constFirst().split(QLatin1Char('|'));
    QCOMPARE(parts.mid(0, 2), (QStringList{"critical", tr8("错误")}));
    const QStringList lines = parts.at(2).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).startsWith(tr8("关键词不是有效的正则表达式：")), qPrintable(lines.at(0)));
    // Longer than the fixed lead-in, so some error text follows it; the wording is left open.
    QVERIFY(lines.at(0).size() > tr8("关键词不是有效的正则表达式：").size());
    QCOMPARE(lines.mid(1).join(QLatin1Char('\n')), where);
    // Nothing runs, and no count of the last search is left standing.
    QCOMPARE(fx.applied(), QStringList{"hit|0"});
    QCOMPARE(fx.resultText(), QString());
    QCOMPARE(fx.searchWidgetsEnabled(), QList<bool>({true, true, true, true, true, true}));
    QVERIFY(!fx.dialog.isSearching());
}

void TestSearchDialog::searchRequest_data()
{
    QTest::addColumn<bool>("caseBox");
    QTest::addColumn<bool>("wholeBox");
    QTest::addColumn<bool>("regExpBox");
    QTest::addColumn<int>("flags");

    // The boxes stand for the bits 1, 2 and 4, which add up: case and regexp give 1 + 4 = 5.
    QTest::newRow("no box") << false << false << false << 0x0;
    QTest::newRow("case") << true << false << false << 0x1;
    QTest::newRow("whole word") << false << true << false << 0x2;
    QTest::newRow("regexp") << false << false << true << 0x4;
    QTest::newRow("case and regexp") << true << false << true << 0x5;
    QTest::newRow("whole word and regexp") << false << true << true << 0x6;
    QTest::newRow("all") << true << true << true << 0x7;
}

void TestSearchDialog::searchRequest()
{
    QFETCH(bool, caseBox);
    QFETCH(bool, wholeBox);
    QFETCH(bool, regExpBox);
    QFETCH(int, flags);

    Fixture fx;
    fx.box("checkBox_caseSense")->setChecked(caseBox);
    fx.box("checkBox_matchWholeWord")->setChecked(wholeBox);
    fx.box("checkBox_withRegExp")->setChecked(regExpBox);
    // The keyword goes out as typed, spaces included.
    fx.search(tr8(" 打开 Cam "));

    QCOMPARE(fx.applied(), QStringList{tr8(" 打开 Cam |%1").arg(flags)});
    QCOMPARE(fx.searchWidgetsEnabled(), QList<bool>({false, false, false, false, false, false}));
    // The field stays enabled while the six others are locked, which lets a new keyword be entered
    // during a search.
    QVERIFY(fx.field()->isEnabled());
    QVERIFY(fx.dialog.isSearching());
    QVERIFY(fx.scrolled().isEmpty());
    QVERIFY(fx.boxes.isEmpty());
}

void TestSearchDialog::result_data()
{
    QTest::addColumn<QList<int>>("hitRows");
    QTest::addColumn<int>("current");

    // In a new dialog, a result with hits puts the position at index 0; without hits there is
    // none, so it stays -1.
    QTest::newRow("three hits") << QList<int>{2, 5, 9} << 0;
    QTest::newRow("one hit") << QList<int>{7} << 0;
    QTest::newRow("no hit") << QList<int>{} << -1;
}

void TestSearchDialog::result()
{
    QFETCH(QList<int>, hitRows);
    QFETCH(int, current);

    const auto model = tableWithHits(20, hitRows);
    Fixture fx;
    fx.search(QStringLiteral("hit"));
    fx.dialog.setSearchResult(messageCells(*model, hitRows));

    QCOMPARE(fx.resultText(), countText(hitRows.size()));
    QCOMPARE(fx.searchWidgetsEnabled(), QList<bool>({true, true, true, true, true, true}));
    QVERIFY(!fx.dialog.isSearching());
    QCOMPARE(fx.resultRows(), hitRows);
    QCOMPARE(fx.dialog.currentResultIndex(), current);
    // The window shows the first hit itself.
    QVERIFY(fx.scrolled().isEmpty());
}

void TestSearchDialog::emptyResultKeepsPosition()
{
    const auto model = tableWithHits(20, {2, 5, 9});
    Fixture fx;
    fx.search(QStringLiteral("hit"));
    fx.dialog.setSearchResult(messageCells(*model, {2, 5, 9}));
    // Two steps from the first hit lead to index 2, row 9.
    fx.steps(QStringLiteral("nn"));
    fx.search(QStringLiteral("nothing"));
    fx.dialog.setSearchResult({});

    QCOMPARE(fx.resultText(), countText(0));
    // An empty result clears the hits but leaves the index, which then points beyond the empty
    // list. Code that uses the index has to check the list first.
    QCOMPARE(fx.dialog.currentResultIndex(), 2);
    QVERIFY(fx.dialog.searchResults().isEmpty());
    fx.steps(QStringLiteral("np"));
    QCOMPARE(fx.boxes, QStringList({noResultBox, noResultBox}));
    // These are the two steps through the first result; the later ones raised a box each and
    // scrolled nowhere.
    QCOMPARE(fx.scrolledRows(), QList<int>({5, 9}));
}

void TestSearchDialog::stepping_data()
{
    QTest::addColumn<QList<int>>("hitRows");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("shown");

    // The position starts at index 0, row 2, which is not announced. The first step therefore
    // shows row 5, and the third wraps round to row 2.
    QTest::newRow("next wraps") << QList<int>{2, 5, 9} << "nnnn" << QList<int>{5, 9, 2, 5};
    QTest::newRow("previous wraps") << QList<int>{2, 5, 9} << "pppp" << QList<int>{9, 5, 2, 9};
    QTest::newRow("both ways") << QList<int>{2, 5, 9} << "npnpp" << QList<int>{5, 2, 5, 2, 9};
    // With one hit a step wraps onto the same index and still emits, so two presses show row 4
    // twice.
    QTest::newRow("one hit, next") << QList<int>{4} << "nn" << QList<int>{4, 4};
    QTest::newRow("one hit, previous") << QList<int>{4} << "pnp" << QList<int>{4, 4, 4};
}

void TestSearchDialog::stepping()
{
    QFETCH(QList<int>, hitRows);
    QFETCH(QString, keys);
    QFETCH(QList<int>, shown);

    const auto model = tableWithHits(20, hitRows);
    Fixture fx;
    fx.search(QStringLiteral("hit"));
    fx.dialog.setSearchResult(messageCells(*model, hitRows));
    fx.steps(keys);

    QCOMPARE(fx.scrolledRows(), shown);
    for (const QModelIndex& index : fx.scrolled()) {
        QCOMPARE(index.model(), model.get());
        QCOMPARE(index.column(), int(LogModel::MessageColumn));
    }
    // The input is unchanged, so stepping must not send another request.
    QCOMPARE(fx.applied(), QStringList{"hit|0"});
    QVERIFY(fx.boxes.isEmpty());
}

void TestSearchDialog::changedInputSearchesAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("request");

    // "hot" differs from the searched "hit". For the check boxes the keyword stays and the flag
    // alone makes the difference, so the case box gives "hit|1".
    QTest::newRow("keyword, next") << "keyword" << "n" << "hot|0";
    QTest::newRow("keyword, previous") << "keyword" << "p" << "hot|0";
    QTest::newRow("case box, next") << "checkBox_caseSense" << "n" << "hit|1";
    QTest::newRow("whole word box, previous") << "checkBox_matchWholeWord" << "p" << "hit|2";
    QTest::newRow("regexp box, next") << "checkBox_withRegExp" << "n" << "hit|4";
}

void TestSearchDialog::changedInputSearchesAgain()
{
    QFETCH(QString, change);
    QFETCH(QString, key);
    QFETCH(QString, request);

    const auto model = tableWithHits(20, {2, 5, 9});
    Fixture fx;
    fx.search(QStringLiteral("hit"));
    fx.dialog.setSearchResult(messageCells(*model, {2, 5, 9}));
    if (change == QLatin1String("keyword"))
        fx.field()->setText(QStringLiteral("hot"));
    else
        fx.box(qPrintable(change))->setChecked(true);
    fx.steps(key);

    QCOMPARE(fx.applied(), QStringList({"hit|0", request}));
    // The press is spent on the new request and takes no step through the old hits, as these
    // belong to the earlier input.
    QVERIFY(fx.scrolled().isEmpty());
    QVERIFY(fx.dialog.isSearching());
    QCOMPARE(fx.searchWidgetsEnabled(), QList<bool>({false, false, false, false, false, false}));
}

void TestSearchDialog::enterSearchesOnlyWhenChanged()
{
    const auto model = tableWithHits(20, {2, 5, 9});
    Fixture fx;
    fx.field()->setFocus();
    fx.field()->setText(QStringLiteral("hit"));
    QTest::keyClick(fx.field(), Qt::Key_Return);
    QCOMPARE(fx.applied(), QStringList{"hit|0"});
    fx.dialog.setSearchResult(messageCells(*model, {2, 5, 9}));

    // Unchanged: neither a search nor a step.
    QTest::keyClick(fx.field(), Qt::Key_Return);
    QCOMPARE(fx.applied(), QStringList{"hit|0"});
    QVERIFY(fx.scrolled().isEmpty());

    // A changed check box alone is no reason for Enter to search.
    fx.box("checkBox_caseSense")->setChecked(true);
    QTest::keyClick(fx.field(), Qt::Key_Return);
    QCOMPARE(fx.applied(), QStringList{"hit|0"});

    // Typed at the end of the field, giving "hits". The new request also carries the box checked
    // above, hence "hits|1".
    QTest::keyClick(fx.field(), Qt::Key_S);
    QTest::keyClick(fx.field(), Qt::Key_Return);
    QCOMPARE(fx.applied(), QStringList({"hit|0", "hits|1"}));
    QVERIFY(fx.dialog.isSearching());
    QVERIFY(fx.scrolled().isEmpty());
    QVERIFY(fx.boxes.isEmpty());
    // Enter is for the field here and must not accept and hide the dialog.
    QVERIFY(fx.dialog.isVisible());
}

void TestSearchDialog::steppingWithoutHits_data()
{
    QTest::addColumn<bool>("searched");
    QTest::addColumn<QString>("key");

    // Nothing is searched yet and the field is empty, so the input counts as unchanged: the box is
    // about no hits and not about an empty keyword.
    QTest::newRow("fresh dialog, next") << false << "n";
    QTest::newRow("fresh dialog, previous") << false << "p";
    QTest::newRow("zero hits, next") << true << "n";
    QTest::newRow("zero hits, previous") << true << "p";
}

void TestSearchDialog::steppingWithoutHits()
{
    QFETCH(bool, searched);
    QFETCH(QString, key);

    Fixture fx;
    if (searched) {
        // "(" is accepted here because no box is checked; with the regexp box it would have to be
        // a valid expression.
        fx.search(QStringLiteral("("));
        fx.dialog.setSearchResult({});
        QCOMPARE(fx.resultText(), countText(0));
    }
    fx.steps(key);

    QCOMPARE(fx.boxes, QStringList{noResultBox});
    QVERIFY(fx.scrolled().isEmpty());
    QCOMPARE(fx.applied().size(), searched ? 1 : 0);
}

void TestSearchDialog::closeResets()
{
    const auto model = tableWithHits(20, {2, 5, 9});
    Fixture fx;
    fx.box("checkBox_matchWholeWord")->setChecked(true);
    fx.search(QStringLiteral("hit"));
    fx.dialog.setSearchResult(messageCells(*model, {2, 5, 9}));
    fx.steps(QStringLiteral("n"));

    QVERIFY(fx.dialog.close());
    QVERIFY(!fx.dialog.isVisible());
    // Closing sends a second request with an empty keyword. The whole word box survives the reset,
    // so its 2 is in that request as well.
    QCOMPARE(fx.applied(), QStringList({"hit|2", "|2"}));
    QCOMPARE(fx.field()->text(), QString());
    QCOMPARE(fx.resultText(), QString());
    QVERIFY(fx.dialog.searchResults().isEmpty());
    QCOMPARE(fx.dialog.currentResultIndex(), -1);
    QVERIFY(fx.box("checkBox_matchWholeWord")->isChecked());
    QVERIFY(!fx.box("checkBox_caseSense")->isChecked());

    // Reopened: the stored keyword is gone too, so stepping finds nothing.
    fx.dialog.show();
    fx.steps(QStringLiteral("n"));
    // If the stored keyword were still "hit", the empty field would count as changed and raise the
    // box about the empty keyword instead.
    QCOMPARE(fx.boxes, QStringList{noResultBox});
    QCOMPARE(fx.scrolledRows(), QList<int>{5});
    QCOMPARE(fx.applied().size(), 2);
}

void TestSearchDialog::escapeHidesWithoutReset()
{
    const auto model = tableWithHits(20, {2, 5, 9});
    Fixture fx;
    fx.field()->setFocus();
    fx.search(QStringLiteral("hit"));
    fx.dialog.setSearchResult(messageCells(*model, {2, 5, 9}));
    fx.steps(QStringLiteral("n"));

    // Escape hides the dialog without the reset that close() brings, so no empty request goes out
    // and the position at index 1 survives.
    QTest::keyClick(fx.field(), Qt::Key_Escape);
    QVERIFY(!fx.dialog.isVisible());
    QCOMPARE(fx.applied(), QStringList{"hit|0"});
    QCOMPARE(fx.field()->text(), QStringLiteral("hit"));
    QCOMPARE(fx.resultText(), countText(3));
    QCOMPARE(fx.resultRows(), QList<int>({2, 5, 9}));
    QCOMPARE(fx.dialog.currentResultIndex(), 1);

    fx.dialog.show();
    fx.steps(QStringLiteral("n"));
    // The step after reopening goes on from index 1 to row 9.
    QCOMPARE(fx.scrolledRows(), QList<int>({5, 9}));
    QVERIFY(fx.boxes.isEmpty());
}

void TestSearchDialog::secondSearchWhileSearching()
{
    const auto model = tableWithHits(20, {3, 8});
    Fixture fx;
    fx.field()->setFocus();
    fx.search(QStringLiteral("first"));
    fx.field()->setText(QStringLiteral("hit"));
    // The search button is disabled now, but Enter in the field still works and replaces the
    // pending request.
    QTest::keyClick(fx.field(), Qt::Key_Return);
    QCOMPARE(fx.applied(), QStringList({"first|0", "hit|0"}));
    QVERIFY(fx.dialog.isSearching());
    QCOMPARE(fx.searchWidgetsEnabled(), QList<bool>({false, false, false, false, false, false}));

    // The window reports only the newest request.
    fx.dialog.setSearchResult(messageCells(*model, {3, 8}));
    QVERIFY(!fx.dialog.isSearching());
    QCOMPARE(fx.searchWidgetsEnabled(), QList<bool>({true, true, true, true, true, true}));
    fx.steps(QStringLiteral("n"));
    // Index 0 is row 3, so next shows row 8. The input matches the last request, "hit", so no
    // third one goes out.
    QCOMPARE(fx.scrolledRows(), QList<int>{8});
    QCOMPARE(fx.applied().size(), 2);
}

void TestSearchDialog::closeDuringSearchReenables()
{
    Fixture fx;
    fx.box("checkBox_withRegExp")->setChecked(true);
    fx.search(QStringLiteral("cam"));
    QVERIFY(fx.dialog.isSearching());
    // No result has been reported, so closing itself has to end the search, or the six widgets
    // would still be locked on reopening.
    QVERIFY(fx.dialog.close());

    QVERIFY(!fx.dialog.isSearching());
    QCOMPARE(fx.applied(), QStringList({"cam|4", "|4"}));
    fx.dialog.show();
    QCOMPARE(fx.searchWidgetsEnabled(), QList<bool>({true, true, true, true, true, true}));
    fx.search(QStringLiteral("cam"));
    QCOMPARE(fx.applied(), QStringList({"cam|4", "|4", "cam|4"}));
    QVERIFY(fx.dialog.isSearching());
}

void TestSearchDialog::logModelChanges_data()
{
    QTest::addColumn<QString>("before");  // steps taken before the change
    QTest::addColumn<QString>("change");  // "clear" or the time codes of a batch
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("nextShows");
    QTest::addColumn<QList<int>>("previousShows");

    // Records at 10, 20, ..., 100; hits at 20, 30, 50, 80, 100 (rows 1, 2, 4, 7, 9).
    // A late batch goes in where it belongs: the hits after it move down
    // with their rows, and none is lost.
    QTest::newRow("batch after a hit, current kept")
        << "" << "55" << QList<int>{1, 2, 4, 8, 10} << 0 << QList<int>{2, 4, 8} << QList<int>{10, 8, 4};
    // 55 belongs behind 50, at row 5, so the hits at rows 7 and 9 move to 8 and 10. Three steps
    // led to index 3, now row 8: next shows 10, then wraps to 1 and 2.
    QTest::newRow("batch before the current hit")
        << "nnn" << "55" << QList<int>{1, 2, 4, 8, 10} << 3 << QList<int>{10, 1, 2} << QList<int>{4, 2, 1};
    QTest::newRow("batch before the last hit only")
        << "n" << "95,96" << QList<int>{1, 2, 4, 7, 11} << 1 << QList<int>{4, 7, 11} << QList<int>{1, 11, 7};
    // The hits move down by one row. The index stays 2, so previous shows 3 and 2 and then wraps
    // to 10.
    QTest::newRow("batch before every record")
        << "nn" << "5" << QList<int>{2, 3, 5, 8, 10} << 2 << QList<int>{8, 10, 2} << QList<int>{3, 2, 10};
    QTest::newRow("clear") << "n" << "clear" << QList<int>{} << -1 << QList<int>{} << QList<int>{};
    // One step back from index 0 wraps to 4, the last hit, and appending leaves it there.
    QTest::newRow("append at the end")
        << "p" << "110,120" << QList<int>{1, 2, 4, 7, 9} << 4 << QList<int>{1, 2, 4} << QList<int>{7, 4, 2};
}

void TestSearchDialog::logModelChanges()
{
    QFETCH(QString, before);
    QFETCH(QString, change);
    QFETCH(QList<int>, kept);
    QFETCH(int, current);
    QFETCH(QList<int>, nextShows);
    QFETCH(QList<int>, previousShows);

    const QList<quint64> hitTimes{20, 30, 50, 80, 100};
    // Both directions get a model and a dialog of their own, because the steps of one would move
    // the position for the other.
    for (const QChar key : {QLatin1Char('n'), QLatin1Char('p')}) {
        LogModel model;
        QVector<LogMessage> records;
        for (quint64 t = 10; t <= 100; t += 10)
            records << record(t, hitTimes.contains(t));
        model.addLogMessages(records);

        Fixture fx;
        fx.search(QStringLiteral("hit"));
        fx.dialog.setSearchResult(model.matchStr(QStringLiteral("hit"), {}));
        fx.steps(before);
        // Forgets the steps taken before the change, so that the rows compared below come from the
        // three steps after it.
        fx.scrolledSpy.clear();

        if (change == QLatin1String("clear")) {
            model.clear();
        } else {
            QVector<LogMessage> batch;
            // The batch consists of misses, so it adds no hit to the model.
            for (const QString& t : change.split(QLatin1Char(',')))
                batch << record(t.toULongLong(), false);
            model.addLogMessages(batch);
        }
        QCOMPARE(fx.resultRows(), kept);
        QCOMPARE(fx.dialog.currentResultIndex(), current);
        // The label keeps the count of the search, 5, even after clear().
        QCOMPARE(fx.resultText(), countText(hitTimes.size()));

        fx.steps(QString(3, key));
        const QList<int>& expected = key == QLatin1Char('n') ? nextShows : previousShows;
        QCOMPARE(fx.scrolledRows(), expected);
        for (const QModelIndex& index : fx.scrolled()) {
            // The expected row number is not enough: the index must lead to an existing row whose
            // text is a hit.
            QVERIFY(index.row() < model.rowCount());
            QVERIFY2(messageAt(index).startsWith(QLatin1String("hit")), qPrintable(messageAt(index)));
        }
        QCOMPARE(fx.boxes, expected.isEmpty() ? QStringList({noResultBox, noResultBox, noResultBox})
                                               : QStringList());
    }
}

void TestSearchDialog::appendTouchesNoHit()
{
    LogModel model;
    QVector<LogMessage> records;
    for (quint64 t = 1; t <= 5000; ++t)
        records << record(t, t % 3 == 0);
    model.addLogMessages(records);
    const QModelIndexList hits = model.matchStr(QStringLiteral("hit"), {});
    // The hits have the time codes 3, 6 and so on up to 4998, which makes 1666.
    QCOMPARE(hits.size(), 1666);

    Fixture fx;
    fx.search(QStringLiteral("hit"));
    fx.dialog.setSearchResult(hits);
    // The new hits at the end are not added to the result, which stays as it was reported.
    model.addLogMessages({record(6000, true), record(6001, false)});
    model.addLogMessages({record(6001, true)});

    // Still the very list the search returned: no hit was copied or rewritten.
    QVERIFY(fx.dialog.searchResults().isSharedWith(hits));
    QCOMPARE(fx.dialog.currentResultIndex(), 0);
}

void TestSearchDialog::randomBatchesKeepOnlyValidHits()
{
    // A fixed seed repeats the same sequence, so a failing run can be reproduced.
    QRandomGenerator random(20240611);
    LogModel model;
    quint64 lastTime = 0;
    const auto randomBatch = [&](int size, quint64 from) {
        QVector<LogMessage> batch;
        quint64 t = from;
        for (int i = 0; i < size; ++i) {
            // t grows by 0 to 2 and gets a random part below 1000 added, so time codes within a
            // batch may repeat or run slightly backwards.
            t += random.bounded(3);
            batch << record(t * 1000 + random.bounded(1000), random.bounded(4) == 0);
        }
        lastTime = std::max(lastTime, t);
        return batch;
    };
    model.addLogMessages(randomBatch(3000, 0));

    Fixture fx;
    // Every hit shown must still be one of the search's records when it is shown.
    QStringList hitMessages;
    int badSteps = 0;
    // Checked at the time of the signal, because a recorded index does not follow later changes.
    // Failures are counted, as a QVERIFY in here would leave just the lambda.
    connect(&fx.dialog, &SearchDialog::scrollToIndex, this, [&](const QModelIndex& index) {
        if (index.model() != &model || index.row() >= model.rowCount()
            || !hitMessages.contains(messageAt(index)))
            ++badSteps;
    });
    // Rows of the original hits and their messages; a change below lowWater
    // invalidates every hit from there on.
    QList<int> hitRows;
    int lowWater = INT_MAX;
    connect(&model, &QAbstractItemModel::rowsRemoved, this,
            [&lowWater](const QModelIndex&, int first, int) { lowWater = std::min(lowWater, first); });
    const auto searchAgain = [&]() {
        // The search is answered at once, so the dialog is not left searching and later clicks get
        // through. The reference lists are refilled from the same hits.
        fx.search(QStringLiteral("hit"));
        const QModelIndexList hits = model.matchStr(QStringLiteral("hit"), {});
        fx.dialog.setSearchResult(hits);
        hitRows.clear();
        hitMessages.clear();
        for (const QModelIndex& hit : hits) {
            hitRows << hit.row();
            hitMessages << messageAt(hit);
        }
        lowWater = INT_MAX;
    };
    searchAgain();
    // One record in four is a hit on average, about 750 of 3000; the bound makes sure that the run
    // has enough to work with.
    QVERIFY(hitRows.size() > 500);

    int steps = 0;
    int dropped = 0;
    for (int round = 0; round < 400; ++round) {
        if (round % 100 == 99) {
            searchAgain();
        } else if (round == 350) {
            model.clear();
            model.addLogMessages(randomBatch(50, 0));
        } else if (random.bounded(3) == 0) {
            fx.steps(random.bounded(2) ? QStringLiteral("n") : QStringLiteral("p"));
            ++steps;
        } else {
            // Mostly appends, now and then a batch that starts in the past.
            const quint64 from = random.bounded(5) == 0 ? random.bounded(quint32(lastTime + 1)) : lastTime;
            model.addLogMessages(randomBatch(1 + random.bounded(40), from));
        }

        QList<int> expected;
        for (const int row : hitRows) {
            if (row < lowWater)
                expected << row;
        }
        QCOMPARE(fx.resultRows(), expected);
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(messageAt(fx.dialog.searchResults().at(i)), hitMessages.at(i));
        const int current = fx.dialog.currentResultIndex();
        // Without hits the index is -1; otherwise it has to point into the list.
        QVERIFY(expected.isEmpty() ? current == -1 : (current >= 0 && current < expected.size()));
        dropped = std::max(dropped, int(hitRows.size() - expected.size()));
    }
    // Guards against a run that proves nothing: some hits must have been lost, and more than 20
    // steps must have shown one.
    QVERIFY(dropped > 0);
    QVERIFY(fx.scrolled().size() > 20);
    QCOMPARE(badSteps, 0);
    // A step ends in one scroll or one box, so the two together must equal the steps taken;
    // searching must add neither.
    QCOMPARE(fx.scrolled().size() + fx.boxes.size(), steps);
}

void TestSearchDialog::modelChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("nextShows");  // -1: the no-result box
    QTest::addColumn<int>("previousShows");

    // 20 rows, hits at 2, 5, 9, 12, the hit at 5 shown last.
    QTest::newRow("insert before all") << "insert 0 3" << QList<int>{5, 8, 12, 15} << 1 << 12 << 5;
    QTest::newRow("insert between") << "insert 6 2" << QList<int>{2, 5, 11, 14} << 1 << 11 << 2;
    QTest::newRow("append") << "insert 20 5" << QList<int>{2, 5, 9, 12} << 1 << 9 << 2;
    // Rows added as children of row 3 are not rows of the table itself, so no hit moves.
    QTest::newRow("insert children") << "child 3 4" << QList<int>{2, 5, 9, 12} << 1 << 9 << 2;
    QTest::newRow("remove between") << "remove 3 2" << QList<int>{2, 3, 7, 10} << 1 << 7 << 2;
    // The shown hit moves from row 5 to 4 and becomes index 0, so previous wraps to row 11.
    QTest::newRow("remove a hit before the shown one") << "remove 2 1" << QList<int>{4, 8, 11} << 0 << 8 << 11;
    // The shown hit is gone, so the position falls between its neighbours. The index goes to the
    // hit before it, 0; next shows row 8, and previous shows row 2 itself instead of wrapping to
    // 11.
    QTest::newRow("remove the shown hit") << "remove 5 1" << QList<int>{2, 8, 11} << 0 << 8 << 2;
    // Rows 2 and 5 go, 9 and 12 become 3 and 6. No hit is left before the lost one, so the index
    // goes to the last, 1: next wraps to row 3, and previous shows row 6.
    QTest::newRow("remove the first hits") << "remove 0 6" << QList<int>{3, 6} << 1 << 3 << 6;
    QTest::newRow("remove the tail") << "remove 10 10" << QList<int>{2, 5, 9} << 1 << 9 << 2;
    QTest::newRow("remove everything") << "remove 0 20" << QList<int>{} << -1 << -1 << -1;
    QTest::newRow("reset") << "reset" << QList<int>{} << -1 << -1 << -1;
    // A sort drops the hits outright, as a reset does, instead of following the rows.
    QTest::newRow("sort") << "sort" << QList<int>{} << -1 << -1 << -1;
    QTest::newRow("model deleted") << "delete" << QList<int>{} << -1 << -1 << -1;
}

void TestSearchDialog::modelChanges()
{
    QFETCH(QString, change);
    QFETCH(QList<int>, kept);
    QFETCH(int, current);
    QFETCH(int, nextShows);
    QFETCH(int, previousShows);

    for (const QChar key : {QLatin1Char('n'), QLatin1Char('p')}) {
        auto model = tableWithHits(20, {2, 5, 9, 12});
        Fixture fx;
        fx.search(QStringLiteral("hit"));
        fx.dialog.setSearchResult(messageCells(*model, {2, 5, 9, 12}));
        fx.steps(QStringLiteral("n"));
        fx.scrolledSpy.clear();

        // Absent words read as 0 through value(), so "sort" and "reset" need no arguments.
        const QStringList words = change.split(QLatin1Char(' '));
        const int a = words.value(1).toInt();
        const int b = words.value(2).toInt();
        // The child case also checks that the rows went in, since a refused insert would leave the
        // hits unmoved and pass unnoticed. "reset" empties a living model, while "delete" in the
        // last branch destroys it.
        if (words[0] == QLatin1String("insert"))
            model->insertRows(a, b);
        else if (words[0] == QLatin1String("child"))
            QVERIFY(model->insertRows(0, b, model->index(a, 0)) && model->rowCount(model->index(a, 0)) == b);
        else if (words[0] == QLatin1String("remove"))
            model->removeRows(a, b);
        else if (words[0] == QLatin1String("reset"))
            model->clear();
        else if (words[0] == QLatin1String("sort"))
            model->sort(LogModel::MessageColumn);
        else
            model.reset();

        QCOMPARE(fx.resultRows(), kept);
        QCOMPARE(fx.dialog.currentResultIndex(), current);
        // Row numbers alone could agree by chance; the text shows that the indexes lead to hits.
        for (const QModelIndex& index : fx.dialog.searchResults())
            QCOMPARE(index.data().toString(), QStringLiteral("hit"));

        fx.steps(key);
        const int shows = key == QLatin1Char('n') ? nextShows : previousShows;
        QCOMPARE(fx.scrolledRows(), shows < 0 ? QList<int>() : QList<int>{shows});
        QCOMPARE(fx.boxes, shows < 0 ? QStringList{noResultBox} : QStringList());
    }
}

void TestSearchDialog::resultBeyondModelDropped()
{
    // The model lost rows between the search and its report.
    auto model = tableWithHits(10, {2, 5, 8});
    const QModelIndexList hits = messageCells(*model, {2, 5, 8});
    // Rows 0 to 5 are left, so the index at row 8 is stale while those at 2 and 5 still fit.
    model->removeRows(6, 4);

    Fixture fx;
    fx.search(QStringLiteral("hit"));
    fx.dialog.setSearchResult(hits);
    QCOMPARE(fx.resultText(), countText(3));
    QCOMPARE(fx.resultRows(), QList<int>({2, 5}));
    fx.steps(QStringLiteral("nn"));
    // Two hits are left, so the second step wraps to row 2.
    QCOMPARE(fx.scrolledRows(), QList<int>({5, 2}));
}

void TestSearchDialog::newResultsWatchOnlyTheirModel_data()
{
    QTest::addColumn<bool>("emptyBetween");

    QTest::newRow("one result after the other") << false;
    QTest::newRow("empty result between") << true;
}

void TestSearchDialog::newResultsWatchOnlyTheirModel()
{
    QFETCH(bool, emptyBetween);

    auto first = tableWithHits(20, {1, 3});
    auto second = tableWithHits(20, {2, 4});
    Fixture fx;
    fx.search(QStringLiteral("hit"));
    fx.dialog.setSearchResult(messageCells(*first, {1, 3}));
    if (emptyBetween) {
        fx.search(QStringLiteral("hot"));
        fx.dialog.setSearchResult({});
        // Takes away row 1, a former hit. After the empty result the dialog must not react to this
        // model any longer, so the index stays 0.
        first->removeRows(0, 2);
        QCOMPARE(fx.dialog.currentResultIndex(), 0);
    }
    fx.search(QStringLiteral("hut"));
    fx.dialog.setSearchResult(messageCells(*second, {2, 4}));

    // These changes would move or drop hits, and the deletion would clear them, if the dialog
    // still followed the first model.
    first->removeRows(0, 4);
    first->insertRows(0, 7);
    first.reset();
    QCOMPARE(fx.resultRows(), QList<int>({2, 4}));
    // The hit at row 2 goes and the one at 4 moves to 1, which shows that the second model is
    // being followed.
    second->removeRows(0, 3);
    QCOMPARE(fx.resultRows(), QList<int>{1});
    fx.steps(QStringLiteral("n"));
    QCOMPARE(fx.scrolled().size(), 1);
    QCOMPARE(fx.scrolled().first().model(), second.get());
    QCOMPARE(fx.scrolled().first().data().toString(), QStringLiteral("hit"));
}

QTEST_MAIN(TestSearchDialog)
#include "tst_searchdialog.moc"
