/*
 * Drives a FilterDialog as a user would, with clicks, typed text and answered boxes, and compares
 * the LogFilter it hands out. Steps are short strings that perform() carries out, usually while
 * runDialog() holds the dialog open in exec(), and describe() turns the resulting filter into one
 * line of text. Records come from the shared logModel(), which init() empties before each test,
 * along with the folder of presets. Several tests also apply the filter to a LogFilterModel and
 * count rows, to see that its bounds select what they should. Boxes opened by a click are answered
 * through onNextModal() or clickAnswering().
 */
#include "dialogtitlefit.h"
#include "filterdialog.h"
#include "logfiltermodel.h"
#include "logmodel.h"
#include "qcheckcombobox.h"
#include "testhelpers.h"
#include "testsettings.h"
#include "timecode.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSpinBox>
#include <QtTest>
#include <QtWidgets>

#include <time.h>

namespace {

// Used for reading and for showing times, so a test compares times as text in the form it wrote
// them, down to the millisecond.
const char* const timeFormat = "yyyy-MM-dd HH:mm:ss.zzz";

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// A local time written as "2023-11-28 09:41:07.512".
QDateTime at(const QString& text)
{
    // A mistyped time in a test would otherwise give an invalid date, and two invalid dates
    // compare equal. Stopping the program shows the mistake at once.
    const QDateTime dt = QDateTime::fromString(text, QLatin1String(timeFormat));
    if (!dt.isValid())
        qFatal("bad time %s", qPrintable(text));
    return dt;
}

QString shown(const QDateTime& dt)
{
    return dt.toString(QLatin1String(timeFormat));
}

// A record at a time stamp written as in a log line, "23/11/28 09:41:07.512347".
LogMessage record(const QString& stamp, int thread = -1, const QString& message = QString(),
                  int type = 0)
{
    // The stamp goes to timeCodeFromText() unchecked, which lets a test make records with
    // impossible times. Types are 0 for information, 1 for a warning and 2 for an error. A record
    // without a message of its own gets "m".
    LogMessage msg;
    msg.timeCode = timeCodeFromText(stamp);
    msg.threadId = thread;
    msg.type = quint8(type);
    msg.message = message.isEmpty() ? QStringLiteral("m") : message;
    return msg;
}

void addRecords(const QStringList& stamps)
{
    // Handed over as one batch, so the model receives the records in one call. An empty list is
    // allowed and adds no record.
    QVector<LogMessage> batch;
    for (const QString& stamp : stamps)
        batch << record(stamp);
    logModel()->addLogMessages(batch);
}

// One record per number n at the given stamp: thread n, naming board CXP-n.
void addThreads(const QList<int>& numbers, const QString& stamp = QStringLiteral("23/11/28 09:00:00.000000"))
{
    // One call feeds both pick lists: the number is the thread, and the text after "board:" is
    // what the device list shows. The stamp is the same for the whole batch.
    QVector<LogMessage> batch;
    for (int n : numbers)
        batch << record(stamp, n, QStringLiteral("open board:CXP-%1 ok").arg(n));
    logModel()->addLogMessages(batch);
}

// Writes the fields of the filter as name=value parts separated by spaces. A failed comparison
// then shows both filters in full, and noCriterion and only() can build the expected text from the
// same parts.
QString describe(const LogFilter& f)
{
    QStringList threads;
    for (int id : f.threadIds)
        threads << QString::number(id);
    // The text is put together from two formats, so the numbering of the markers starts again at
    // %1 in the second. The types and lists are joined by commas, which keeps each of them one
    // part without spaces.
    return QStringLiteral("time=%1..%2 types=%3 key='%4' flags=%5 threads=%6 devices=%7 source=%8")
               .arg(f.beginTime)
               .arg(f.endTime)
               .arg(f.types.join(QLatin1Char(',')), f.keyWord)
               .arg(int(f.flags))
               .arg(threads.join(QLatin1Char(',')), f.devices.join(QLatin1Char(',')))
               .arg(f.source) +
           QStringLiteral(" exclude='%1' xflags=%2 context=%3")
               .arg(f.excludeWord)
               .arg(int(f.excludeFlags))
               .arg(f.context);
}

// The filter that restricts nothing. An empty list stands for no restriction, also when every box
// of the group is ticked, and source is the one field whose neutral value is -1 and not 0 or
// empty.
const QString noCriterion = QStringLiteral(
    "time=0..0 types= key='' flags=0 threads= devices= source=-1 exclude='' xflags=0 context=0");

// noCriterion with one part replaced: "types=error" or "time=1..2".
QString only(const QString& part)
{
    // Splitting comes before replacing, so the new part may itself hold spaces, as key=' open cam
    // ' does.
    QStringList parts = noCriterion.split(QLatin1Char(' '));
    // The name before the first equals sign decides which part is replaced. A name that occurs
    // nowhere leaves the text as it was.
    const QString key = part.section(QLatin1Char('='), 0, 0);
    for (QString& p : parts) {
        if (p.section(QLatin1Char('='), 0, 0) == key)
            p = part;
    }
    return parts.join(QLatin1Char(' '));
}

// noCriterion with several parts replaced, none of them holding a space.
QString only(const QStringList& replaced)
{
    QString text = noCriterion;
    for (const QString& part : replaced) {
        // The text is split anew for each part. A space inside a part put in earlier would be cut
        // here in the next round, hence the condition that the parts hold none.
        QStringList parts = text.split(QLatin1Char(' '));
        for (QString& p : parts) {
            if (p.section(QLatin1Char('='), 0, 0) == part.section(QLatin1Char('='), 0, 0))
                p = part;
        }
        text = parts.join(QLatin1Char(' '));
    }
    return text;
}

// A file dialog answered as the user does: the path typed, then Enter.
void answerFileDialog(QWidget* modal, const QString& path)
{
    // A failed QVERIFY in a helper leaves the helper and not the test: the failure is recorded,
    // and the caller goes on with its next statement.
    auto* files = qobject_cast<QFileDialog*>(modal);
    QVERIFY2(files, modal->metaObject()->className());
    // This is the name field of Qt's own file dialog. A dialog drawn by the desktop has no such
    // child and could not be answered this way.
    auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(path);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Gives an empty string when the file cannot be opened.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The folder may not exist: init() removes the folder of presets, and a file in it can be
    // written only after it has been made again.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Searches the whole tree below the dialog for the name and the type together. It gives null when
// either does not fit, so the steps check the result before they use it.
template <typename T>
T* child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

// Thread numbers and device names come as variants; as strings both can be compared with lists
// written in the test.
QStringList texts(const QVariantList& values)
{
    QStringList list;
    for (const QVariant& value : values)
        list << value.toString();
    return list;
}

void clickBox(QCheckBox* box)
{
    // A check box may be stretched wider than its mark and text, and a click in the middle of the
    // widget can then miss the part that reacts. The style knows where the mark is drawn, and the
    // click goes to its centre.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// Opens the pick list's popup, presses the rows with the pointer over the
// list, and closes the popup the way a click beside it does.
void pressRows(QCheckComboBox* box, const QList<int>& rows)
{
    // Rows are counted from the top of the popup, where row 0 is "ALL" and the real items start at
    // 1. With threads 5, 7 and 9 the list {2} unticks 7.
    box->showPopup();
    // The list is shown in a window of its own, which appears and disappears apart from the box;
    // both changes are waited for.
    QWidget* popup = box->view()->window();
    QTRY_VERIFY(popup->isVisible());
    // The simulated clicks go straight to the list, and no real pointer enters it. The events that
    // tell the box the pointer came and went are therefore sent by hand, around the clicks.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(box->view(), &enter);
    for (int row : rows) {
        // The rectangle is given in coordinates of the viewport, so the click has to go to the
        // viewport and not to the view.
        const QRect rect = box->view()->visualRect(box->model()->index(row, 0));
        QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box->view(), &leave);
    box->hidePopup();
    QTRY_VERIFY(!popup->isVisible());
}

// Sets an editor as the user does: a new value, then Enter.
void editTime(QDateTimeEdit* edit, const QString& value)
{
    // The editor limits the value to its current bounds, so a time outside them is not what the
    // editor holds afterwards.
    edit->setDateTime(at(value));
    // Enter belongs to the step on purpose: in a dialog that key may press the default button, and
    // editorsCannotCross() checks that the dialog stays open.
    QTest::keyClick(edit, Qt::Key_Enter);
}

// The names in the "预设" list, top to bottom.
QStringList presetItems(QWidget* dialog)
{
    // Gives an empty list both for an empty box and for a missing one.
    auto* list = dialog->findChild<QComboBox*>(QStringLiteral("comboBox_preset"));
    QStringList items;
    for (int i = 0; list && i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// Picks the named preset in the "预设" list with the pointer.
void pickPreset(QWidget* dialog, const QString& name)
{
    auto* list = dialog->findChild<QComboBox*>(QStringLiteral("comboBox_preset"));
    QVERIFY(list);
    // Names are looked up when the step runs, so the preset must be in the list by then; -1 means
    // that it is not.
    const int row = list->findText(name);
    QVERIFY2(row >= 0, qPrintable(name));
    // Goes through the popup and not through setCurrentIndex(). A click reports the item as
    // activated even when it is the current one already, and presetRelativeRangeFollowsModel()
    // picks the same preset twice.
    list->showPopup();
    QWidget* popup = list->view()->window();
    QTRY_VERIFY(popup->isVisible());
    const QRect rect = list->view()->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    // The click closes the popup. Waiting for that keeps the next step from acting while the popup
    // still takes the input.
    QTRY_VERIFY(!popup->isVisible());
}

// Carries out one step written as "<verb> <object name> <argument>":
//   click checkBox_typeInfo | type lineEdit_keyWord <text> | range <index>
//   press comboBox_threadID 1,2 | enter comboBox_threadID <text>
//   edit dateTimeEdit_begin <yyyy-MM-dd HH:mm:ss.zzz> | spin spinBox_context <typed text>
void perform(QWidget* dialog, const QString& step)
{
    // The first two words are cut off at single spaces, and the rest, spaces included, is the
    // argument. From "type lineEdit_keyWord  open cam " the argument is " open cam ", with both
    // outer spaces kept.
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const QString name = step.section(QLatin1Char(' '), 1, 1);
    const QString argument = step.section(QLatin1Char(' '), 2);
    const QByteArray objectName = name.toLatin1();
    if (verb == QLatin1String("click")) {
        auto* box = child<QCheckBox>(dialog, objectName.constData());
        QVERIFY2(box, qPrintable(step));
        clickBox(box);
    } else if (verb == QLatin1String("type")) {
        auto* edit = child<QLineEdit>(dialog, objectName.constData());
        QVERIFY2(edit, qPrintable(step));
        // Typed text is added to what the field holds. After "first", typing "2" gives "first2",
        // which saveAsksBeforeReplacing() uses.
        QTest::keyClicks(edit, argument);
    } else if (verb == QLatin1String("range")) {
        // This verb has no object name; its second word is the index in the list of ranges, from 0
        // for any time to 5 for the custom range.
        child<QComboBox>(dialog, "comboBox_logTime")->setCurrentIndex(name.toInt());
    } else if (verb == QLatin1String("press")) {
        auto* box = child<QCheckComboBox>(dialog, objectName.constData());
        QVERIFY2(box, qPrintable(step));
        QList<int> rows;
        // The rows are pressed in the order given and may repeat: "2,2" unticks a row and ticks it
        // again.
        for (const QString& row : argument.split(QLatin1Char(',')))
            rows << row.toInt();
        pressRows(box, rows);
    } else if (verb == QLatin1String("enter")) {
        auto* box = child<QCheckComboBox>(dialog, objectName.constData());
        QVERIFY2(box, qPrintable(step));
        // The line shows the ticked items joined by commas. It is emptied first, so the text
        // entered is the argument alone.
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), argument);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    } else if (verb == QLatin1String("spin")) {
        auto* spin = child<QSpinBox>(dialog, objectName.constData());
        QVERIFY2(spin, qPrintable(step));
        spin->setFocus();
        // Selects the old value, so the first digit typed replaces it and is not added to it.
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, argument);
    } else if (verb == QLatin1String("edit")) {
        auto* edit = child<QDateTimeEdit>(dialog, objectName.constData());
        QVERIFY2(edit, qPrintable(step));
        editTime(edit, argument);
    } else {
        // A misspelt verb fails the test; otherwise the step would be skipped and the test might
        // pass without it.
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

}  // namespace

// The dialog is built anew in each test, while the model and the folder of presets outlive the
// dialogs. init() resets those two, so no test sees the records or presets of another.
class TestFilterDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each row of a test with data, not just once per test, and cleanup() runs after
    // each row.
    void init();
    void cleanup();

    void form_data();
    void form();
    void formLayouts_data();
    void formLayouts();
    void formSettings();
    void constructionRunsNoSlot();

    void showFollowsModel_data();
    void showFollowsModel();
    void pickListsFollowModel_data();
    void pickListsFollowModel();
    void rangeChoice_data();
    void rangeChoice();
    void editorsCannotCross_data();
    void editorsCannotCross();
    void cancelKeepsWidgets();

    void logFilter_data();
    void logFilter();

    void anyTimeStaysLiveWhileOpen();
    void anyTimeRestoresSpan();
    void emptyModelHasNoTimeCriterion_data();
    void emptyModelHasNoTimeCriterion();
    void editorsOutsideTimeCodeYearsAreClamped();
    void endBoundTakesWholeMillisecond();
    void typedPickListTextIsIgnored();
    void invalidPatternKeepsDialogOpen_data();
    void invalidPatternKeepsDialogOpen();
    void impossibleTimesLeftOutOfRange_data();
    void impossibleTimesLeftOutOfRange();

    void presetRoundTrip_data();
    void presetRoundTrip();
    void presetNameDialogShowsTitleAndField();
    void presetRelativeRangeFollowsModel();
    void presetKeepsFixedTimesOutsideModel();
    void refusedPresetChangesNothing();
    void exportAndImport();
    void saveAsksBeforeReplacing();
    void importRefusesBrokenFile();

private:
    // Stands in for the user's data location for the whole run and is removed with the test
    // object.
    QTemporaryDir data;
    // Clicks the dialog's button and answers the modal widgets it opens (an
    // input box, a file dialog, a message box), in turn, each by the next
    // of answers; returns once the click is handled.
    void clickAnswering(QWidget* dialog, const char* button,
                        const QList<std::function<void(QWidget*)>>& answers);
    // Saves the dialog's choices as the named preset through its button.
    void savePreset(FilterDialog& dialog, const QString& name);
    // Runs the dialog as the filter command does: exec(), the steps while it
    // is open, then a click on the button. Returns the result of exec(), or
    // -1 when the button did not close the dialog.
    int runDialog(FilterDialog& dialog, const QStringList& steps, const char* button,
                  const std::function<void()>& whileOpen = {});
    // The usual ending of a test. The steps and whileOpen run before the click on OK, and a test
    // that expects acceptance compares the result with QDialog::Accepted.
    int runAndAccept(FilterDialog& dialog, const QStringList& steps,
                     const std::function<void()>& whileOpen = {})
    {
        return runDialog(dialog, steps, "pushButton_OK", whileOpen);
    }
};

void TestFilterDialog::initTestCase()
{
    failOnUnmatchedSlots();
    // Presets go to the data location: a temporary one.
    QVERIFY(data.isValid());
    // On Linux Qt takes the data location from this variable, so the presets of the user who runs
    // the tests are neither read nor removed. It is set before a test asks for the folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // A zone with daylight saving time (written out, so no zone database is
    // needed) tells calendar days from multiples of 24 hours.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // Makes the C library read the TZ variable set above. Its text puts the zone one hour ahead of
    // UTC, with summer time from the last Sunday in March to the last Sunday in October.
    tzset();
    // Shows that the zone has taken effect: one hour ahead on 25 March 2023, two hours ahead a day
    // later. In a zone without that change the rows on calendar days would fail or prove nothing.
    QCOMPARE(at(QStringLiteral("2023-03-25 12:00:00.000")).offsetFromUtc(), 3600);
    QCOMPARE(at(QStringLiteral("2023-03-26 12:00:00.000")).offsetFromUtc(), 7200);
}

void TestFilterDialog::init()
{
    logModel()->clear();
    // The lists of presets are compared whole, so a preset left by an earlier row would be one too
    // many.
    QDir(FilterPreset::folder()).removeRecursively();
}

// Runs after a failed test as well, so its records do not stay in the shared model.
void TestFilterDialog::cleanup()
{
    logModel()->clear();
}

// exec() does not return before the dialog closes, so what happens while it is open is set up
// beforehand and runs inside its event loop. The order is fixed: the steps, then whileOpen, then
// the click on the button.
int TestFilterDialog::runDialog(FilterDialog& dialog, const QStringList& steps,
                                const char* button, const std::function<void()>& whileOpen)
{
    onNextModal(&dialog, [&](QWidget* modal) {
        // Makes sure that the steps act on this dialog and not on a box that opened ahead of it.
        QCOMPARE(modal, &dialog);
        for (const QString& step : steps)
            perform(&dialog, step);
        if (whileOpen)
            whileOpen();
        QTest::mouseClick(child<QPushButton>(&dialog, button), Qt::LeftButton);
    });
    // A button that fails to close the dialog must not hang the test.
    QTimer guard;
    // After ten seconds the dialog is closed with -1, a result that is neither Accepted nor
    // Rejected, so each comparison with those two fails. The timer is local and ends with this
    // call when the dialog closed in time.
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &dialog, [&dialog] { dialog.done(-1); });
    guard.start(10000);
    return dialog.exec();
}

// One row for each widget of the form: its object name, its exact class, the text it shows when
// the dialog is new, and whether it is ticked. The object names matter beyond this test, since the
// steps find the widgets by them.
void TestFilterDialog::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checked");

