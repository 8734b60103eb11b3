/*
 * Checks a row header whose rows are marked by clicks and show a painted ribbon, from plain
 * geometry up to a shown table. The geometry and neighbour tests run from data rows and need no
 * window. The click and paint tests go through MarkedTable, which installs the header in a visible
 * QTableView and works out where to click. Headers are built inside the tests, so no markers carry
 * over from one to the next. Size hints are compared with a plain QHeaderView on the same model
 * rather than with fixed widths.
 */
#include "markableheader.h"

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {

// Flattens a polygon to text, so one string can hold a whole expected shape and a failed
// comparison prints the points. Their order is kept, and an empty polygon gives an empty string.
QString pointsText(const QPolygon& polygon)
{
    QStringList parts;
    for (const QPoint& p : polygon)
        parts << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    return parts.join(QLatin1Char(' '));
}

// A table of `rows` rows with a MarkableHeader as its row header.
struct MarkedTable
{
    // reserved: sections the header makes room for before it joins the table.
    explicit MarkedTable(int rows, int reserved = 0) : model(rows, 4)
    {
        view.setModel(&model);
        // The view is the parent and deletes the header; the pointer kept here does not own it.
        header = new MarkableHeader(Qt::Vertical, &view);
        if (reserved > 0)
            header->reserveSections(reserved);
        // The view passes its model and selection model to a header that has no model yet, so the
        // view must have its model before this call.
        view.setVerticalHeader(header);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    // The point is in the coordinates of the header's viewport, so clicks must be sent there. A
    // section at y 60 that is 30 high, in a header 40 wide, gives 20,75.
    QPoint sectionCenter(int row) const
    {
        return QPoint(header->width() / 2,
                      header->sectionViewportPosition(row) + header->sectionSize(row) / 2);
    }

    // Declared before the view so that it outlives it: members are destroyed in reverse order.
    QStandardItemModel model;
    QTableView view;
    MarkableHeader* header = nullptr;
};

}  // namespace

class TestMarkableHeader : public QObject
{
    Q_OBJECT

private slots:
    // QTest pairs a slot with the one of the same name plus _data and runs it once per row added
    // there, so the two names must stay in step.
    void ribbonPolygon_data();
    void ribbonPolygon();
    void neighbours_data();
    void neighbours();
    void markerSlots();
    void clickTogglesMarker_data();
    void clickTogglesMarker();
    void ribbonIsPainted();
    void widerThanPlainHeader();
};

void TestMarkableHeader::ribbonPolygon_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("points");
    // A section 40 pixels wide: ribbon from x 25 to 35, notch at x 30.
    QTest::newRow("20 high") << QRect(0, 100, 40, 20) << "25,105 35,105 35,115 30,111 25,115 25,105";
    // The expected notch lies two thirds of the way down the ribbon, rounded down: from 105 to 125
    // is 20 high, 20 * 2 / 3 is 13, and 105 + 13 gives 118. The first point is repeated at the end
    // to close the outline.
    QTest::newRow("30 high") << QRect(0, 100, 40, 30) << "25,105 35,105 35,125 30,118 25,125 25,105";
    // In the tall section the ribbon is 30 high and centred, with 15 pixels left above and below
    // it.
    QTest::newRow("60 high") << QRect(0, 100, 40, 60) << "25,115 35,115 35,145 30,135 25,145 25,115";
    QTest::newRow("30 high at top 0") << QRect(0, 0, 40, 30) << "25,5 35,5 35,25 30,18 25,25 25,5";
    QTest::newRow("odd width") << QRect(0, 0, 33, 30) << "18,5 28,5 28,25 23,18 18,25 18,5";
}

void TestMarkableHeader::ribbonPolygon()
{
    QFETCH(QRect, rect);
    QFETCH(QString, points);
    QCOMPARE(pointsText(MarkableHeader::ribbonPolygon(rect)), points);
}

// A row is not its own neighbour even when marked, and the search wraps at both ends: after 30
// comes 10. With a single marker the wrap leads back to it, so 7 is both before and after 7.
void TestMarkableHeader::neighbours_data()
{
    QTest::addColumn<QList<int>>("markers");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("between") << QList<int>{10, 20, 30} << 20 << 10 << 30;
    QTest::newRow("wrap after") << QList<int>{10, 20, 30} << 30 << 20 << 10;
    QTest::newRow("wrap before") << QList<int>{10, 20, 30} << 10 << 30 << 20;
    QTest::newRow("unmarked row") << QList<int>{10, 20, 30} << 25 << 20 << 30;
    QTest::newRow("below all") << QList<int>{10, 20, 30} << 0 << 30 << 10;
    QTest::newRow("above all") << QList<int>{10, 20, 30} << 99 << 30 << 10;
    QTest::newRow("only marker, on it") << QList<int>{7} << 7 << 7 << 7;
    QTest::newRow("only marker, elsewhere") << QList<int>{7} << 100 << 7 << 7;
}

void TestMarkableHeader::neighbours()
{
    QFETCH(QList<int>, markers);
    QFETCH(int, row);
    QFETCH(int, before);
    QFETCH(int, after);
    // No model is set, so the header has no sections; markers must work by row number alone.
    MarkableHeader header(Qt::Vertical);
    for (int m : markers)
        header.addMarker(m);
    QCOMPARE(header.markerBefore(row), before);
    QCOMPARE(header.markerAfter(row), after);
}

