#include "logmodel.h"
#include "markableheader.h"
#include "recordmarks.h"
#include "testhelpers.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QInputDialog>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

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

// "i0 i1 ... i<n-1>": records one millisecond apart, named by their message.
QString layoutOf(int rows, int from = 0)
{
    QStringList words;
    for (int i = from; i < from + rows; ++i)
        words << QStringLiteral("i%1").arg(i);
    return words.join(QLatin1Char(' '));
}

// A double click as the window system delivers it: a click, then the
// double-click event in place of the second press, then its release.
void doubleClick(QWidget* widget, const QPoint& pos)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, pos, widget->mapToGlobal(pos), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &dbl);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// Shows the records of every other row of its source: a proxy between the
// table and the log model, as the type toggles put in.
class EvenRows : public QSortFilterProxyModel
{
public:
    bool filterAcceptsRow(int row, const QModelIndex&) const override
    {
        return sourceModel()->index(row, LogModel::MessageColumn).data().toString().mid(1).toInt() %
                   2 ==
               0;
    }
};

// A table of `rows` records of a log model of its own with a MarkableHeader
// as its row header; through the EvenRows proxy when `proxied`.
struct MarkedTable
{
    // reserved: sections the header makes room for before it joins the table.
    explicit MarkedTable(int rows, int reserved = 0, bool proxied = false)
    {
        logs.addLogMessages(timedRecords(layoutOf(rows)));
        if (proxied) {
            proxy.setSourceModel(&logs);
            view.setModel(&proxy);
        } else {
            view.setModel(&logs);
        }
        header = new MarkableHeader(Qt::Vertical, &view);
        if (reserved > 0)
            header->reserveSections(reserved);
        view.setVerticalHeader(header);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    QPoint sectionCenter(int row) const
    {
        return QPoint(header->width() / 2,
                      header->sectionViewportPosition(row) + header->sectionSize(row) / 2);
    }
    QPoint onRibbon(int row) const
    {
        const QRect rect(0, header->sectionViewportPosition(row), header->width(),
                         header->sectionSize(row));
        return MarkableHeader::ribbonPolygon(rect).boundingRect().center();
    }
    // The message of the record in row of the table.
    QString messageAt(int row) const
    {
        return view.model()->index(row, LogModel::MessageColumn).data().toString();
    }
    QStringList markedMessages() const
    {
        QStringList marked;
        for (const RecordMarks::Mark& mark : logs.marks()->marks())
            marked << logs.messages().at(mark.row).message;
        return marked;
    }

    LogModel logs;
    EvenRows proxy;
    QTableView view;
    MarkableHeader* header = nullptr;
};

}  // namespace