    // Leaves the tick out where it is false or has no meaning. The name of the row is also the
    // object name looked up.
    const auto row = [](const char* name, const char* className, const char* text,
                        bool checked = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(className)
                            << u8(text) << checked;
    };
    row("label_preset", "QLabel", "预设：");
    row("comboBox_preset", "QComboBox", "");
    row("pushButton_savePreset", "QPushButton", "保存为预设…");
    row("pushButton_importPreset", "QPushButton", "导入…");
    row("pushButton_exportPreset", "QPushButton", "导出…");
    row("label", "QLabel", "时间范围：");
    row("comboBox_logTime", "QComboBox", "任何时间");
    row("label_2", "QLabel", "从：");
    // Qt's date editors start at 14 September 1752, the first day they can hold by default. The
    // dialog keeps this until it is shown over a model with records.
    row("dateTimeEdit_begin", "QDateTimeEdit", "1752/9/14 0:00:00.000");
    row("label_3", "QLabel", "到：");
    row("dateTimeEdit_end", "QDateTimeEdit", "9999/12/31 23:59:59.000");
    row("label_4", "QLabel", "消息类型：");
    // The three types start ticked, which is the same as no restriction.
    row("checkBox_typeInfo", "QCheckBox", "信息", true);
    row("checkBox_typeWarning", "QCheckBox", "警告", true);
    row("checkBox_typeCritical", "QCheckBox", "错误", true);
    row("label_5", "QLabel", "关键词：");
    row("lineEdit_keyWord", "QLineEdit", "");
    row("checkBox_caseSense", "QCheckBox", "区分大小写");
    row("checkBox_matchWholeWord", "QCheckBox", "全词匹配");
    row("checkBox_useERegExp", "QCheckBox", "使用正则表达式");
    row("label_exclude", "QLabel", "排除关键字：");
    row("lineEdit_excludeWord", "QLineEdit", "");
    row("checkBox_excludeCaseSense", "QCheckBox", "区分大小写");
    row("checkBox_excludeWholeWord", "QCheckBox", "全词匹配");
    row("checkBox_excludeRegExp", "QCheckBox", "使用正则表达式");
    row("label_6", "QLabel", "线程号：");
    row("comboBox_threadID", "QCheckComboBox", "");
    row("label_7", "QLabel", "设备：");
    row("comboBox_device", "QCheckComboBox", "");
    row("pushButton_OK", "QPushButton", "确定");
    row("pushButton_cancle", "QPushButton", "取消");
}

void TestFilterDialog::form()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(bool, checked);

    // The dialog is not shown, because showing it would take times and lists from the model.
    FilterDialog dialog;
    auto* widget = dialog.findChild<QWidget*>(name);
    QVERIFY(widget);
    // Compares the name of the class itself; a cast would also accept a derived class.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QString seen;
    // What a user reads is kept in a different place for each kind: the current text of a list,
    // the formatted time of an editor, and the text property of labels, buttons, boxes and lines.
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        seen = combo->currentText();
    else if (auto* edit = qobject_cast<QDateTimeEdit*>(widget))
        seen = edit->text();
    else
        seen = widget->property("text").toString();
    QCOMPARE(seen, text);
    if (auto* box = qobject_cast<QCheckBox*>(widget))
        QCOMPARE(box->isChecked(), checked);
}

