/*
 * Checks a combo box whose items carry check boxes under a leading "ALL" row, mostly by driving
 * its real popup. BoxWindow shows a box with ticked items, and its helpers open the popup, click
 * rows and send the list enter and leave events. Those events matter for order: with the pointer
 * inside, clicks tick without selecting and hidePopup leaves the popup open, so a test sends the
 * leave event before it closes the popup that way. Results are read back as short strings through
 * states and texts, and as the text in the edit field.
 */
#include "qcheckcombobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// "ALL" state, then the items' states: "1|2,0,2". An item without a check
// box shows as "-".
QString states(const QCheckComboBox& box)
{
    // The numbers are Qt::CheckState values: 0 unticked, 1 partly ticked, 2 ticked. The loop
    // starts at row 1 because row 0 is "ALL", which is printed before the bar.
    QStringList items;
    for (int row = 1; row < box.count(); ++row) {
        const QVariant state = box.itemData(row, Qt::CheckStateRole);
        items << (state.isValid() ? QString::number(state.toInt()) : QStringLiteral("-"));
    }
    return QStringLiteral("%1|%2")
        .arg(box.itemData(0, Qt::CheckStateRole).toInt())
        .arg(items.join(QLatin1Char(',')));
}

// Turns values into strings so that items added as numbers and as text can be compared in one
// list: 1234 becomes "1234".
QStringList texts(const QVariantList& values)
{
    QStringList list;
    for (const QVariant& value : values)
        list << value.toString();
    return list;
}

