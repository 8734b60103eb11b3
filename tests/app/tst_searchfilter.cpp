/*
 * Types keywords into the search and filter dialogs of a real window and checks which records end
 * up selected, listed in the dock or counted in the status bar. Records are spelled as short
 * tokens such as ci1, which recordsFromLayout() turns into messages; shownMessages() and the
 * fixture's selection() give tokens back, a selection with @ and its tab number. A test adds its
 * records first, then calls search() or filter() and compares. Where two commands overlap, the
 * test holds the log lock for writing and lets zero timers act in the event loop where the first
 * command waits.
 */
#include "filterpreset.h"
#include "logdelegate.h"
#include "logfiltermodel.h"
#include "logmodel.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "recordlayout.h"
#include "testhelpers.h"

#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

// The search dialog and the filter command through the real window, from the
// keyword typed to the row selected.
class TestSearchFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void searchSelectsAndSteps_data();
    void searchSelectsAndSteps();
    void steppingAfterClearSelectsNothing();
    void newerSearchWins();
    void searchEndingWhileTablesAreRebuilt();

    void filterFillsDock();
    void pressInDockSelectsInCentralTable_data();
    void pressInDockSelectsInCentralTable();
    void nextFilterReplacesDockTable();
    void newerFilterWins();
    void filterPresetMenu();

private:
    QDialog* searchDialog() const
    {
        return window->findChild<QDialog*>(QStringLiteral("SearchDialog"));
    }
    // Nothing is checked for null: the dialog must exist, and the name and the type T must both
    // fit, or the caller dereferences a null pointer.
    template <typename T>
    T* searchWidget(const char* name) const
    {
        return searchDialog()->findChild<T*>(QString::fromLatin1(name));
    }
    // A failed check inside this helper leaves the helper but not the calling test, which goes on
    // to its own comparisons.
    void search(const QString& keyWord);
    QTableView* dockTable() const;
    // Runs the filter command, confirming the dialog with keyWord.
    void filter(const QString& keyWord);

    MainWindowFixture fixture;
    // A reference to the fixture's own pointer, so it follows each open() and close() without
    // being set here. It is bound to a member of fixture and therefore stands after it.
    MainWindow*& window = fixture.window;
    // Lives for the whole run, not for one test, so presets saved in it remain until something
    // removes them.
    QTemporaryDir data;
};

void TestSearchFilter::initTestCase()
{
    registerLogMessageTypes();
    failOnUnmatchedSlots();
    // Filter presets live in the data location: a temporary one.
    QVERIFY(data.isValid());
    // Set before the first window opens, so that paths under Qt's data location, which follows
    // this variable on Linux, do not lead to the user's own presets.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
}

void TestSearchFilter::init()
{
    QVERIFY(fixture.open());
}

void TestSearchFilter::cleanup()
{
    fixture.close();
}

void TestSearchFilter::search(const QString& keyWord)
{
    fixture.action("action_search")->trigger();
    QVERIFY(searchDialog()->isVisible());
    searchWidget<QLineEdit>("lineEdit_keyWord")->setText(keyWord);
    // Callers read the label and the selection right after this click, so it has to return with
    // the search finished, including any wait for the lock.
    QTest::mouseClick(searchWidget<QPushButton>("pushButton_search"), Qt::LeftButton);
}

// Null as long as the dock holds no table. Each new filter puts another table there, so a pointer
// from an earlier call must not be used after the next filter.
QTableView* TestSearchFilter::dockTable() const
{
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("filterDock"));
    return dock ? qobject_cast<QTableView*>(dock->widget()) : nullptr;
}

void TestSearchFilter::filter(const QString& keyWord)
{
    // Armed before the trigger, because the dialog is modal and trigger() does not return until it
    // is answered. The keyword is captured by value, as the handler runs later.
    onNextModal(this, [keyWord](QWidget* dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("FilterDialog"));
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_keyWord"))->setText(keyWord);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")),
                          Qt::LeftButton);
    });
    fixture.action("action_filter")->trigger();
}