// Describes the tree of layouts from the top down. Each row names a layout, the layout or dialog
// that holds it, and its contents in order; an entry may be a widget or a further layout with a
// row of its own.
void TestFilterDialog::formLayouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QStringList>("items");

    // The outermost layout. Its order is the order of the lines on the form, from the presets at
    // the top to the buttons at the bottom.
    QTest::newRow("verticalLayout_2")
        << "verticalLayout_2"
        << "FilterDialog"
        << QStringList{"horizontalLayout_preset",  "horizontalLayout_4", "horizontalLayout_3",
                       "label_invalidTimes",       "horizontalLayout",   "horizontalLayout_8",
                       "horizontalLayout_exclude", "horizontalLayout_context",
                       "horizontalLayout_6",       "horizontalLayout_7", "horizontalLayout_5"};
    QTest::newRow("horizontalLayout_preset") << "horizontalLayout_preset" << "verticalLayout_2"
        << QStringList{"label_preset", "comboBox_preset", "pushButton_savePreset",
                       "pushButton_importPreset", "pushButton_exportPreset"};
    QTest::newRow("horizontalLayout_exclude") << "horizontalLayout_exclude" << "verticalLayout_2"
        << QStringList{"label_exclude", "verticalLayout_exclude"};
    QTest::newRow("verticalLayout_exclude") << "verticalLayout_exclude" << "horizontalLayout_exclude"
        << QStringList{"lineEdit_excludeWord", "horizontalLayout_excludeOptions"};
    QTest::newRow("horizontalLayout_excludeOptions") << "horizontalLayout_excludeOptions"
        << "verticalLayout_exclude"
        << QStringList{"checkBox_excludeCaseSense", "checkBox_excludeWholeWord",
                       "checkBox_excludeRegExp"};
    QTest::newRow("horizontalLayout_context") << "horizontalLayout_context" << "verticalLayout_2"
        << QStringList{"label_context", "spinBox_context"};
    QTest::newRow("horizontalLayout_4") << "horizontalLayout_4" << "verticalLayout_2"
        << QStringList{"label", "comboBox_logTime"};
    QTest::newRow("horizontalLayout_3") << "horizontalLayout_3" << "verticalLayout_2"
        << QStringList{"label_2", "dateTimeEdit_begin", "label_3", "dateTimeEdit_end"};
    QTest::newRow("horizontalLayout") << "horizontalLayout" << "verticalLayout_2"
        << QStringList{"label_4", "checkBox_typeInfo", "checkBox_typeWarning",
                       "checkBox_typeCritical"};
    QTest::newRow("horizontalLayout_8") << "horizontalLayout_8" << "verticalLayout_2"
        << QStringList{"label_5", "verticalLayout"};
    QTest::newRow("verticalLayout") << "verticalLayout" << "horizontalLayout_8"
        << QStringList{"lineEdit_keyWord", "horizontalLayout_2"};
    QTest::newRow("horizontalLayout_2") << "horizontalLayout_2" << "verticalLayout"
        << QStringList{"checkBox_caseSense", "checkBox_matchWholeWord", "checkBox_useERegExp"};
    QTest::newRow("horizontalLayout_6") << "horizontalLayout_6" << "verticalLayout_2"
        << QStringList{"label_6", "comboBox_threadID"};
    QTest::newRow("horizontalLayout_7") << "horizontalLayout_7" << "verticalLayout_2"
        << QStringList{"label_7", "comboBox_device"};
    QTest::newRow("horizontalLayout_5") << "horizontalLayout_5" << "verticalLayout_2"
        << QStringList{"pushButton_OK", "pushButton_cancle"};
}

void TestFilterDialog::formLayouts()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QStringList, items);

    FilterDialog dialog;
    auto* layout = dialog.findChild<QBoxLayout*>(name);
    QVERIFY(layout);
    // A layout inside another has that layout as its parent object. The outermost one belongs to
    // the dialog itself and is compared with the layout the dialog uses.
    if (parent == dialog.objectName())
        QCOMPARE(dialog.layout(), layout);
    else
        QCOMPARE(layout->parent()->objectName(), parent);

    QStringList seen;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // An item holds either a widget or a layout. A spacer is neither and leaves a null
        // pointer, so the check below also rules out spacers in these layouts.
        QObject* object = item->widget() ? static_cast<QObject*>(item->widget()) : item->layout();
        QVERIFY(object);
        // No stretch and no alignment: the space is shared out by the size policies of the widgets
        // alone, which formSettings() checks.
        QCOMPARE(layout->stretch(i), 0);
        QCOMPARE(item->alignment(), Qt::Alignment());
        seen << object->objectName();
    }
    // Names are compared as one list, so a missing, additional or misplaced item fails, and the
    // output shows which.
    QCOMPARE(seen, items);
}

void TestFilterDialog::formSettings()
{
    FilterDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("FilterDialog"));
    QCOMPARE(dialog.windowTitle(), u8("筛选"));
    // The size is read before the dialog is shown, when a layout has not yet enlarged it.
    QCOMPARE(dialog.size(), QSize(414, 244));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));

    // These labels keep their size, so when the dialog grows the added room goes to the fields
    // beside them.
    const char* fixedLabels[] = {"label",   "label_2", "label_3",      "label_4",
                                 "label_5", "label_preset", "label_exclude"};
    for (const char* name : fixedLabels) {
        const QSizePolicy policy = child<QLabel>(&dialog, name)->sizePolicy();
        QCOMPARE(policy.horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(policy.verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(policy.horizontalStretch(), 0);
        QCOMPARE(policy.verticalStretch(), 0);
    }
    // The labels of the two pick lists keep the policy a label has by default.
    for (const char* name : {"label_6", "label_7"}) {
        const QSizePolicy policy = child<QLabel>(&dialog, name)->sizePolicy();
        QCOMPARE(policy.horizontalPolicy(), QSizePolicy::Preferred);
        QCOMPARE(policy.verticalPolicy(), QSizePolicy::Preferred);
    }
    // The buttons do not take the keyboard focus, neither by Tab nor by a click, so it stays in
    // the field being filled in.
    for (const char* name : {"pushButton_OK", "pushButton_cancle", "pushButton_savePreset",
                              "pushButton_importPreset", "pushButton_exportPreset"})
        QCOMPARE(child<QPushButton>(&dialog, name)->focusPolicy(), Qt::NoFocus);

    auto* range = child<QComboBox>(&dialog, "comboBox_logTime");
    QStringList items;
    for (int i = 0; i < range->count(); ++i)
        items << range->itemText(i);
    // The order is part of the test: the step "range 5" and FilterDialog::CustomRange both count
    // on the position in this list.
    QCOMPARE(items, QStringList({u8("任何时间"), u8("近1小时"), u8("近12小时"), u8("近24小时"),
                                 u8("近7天"), u8("自定义范围")}));
    QCOMPARE(range->currentIndex(), 0);

    auto* begin = child<QDateTimeEdit>(&dialog, "dateTimeEdit_begin");
    auto* end = child<QDateTimeEdit>(&dialog, "dateTimeEdit_end");
    // The two editors start at opposite ends of what they can hold, so before the first show they
    // exclude no time.
    QCOMPARE(shown(begin->dateTime()), QStringLiteral("1752-09-14 00:00:00.000"));
    QCOMPARE(shown(end->dateTime()), QStringLiteral("9999-12-31 23:59:59.000"));
    for (QDateTimeEdit* edit : {begin, end}) {
        QCOMPARE(edit->displayFormat(), QStringLiteral("yyyy/M/d H:mm:ss.zzz"));
        QCOMPARE(edit->timeSpec(), Qt::LocalTime);
    }
    // The pick lists have no items yet, not even "ALL", because they are filled when the dialog is
    // shown.
    for (const char* name : {"comboBox_threadID", "comboBox_device"}) {
        auto* box = child<QCheckComboBox>(&dialog, name);
        QCOMPARE(box->count(), 0);
        QVERIFY(box->isEditable());
    }
    for (const char* name : {"checkBox_caseSense", "checkBox_matchWholeWord", "checkBox_useERegExp"})
        QVERIFY(!child<QCheckBox>(&dialog, name)->isChecked());
}

void TestFilterDialog::constructionRunsNoSlot()
{
    // Filling the range items before the slots are connected runs no range
    // choice, which would pull the editors to the model's span.
    addRecords({QStringLiteral("23/11/28 08:00:00.000000"), QStringLiteral("23/11/28 10:00:00.000000")});
    FilterDialog dialog;
    QCOMPARE(shown(child<QDateTimeEdit>(&dialog, "dateTimeEdit_begin")->dateTime()),
             QStringLiteral("1752-09-14 00:00:00.000"));
    // The range choice would also have narrowed the bounds of the editor, with 08:00 as the
    // earliest time. The old minimum proves that it did not run.
    QCOMPARE(child<QDateTimeEdit>(&dialog, "dateTimeEdit_begin")->minimumDateTime().date(),
             QDate(1752, 9, 14));
}

// Each row gives the records present at the first show, the steps before the dialog is hidden, the
// records that arrive while it is hidden, and the two times expected after the second show.
void TestFilterDialog::showFollowsModel_data()
{
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("later");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");

    // The last record lies at 250999 microseconds. The editors show milliseconds, so the end is
    // expected at .250, cut off and not rounded up.
    const QStringList day = {QStringLiteral("23/11/28 08:00:00.000000"),
                             QStringLiteral("23/11/28 10:00:00.250999")};
    const QStringList none;
    const QStringList eleven = {QStringLiteral("23/11/28 11:00:00.000000")};

    QTest::newRow("first show takes the span") << day << none << none
        << "2023-11-28 08:00:00.000" << "2023-11-28 10:00:00.250";
    QTest::newRow("editors at their bounds follow") << day << none << eleven
        << "2023-11-28 08:00:00.000" << "2023-11-28 11:00:00.000";
    // The begin was moved off the start of the span, so it stays at 09:00, while the end, still at
    // the old last record, moves on to 11:00.
    QTest::newRow("a moved begin stays")
        << day << QStringList{"range 5", "edit dateTimeEdit_begin 2023-11-28 09:00:00.000"}
        << eleven << "2023-11-28 09:00:00.000" << "2023-11-28 11:00:00.000";
    QTest::newRow("a moved end stays")
        << day << QStringList{"range 5", "edit dateTimeEdit_end 2023-11-28 09:30:00.000"}
        << eleven << "2023-11-28 08:00:00.000" << "2023-11-28 09:30:00.000";
    // The hour is worked out when it is chosen: 10:00:00.250 less one hour is 09:00:00.250.
    // Showing the dialog again does not work it out again, so the begin stays there although the
    // end moves on.
    QTest::newRow("last hour: begin stays, end follows") << day << QStringList{"range 1"}
        << eleven << "2023-11-28 09:00:00.250" << "2023-11-28 11:00:00.000";
    // Without records there is no span to take, and the editors keep the times they were built
    // with.
    QTest::newRow("empty model leaves the editors") << none << none << none
        << "1752-09-14 00:00:00.000" << "9999-12-31 23:59:59.000";
}

void TestFilterDialog::showFollowsModel()
{
    QFETCH(QStringList, records);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, later);
    QFETCH(QString, begin);
    QFETCH(QString, end);

    addRecords(records);
    FilterDialog dialog;
    auto* beginEdit = child<QDateTimeEdit>(&dialog, "dateTimeEdit_begin");
    auto* endEdit = child<QDateTimeEdit>(&dialog, "dateTimeEdit_end");
    dialog.show();
    for (const QString& step : steps)
        perform(&dialog, step);
    // The dialog takes the span of the model when it is shown. It has to be hidden and shown again
    // for the later records to count.
    dialog.hide();
    addRecords(later);
    dialog.show();

    QCOMPARE(shown(beginEdit->dateTime()), begin);
    QCOMPARE(shown(endEdit->dateTime()), end);
    const auto span = logModel()->timeRange();
    // An empty model has no valid span, and then there are no bounds to compare.
    if (span.first.isValid()) {
        // Both ranges are the model's span again, whatever the editors did.
        for (QDateTimeEdit* edit : {beginEdit, endEdit}) {
            QCOMPARE(edit->minimumDateTime(), span.first);
            QCOMPARE(edit->maximumDateTime(), span.second);
        }
    }
}