void TestMarkableHeader::markerSlots()
{
    MarkableHeader header(Qt::Vertical);
    QCOMPARE(header.markerCount(), 0);
    QCOMPARE(header.getCurrentMarker(), -1);

    header.addMarker(4);
    // Adding a row twice keeps one marker, which is why the count below is 2 and one removal is
    // enough to unmark row 4. Removing the unmarked row 9 changes nothing.
    header.addMarker(4);
    header.addMarker(2);
    QCOMPARE(header.markerCount(), 2);
    header.removeMarker(9);
    header.removeMarker(4);
    QVERIFY(!header.hasMarker(4));
    QVERIFY(header.hasMarker(2));

    header.setCurrentMarker(2);
    QCOMPARE(header.getCurrentMarker(), 2);
    // Clearing drops the current marker as well, back to -1 for none.
    header.clearMarker();
    QCOMPARE(header.markerCount(), 0);
    QCOMPARE(header.getCurrentMarker(), -1);
}

void TestMarkableHeader::clickTogglesMarker_data()
{
    QTest::addColumn<int>("reserved");
    QTest::newRow("as made") << 0;
    QTest::newRow("room made for many rows") << 200000;
}

void TestMarkableHeader::clickTogglesMarker()
{
    QFETCH(int, reserved);
    MarkedTable table(10, reserved);
    // The room made beforehand is no sections of its own: the header
    // follows the table's model and shares its selection.
    QCOMPARE(table.header->count(), 10);
    QCOMPARE(table.header->selectionModel(), table.view.selectionModel());
    table.view.selectRow(4);
    QVERIFY(table.header->selectionModel()->isRowSelected(4, QModelIndex()));
    // Inserting at 10, just past the last row, appends: 10 + 5 gives the 15 sections expected
    // next.
    table.model.insertRows(10, 5);
    QCOMPARE(table.header->count(), 15);
    // This must not mark row 3 itself, or the first click below would unmark it.
    table.header->setCurrentMarker(3);

    QTest::mouseClick(table.header->viewport(), Qt::LeftButton, {}, table.sectionCenter(3));
    QVERIFY(table.header->hasMarker(3));
    QTest::mouseClick(table.header->viewport(), Qt::LeftButton, {}, table.sectionCenter(5));
    QVERIFY(table.header->hasMarker(5));
    QCOMPARE(table.header->markerCount(), 2);

    // Unmarking the current marker's row leaves the current marker alone.
    QTest::mouseClick(table.header->viewport(), Qt::LeftButton, {}, table.sectionCenter(3));
    QVERIFY(!table.header->hasMarker(3));
    QCOMPARE(table.header->markerCount(), 1);
    QCOMPARE(table.header->getCurrentMarker(), 3);
}

void TestMarkableHeader::ribbonIsPainted()
{
    MarkedTable table(10);
    const QColor ribbon(QStringLiteral("#66aaaa"));
    // The centre of the ribbon's upper part in a section's rectangle.
    auto ribbonPixel = [&](int row) {
        const QRect rect(0, table.header->sectionViewportPosition(row), table.header->width(),
                         table.header->sectionSize(row));
        const QPolygon polygon = MarkableHeader::ribbonPolygon(rect);
        // Points 0 and 1 are the upper corners. For a ribbon starting at 25,105 and 35,105 the
        // sample is 30,107, well above the notch, where the fill is solid.
        const QPoint p((polygon[0].x() + polygon[1].x()) / 2, polygon[0].y() + 2);
        // Grabbing renders the viewport at once, so no paint event has to be awaited after a
        // click.
        return table.header->viewport()->grab().toImage().pixelColor(p);
    };

    QVERIFY(ribbonPixel(2) != ribbon);
    QTest::mouseClick(table.header->viewport(), Qt::LeftButton, {}, table.sectionCenter(2));
    QCOMPARE(ribbonPixel(2), ribbon);
    QVERIFY(ribbonPixel(1) != ribbon);
    QTest::mouseClick(table.header->viewport(), Qt::LeftButton, {}, table.sectionCenter(2));
    QVERIFY(ribbonPixel(2) != ribbon);
}

void TestMarkableHeader::widerThanPlainHeader()
{
    QStandardItemModel model(1000, 4);
    QHeaderView plain(Qt::Vertical);
    plain.setModel(&model);
    MarkableHeader header(Qt::Vertical);
    header.setModel(&model);
    // Both hints are read afresh on each call, so the plain header supplies the expected size for
    // whatever model and font are set at that time.
    const auto sameAsPlain = [&]() {
        return header.sizeHint().width() == plain.sizeHint().width() + 16 &&
               header.sizeHint().height() == plain.sizeHint().height();
    };
    QVERIFY(sameAsPlain());

    // The hint is kept between changes; it must follow every change that
    // widens or narrows the labels.
    const int narrow = header.sizeHint().width();
    // Going from 1000 to 201000 rows takes the longest label from four digits to six; the removal
    // below leaves 10 rows and two digits.
    model.insertRows(model.rowCount(), 200000);
    QVERIFY(sameAsPlain());
    const int wide = header.sizeHint().width();
    QVERIFY(wide > narrow);
    model.removeRows(10, model.rowCount() - 10);
    QVERIFY(sameAsPlain());
    QVERIFY(header.sizeHint().width() < wide);

    QFont large = header.font();
    large.setPointSize(large.pointSize() * 3);
    // Both headers get the font, otherwise the plain one would no longer be a measure.
    header.setFont(large);
    plain.setFont(large);
    QVERIFY(sameAsPlain());

    QStandardItemModel other(123456, 1);
    // Replacing the model, unlike the changes above, sends no row signals from the old one, so the
    // kept hint has to be dropped by the switch itself.
    header.setModel(&other);
    plain.setModel(&other);
    QVERIFY(sameAsPlain());
}

QTEST_MAIN(TestMarkableHeader)
#include "tst_markableheader.moc"