class TestMarkableHeader : public QObject
{
    Q_OBJECT

private slots:
    void ribbonPolygon_data();
    void ribbonPolygon();
    void neighbours_data();
    void neighbours();
    void markerSlots();
    void clickTogglesMarker_data();
    void clickTogglesMarker();
    void ribbonIsPainted();
    void ribbonFollowsRecord();
    void notes();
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

void TestMarkableHeader::neighbours_data()
{
    // Marks by record; the table shows all records, or only the even ones
    // (rows of the table then count those).
    QTest::addColumn<bool>("proxied");
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("between") << false << QList<int>{10, 20, 30} << 20 << 10 << 30;
    QTest::newRow("wrap after") << false << QList<int>{10, 20, 30} << 30 << 20 << 10;
    QTest::newRow("wrap before") << false << QList<int>{10, 20, 30} << 10 << 30 << 20;
    QTest::newRow("unmarked row") << false << QList<int>{10, 20, 30} << 25 << 20 << 30;
    QTest::newRow("below all") << false << QList<int>{10, 20, 30} << 0 << 30 << 10;
    QTest::newRow("above all") << false << QList<int>{10, 20, 30} << 99 << 30 << 10;
    QTest::newRow("only marker, on it") << false << QList<int>{7} << 7 << 7 << 7;
    QTest::newRow("only marker, elsewhere") << false << QList<int>{7} << 99 << 7 << 7;
    // Records 20, 40 and 60 are rows 10, 20 and 30; 31 and 51 are hidden.
    QTest::newRow("hidden marks skipped") << true << QList<int>{20, 31, 40, 51, 60} << 20 << 10 << 30;
    QTest::newRow("hidden marks, wrap") << true << QList<int>{20, 31, 51} << 10 << 10 << 10;
}

void TestMarkableHeader::neighbours()
{
    QFETCH(bool, proxied);
    QFETCH(QList<int>, marked);
    QFETCH(int, row);
    QFETCH(int, before);
    QFETCH(int, after);
    MarkedTable table(100, 0, proxied);
    for (int record : marked)
        table.logs.marks()->add(record);
    QVERIFY(table.header->hasMarkers());
    QCOMPARE(table.header->markerBefore(row), before);
    QCOMPARE(table.header->markerAfter(row), after);
}

void TestMarkableHeader::markerSlots()
{
    MarkedTable table(10, 0, true);
    MarkableHeader* header = table.header;
    QVERIFY(!header->hasMarkers());
    QCOMPARE(header->getCurrentMarker(), -1);

    header->addMarker(4);
    header->addMarker(4);
    header->addMarker(2);
    // Rows of the proxy: records 8 and 4.
    QCOMPARE(table.markedMessages(), (QStringList{"i4", "i8"}));
    header->removeMarker(9);
    header->removeMarker(4);
    QVERIFY(!header->hasMarker(4));
    QVERIFY(header->hasMarker(2));
    // A mark this table does not show is no mark to jump to.
    table.logs.marks()->remove(4);
    table.logs.marks()->add(3);
    QVERIFY(!header->hasMarkers());

    header->setCurrentMarker(2);
    QCOMPARE(header->getCurrentMarker(), 2);
    header->clearMarker();
    QCOMPARE(header->getCurrentMarker(), -1);

    // A header over a model that is no log model has no marks.
    QStandardItemModel plain(5, 2);
    MarkableHeader other(Qt::Vertical);
    other.setModel(&plain);
    other.addMarker(1);
    QVERIFY(!other.hasMarker(1));
    QVERIFY(!other.hasMarkers());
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
    table.logs.addLogMessages(timedRecords(layoutOf(5, 10)));
    QCOMPARE(table.header->count(), 15);
    table.header->setCurrentMarker(3);

    QTest::mouseClick(table.header->viewport(), Qt::LeftButton, {}, table.sectionCenter(3));
    QVERIFY(table.header->hasMarker(3));
    QTest::mouseClick(table.header->viewport(), Qt::LeftButton, {}, table.sectionCenter(5));
    QVERIFY(table.header->hasMarker(5));
    QCOMPARE(table.markedMessages(), (QStringList{"i3", "i5"}));

    // Unmarking the current marker's row leaves the current marker alone.
    QTest::mouseClick(table.header->viewport(), Qt::LeftButton, {}, table.sectionCenter(3));
    QVERIFY(!table.header->hasMarker(3));
    QCOMPARE(table.markedMessages(), QStringList{"i5"});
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

void TestMarkableHeader::ribbonFollowsRecord()
{
    MarkedTable table(20, 0, true);
    const QColor ribbon(QStringLiteral("#66aaaa"));
    const auto ribbonPixel = [&](int row) {
        return table.header->viewport()->grab().toImage().pixelColor(table.onRibbon(row));
    };
    // Row 3 of the proxy is record i6.
    QTest::mouseClick(table.header->viewport(), Qt::LeftButton, {}, table.sectionCenter(3));
    table.header->setCurrentMarker(3);
    QCOMPARE(table.markedMessages(), QStringList{"i6"});

    // Records dated before it arrive (another library's clock is behind):
    // two of the four come into this table above the record.
    QVector<LogMessage> earlier = timedRecords(QStringLiteral("w1 w2 w3 w4"));
    for (int i = 0; i < earlier.size(); ++i)
        earlier[i].message = QStringLiteral("i%1").arg(100 + i);
    table.logs.addLogMessages(earlier);
    QCOMPARE(table.messageAt(5), QStringLiteral("i6"));
    QVERIFY(table.header->hasMarker(5));
    QVERIFY(!table.header->hasMarker(3));
    QCOMPARE(table.header->getCurrentMarker(), 5);
    QTRY_COMPARE(ribbonPixel(5), ribbon);
    QVERIFY(ribbonPixel(3) != ribbon);

    // Another table over the same records shows the same ribbon.
    QTableView direct;
    auto* header = new MarkableHeader(Qt::Vertical, &direct);
    direct.setVerticalHeader(header);
    direct.setModel(&table.logs);
    QCOMPARE(direct.model()->index(10, LogModel::MessageColumn).data().toString(),
             QStringLiteral("i6"));
    QVERIFY(header->hasMarker(10));
}

void TestMarkableHeader::notes()
{
    MarkedTable table(10);
    table.logs.marks()->add(4);
    // A double click on the ribbon: its first click takes the mark away,
    // the double click brings it back with its note and asks for the note.
    table.logs.marks()->setNote(4, QStringLiteral("old"));
    QString asked;
    onNextModal(this, [&](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        QVERIFY(input);
        asked = input->textValue();
        input->setTextValue(QStringLiteral("gain\nwrong  "));
        input->accept();
    });
    doubleClick(table.header->viewport(), table.onRibbon(4));
    QCOMPARE(asked, QStringLiteral("old"));
    QCOMPARE(table.markedMessages(), QStringList{"i4"});
    QCOMPARE(table.header->noteOf(4), QStringLiteral("gain wrong"));

    // The note is the section's tool tip, as plain text; an unmarked
    // section has none. What the box's closing sends about is over first:
    // it would take the tip down again.
    QTest::qWait(50);
    const auto tipAt = [&](int row) {
        QHelpEvent tip(QEvent::ToolTip, table.sectionCenter(row),
                       table.header->viewport()->mapToGlobal(table.sectionCenter(row)));
        QApplication::sendEvent(table.header->viewport(), &tip);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(4), Qt::convertFromPlainText(QStringLiteral("gain wrong"), Qt::WhiteSpaceNormal));
    table.logs.marks()->setNote(3, QStringLiteral("<img src=\"x.png\"> gain"));
    QVERIFY(tipAt(3).contains(QStringLiteral("&lt;img")));
    table.logs.marks()->remove(3);
    tipAt(2);
    QTRY_VERIFY(!QToolTip::isVisible());

    // A cancelled box leaves the note; a double click off the ribbon is
    // two clicks, which leave the mark as it was.
    onNextModal(this, [](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    table.header->editNote(4);
    QCOMPARE(table.header->noteOf(4), QStringLiteral("gain wrong"));
    doubleClick(table.header->viewport(), QPoint(2, table.sectionCenter(6).y()));
    QCOMPARE(table.markedMessages(), QStringList{"i4"});
    // A double click on an unmarked row's ribbon place marks it and asks.
    onNextModal(this, [](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        input->setTextValue(QStringLiteral("new"));
        input->accept();
    });
    doubleClick(table.header->viewport(), table.onRibbon(7));
    QCOMPARE(table.markedMessages(), (QStringList{"i4", "i7"}));
    QCOMPARE(table.header->noteOf(7), QStringLiteral("new"));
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