// Both lists follow the same rules, so one test serves them. The prefix turns the number n into
// the text of the list, "5" for a thread and "CXP-5" for a device.
void TestFilterDialog::pickListsFollowModel_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("thread numbers") << "comboBox_threadID" << "";
    QTest::newRow("devices") << "comboBox_device" << "CXP-";
}

void TestFilterDialog::pickListsFollowModel()
{
    QFETCH(QString, boxName);
    QFETCH(QString, prefix);

    FilterDialog dialog;
    auto* box = dialog.findChild<QCheckComboBox*>(boxName);
    QVERIFY(box);
    const auto values = [&prefix](const QList<int>& numbers) {
        QStringList list;
        for (int n : numbers)
            list << prefix + QString::number(n);
        return list;
    };
    // The change to the model falls between hiding and showing, since the lists are compared with
    // the model at the moment of showing.
    const auto reshow = [&dialog](const std::function<void()>& change) {
        dialog.hide();
        change();
        dialog.show();
    };

    dialog.show();  // empty model: nothing to pick
    QCOMPARE(box->count(), 0);

    reshow([] { addThreads({7, 5}); });
    // "ALL" takes row 0 but is not counted among the items. The values come sorted, 5 before 7,
    // although they were added the other way round.
    QCOMPARE(box->itemText(0), QStringLiteral("ALL"));
    QCOMPARE(texts(box->allItems()), values({5, 7}));
    QCOMPARE(texts(box->checkedItems()), values({5, 7}));
    // No item is current, because the line shows the ticked values together and not one chosen
    // item.
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->currentText(), values({5, 7}).join(QLatin1Char(',')));

    // Row 2 is the value 7, which leaves 5 ticked. The record added next is from thread 5 again,
    // so the list of values stays the same and the choice has to survive.
    pressRows(box, {2});
    reshow([] { addThreads({5}, QStringLiteral("23/11/28 09:30:00.000000")); });
    QCOMPARE(texts(box->allItems()), values({5, 7}));
    QCOMPARE(texts(box->checkedItems()), values({5}));  // same list: the choice stays

    // Thread 9 is new, so the list no longer fits and is built afresh. The earlier choice is lost:
    // 7 is ticked again along with the others.
    reshow([] { addThreads({9}, QStringLiteral("23/11/28 09:40:00.000000")); });
    QCOMPARE(texts(box->allItems()), values({5, 7, 9}));
    QCOMPARE(texts(box->checkedItems()), values({5, 7, 9}));  // rebuilt, all ticked
    QCOMPARE(box->itemData(0, Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // Unticks 5. The cleared model then has no values to offer, and both the list and this choice
    // must stay as they are.
    pressRows(box, {1});
    reshow([] { logModel()->clear(); });
    QCOMPARE(texts(box->allItems()), values({5, 7, 9}));  // a cleared model changes nothing
    QCOMPARE(texts(box->checkedItems()), values({7, 9}));
}

// Each row gives the records at the time of showing, records that arrive afterwards, the range
// chosen, and the times and state of the editors expected then. The ranges count back from the
// latest record and not from the clock.
void TestFilterDialog::rangeChoice_data()
{
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("later");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("editable");

    const QStringList morning = {QStringLiteral("23/11/28 07:00:00.000000"),
                                 QStringLiteral("23/11/28 10:41:07.512347")};
    const QStringList none;

    QTest::newRow("last hour") << morning << none << 1
        << "2023-11-28 09:41:07.512" << "2023-11-28 10:41:07.512" << false;
    // One hour before the latest record would be 09:41:07, earlier than the first record at 10:20.
    // The begin stops at the first record.
    QTest::newRow("last hour cut at the first record")
        << QStringList{"23/11/28 10:20:00.000000", "23/11/28 10:41:07.512347"} << none << 1
        << "2023-11-28 10:20:00.000" << "2023-11-28 10:41:07.512" << false;
    // The record of 11:00 arrived after the dialog was shown, and still the hour ends there: the
    // span is read again when the range is chosen.
    QTest::newRow("last hour after records arrived") << morning
        << QStringList{"23/11/28 11:00:00.000000"} << 1
        << "2023-11-28 10:00:00.000" << "2023-11-28 11:00:00.000" << false;
    // 12 hours before 10:41:07.512 on the 28th are 22:41:07.512 on the 27th, inside the two days
    // the records cover.
    QTest::newRow("last 12 hours")
        << QStringList{"23/11/26 07:00:00.000000", "23/11/28 10:41:07.512347"} << none << 2
        << "2023-11-27 22:41:07.512" << "2023-11-28 10:41:07.512" << false;
    // 26 March 2023 starts summer time: 12 hours before noon are 23:00 of the
    // day before, one calendar day before is noon of the day before.
    const QStringList springForward = {QStringLiteral("23/03/01 00:00:00.000000"),
                                       QStringLiteral("23/03/26 12:00:00.000000")};
    QTest::newRow("last 12 hours across the clock change") << springForward << none << 2
        << "2023-03-25 23:00:00.000" << "2023-03-26 12:00:00.000" << false;
    QTest::newRow("last 24 hours are a calendar day") << springForward << none << 3
        << "2023-03-25 12:00:00.000" << "2023-03-26 12:00:00.000" << false;
    // Seven calendar days before noon of the 28th is noon of the 21st. With the clock change
    // between them that is 167 hours; counting back 168 would give 11:00.
    QTest::newRow("last 7 days are calendar days")
        << QStringList{"23/03/01 00:00:00.000000", "23/03/28 12:00:00.000000"} << none << 4
        << "2023-03-21 12:00:00.000" << "2023-03-28 12:00:00.000" << false;
    QTest::newRow("last 7 days cut at the first record") << morning << none << 4
        << "2023-11-28 07:00:00.000" << "2023-11-28 10:41:07.512" << false;
    // The custom range alone opens the editors. They start with the whole span, so choosing it
    // excludes nothing yet.
    QTest::newRow("custom range opens the editors") << morning << none << 5
        << "2023-11-28 07:00:00.000" << "2023-11-28 10:41:07.512" << true;
    QTest::newRow("empty model, last hour") << none << none << 1
        << "1752-09-14 00:00:00.000" << "9999-12-31 23:59:59.000" << false;
    // The editors open even without records, and keep the times from before, as there is no span
    // to set them to.
    QTest::newRow("empty model, custom range") << none << none << 5
        << "1752-09-14 00:00:00.000" << "9999-12-31 23:59:59.000" << true;
}

void TestFilterDialog::rangeChoice()
{
    QFETCH(QStringList, records);
    QFETCH(QStringList, later);
    QFETCH(int, choice);
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(bool, editable);

    addRecords(records);
    FilterDialog dialog;
    auto* beginEdit = child<QDateTimeEdit>(&dialog, "dateTimeEdit_begin");
    auto* endEdit = child<QDateTimeEdit>(&dialog, "dateTimeEdit_end");
    dialog.show();
    // Any time is the choice a new dialog starts with, and under it the editors are locked.
    QVERIFY(!beginEdit->isEnabled());
    QVERIFY(!endEdit->isEnabled());
    // Added while the dialog is open, so the times expected below can come from the choice of the
    // range and not from the showing.
    addRecords(later);
    perform(&dialog, QStringLiteral("range %1").arg(choice));

    QCOMPARE(shown(beginEdit->dateTime()), begin);
    QCOMPARE(shown(endEdit->dateTime()), end);
    QCOMPARE(beginEdit->isEnabled(), editable);
    QCOMPARE(endEdit->isEnabled(), editable);

    // The choice survives hiding; showing again sets the editors' state from it.
    dialog.hide();
    dialog.show();
    QCOMPARE(beginEdit->isEnabled(), editable);
}

// Both directions are tried: the begin set to 09:00 refuses an earlier end, and the end set to
// 09:00 refuses a later begin.
void TestFilterDialog::editorsCannotCross_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("attempt");

    QTest::newRow("begin bounds end") << "dateTimeEdit_begin" << "dateTimeEdit_end"
                                      << "2023-11-28 08:30:00.000";
    QTest::newRow("end bounds begin") << "dateTimeEdit_end" << "dateTimeEdit_begin"
                                      << "2023-11-28 09:30:00.000";
}

void TestFilterDialog::editorsCannotCross()
{
    QFETCH(QString, edited);
    QFETCH(QString, other);
    QFETCH(QString, attempt);

    addRecords({QStringLiteral("23/11/28 08:00:00.000000"), QStringLiteral("23/11/28 10:00:00.000000")});
    FilterDialog dialog;
    dialog.show();
    // Opens the editors; both hold the ends of the span, 08:00 and 10:00, before the first edit.
    perform(&dialog, QStringLiteral("range 5"));
    perform(&dialog, QStringLiteral("edit %1 2023-11-28 09:00:00.000").arg(edited));
    QVERIFY(dialog.isVisible());  // Enter in an editor does not close the dialog

    auto* otherEdit = dialog.findChild<QDateTimeEdit*>(other);
    // Set directly, without a key. The value is limited by the bounds of the editor, so with the
    // other editor at 09:00 an end of 08:30 becomes 09:00.
    otherEdit->setDateTime(at(attempt));
    QCOMPARE(shown(otherEdit->dateTime()), QStringLiteral("2023-11-28 09:00:00.000"));

    // The bound set by the other editor does not last: showing the dialog again gives both editors
    // the full span from 08:00 to 10:00.
    dialog.hide();
    dialog.show();
    QCOMPARE(shown(otherEdit->minimumDateTime()), QStringLiteral("2023-11-28 08:00:00.000"));
    QCOMPARE(shown(otherEdit->maximumDateTime()), QStringLiteral("2023-11-28 10:00:00.000"));
}