// In the first row the search selects ci1; four steps forward give bw1, ce1, bi1 and, past the
// end, ci1 again; two steps back give bi1 and ce1. That makes seven selections for six steps. With
// separate tables, c records are in tab 0 and b records in tab 1.
void TestSearchFilter::searchSelectsAndSteps_data()
{
    QTest::addColumn<bool>("separate");
    QTest::addColumn<QString>("types");  // letters of the checked type actions
    QTest::addColumn<QString>("steps");  // "n" next, "p" previous, after the search
    QTest::addColumn<QString>("shown");  // selection after the search and each step

    // Hits of "1" in record order: ci1 bw1 ce1 bi1.
    QTest::newRow("combined") << false << "iwe" << "nnnnpp"
                              << "ci1@0 bw1@0 ce1@0 bi1@0 ci1@0 bi1@0 ce1@0";
    // The expected text starts with a space because the first selection is empty: the first hit,
    // ci1, is hidden. The third step reaches bi1, hidden too, and leaves ce1 selected.
    QTest::newRow("combined, info hidden")
        << false << "we" << "nnn" << " bw1@0 ce1@0 ce1@0";
    // Steps keep to record order across the tabs, so the selection moves to tab 1 for bw1 and back
    // to tab 0 for ce1.
    QTest::newRow("separate, other library in the other tab")
        << true << "iwe" << "nnp" << "ci1@0 bw1@1 ce1@0 bw1@1";
    QTest::newRow("separate, previous wraps to the last hit")
        << true << "iwe" << "p" << "ci1@0 bi1@1";
}

void TestSearchFilter::searchSelectsAndSteps()
{
    QFETCH(bool, separate);
    QFETCH(QString, types);
    QFETCH(QString, steps);
    QFETCH(QString, shown);

    logModel()->addLogMessages(recordsFromLayout("ci1 bw1 ce1 cw2 bi1 be2"));
    // The window starts with one combined table, so a single trigger gives the separate tabs.
    if (separate)
        fixture.action("action_combine")->trigger();
    const char* typeActions[] = {"actionInfo", "actionWarning", "actionError"};
    // The three types start out shown, and a trigger hides one. The letters of "iwe" and the array
    // share their order, so for "we" the loop triggers index 0, actionInfo, and nothing else.
    for (int i = 0; i < 3; ++i) {
        if (!types.contains(QLatin1Char("iwe"[i])))
            fixture.action(typeActions[i])->trigger();
    }

    search(QStringLiteral("1"));
    // Four in each row of data, also with info hidden: the search counts hits that the table does
    // not show.
    QCOMPARE(searchWidget<QLabel>("label_searchResult")->text(), QString::fromUtf8("搜索到4条结果"));
    QCOMPARE(window->findChild<LogDelegate*>()->currentKeyWord(), QStringLiteral("1"));
    QStringList seen{fixture.selection()};
    for (const QChar step : steps) {
        // The button for the previous hit is the one named pushButton_last; it does not jump to
        // the last hit.
        QTest::mouseClick(searchWidget<QPushButton>(step == QLatin1Char('n') ? "pushButton_next"
                                                                             : "pushButton_last"),
                          Qt::LeftButton);
        seen << fixture.selection();
    }
    QCOMPARE(seen.join(QLatin1Char(' ')), shown);
}

void TestSearchFilter::steppingAfterClearSelectsNothing()
{
    logModel()->addLogMessages(recordsFromLayout("ci1 cw2 ci3"));
    // All three records contain c, so the hits cover rows 0 to 2, while the model will have just
    // one row after the refill.
    search(QStringLiteral("c"));
    QCOMPARE(fixture.selection(), QStringLiteral("ci1@0"));

    // The hits named rows that now hold other records, or none at all.
    logModel()->clear();
    logModel()->addLogMessages(recordsFromLayout("bi7"));
    QString box;
    // A modal of another kind is noted as "not a box" and closed as well, so the test fails at the
    // comparison and does not hang.
    onNextModal(this, [&box](QWidget* modal) {
        auto* message = qobject_cast<QMessageBox*>(modal);
        box = message ? message->text() : QStringLiteral("not a box");
        modal->close();
    });
    QTest::mouseClick(searchWidget<QPushButton>("pushButton_next"), Qt::LeftButton);
    // Waits, so it holds whether the box opens during the click or after it.
    QTRY_COMPARE(box, QString::fromUtf8("未搜索到结果！"));
    QCOMPARE(fixture.selection(), QString());
}