// A shown window holding one box with the given items, all ticked.
struct BoxWindow
{
    explicit BoxWindow(const QStringList& items)
    {
        // The window is the parent and deletes the box, so the pointer must not be used after the
        // BoxWindow is gone.
        box = new QCheckComboBox(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        for (const QString& item : items)
            box->addCheckItem(item);
        window.resize(200, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // The list view sits inside a top-level popup of its own, so its window is the popup and not
    // the window that holds the box.
    QWidget* popup() const { return box->view()->window(); }

    // Tells the list that the pointer came in, without moving the real pointer. The event is
    // delivered before sendEvent returns, so the box has already reacted when the next line of a
    // test runs.
    void pointerIntoList()
    {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(box->view(), &enter);
    }

    void pointerOutOfList()
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(box->view(), &leave);
    }

    // Opens the popup, as the user does, with the pointer then over the list.
    void openWithPointerInside()
    {
        box->showPopup();
        // The popup may take some turns of the event loop to appear, so this waits for it; the
        // enter event then reaches an open list.
        QTRY_VERIFY(popup()->isVisible());
        pointerIntoList();
    }

    // Rows count from "ALL" at 0, so the first item is row 1. The rectangle is in viewport
    // coordinates, which is why the click goes to the viewport, and the popup must be open for the
    // row to have a place on screen.
    void clickRow(int row)
    {
        QAbstractItemView* view = box->view();
        const QRect rect = view->visualRect(box->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    QWidget window;
    QCheckComboBox* box = nullptr;
};

}  // namespace

class TestQCheckComboBox : public QObject
{
    Q_OBJECT

private slots:
    void addCheckItem();
    void press_data();
    void press();
    void popupClosesWithText_data();
    void popupClosesWithText();
    void popupStaysOpenWhilePointerInside();
    void closingKeepsTicks_data();
    void closingKeepsTicks();
    void clickInsideTicksWithoutSignals_data();
    void clickInsideTicksWithoutSignals();
    void typedItemsAreNoChoice();
    void setCheckedItems_data();
    void setCheckedItems();
};

void TestQCheckComboBox::addCheckItem()
{
    QCheckComboBox box;
    QVERIFY(box.isEditable());
    box.addCheckItem(QString());
    // An empty value is dropped before the "ALL" row is made, so the box stays without rows.
    QCOMPARE(box.count(), 0);  // no "ALL" for nothing

    box.addCheckItem(1234);
    box.addCheckItem(QStringLiteral("CXP-2"));
    box.addCheckItem(QString());
    // Two items plus "ALL": the first real item brings that row with it, and the later empty value
    // adds nothing.
    QCOMPARE(box.count(), 3);
    QCOMPARE(box.itemText(0), QStringLiteral("ALL"));
    QCOMPARE(states(box), QStringLiteral("2|2,2"));
    QCOMPARE(texts(box.allItems()), QStringList({"1234", "CXP-2"}));
    QCOMPARE(texts(box.checkedItems()), QStringList({"1234", "CXP-2"}));
    QCOMPARE(box.checkItemCount(), 2);

    // Clearing removes "ALL" too, so the next item has to bring it back.
    box.clear();
    box.addCheckItem(5);
    QCOMPARE(box.itemText(0), QStringLiteral("ALL"));
    QCOMPARE(texts(box.allItems()), QStringList({"5"}));
}

// Each row starts with all items ticked. Pressing "ALL" unticks everything just when everything is
// ticked, and otherwise ticks everything: presses 2, 0 on three items go from "2|2,2,2" to
// "1|2,0,2" and back to "2|2,2,2".
void TestQCheckComboBox::press_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<QList<int>>("presses");
    QTest::addColumn<QString>("expected");

    QTest::newRow("untick one of two") << 2 << QList<int>{1} << "1|0,2";
    QTest::newRow("tick it again") << 2 << QList<int>{1, 1} << "2|2,2";
    QTest::newRow("untick every item") << 3 << QList<int>{1, 2, 3} << "0|0,0,0";
    QTest::newRow("ALL unticks all") << 3 << QList<int>{0} << "0|0,0,0";
    QTest::newRow("ALL again ticks all") << 3 << QList<int>{0, 0} << "2|2,2,2";
    QTest::newRow("partial ALL ticks all") << 3 << QList<int>{2, 0} << "2|2,2,2";
    QTest::newRow("then unticks all") << 3 << QList<int>{2, 0, 0} << "0|0,0,0";
    QTest::newRow("tick one from none") << 3 << QList<int>{0, 2} << "1|0,2,0";
    QTest::newRow("tick all from none") << 2 << QList<int>{0, 1, 2} << "2|2,2";
    QTest::newRow("single item") << 1 << QList<int>{1} << "0|0";
}

void TestQCheckComboBox::press()
{
    QFETCH(int, items);
    QFETCH(QList<int>, presses);
    QFETCH(QString, expected);

    QStringList values;
    for (int i = 0; i < items; ++i)
        values << QString::number(1000 + i);
    BoxWindow w(values);
    w.openWithPointerInside();
    for (int row : presses)
        w.clickRow(row);
    QCOMPARE(states(*w.box), expected);
    // Ticking must not close the popup, so that several rows can be pressed in one opening.
    QVERIFY(w.popup()->isVisible());
}

void TestQCheckComboBox::popupClosesWithText_data()
{
    QTest::addColumn<QList<int>>("presses");
    QTest::addColumn<QString>("text");

    QTest::newRow("untick one") << QList<int>{3} << "1234,5678";
    QTest::newRow("all ticked") << QList<int>{} << "1234,5678,9";
    QTest::newRow("none ticked") << QList<int>{0} << "";
    // Presses on rows 1 and 2 untick 1234 and 5678 and leave 9. The text follows the items, while
    // the rows are counted with "ALL" in front.
    QTest::newRow("only the last") << QList<int>{1, 2} << "9";
}

void TestQCheckComboBox::popupClosesWithText()
{
    QFETCH(QList<int>, presses);
    QFETCH(QString, text);

    BoxWindow w({"1234", "5678", "9"});
    // A text that matches no expected result, so the comparison below passes when closing has
    // really rewritten the field, even if no row was pressed.
    w.box->setEditText(QStringLiteral("stale"));
    w.openWithPointerInside();
    for (int row : presses)
        w.clickRow(row);
    // Without this the box would take the pointer to be over the list and ignore hidePopup.
    w.pointerOutOfList();
    w.box->hidePopup();
    QTRY_VERIFY(!w.popup()->isVisible());
    QCOMPARE(w.box->currentText(), text);
    QCOMPARE(texts(w.box->checkedItems()).join(QLatin1Char(',')), text);
}

void TestQCheckComboBox::popupStaysOpenWhilePointerInside()
{
    BoxWindow w({"1234", "5678"});
    QVERIFY(!w.box->signalsBlocked());
    w.openWithPointerInside();
    // The box blocks its own signals while the pointer is over the list and lifts the block when
    // it leaves.
    QVERIFY(w.box->signalsBlocked());

    // A press on the popup outside its list is how a click elsewhere reaches it.
    const QPoint outside(-5, -5);
    QTest::mouseClick(w.popup(), Qt::LeftButton, Qt::NoModifier, outside);
    w.box->hidePopup();
    // Gives a delayed close the time to happen, so that finding the popup still open means
    // something.
    QTest::qWait(50);
    QVERIFY(w.popup()->isVisible());

    w.pointerOutOfList();
    QVERIFY(!w.box->signalsBlocked());
    w.box->setEditText(QStringLiteral("stale"));
    // The same click as before now closes the popup; what differs is that the pointer has left the
    // list.
    QTest::mouseClick(w.popup(), Qt::LeftButton, Qt::NoModifier, outside);
    QTRY_VERIFY(!w.popup()->isVisible());
    QCOMPARE(w.box->currentText(), QStringLiteral("1234,5678"));
}

// Escape closes the popup even with the pointer over the list, where hidePopup would not. The
// click elsewhere is paired with a pointer outside, since it would otherwise leave the popup open.
void TestQCheckComboBox::closingKeepsTicks_data()
{
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<QList<int>>("presses");
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("text");

    QTest::newRow("Escape over the list, none ticked")
        << true << true << QList<int>{0} << "0|0,0,0" << "";
    QTest::newRow("Escape over the list, one unticked")
        << true << true << QList<int>{1} << "1|0,2,2" << "5678,9";
    QTest::newRow("Escape elsewhere, all ticked again")
        << true << false << QList<int>{0, 0} << "2|2,2,2" << "1234,5678,9";
    QTest::newRow("click elsewhere, none ticked")
        << false << false << QList<int>{0} << "0|0,0,0" << "";
}

void TestQCheckComboBox::closingKeepsTicks()
{
    QFETCH(bool, escape);
    QFETCH(bool, inside);
    QFETCH(QList<int>, presses);
    // QFETCH needs a variable named like its column, so this one hides the function states, which
    // is called as ::states below.
    QFETCH(QString, states);
    QFETCH(QString, text);

    BoxWindow w({"1234", "5678", "9"});
    w.openWithPointerInside();
    // Past the interval in which the box ignores a release after opening:
    // each click then also selects its row, as the user's clicks do.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    for (int row : presses)
        w.clickRow(row);
    // The leave event comes after the presses, because a click made with the pointer outside
    // selects the row and closes the popup.
    if (!inside)
        w.pointerOutOfList();
    if (escape)
        QTest::keyClick(w.box->view(), Qt::Key_Escape);
    else
        QTest::mouseClick(w.popup(), Qt::LeftButton, Qt::NoModifier, QPoint(-5, -5));
    QTRY_VERIFY(!w.popup()->isVisible());

    QCOMPARE(::states(*w.box), states);
    // The field tells what is ticked: never "ALL" or the row last clicked.
    QCOMPARE(w.box->currentText(), text);
    // In the rows that stay over the list no leave event was sent, so closing itself has to lift
    // the block.
    QVERIFY(!w.box->signalsBlocked());
    // The next opening closes again the usual way.
    w.box->showPopup();
    QTRY_VERIFY(w.popup()->isVisible());
    // This works if the box has forgotten that the pointer was inside during the earlier opening.
    w.box->hidePopup();
    QTRY_VERIFY(!w.popup()->isVisible());
    QCOMPARE(w.box->currentText(), text);
}

void TestQCheckComboBox::clickInsideTicksWithoutSignals_data()
{
    QTest::addColumn<bool>("inside");
    QTest::addColumn<bool>("open");

    QTest::newRow("pointer inside: ticks only") << true << true;
    // The control: the same click with the pointer not inside behaves as in
    // any combo box, which shows the row above can tell the two apart.
    QTest::newRow("pointer not inside: selects") << false << false;
}

void TestQCheckComboBox::clickInsideTicksWithoutSignals()
{
    QFETCH(bool, inside);
    QFETCH(bool, open);

    BoxWindow w({"1234", "5678"});
    // currentIndexChanged is sent on a real change, so no row may be current before the click on
    // row 2. The spies are made afterwards and do not count this reset.
    w.box->setCurrentIndex(-1);
    QSignalSpy indexSpy(w.box, qOverload<int>(&QComboBox::currentIndexChanged));
    QSignalSpy activatedSpy(w.box, qOverload<int>(&QComboBox::activated));
    w.box->showPopup();
    QTRY_VERIFY(w.popup()->isVisible());
    if (inside)
        w.pointerIntoList();
    // The box ignores a release that follows the popup's opening too closely.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    w.clickRow(2);

    // The tick is toggled in both cases; what tells them apart is whether the popup stays open and
    // whether the signals arrive.
    QCOMPARE(states(*w.box), QStringLiteral("1|2,0"));
    QCOMPARE(w.popup()->isVisible(), open);
    QCOMPARE(indexSpy.count(), inside ? 0 : 1);
    QCOMPARE(activatedSpy.count(), inside ? 0 : 1);
}

void TestQCheckComboBox::typedItemsAreNoChoice()
{
    BoxWindow w({"1234", "5678"});
    w.box->lineEdit()->clear();
    QTest::keyClicks(w.box->lineEdit(), QStringLiteral("42"));
    // Return in an editable combo box appends the typed text as a new item, here row 3 after "ALL"
    // and two items. It gets no check state, which states shows as "-".
    QTest::keyClick(w.box->lineEdit(), Qt::Key_Return);
    QCOMPARE(w.box->count(), 4);
    QCOMPARE(w.box->itemText(3), QStringLiteral("42"));
    QCOMPARE(states(*w.box), QStringLiteral("2|2,2,-"));
    QCOMPARE(w.box->checkItemCount(), 2);
    // Typed items are listed among all items but are left out of the check count and of the ticked
    // items.
    QCOMPARE(texts(w.box->allItems()), QStringList({"1234", "5678", "42"}));

    w.openWithPointerInside();
    w.clickRow(3);  // the typed item gets no check box
    QCOMPARE(states(*w.box), QStringLiteral("2|2,2,-"));
    w.clickRow(1);
    QCOMPARE(states(*w.box), QStringLiteral("1|0,2,-"));
    w.clickRow(1);  // every item with a check box ticked: "ALL" is ticked
    QCOMPARE(states(*w.box), QStringLiteral("2|2,2,-"));
    // "ALL" changes the two items with check boxes and skips the typed one, in both directions.
    w.clickRow(0);
    QCOMPARE(states(*w.box), QStringLiteral("0|0,0,-"));
    w.clickRow(0);
    QCOMPARE(states(*w.box), QStringLiteral("2|2,2,-"));
    QCOMPARE(texts(w.box->checkedItems()), QStringList({"1234", "5678"}));
}

void TestQCheckComboBox::setCheckedItems_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("text");

    const QStringList three = {"5", "7", "9"};
    QTest::newRow("none named: all ticked") << three << QStringList() << "2|2,2,2" << "5,7,9";
    // The text follows the order of the rows, not of the values given: 9 and 5 come out as "5,9".
    QTest::newRow("some") << three << QStringList{"9", "5"} << "1|2,0,2" << "5,9";
    QTest::newRow("all named") << three << QStringList{"5", "7", "9"} << "2|2,2,2" << "5,7,9";
    // A value without an item is added and ticked, and those not named are unticked, hence three
    // zeros before the 2.
    QTest::newRow("missing one appended ticked")
        << three << QStringList{"11"} << "1|0,0,0,2" << "11";
    QTest::newRow("empty box") << QStringList() << QStringList{"3"} << "2|2" << "3";
    // Values match with case, so "cxp-2" does not tick "CXP-2" but is appended as a second item.
    QTest::newRow("compared with case") << QStringList{"CXP-2"} << QStringList{"cxp-2"} << "1|0,2"
                                        << "cxp-2";
}

void TestQCheckComboBox::setCheckedItems()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, values);
    QFETCH(QString, states);
    QFETCH(QString, text);

    QCheckComboBox box;
    for (const QString& item : items)
        box.addCheckItem(item);
    // Earlier ticks do not count.
    if (box.count() > 1)
        box.setItemData(1, Qt::Unchecked, Qt::CheckStateRole);
    // The box is never shown here, so the field must be updated by this call and not by a closing
    // popup.
    box.setCheckedItems(values);
    QCOMPARE(::states(box), states);
    QCOMPARE(box.currentText(), text);
}

// Provides main with the QApplication that widgets need and runs the slots of the class. The
// include after it is moc's output, needed since the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(TestQCheckComboBox)
#include "tst_qcheckcombobox.moc"