// Cancelling rejects the dialog but does not undo the input, so the filter read afterwards still
// reflects it. A caller must look at the result of exec() before using the filter.
void TestFilterDialog::cancelKeepsWidgets()
{
    addThreads({5, 7});
    FilterDialog dialog;
    QCOMPARE(runDialog(dialog, {QStringLiteral("click checkBox_typeInfo"),
                                QStringLiteral("type lineEdit_keyWord cam")},
                       "pushButton_cancle"),
             int(QDialog::Rejected));
    QCOMPARE(describe(dialog.logFilter()),
             QStringLiteral("time=0..0 types=warning,error key='cam' flags=0 threads= devices= "
                            "source=-1 exclude='' xflags=0 context=0"));
}

// Each row gives steps and the filter they must lead to. Most expected values are noCriterion with
// the parts that the steps change, so an effect on some other field fails the row as well.
void TestFilterDialog::logFilter_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char* name, const QStringList& steps, const QString& expected) {
        QTest::newRow(name) << steps << expected;
    };
    row("as opened", {}, noCriterion);
    row("info unticked", {"click checkBox_typeInfo"}, only("types=warning,error"));
    row("warning unticked", {"click checkBox_typeWarning"}, only("types=info,error"));
    row("only errors", {"click checkBox_typeInfo", "click checkBox_typeWarning"},
        only("types=error"));
    // With no type ticked the filter could let nothing through; it is expected to be the one for
    // all types instead.
    row("no type ticked",
        {"click checkBox_typeInfo", "click checkBox_typeWarning", "click checkBox_typeCritical"},
        noCriterion);
    row("keyword kept untrimmed", {"type lineEdit_keyWord  open cam "}, only("key=' open cam '"));
    // The options are bits of one number: 1 for case, 2 for the whole word, 4 for a regular
    // expression. All three together give 7.
    row("case sensitive", {"click checkBox_caseSense"}, only("flags=1"));
    row("whole word", {"click checkBox_matchWholeWord"}, only("flags=2"));
    row("regular expression", {"click checkBox_useERegExp"}, only("flags=4"));
    row("all options",
        {"click checkBox_caseSense", "click checkBox_matchWholeWord", "click checkBox_useERegExp"},
        only("flags=7"));
    row("exclusion", {"type lineEdit_excludeWord  stream "}, only("exclude=' stream '"));
    row("exclusion with case", {"type lineEdit_excludeWord Open", "click checkBox_excludeCaseSense"},
        only({"exclude='Open'", "xflags=1"}));
    row("exclusion whole word", {"type lineEdit_excludeWord cam", "click checkBox_excludeWholeWord"},
        only({"exclude='cam'", "xflags=2"}));
    row("exclusion regexp", {"type lineEdit_excludeWord fail.*", "click checkBox_excludeRegExp"},
        only({"exclude='fail.*'", "xflags=4"}));
    // The keyword and the exclusion have options of their own. Here the regular expression counts
    // for the keyword, 4, and case with whole word for the exclusion, 1 + 2 = 3.
    row("keyword and exclusion, options apart",
        {"type lineEdit_keyWord open", "click checkBox_useERegExp", "type lineEdit_excludeWord x",
         "click checkBox_excludeCaseSense", "click checkBox_excludeWholeWord"},
        only({"key='open'", "flags=4", "exclude='x'", "xflags=3"}));
    row("context", {"spin spinBox_context 12"}, only("context=12"));
    // The box takes one digit up to 9, so of the "99" typed the second digit is refused and 9
    // remains.
    row("context bounded", {"spin spinBox_context 99"}, only("context=9"));
    // Rows 1, 2 and 3 are the threads 5, 7 and 9, so row 2 takes out 7.
    row("one thread unticked", {"press comboBox_threadID 2"}, only("threads=5,9"));
    // Row 0 unticks all three while they are all ticked; row 3 then ticks 9 alone.
    row("one thread left", {"press comboBox_threadID 0,3"}, only("threads=9"));
    row("ALL unticks every thread", {"press comboBox_threadID 0"}, noCriterion);
    row("every thread unticked", {"press comboBox_threadID 1,2,3"}, noCriterion);
    // Pressed twice, the row is ticked again. A choice of all items is no restriction, however it
    // came about.
    row("all threads ticked again", {"press comboBox_threadID 2,2"}, noCriterion);
    row("one device unticked", {"press comboBox_device 1"}, only("devices=CXP-7,CXP-9"));
    row("every device unticked", {"press comboBox_device 0"}, noCriterion);
    // The end is the millisecond of the last record, 10:41:07.512, filled up to its last
    // microsecond, 512999. The begin is the same millisecond one hour earlier, from its first
    // microsecond.
    row("last hour", {"range 1"}, only("time=231128094107512000..231128104107512999"));
    // The first record is less than three hours older than the last one, so the 24 hours are cut
    // to the whole span, and the whole span sets no bound.
    row("last 24 hours cover the span", {"range 3"}, noCriterion);
    row("custom range at the span", {"range 5"}, noCriterion);
    row("custom range",
        {"range 5", "edit dateTimeEdit_begin 2023-11-28 08:30:00.000",
         "edit dateTimeEdit_end 2023-11-28 09:00:00.250"},
        only("time=231128083000000000..231128090000250999"));
    // Once one end is moved, both bounds are set: the end that was not touched appears as the last
    // record's millisecond.
    row("custom range, begin only", {"range 5", "edit dateTimeEdit_begin 2023-11-28 08:30:00.000"},
        only("time=231128083000000000..231128104107512999"));
}

void TestFilterDialog::logFilter()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);

    // Threads 5, 7, 9 naming boards CXP-5, CXP-7, CXP-9; all three types;
    // from 08:00 to 10:41:07.512347.
    logModel()->addLogMessages({
        record(QStringLiteral("23/11/28 08:00:00.000000"), 5, QStringLiteral("board:CXP-5 open")),
        record(QStringLiteral("23/11/28 09:00:00.000000"), 7, QStringLiteral("board:CXP-7 open"), 1),
        record(QStringLiteral("23/11/28 10:41:07.512347"), 9, QStringLiteral("board:CXP-9 open"), 2),
    });
    FilterDialog dialog;
    QCOMPARE(runAndAccept(dialog, steps), int(QDialog::Accepted));
    // Read after exec() has returned, as a caller would: the dialog is closed, but its widgets
    // still hold the choices.
    QCOMPARE(describe(dialog.logFilter()), expected);
}

void TestFilterDialog::anyTimeStaysLiveWhileOpen()
{
    addRecords({QStringLiteral("23/11/28 08:00:00.000000"), QStringLiteral("23/11/28 10:00:00.000000")});
    FilterDialog dialog;
    // The record of 11:00 arrives while the dialog is open, after the span was read. Were the
    // filter built from the times in the editors, it would end at 10:00 and leave this record out.
    QCOMPARE(runAndAccept(dialog, {}, [] { addRecords({QStringLiteral("23/11/28 11:00:00.000000")}); }),
             int(QDialog::Accepted));
    QCOMPARE(describe(dialog.logFilter()), noCriterion);

    // The same with a relative range: that one is fixed when it is chosen.
    QCOMPARE(runAndAccept(dialog, {QStringLiteral("range 1")},
                          [] { addRecords({QStringLiteral("23/11/28 12:00:00.000000")}); }),
             int(QDialog::Accepted));
    // The hour was chosen while 11:00 was the latest record, so it runs from 10:00 to 11:00. The
    // record of 12:00, added after the choice, does not move it.
    QCOMPARE(describe(dialog.logFilter()), only(QStringLiteral("time=231128100000000000..231128110000000999")));
}

void TestFilterDialog::anyTimeRestoresSpan()
{
    addRecords({QStringLiteral("23/11/28 07:00:00.000000"), QStringLiteral("23/11/28 10:00:00.000000")});
    FilterDialog dialog;
    auto* begin = child<QDateTimeEdit>(&dialog, "dateTimeEdit_begin");
    auto* end = child<QDateTimeEdit>(&dialog, "dateTimeEdit_end");
    dialog.show();
    perform(&dialog, QStringLiteral("range 5"));
    perform(&dialog, QStringLiteral("edit dateTimeEdit_end 2023-11-28 09:00:00.000"));
    // The hour is counted from the latest record, 10:00, and not from the end the user had set to
    // 09:00, so the begin becomes 09:00.
    perform(&dialog, QStringLiteral("range 1"));
    QCOMPARE(shown(begin->dateTime()), QStringLiteral("2023-11-28 09:00:00.000"));

    // Going back to any time has to undo both the edited end and the begin set by the last hour.
    perform(&dialog, QStringLiteral("range 0"));
    QCOMPARE(shown(begin->dateTime()), QStringLiteral("2023-11-28 07:00:00.000"));
    QCOMPARE(shown(end->dateTime()), QStringLiteral("2023-11-28 10:00:00.000"));
    QCOMPARE(describe(dialog.logFilter()), noCriterion);

    // Whatever the editors hold, "any time" restricts nothing.
    begin->setDateTime(at(QStringLiteral("2023-11-28 08:00:00.000")));
    QCOMPARE(describe(dialog.logFilter()), noCriterion);
}

// Three kinds of range that behave differently with records must all end in no time bound when
// there are none.
void TestFilterDialog::emptyModelHasNoTimeCriterion_data()
{
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("any time") << QStringList{};
    QTest::newRow("last hour") << QStringList{"range 1"};
    QTest::newRow("custom range") << QStringList{"range 5"};
}

void TestFilterDialog::emptyModelHasNoTimeCriterion()
{
    QFETCH(QStringList, steps);

    FilterDialog dialog;
    QCOMPARE(runAndAccept(dialog, steps), int(QDialog::Accepted));
    // The editors hold their first values after the dialog has been shown and accepted; these are
    // no times a user chose and must not reach the filter.
    QCOMPARE(shown(child<QDateTimeEdit>(&dialog, "dateTimeEdit_begin")->dateTime()),
             QStringLiteral("1752-09-14 00:00:00.000"));
    QCOMPARE(describe(dialog.logFilter()), noCriterion);
}

