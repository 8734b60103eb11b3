/*
 * Tests the dialog's time parser on its own and then through the widgets. Times are decimal
 * numbers of two digits each for year, month, day, hour, minute and second, then six for
 * microseconds, so 231128094107500000 is 23/11/28 09:41:07.5. A table of texts feeds the static
 * parser, and one further test types into a shown dialog and presses OK, with the shared reference
 * supplying the date for a time alone.
 */
#include "gototimedialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// 23/11/28 12:00:00.123456, the record whose date a time alone takes.
const quint64 reference = Q_UINT64_C(231128120000123456);

}  // namespace

class TestGoToTimeDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with parseTime by the _data suffix and runs that test once per row, so
    // the two names must change together.
    void parseTime_data();
    void parseTime();
    // OK with text it cannot read: the message shows, the dialog stays;
    // corrected text is taken.
    void badTextKeepsDialogOpen();
};

void TestGoToTimeDialog::parseTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint64>("referenceTime");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint64>("code");

    const auto good = [](const char* name, const char* text, quint64 code, quint64 ref = reference) {
        QTest::newRow(name) << QString::fromUtf8(text) << ref << true << code;
    };
    // The zero code only fills the column, as parseTime compares the code for accepted text alone.
    const auto bad = [](const char* name, const char* text, quint64 ref = reference) {
        QTest::newRow(name) << QString::fromUtf8(text) << ref << false << quint64(0);
    };
    good("minutes", "09:41", Q_UINT64_C(231128094100000000));
    good("one-digit hour", "9:41", Q_UINT64_C(231128094100000000));
    good("seconds", "09:41:07", Q_UINT64_C(231128094107000000));
    // The fraction is padded on the right to six digits: .5 gives 500000, while .000123 in the
    // next row gives 000123.
    good("tenths", "09:41:07.5", Q_UINT64_C(231128094107500000));
    good("microseconds", "09:41:07.000123", Q_UINT64_C(231128094107000123));
    // The reference here is 24/01/01, so the row passes only if the typed date wins over it.
    good("date and time", "23/11/28 09:41:07.5", Q_UINT64_C(231128094107500000),
         Q_UINT64_C(240101000000000000));
    good("four-digit year", "2023/11/28 09:41", Q_UINT64_C(231128094100000000));
    good("dashes", "23-11-28 09:41", Q_UINT64_C(231128094100000000));
    good("date alone: its start", "23/11/29", Q_UINT64_C(231129000000000000));
    good("leap day", "24/02/29 00:00", Q_UINT64_C(240229000000000000));
    good("spaces around", "  09:41  ", Q_UINT64_C(231128094100000000));
    bad("empty", "");
    bad("words", "abc");
    bad("hour alone", "09");
    bad("hour 24", "24:00");
    bad("minute 60", "09:60");
    bad("second 60", "09:41:60");
    bad("seven decimals", "09:41:07.1234567");
    // 2023 is not a leap year, whereas the leap day row above uses 2024.
    bad("no such day", "23/02/29 09:41");
    bad("month 13", "23/13/01");
    bad("date and time run together", "23/11/2809:41");
    bad("mixed separators", "23/11-28 09:41");
    bad("year before 2000", "1999/11/28 09:41");
    bad("trailing text", "09:41 x");
    // A reference of 0 holds no date, so a time that is otherwise valid must be refused.
    bad("no date to take", "09:41", 0);
}

void TestGoToTimeDialog::parseTime()
{
    QFETCH(QString, text);
    QFETCH(quint64, referenceTime);
    QFETCH(bool, ok);
    QFETCH(quint64, code);

    quint64 result = 0;
    QCOMPARE(GoToTimeDialog::parseTime(text, referenceTime, &result), ok);
    if (ok)
        QCOMPARE(result, code);
}

void TestGoToTimeDialog::badTextKeepsDialogOpen()
{
    GoToTimeDialog dialog(reference);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("timeEdit"));
    auto* message = dialog.findChild<QLabel*>(QStringLiteral("messageLabel"));
    auto* ok = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                   ->button(QDialogButtonBox::Ok);
    QVERIFY(edit && message && ok);
    QVERIFY(message->isHidden());

    QTest::keyClicks(edit, QStringLiteral("9:61"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    // A new QDialog already has the result Rejected, so this shows only that OK did not accept;
    // the visibility check shows that the dialog stayed open.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(message->isVisible());
    QVERIFY(message->text().contains(QStringLiteral("9:61")));

    // Typing again takes the message away.
    edit->clear();
    // keyClicks adds to what the field holds, so without the clear the text would become
    // 9:619:41:30.
    QTest::keyClicks(edit, QStringLiteral("9:41:30"));
    QVERIFY(message->isHidden());
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The date 231128 comes from the reference, but its 12:00:00.123456 must not leak in: the
    // microseconds are zero.
    QCOMPARE(dialog.time(), Q_UINT64_C(231128094130000000));
}

QTEST_MAIN(TestGoToTimeDialog)
#include "tst_gototimedialog.moc"