void TestSearchFilter::newerSearchWins()
{
    logModel()->addLogMessages(recordsFromLayout("ci1 cw2 ce3"));
    // The lock keeps the first search waiting in its local event loop, where
    // the user finishes a new keyword with Enter; then the lock is released.
    logLock()->lockForWrite();
    // Has to fire before the timer that unlocks. If the lock came free first, the search for 1
    // could finish before the new keyword was typed, and the two would not overlap.
    QTimer::singleShot(0, window, [this] {
        QLineEdit* edit = searchWidget<QLineEdit>("lineEdit_keyWord");
        edit->setText(QStringLiteral("2"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QTimer::singleShot(0, window, [] { logLock()->unlock(); });
    search(QStringLiteral("1"));

    // The keyword 2 occurs in cw2 alone, while a late result of the first search would select ci1.
    QCOMPARE(searchWidget<QLabel>("label_searchResult")->text(), QString::fromUtf8("搜索到1条结果"));
    QCOMPARE(fixture.selection(), QStringLiteral("cw2@0"));
    QCOMPARE(window->findChild<LogDelegate*>()->currentKeyWord(), QStringLiteral("2"));
    // The first search ends inside out, after the newer one has started; the buttons must be
    // usable once both are over.
    QVERIFY(searchWidget<QPushButton>("pushButton_search")->isEnabled());
    QVERIFY(searchWidget<QPushButton>("pushButton_next")->isEnabled());
}

void TestSearchFilter::searchEndingWhileTablesAreRebuilt()
{
    logModel()->addLogMessages(recordsFromLayout("ci1 bw1 ce1"));
    // Fills the dock first, since the press below needs a row there to land on.
    filter(QStringLiteral("1"));
    QVERIFY(dockTable());

    // While the display switch filters the new tabs there is no current
    // table: a search that ends then, and a press in the dock, select nothing.
    logLock()->lockForWrite();
    QTimer::singleShot(0, window, [this] {
        // Shows that the timer fired in the gap between the old table and the new ones, which is
        // the state this test is about.
        QCOMPARE(window->currentTableView(), nullptr);
        QTableView* dock = dockTable();
        // Row 1 of the dock is bw1, which a press would select if there were a central table.
        QTest::mousePress(dock->viewport(), Qt::LeftButton, {},
                          dock->visualRect(dock->model()->index(1, LogModel::MessageColumn)).center());
        search(QStringLiteral("1"));
    });
    QTimer::singleShot(0, window, [] { logLock()->unlock(); });
    fixture.action("action_combine")->trigger();

    QVERIFY(qobject_cast<QTabWidget*>(window->centralWidget()));
    QCOMPARE(searchWidget<QLabel>("label_searchResult")->text(), QString::fromUtf8("搜索到3条结果"));
    QCOMPARE(fixture.selection(), QString());
    // The search stood at its first hit, ci1, though it could not select it. The next step
    // therefore goes to bw1, in the second tab, and not to ci1.
    QTest::mouseClick(searchWidget<QPushButton>("pushButton_next"), Qt::LeftButton);
    QCOMPARE(fixture.selection(), QStringLiteral("bw1@1"));
}

void TestSearchFilter::filterFillsDock()
{
    logModel()->addLogMessages(recordsFromLayout("ci1 bw1 ce2 bi1"));
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("filterDock"));
    QVERIFY(!dock->isVisible());

    // Cancelling before any filter leaves the dock hidden.
    onNextModal(this, [](QWidget* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_cancle")),
                          Qt::LeftButton);
    });
    // The dialog opens and is cancelled within this call, so the dock can be checked straight
    // after it.
    fixture.action("action_filter")->trigger();
    QVERIFY(!dock->isVisible());
    QCOMPARE(fixture.statusText(), QString());

    filter(QStringLiteral("1"));
    QVERIFY(dock->isVisible());
    QTableView* table = dockTable();
    QVERIFY(table);
    QVERIFY(qobject_cast<LogFilterModel*>(table->model()));
    // Its delegate paints the highlight rules, but not the search's keyword.
    auto* dockDelegate = qobject_cast<LogDelegate*>(table->itemDelegate());
    QVERIFY(dockDelegate && dockDelegate != window->currentTableView()->itemDelegate());
    QVERIFY(dockDelegate->highlighter());
    QCOMPARE(dockDelegate->currentKeyWord(), QString());
    QCOMPARE(shownMessages(table->model()), QStringLiteral("ci1 bw1 bi1"));
    QCOMPARE(fixture.statusText(), QString::fromUtf8("共筛选出3条"));

    // The result stays live, and the count follows it.
    logModel()->addLogMessages(recordsFromLayout("ce3 cw1"));
    QCOMPARE(shownMessages(table->model()), QStringLiteral("ci1 bw1 bi1 cw1"));
    QTRY_COMPARE(fixture.statusText(), QString::fromUtf8("共筛选出4条"));

    // A cancelled command changes nothing.
    onNextModal(this, [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    fixture.action("action_filter")->trigger();
    // The same pointer, not merely equal content: a cancelled dialog must not replace the table.
    QCOMPARE(dockTable(), table);
    QCOMPARE(fixture.statusText(), QString::fromUtf8("共筛选出4条"));

    logModel()->clear();
    QTRY_COMPARE(fixture.statusText(), QString::fromUtf8("共筛选出0条"));
    // Another message takes the place: the count does not come back over it.
    window->statusBar()->showMessage(QStringLiteral("other"));
    logModel()->addLogMessages(recordsFromLayout("cw1"));
    // Leaves time for a delayed count to arrive, which would overwrite the marker text.
    QTest::qWait(20);
    QCOMPARE(shownMessages(table->model()), QStringLiteral("cw1"));
    QCOMPARE(fixture.statusText(), QStringLiteral("other"));
}

void TestSearchFilter::pressInDockSelectsInCentralTable_data()
{
    QTest::addColumn<bool>("separate");
    // The filter for 1 keeps ci1, bw1 and bi1 as rows 0, 1 and 2. Row 2 is therefore bi1, which is
    // row 3 in the model: the press has to be mapped back to the record, not passed on by row
    // number.
    QTest::addColumn<int>("row");  // in the dock
    QTest::addColumn<QString>("selected");

    QTest::newRow("combined") << false << 1 << "bw1@0";
    QTest::newRow("separate, this tab") << true << 0 << "ci1@0";
    QTest::newRow("separate, the other tab") << true << 2 << "bi1@1";
}

void TestSearchFilter::pressInDockSelectsInCentralTable()
{
    QFETCH(bool, separate);
    QFETCH(int, row);
    QFETCH(QString, selected);

    logModel()->addLogMessages(recordsFromLayout("ci1 bw1 ce2 bi1 cw2"));
    // The display is switched before filtering, so the dock's table is made with the tabs already
    // in place.
    if (separate)
        fixture.action("action_combine")->trigger();
    filter(QStringLiteral("1"));
    QTableView* table = dockTable();
    QVERIFY(table);
    const QRect cell = table->visualRect(table->model()->index(row, LogModel::MessageColumn));
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, cell.center());
    // Completes the click, so the view is not left with the button held down.
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(fixture.selection(), selected);
}

void TestSearchFilter::nextFilterReplacesDockTable()
{
    logModel()->addLogMessages(recordsFromLayout("ci1 bw1 ce2"));
    filter(QStringLiteral("1"));
    // QPointer turns null when its object is deleted, which lets the test see the deletion without
    // touching freed memory.
    QPointer<QTableView> first = dockTable();
    QPointer<QAbstractItemModel> firstResult = first->model();

    filter(QStringLiteral("2"));
    QVERIFY(dockTable() != first);
    QCOMPARE(shownMessages(dockTable()->model()), QStringLiteral("ce2"));
    QCOMPARE(fixture.statusText(), QString::fromUtf8("共筛选出1条"));
    // Objects given to deleteLater() wait for an event loop, and the test function has not
    // returned to one. Sending these events by hand makes the deletion happen now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QVERIFY(firstResult.isNull());
    // Counts the models under the window, so a result that had left the dock but stayed alive
    // would show up.
    QCOMPARE(window->findChildren<LogFilterModel*>().size(), 1);
}

void TestSearchFilter::newerFilterWins()
{
    logModel()->addLogMessages(recordsFromLayout("ci1 bw1 ce2"));
    // The first command's filtering waits for the lock; meanwhile the user
    // runs the command again (Ctrl+T works in the local loop).
    onNextModal(this, [this](QWidget* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_keyWord"))->setText(QStringLiteral("1"));
        // Locked after the dialog has opened and before OK, so the filtering that OK starts is the
        // part that has to wait.
        logLock()->lockForWrite();
        // Runs once the first command waits in its event loop. The second watcher is armed here,
        // after the first dialog has been caught, so that it gets the second dialog.
        QTimer::singleShot(0, window, [this] {
            onNextModal(this, [this](QWidget* again) {
                again->findChild<QLineEdit*>(QStringLiteral("lineEdit_keyWord"))
                    ->setText(QStringLiteral("2"));
                // Queued before OK is clicked, so the lock comes free while the second command is
                // waiting too; without it both would wait forever.
                QTimer::singleShot(0, window, [] { logLock()->unlock(); });
                QTest::mouseClick(again->findChild<QPushButton*>(QStringLiteral("pushButton_OK")),
                                  Qt::LeftButton);
            });
            fixture.action("action_filter")->trigger();
        });
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")),
                          Qt::LeftButton);
    });
    fixture.action("action_filter")->trigger();

    // If the first command finished last and won, the dock would show ci1 bw1 here.
    QCOMPARE(shownMessages(dockTable()->model()), QStringLiteral("ce2"));
    QCOMPARE(fixture.statusText(), QString::fromUtf8("共筛选出1条"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The result that lost must be deleted as well, not just kept out of the dock.
    QCOMPARE(window->findChildren<LogFilterModel*>().size(), 1);
}

void TestSearchFilter::filterPresetMenu()
{
    // The data folder is shared by the whole run; a preset left in it would upset the exact lists
    // compared below.
    QDir(FilterPreset::folder()).removeRecursively();
    auto* menu = window->findChild<QMenu*>(QStringLiteral("menu_filterPresets"));
    QVERIFY(menu);
    QCOMPARE(menu->title(), QString::fromUtf8("筛选预设"));
    auto* editMenu = window->findChild<QMenu*>(QStringLiteral("menu_3"));
    QVERIFY(editMenu->actions().contains(menu->menuAction()));
    // The entries as the user sees them on opening the menu ("-" when disabled).
    const auto entries = [menu, this] {
        // popup() returns at once, unlike exec(), so the entries can be read while the menu is
        // open. Opening it each time lets the menu show files saved since the last call.
        menu->popup(window->geometry().center());
        QStringList texts;
        // A QVERIFY cannot leave a lambda that returns a value, so a failure comes back as a text
        // that no expected list contains.
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
            return QStringList{QStringLiteral("menu not shown")};
        for (QAction* action : menu->actions())
            texts << (action->isEnabled() ? QString() : QStringLiteral("-")) + action->text();
        menu->hide();
        return texts;
    };
    QCOMPARE(entries(), QStringList{QString::fromUtf8("-（无预设）")});

    logModel()->addLogMessages(recordsFromLayout("ci1 bw1 ce1 cw2 bi1 be2"));
    // The case-sensitive exclusion CE does not match ce1, so the preset keeps the four records
    // with 1: ci1, bw1, ce1 and bi1.
    FilterPreset ones;
    ones.keyWord.text = QStringLiteral("1");
    ones.excludeWord = {QStringLiteral("CE"), LogMatchCaseSensitive};
    // Of the two errors, ce1 and be2, the excluded word removes ce1, so one record is left.
    FilterPreset errors;
    errors.types = QStringList{QStringLiteral("error")};
    errors.excludeWord = {QStringLiteral("ce"), {}};
    QString errorStr;
    QVERIFY2(ones.save(FilterPreset::fileOf(QStringLiteral("ones")), errorStr), qPrintable(errorStr));
    QVERIFY2(errors.save(FilterPreset::fileOf(QStringLiteral("errors")), errorStr), qPrintable(errorStr));
    QFile broken(FilterPreset::fileOf(QStringLiteral("broken")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // Well-formed JSON with a version that is refused. The menu still lists the file, and the
    // refusal comes when it is chosen.
    broken.write("{\"version\": 9}");
    broken.close();
    // In order of name, not of saving, which was ones, errors, broken.
    QCOMPARE(entries(), QStringList({"broken", "errors", "ones"}));

    // Chosen: applied as the dialog's OK would, and kept in the dialog.
    const auto choose = [menu](const char* name) {
        for (QAction* action : menu->actions()) {
            if (action->text() == QLatin1String(name))
                action->trigger();
        }
    };
    choose("ones");
    QTableView* table = dockTable();
    QVERIFY(table);
    QCOMPARE(shownMessages(table->model()), QStringLiteral("ci1 bw1 ce1 bi1"));
    QCOMPARE(fixture.statusText(), QString::fromUtf8("共筛选出4条"));
    choose("errors");
    // Fetched again, as the second preset has put a new table in the dock. The checks after the
    // broken preset compare with this one.
    table = dockTable();
    QCOMPARE(shownMessages(table->model()), QStringLiteral("be2"));
    QCOMPARE(fixture.statusText(), QString::fromUtf8("共筛选出1条"));
    auto* dialog = window->findChild<QDialog*>(QStringLiteral("FilterDialog"));
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_excludeWord"))->text(),
             QStringLiteral("ce"));

    // A broken file is refused with the reason; the result stays.
    QString text;
    // Title and text are joined into one string, so a single comparison covers both; the click on
    // OK lets the blocked trigger() return.
    onNextModal(this, [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        text = box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    choose("broken");
    QCOMPARE(text, QString::fromUtf8("错误|预设文件“%1”无效：未知的预设版本：9")
                       .arg(QDir::toNativeSeparators(FilterPreset::fileOf(QStringLiteral("broken")))));
    QCOMPARE(dockTable(), table);
    QCOMPARE(fixture.statusText(), QString::fromUtf8("共筛选出1条"));
    // The dialog keeps the last good preset, so a refused file must not have changed its fields
    // before the refusal.
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_excludeWord"))->text(),
             QStringLiteral("ce"));
}

QTEST_MAIN(TestSearchFilter)
#include "tst_searchfilter.moc"