void TestFilterDialog::editorsOutsideTimeCodeYearsAreClamped()
{
    // Records from 2000 to 2051, which a code of the year 1752 ("52") would cut off.
    addRecords({QStringLiteral("00/01/01 00:00:00.000000"), QStringLiteral("23/11/28 10:00:00.000000"),
                QStringLiteral("51/06/01 12:00:00.000000")});
    FilterDialog dialog;  // never shown: the editors still hold 1752 and 9999
    child<QComboBox>(&dialog, "comboBox_logTime")->setCurrentIndex(FilterDialog::CustomRange);
    const LogFilter filter = dialog.logFilter();
    // A time code keeps two digits of the year, read as 2000 to 2099, so both ends are brought
    // into that century. The begin is 00/01/01 00:00, whose leading zeros vanish in the number,
    // and the end is the last microsecond of 2099.
    QCOMPARE(describe(filter), only(QStringLiteral("time=101000000000000..991231235959999999")));

    // Applies the filter to the records as the second half of the check: the bounds look right
    // above, and here they must let the records of 2000, 2023 and 2051 through.
    LogFilterModel result(nullptr);
    result.setSourceModel(logModel());
    result.filter(filter);
    QCOMPARE(result.rowCount(), 3);
}

void TestFilterDialog::endBoundTakesWholeMillisecond()
{
    // Two records share the last millisecond, at 347 and 999 microseconds. An end cut to 512000
    // would lose both of them.
    addRecords({QStringLiteral("23/11/28 07:00:00.000000"), QStringLiteral("23/11/28 10:00:00.000000"),
                QStringLiteral("23/11/28 10:41:07.512347"), QStringLiteral("23/11/28 10:41:07.512999")});
    FilterDialog dialog;
    QCOMPARE(runAndAccept(dialog, {QStringLiteral("range 1")}), int(QDialog::Accepted));
    const LogFilter filter = dialog.logFilter();
    QCOMPARE(filter.beginTime, Q_UINT64_C(231128094107512000));
    // The end is filled up to the last microsecond of the millisecond shown, while the begin is
    // taken from its first.
    QCOMPARE(filter.endTime, Q_UINT64_C(231128104107512999));

    // The range ends at the latest record, and so holds it.
    LogFilterModel result(nullptr);
    result.setSourceModel(logModel());
    result.filter(filter);
    // The three records from 10:00 on; the one of 07:00 lies before the hour.
    QCOMPARE(result.rowCount(), 3);
}

void TestFilterDialog::typedPickListTextIsIgnored()
{
    addThreads({5, 7, 9});
    FilterDialog dialog;
    auto* box = child<QCheckComboBox>(&dialog, "comboBox_threadID");

    // Typed text adds an item without a check box; all real items ticked
    // still means no criterion.
    QCOMPARE(runAndAccept(dialog, {QStringLiteral("enter comboBox_threadID 42")}),
             int(QDialog::Accepted));
    // Index 4 comes after "ALL" and the threads 5, 7 and 9. Nothing removes the item before the
    // dialog is shown again.
    QCOMPARE(box->itemText(4), QStringLiteral("42"));
    QCOMPARE(describe(dialog.logFilter()), noCriterion);

    // Pressing the typed item ticks nothing; the real choice stays exact.
    // Showing the dialog again drops the typed item: the list no longer
    // matches the model's and is rebuilt.
    QCOMPARE(runAndAccept(dialog, {QStringLiteral("enter comboBox_threadID 42"),
                                   QStringLiteral("press comboBox_threadID 2,4")}),
             int(QDialog::Accepted));
    // "42" occurs once, although it was entered in both runs, because the second showing built the
    // list anew. Row 2 unticked 7 and row 4 is the typed item.
    QCOMPARE(texts(box->allItems()), QStringList({"5", "7", "9", "42"}));
    QCOMPARE(describe(dialog.logFilter()), only(QStringLiteral("threads=5,9")));
}

// The rows cover which options make a text a pattern. A regular expression and a whole word are
// both checked before the dialog closes; plain text is not, so "([" is then a legal search.
void TestFilterDialog::invalidPatternKeepsDialogOpen_data()
{
    QTest::addColumn<QStringList>("steps");
    // The box's line with the position, empty when the dialog is accepted.
    QTest::addColumn<QString>("where");
    // How the box begins, when there is one.
    QTest::addColumn<QString>("opening");

    // The text has two characters and the error is found after them, where the pattern ends too
    // early. Positions are told to the user counted from 1, hence the third.
    QTest::newRow("regular expression")
        << QStringList{"type lineEdit_keyWord ([", "click checkBox_useERegExp"}
        << u8("出错位置：第3个字符") << u8("错误|关键词不是有效的正则表达式：");
    // Searching for whole words also needs a valid pattern. The position is counted in the text as
    // typed: one character, and the error comes after it.
    QTest::newRow("whole word")
        << QStringList{"type lineEdit_keyWord (", "click checkBox_matchWholeWord"}
        << u8("出错位置：第2个字符") << u8("错误|关键词不是有效的正则表达式：");
    QTest::newRow("plain text reads it literally")
        << QStringList{"type lineEdit_keyWord (["} << QString() << QString();
    QTest::newRow("valid expression")
        << QStringList{"type lineEdit_keyWord a.*b", "click checkBox_useERegExp"} << QString()
        << QString();
    // "a([" has three characters, so the error is at the fourth. The valid keyword beside it must
    // not be blamed: the box names the exclusion.
    QTest::newRow("exclusion regular expression")
        << QStringList{"type lineEdit_keyWord open", "type lineEdit_excludeWord a([",
                       "click checkBox_excludeRegExp"}
        << u8("出错位置：第4个字符") << u8("错误|排除关键字不是有效的正则表达式：");
    QTest::newRow("exclusion whole word, alone")
        << QStringList{"type lineEdit_excludeWord (", "click checkBox_excludeWholeWord"}
        << u8("出错位置：第2个字符") << u8("错误|排除关键字不是有效的正则表达式：");
    QTest::newRow("exclusion plain text reads it literally")
        << QStringList{"type lineEdit_excludeWord (["} << QString() << QString();
    // The regular expression is switched on for the keyword, which is empty; the exclusion stays
    // plain text and is accepted.
    QTest::newRow("keyword options do not reach the exclusion")
        << QStringList{"type lineEdit_excludeWord ([", "click checkBox_useERegExp"} << QString()
        << QString();
}

// The click on OK opens the box while the dialog is still in exec(). The handler for the box is
// therefore set up in whileOpen, just before that click, and closes the box and then the dialog
// itself.
void TestFilterDialog::invalidPatternKeepsDialogOpen()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, where);
    QFETCH(QString, opening);
    addRecords({QStringLiteral("23/11/28 09:00:00.000000")});
    FilterDialog dialog(nullptr);

    QStringList boxes;
    // Stays false unless the dialog is seen open after the box, so it also fails the test when the
    // later check does not run.
    bool openAfterBox = false;
    const int result = runAndAccept(dialog, steps, [&]() {
        onNextModal(&dialog, [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->parentWidget(), &dialog);
            // Title and text are joined with a bar into one string, so the expected beginning
            // covers both.
            boxes << box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(QMessageBox::Ok)->click();
            // Once the box is gone: the dialog is still there to mend the keyword.
            QTimer::singleShot(0, &dialog, [&]() {
                // Rejecting the dialog here is what ends exec() in the rows with an error; the
                // click on OK did not.
                openAfterBox = dialog.isVisible();
                dialog.done(QDialog::Rejected);
            });
        });
    });

    // Rows without a position expect acceptance. The handler for a box was set up there too, and
    // the empty list shows that it was not needed.
    if (where.isEmpty()) {
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(boxes, QStringList());
        return;
    }
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(openAfterBox);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.constFirst().startsWith(opening), qPrintable(boxes.constFirst()));
    // The position must be a line of its own in the text, not just occur somewhere in it.
    QVERIFY2(boxes.constFirst().split(QLatin1Char('\n')).contains(where),
             qPrintable(boxes.constFirst()));
}

// Different ways for a stamp to be no real time: a field out of range, a day its month does not
// have, no digits at all, and too many for a 64-bit number. Their codes sort before, between or
// after the real ones.
void TestFilterDialog::impossibleTimesLeftOutOfRange_data()
{
    QTest::addColumn<QString>("impossible");

    QTest::newRow("month 13") << "23/13/28 09:41:07.512347";
    QTest::newRow("hour 25") << "23/11/28 25:41:07.512347";
    QTest::newRow("february 30") << "23/02/30 10:00:00.000000";
    QTest::newRow("no digits") << "t";
    // Wraps to 18446744073709551615, which sorts after every real time.
    QTest::newRow("hundred digits") << QString(100, QLatin1Char('9'));
}

void TestFilterDialog::impossibleTimesLeftOutOfRange()
{
    QFETCH(QString, impossible);

    addRecords(
        {QStringLiteral("23/11/28 09:00:00.000000"), QStringLiteral("23/11/28 10:00:00.000000")});
    // The impossible record is an error with a message of its own, so it can be found by type and
    // by text among the others.
    QVector<LogMessage> late = {record(QStringLiteral("23/11/28 09:30:00.000000")),
                                record(impossible, -1, QStringLiteral("odd one"), 2),
                                record(QStringLiteral("23/11/28 11:00:00.000000"))};
    // The batch is handed over in order of the time codes, so the impossible one stands where its
    // number puts it: 23/02/30 before the other two, 23/13/28 after them.
    std::sort(late.begin(), late.end(),
              [](const LogMessage& a, const LogMessage& b) { return a.timeCode < b.timeCode; });
    logModel()->addLogMessages(late);
    // The record is kept in the model like the others; only the range of times leaves it out.
    QCOMPARE(logModel()->rowCount(), 5);

    FilterDialog dialog;
    auto* note = child<QLabel>(&dialog, "label_invalidTimes");
    QVERIFY(note);
    dialog.show();
    // The range runs from the first real record to the last. Were the impossible one counted, one
    // end would have no valid time to show.
    QCOMPARE(shown(child<QDateTimeEdit>(&dialog, "dateTimeEdit_begin")->dateTime()),
             QStringLiteral("2023-11-28 09:00:00.000"));
    QCOMPARE(shown(child<QDateTimeEdit>(&dialog, "dateTimeEdit_end")->dateTime()),
             QStringLiteral("2023-11-28 11:00:00.000"));
    QVERIFY(note->isVisible());
    // Tells the user how many records the range does not cover, here one.
    QCOMPARE(note->text(), u8("1 条记录的时间无效，不在范围内"));

    // The whole span sets no time bound, so the record still passes by its
    // other fields: it is the one error.
    perform(&dialog, QStringLiteral("click checkBox_typeInfo"));
    perform(&dialog, QStringLiteral("click checkBox_typeWarning"));
    const LogFilter filter = dialog.logFilter();
    // The types are the one criterion: the range is at the whole span and adds no bound that could
    // shut the record out.
    QCOMPARE(describe(filter), only(QStringLiteral("types=error")));
    LogFilterModel result(nullptr);
    result.setSourceModel(logModel());
    result.filter(filter);
    QCOMPARE(result.rowCount(), 1);
    // Column 3 holds the message, which shows that the row left over is the impossible record.
    QCOMPARE(result.index(0, 3).data().toString(), QStringLiteral("odd one"));

    // Without such records the note goes away.
    dialog.hide();
    logModel()->clear();
    addRecords({QStringLiteral("23/11/28 09:00:00.000000")});
    dialog.show();
    // The note is worked out again on showing, so it has to go when the model no longer holds such
    // a record.
    QVERIFY(!note->isVisible());
}


// The click does not return while a box it opened is waiting, because the box runs an event loop
// of its own. A timer set up before the click fires inside that loop and gives the answers from
// there.
void TestFilterDialog::clickAnswering(QWidget* dialog, const char* button,
                                      const QList<std::function<void(QWidget*)>>& answers)
{
    // Guarded pointers become null when a box is destroyed, so a later box that happens to get the
    // same address is not taken for one already answered.
    QList<QPointer<QWidget>> seen;
    int answered = 0;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, dialog, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Passes over four cases: no box open, the dialog itself, which is modal during exec(), a
        // box already answered but still closing, and a box beyond the answers given.
        if (!modal || modal == dialog || seen.contains(modal) || answered >= answers.size())
            return;
        // Recorded, and the counter moved on, before the answer runs. An answer may let the timer
        // fire again, and the box would otherwise be answered twice.
        seen << modal;
        answers.at(answered++)(modal);
    });
    watch.start();
    QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
    watch.stop();
    // Fails when fewer boxes opened than were expected; an answer that was not needed is as wrong
    // as a missing one.
    QCOMPARE(answered, answers.size());
}

void TestFilterDialog::savePreset(FilterDialog& dialog, const QString& name)
{
    // Checks the wording of the name box as well, so each test that saves a preset this way covers
    // it. The name is set and accepted, which ends the click that opened the box.
    clickAnswering(&dialog, "pushButton_savePreset", {[name](QWidget* modal) {
                       auto* input = qobject_cast<QInputDialog*>(modal);
                       QVERIFY(input);
                       QCOMPARE(input->windowTitle(), u8("保存为预设"));
                       QCOMPARE(input->labelText(), u8("预设名称："));
                       input->setTextValue(name);
                       input->accept();
                   }});
}

// Each row sets another group of choices, so that between them the types, keyword, exclusion,
// options, threads, devices, context and both kinds of range are saved and read back.
void TestFilterDialog::presetRoundTrip_data()
{
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("as opened") << QStringList{};
    QTest::newRow("every criterion but time")
        << QStringList{"click checkBox_typeInfo", "type lineEdit_keyWord open",
                       "click checkBox_caseSense", "click checkBox_matchWholeWord",
                       "type lineEdit_excludeWord fail.*", "click checkBox_excludeRegExp",
                       "click checkBox_excludeCaseSense", "press comboBox_threadID 2",
                       "press comboBox_device 1"};
    QTest::newRow("last hour, exclusion whole word")
        << QStringList{"range 1", "type lineEdit_excludeWord cam", "click checkBox_excludeWholeWord"};
    QTest::newRow("last 7 days, context") << QStringList{"range 4", "spin spinBox_context 7"};
    QTest::newRow("custom range, regexp keyword")
        << QStringList{"range 5", "edit dateTimeEdit_begin 2023-11-28 08:30:00.000",
                       "edit dateTimeEdit_end 2023-11-28 09:00:00.250", "type lineEdit_keyWord a|b",
                       "click checkBox_useERegExp"};
    // Here nothing is ticked, among the types or among the threads. As a filter this means the
    // same as everything ticked, but as a preset it has to come back the way it was left.
    QTest::newRow("no type ticked")
        << QStringList{"click checkBox_typeInfo", "click checkBox_typeWarning",
                       "click checkBox_typeCritical", "press comboBox_threadID 0"};
}

// The toolkit sizes the name dialog by its field alone, which cut its title
// short; the window's title fit opens it wide enough for both.
void TestFilterDialog::presetNameDialogShowsTitleAndField()
{
    DialogTitleFit::install(qApp);
    FilterDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The sizes are copied while the box is open; it is closed and gone by the time they are
    // compared.
    QSize shown;
    QSize fields;
    int least = 0;
    clickAnswering(&dialog, "pushButton_savePreset", {[&](QWidget* modal) {
                       auto* input = qobject_cast<QInputDialog*>(modal);
                       QVERIFY(input);
                       shown = input->size();
                       fields = input->minimumSizeHint();
                       least = DialogTitleFit::widthFor(input);
                       input->reject();
                   }});
    // A width of 0 or less would make the next check pass without saying anything about the title.
    QVERIFY(least > 0);
    QVERIFY2(shown.width() >= least,
             qPrintable(QStringLiteral("%1 wide, the title needs %2").arg(shown.width()).arg(least)));
    // The width for the title must not come at the cost of the fields: the box has to be as large
    // as its contents need too.
    QVERIFY(shown.width() >= fields.width() && shown.height() >= fields.height());
}

// Saves the choices of one dialog as a preset and picks it in a second one that has had no steps.
// Filter, preset, range and the state of the editors must then agree between the two.
void TestFilterDialog::presetRoundTrip()
{
    QFETCH(QStringList, steps);

    logModel()->addLogMessages({
        record(QStringLiteral("23/11/28 08:00:00.000000"), 5, QStringLiteral("board:CXP-5 open")),
        record(QStringLiteral("23/11/28 09:00:00.000000"), 7, QStringLiteral("board:CXP-7 open"), 1),
        record(QStringLiteral("23/11/28 10:41:07.512347"), 9, QStringLiteral("board:CXP-9 open"), 2),
    });
    // The three records give the lists the threads 5, 7 and 9 and their boards; the rows of the
    // data refer to these by position.
    FilterDialog first;
    QCOMPARE(runAndAccept(first, steps, [&] { savePreset(first, u8("预设 1")); }),
             int(QDialog::Accepted));
    QVERIFY(QFile::exists(FilterPreset::fileOf(u8("预设 1"))));
    // Saving also adds the name to the list of the dialog that saved it, without that dialog being
    // shown again.
    QCOMPARE(presetItems(&first), QStringList{u8("预设 1")});
    const QString expected = describe(first.logFilter());
    const int range = child<QComboBox>(&first, "comboBox_logTime")->currentIndex();

    // A dialog that was never told anything takes every choice from the list.
    FilterDialog second;
    QCOMPARE(runAndAccept(second, {}, [&] {
                 QCOMPARE(presetItems(&second), QStringList{u8("预设 1")});
                 pickPreset(&second, u8("预设 1"));
             }),
             int(QDialog::Accepted));
    QCOMPARE(describe(second.logFilter()), expected);
    // The text of the filter is the same for nothing ticked and for everything ticked, so the
    // presets themselves are compared as well.
    QVERIFY(second.preset() == first.preset());
    QCOMPARE(child<QComboBox>(&second, "comboBox_logTime")->currentIndex(), range);
    QCOMPARE(child<QComboBox>(&second, "comboBox_preset")->currentText(), u8("预设 1"));
    for (const char* name : {"dateTimeEdit_begin", "dateTimeEdit_end"}) {
        // Picking a preset has to set the editors as choosing the range by hand would: open for
        // the custom range, locked for the others.
        QCOMPARE(child<QDateTimeEdit>(&second, name)->isEnabled(),
                 range == FilterDialog::CustomRange);
    }
}

// A preset with a relative range stores the choice and not the times. The same preset gives
// another hour each time it is picked after new records have arrived.
void TestFilterDialog::presetRelativeRangeFollowsModel()
{
    addRecords({QStringLiteral("23/11/28 08:00:00.000000"), QStringLiteral("23/11/28 10:00:00.000000")});
    FilterDialog first;
    QCOMPARE(runAndAccept(first, {QStringLiteral("range 1")}, [&] { savePreset(first, "hour"); }),
             int(QDialog::Accepted));
    // The hour at the time of saving, from 09:00 to the latest record at 10:00.
    QCOMPARE(describe(first.logFilter()), only(QStringLiteral("time=231128090000000000..231128100000000999")));

    // Applied later, the hour ends at the latest record of that moment.
    addRecords({QStringLiteral("23/11/28 12:00:00.000000")});
    FilterDialog second;
    QCOMPARE(runAndAccept(second, {}, [&] { pickPreset(&second, QStringLiteral("hour")); }),
             int(QDialog::Accepted));
    // The latest record is now at 12:00, so the hour starts at 11:00. Stored times would have
    // given 09:00 to 10:00 again.
    QCOMPARE(describe(second.logFilter()), only(QStringLiteral("time=231128110000000000..231128120000000999")));
    // Picked again with the same range chosen: worked out again.
    addRecords({QStringLiteral("23/11/28 13:00:00.000000")});
    QCOMPARE(runAndAccept(second, {}, [&] { pickPreset(&second, QStringLiteral("hour")); }),
             int(QDialog::Accepted));
    // The preset and its range were chosen already, so no index changes when it is picked this
    // time. The hour must move on to 12:00 to 13:00 all the same.
    QCOMPARE(describe(second.logFilter()), only(QStringLiteral("time=231128120000000000..231128130000000999")));
}

void TestFilterDialog::presetKeepsFixedTimesOutsideModel()
{
    // Records from 10:00; the preset asks for 08:00 to 09:00, which holds none.
    addRecords({QStringLiteral("23/11/28 10:00:00.000000"), QStringLiteral("23/11/28 11:00:00.000000")});
    FilterPreset early;
    // The preset is written straight to a file, because the editors of a dialog over these records
    // could not be set to times before 10:00.
    early.timeRange = FilterPreset::TimeRange::Custom;
    early.begin = at(QStringLiteral("2023-11-28 08:00:00.000"));
    early.end = at(QStringLiteral("2023-11-28 09:00:00.000"));
    QString errorStr;
    QVERIFY2(early.save(FilterPreset::fileOf(QStringLiteral("early")), errorStr), qPrintable(errorStr));

    FilterDialog dialog;
    QCOMPARE(runAndAccept(dialog, {}, [&] { pickPreset(&dialog, QStringLiteral("early")); }),
             int(QDialog::Accepted));
    const LogFilter filter = dialog.logFilter();
    // The fixed times come through unchanged. Limited to the span of the records they would both
    // become 10:00 and select a record nobody asked for.
    QCOMPARE(describe(filter), only(QStringLiteral("time=231128080000000000..231128090000000999")));
    LogFilterModel result(nullptr);
    result.setSourceModel(logModel());
    result.filter(filter);
    QCOMPARE(result.rowCount(), 0);
}

// Three broken files are picked in turn in a dialog that already has choices. Each must bring one
// box with the reason and leave the choices as they were.
void TestFilterDialog::refusedPresetChangesNothing()
{
    addThreads({5, 7, 9});
    // The defaults with a keyword that does not compile.
    QJsonObject badRegex = QJsonDocument::fromJson(FilterPreset().toJson()).object();
    // Replaces the keyword of a preset that is otherwise complete, so the pattern is the single
    // thing wrong with it.
    badRegex.insert(QStringLiteral("keyWord"),
                    QJsonObject{{"text", "open(["}, {"caseSensitive", false},
                                {"wholeWord", false}, {"regExp", true}});
    // Three stages at which reading can stop: the text is no JSON, the version is unknown, or a
    // field has a value that cannot be used. Each has a message of its own.
    const struct {
        const char* name;
        QByteArray text;
        const char* reason;
    } broken[] = {
        {"bad json", "{\"version\": 1,", "不是有效的 JSON："},
        {"later version", "{\"version\": 2}", "未知的预设版本：2"},
        {"bad regex", QJsonDocument(badRegex).toJson(), "字段“keyWord”不是有效的正则表达式："},
    };
    // Written before the dialog is built, so that its list of presets holds them. A broken file is
    // listed like a good one and refused when it is picked.
    for (const auto& file : broken)
        writeFile(FilterPreset::fileOf(QLatin1String(file.name)), file.text);

    FilterDialog dialog;
    const QStringList steps = {QStringLiteral("type lineEdit_keyWord cam"),
                               QStringLiteral("click checkBox_typeInfo"),
                               QStringLiteral("press comboBox_threadID 2")};
    QStringList boxes;
    QString before;
    QString after;
    QCOMPARE(runAndAccept(dialog, steps, [&] {
                 before = describe(dialog.logFilter());
                 // The names come in alphabetical order, not in the order the files were written.
                 QCOMPARE(presetItems(&dialog),
                          QStringList({"bad json", "bad regex", "later version"}));
                 for (const auto& file : broken) {
                     // The number of boxes before this pick; one more has to be there afterwards.
                     const int shown = boxes.size();
                     // Set up before the pick, since the box that the pick opens waits for an
                     // answer.
                     onNextModal(&dialog, [&](QWidget* modal) {
                         auto* box = qobject_cast<QMessageBox*>(modal);
                         QVERIFY(box);
                         boxes << box->windowTitle() + QLatin1Char('|') + box->text();
                         box->button(QMessageBox::Ok)->click();
                     });
                     pickPreset(&dialog, QLatin1String(file.name));
                     // The box may open after the pick has returned, so its answer is waited for
                     // before the list is looked at.
                     QTRY_COMPARE(boxes.size(), shown + 1);
                     // A refused preset must not be shown as the current one, as its choices are
                     // not those of the dialog.
                     QCOMPARE(child<QComboBox>(&dialog, "comboBox_preset")->currentIndex(), -1);
                 }
                 after = describe(dialog.logFilter());
             }),
             int(QDialog::Accepted));
    QCOMPARE(boxes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString file =
            QDir::toNativeSeparators(FilterPreset::fileOf(QLatin1String(broken[i].name)));
        // The file is named the way the system writes paths, followed by the reason. Just the
        // beginning is compared, because details may follow the reason.
        QVERIFY2(boxes.at(i).startsWith(
                     u8("错误|预设文件“%1”无效：%2").arg(file, u8(broken[i].reason))),
                 qPrintable(boxes.at(i)));
    }
    QCOMPARE(after, before);
    // States the expected choices outright as well: comparing before with after alone would pass
    // if the steps had had no effect. Row 2 took out thread 7.
    QCOMPARE(describe(dialog.logFilter()), only({"types=warning,error", "key='cam'", "threads=5,9"}));
}

// Exports the choices of one dialog to a folder outside the presets and imports the file in
// another, which then has to hold the same choices and list the preset.
void TestFilterDialog::exportAndImport()
{
    addThreads({5, 7, 9});
    QTemporaryDir shared;
    FilterDialog first;
    const QStringList steps = {QStringLiteral("type lineEdit_keyWord open"),
                               QStringLiteral("type lineEdit_excludeWord stream"),
                               QStringLiteral("click checkBox_excludeWholeWord"),
                               QStringLiteral("press comboBox_device 2"),
                               QStringLiteral("range 5")};
    QString title;
    QCOMPARE(runAndAccept(first, steps, [&] {
                 clickAnswering(&first, "pushButton_exportPreset", {[&](QWidget* modal) {
                                    title = modal->windowTitle();
                                    // Typed without a suffix, while the file is looked for below
                                    // as mine.json.
                                    answerFileDialog(modal, shared.filePath(QStringLiteral("mine")));
                                }});
             }),
             int(QDialog::Accepted));
    QCOMPARE(title, u8("导出预设"));
    // The suffix is added; the folder of presets is left alone.
    const QString exported = shared.filePath(QStringLiteral("mine.json"));
    FilterPreset written;
    QString errorStr;
    QVERIFY2(FilterPreset::load(exported, &written, errorStr), qPrintable(errorStr));
    // The file is read back by FilterPreset itself, so this checks what was written before the
    // import has a part in it.
    QVERIFY(written == first.preset());
    QCOMPARE(FilterPreset::files(), QStringList());

    FilterDialog second;
    QCOMPARE(runAndAccept(second, {}, [&] {
                 clickAnswering(&second, "pushButton_importPreset", {[&](QWidget* modal) {
                                    title = modal->windowTitle();
                                    answerFileDialog(modal, exported);
                                }});
             }),
             int(QDialog::Accepted));
    QCOMPARE(title, u8("导入预设"));
    // Importing puts a copy into the folder of presets, named after the file without its suffix,
    // and picks it at once.
    QCOMPARE(presetItems(&second), QStringList{QStringLiteral("mine")});
    QCOMPARE(child<QComboBox>(&second, "comboBox_preset")->currentText(), QStringLiteral("mine"));
    QCOMPARE(describe(second.logFilter()), describe(first.logFilter()));
    // The copy has the same text as the file it came from.
    QCOMPARE(readFile(FilterPreset::fileOf(QStringLiteral("mine"))), readFile(exported));
}

// Saves under the same name three times: the first time freely, then answering No and then Yes to
// the question whether to replace. The keyword in the file tells which version is on the disk.
void TestFilterDialog::saveAsksBeforeReplacing()
{
    addThreads({5, 7});
    FilterDialog dialog;
    // The name the preset is expected to get from "../../etc/x": the slashes become underscores
    // and the dots at the front are dropped, so no part of it leads to another folder.
    const QString file = FilterPreset::fileOf(QStringLiteral("_.._etc_x"));
    // Reads the file anew at each call. When that fails the error text takes the place of the
    // keyword, so the failed comparison shows the reason.
    const auto keyWordIn = [&file] {
        FilterPreset read;
        QString errorStr;
        return FilterPreset::load(file, &read, errorStr) ? read.keyWord.text : errorStr;
    };
    const auto answer = [](QMessageBox::StandardButton button, QString* text) {
        // The button and the pointer are copied into the inner lambda, which runs after this one
        // has returned. The string pointed to must live until the box has been answered.
        return [button, text](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            *text = box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(button)->click();
        };
    };
    QString question;
    QCOMPARE(runAndAccept(dialog, {QStringLiteral("type lineEdit_keyWord first")}, [&] {
                 // A name that would climb out of the folder stays in it.
                 savePreset(dialog, QStringLiteral("../../etc/x"));
                 QCOMPARE(presetItems(&dialog), QStringList{QStringLiteral("_.._etc_x")});
                 QCOMPARE(keyWordIn(), QStringLiteral("first"));

                 // Adds to the text in the field and makes it "first2", so the old and the new
                 // version of the preset can be told apart.
                 perform(&dialog, QStringLiteral("type lineEdit_keyWord 2"));
                 clickAnswering(&dialog, "pushButton_savePreset",
                                {[](QWidget* modal) {
                                     // The name offered is the preset picked.
                                     auto* input = qobject_cast<QInputDialog*>(modal);
                                     QVERIFY(input);
                                     QCOMPARE(input->textValue(), QStringLiteral("_.._etc_x"));
                                     input->accept();
                                 },
                                 answer(QMessageBox::No, &question)});
                 QCOMPARE(question, u8("提示|预设“_.._etc_x”已存在，要替换吗？"));
                 // No leaves the file as it was, although the name box had been accepted.
                 QCOMPARE(keyWordIn(), QStringLiteral("first"));

                 clickAnswering(&dialog, "pushButton_savePreset",
                                {[](QWidget* modal) { static_cast<QInputDialog*>(modal)->accept(); },
                                 answer(QMessageBox::Yes, &question)});
                 QCOMPARE(keyWordIn(), QStringLiteral("first2"));
             }),
             int(QDialog::Accepted));
    // One file after three attempts: replacing reuses the file and leaves no second one behind.
    QCOMPARE(FilterPreset::files(), QStringList{file});
    // Looks beside the folder of presets for the folder the slashes in the name would have led to.
    QVERIFY(!QFileInfo::exists(QFileInfo(FilterPreset::folder()).dir().filePath(QStringLiteral("etc"))));
}

void TestFilterDialog::importRefusesBrokenFile()
{
    QTemporaryDir shared;
    const QString path = shared.filePath(QStringLiteral("odd.json"));
    // Valid JSON of a known version, but without most of the fields. The box is expected to name
    // "types" as the one missing.
    writeFile(path, "{\"version\": 1, \"timeRange\": \"any\"}");
    FilterDialog dialog;
    QString text;
    QCOMPARE(runAndAccept(dialog, {QStringLiteral("type lineEdit_keyWord cam")}, [&] {
                 // Two boxes follow from one click, the file dialog and then the message about the
                 // file, and the answers are given in that order.
                 clickAnswering(&dialog, "pushButton_importPreset",
                                {[&](QWidget* modal) { answerFileDialog(modal, path); },
                                 [&](QWidget* modal) {
                                     auto* box = qobject_cast<QMessageBox*>(modal);
                                     QVERIFY(box);
                                     text = box->text();
                                     box->button(QMessageBox::Ok)->click();
                                 }});
             }),
             int(QDialog::Accepted));
    QCOMPARE(text, u8("预设文件“%1”无效：缺少字段“types”").arg(QDir::toNativeSeparators(path)));
    // The file was checked before it was copied: neither the folder nor the list has gained a
    // preset.
    QCOMPARE(FilterPreset::files(), QStringList());
    QCOMPARE(presetItems(&dialog), QStringList());
    // The keyword typed before the import is still there, and nothing from the broken file was
    // taken over.
    QCOMPARE(describe(dialog.logFilter()), only(QStringLiteral("key='cam'")));
}

QTEST_MAIN(TestFilterDialog)
#include "tst_filterdialog.moc"
