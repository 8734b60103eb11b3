/*
 * Checks how log cells are painted, in two ways. Two delegate subclasses note the text and style
 * that reach drawDisplay, and other checks read single pixels of an image the cell was painted
 * into. The emphasis comes from a keyword given to the delegate or from the rules of a
 * HighlightMatcher it points to. Cell size and palette are fixed here, so the expected colours do
 * not depend on the desktop theme.
 */
#include "highlightmatcher.h"
#include "logdelegate.h"
#include "logmatch.h"
#include "logmodel.h"
#include "testhelpers.h"

#include <QSortFilterProxyModel>

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QStyle>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Notes the style option with which each cell's text is drawn.
class RecordingDelegate : public LogDelegate
{
public:
    using LogDelegate::LogDelegate;
    // Mutable because drawDisplay is const and still has to add to it. Entries stand in the order
    // of painting.
    mutable QStringList drawn;

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override
    {
        // Stays true only if both text roles are black in all three colour groups, so the text is
        // black whether or not the cell is selected and the window active. One other colour drops
        // the ",black" from the entry.
        bool black = true;
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            black = black && option.palette.brush(group, QPalette::Text).color() == Qt::black
                    && option.palette.brush(group, QPalette::HighlightedText).color() == Qt::black;
        }
        // A matched cell gives "open error:bold,black", an unmatched one "open error:plain". 75 is
        // QFont::Bold on the weight scale from 0 to 99.
        drawn << QStringLiteral("%1:%2%3")
                     .arg(text)
                     .arg(option.font.weight() == 75 ? QStringLiteral("bold") : QStringLiteral("plain"))
                     .arg(black ? QStringLiteral(",black") : QString());
        // The base still draws, so a recorded cell looks the same as one painted by a plain
        // LogDelegate.
        LogDelegate::drawDisplay(painter, option, rect, text);
    }
};

// A row of four cells whose message column (3) and time column (2) hold text.
struct Row
{
    // Both columns get the same text, so a difference in how they are drawn comes from the column
    // alone. Only the message cell has a background of its own.
    explicit Row(const QString& text) : model(1, 4)
    {
        model.setData(model.index(0, LogModel::TimeColumn), text);
        model.setData(model.index(0, LogModel::MessageColumn), text);
        model.setData(model.index(0, LogModel::MessageColumn), QColor(Qt::yellow), Qt::BackgroundRole);
    }
    // Indexes handed to the delegate point into this model, so the Row has to outlive them.
    QStandardItemModel model;
};

// The rectangle matches the 200 by 30 images used below. No palette colour set here is black, so
// black text in a recording must have been put there by the delegate.
QStyleOptionViewItem cellOption(bool selected)
{
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 30);
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (selected)
        option.state |= QStyle::State_Selected;
    // Without a group argument setColor sets the active, inactive and disabled groups alike.
    option.palette.setColor(QPalette::Text, Qt::darkGray);
    option.palette.setColor(QPalette::HighlightedText, Qt::white);
    option.palette.setColor(QPalette::Highlight, Qt::blue);
    return option;
}

QImage paintCell(const LogDelegate& delegate, const QModelIndex& index, bool selected)
{
    QImage image(200, 30, QImage::Format_ARGB32);
    // Starts from a known colour: where the delegate fills nothing the pixel reads as white, and
    // half-transparent backgrounds blend with white.
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, cellOption(selected), index);
    return image;
}

// Notes the text colour and the text of each cell drawn.
class ColourRecordingDelegate : public LogDelegate
{
public:
    using LogDelegate::LogDelegate;
    mutable QStringList drawn;

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override
    {
        // Styles draw selected text in the HighlightedText role and other text in Text, so the
        // role noted has to follow the state.
        const bool selected = option.state & QStyle::State_Selected;
        drawn << text + QLatin1Char(':') +
                     option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text).name();
        LogDelegate::drawDisplay(painter, option, rect, text);
    }
};

// The pattern doubles as the name. Passing an invalid QColor() leaves that colour out of the rule,
// and the flags keep their default.
HighlightRule highlightRule(const QString& pattern, HighlightRule::Scope scope, const QColor& foreground,
                            const QColor& background)
{
    HighlightRule rule;
    rule.name = pattern;
    rule.pattern = pattern;
    rule.scope = scope;
    rule.foreground = foreground;
    rule.background = background;
    return rule;
}

// The columns of x in which some pixel has the colour.
QSet<int> columnsWith(const QImage& image, const QColor& colour)
{
    QSet<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // Only an exact match counts, so the blended pixels at the edges of letters are not
            // taken for the colour. One hit is enough for a column.
            if (image.pixelColor(x, y) == colour) {
                columns.insert(x);
                break;
            }
        }
    }
    return columns;
}

}  // namespace

class TestLogDelegate : public QObject
{
    Q_OBJECT

private slots:
    void highlightsMatchingMessageCells_data();
    void highlightsMatchingMessageCells();
    void followsKeywordRule_data();
    void followsKeywordRule();
    void backgroundUntouched();
    void paintsRowRules_data();
    void paintsRowRules();
    void marksMatchedText();
};

void TestLogDelegate::highlightsMatchingMessageCells_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("drawn");  // time cell, then message cell

    // The time cell is plain in all the rows, although its text contains the keyword in two of
    // them: the keyword applies to the message column only.
    QTest::newRow("no keyword") << "" << false << "open error:plain open error:plain";
    QTest::newRow("match") << "ERROR" << false << "open error:plain open error:bold,black";
    // The palette's selected text is white, so black here shows that a match overrides the
    // selection's text colour too.
    QTest::newRow("match, selected") << "error" << true << "open error:plain open error:bold,black";
    QTest::newRow("no match") << "camera" << false << "open error:plain open error:plain";
    QTest::newRow("no match, selected") << "camera" << true << "open error:plain open error:plain";
}

void TestLogDelegate::highlightsMatchingMessageCells()
{
    QFETCH(QString, keyWord);
    QFETCH(bool, selected);
    QFETCH(QString, drawn);

    Row row(QStringLiteral("open error"));
    RecordingDelegate delegate;
    // With no flags the search ignores case, which is how "ERROR" finds "open error".
    delegate.setKeyWord(keyWord, {});
    QStyleOptionViewItem option = cellOption(selected);
    // The image is left unfilled because only the recorded strings are compared, not its pixels.
    QImage image(200, 30, QImage::Format_ARGB32);
    QPainter painter(&image);
    delegate.paint(&painter, option, row.model.index(0, LogModel::TimeColumn));
    delegate.paint(&painter, option, row.model.index(0, LogModel::MessageColumn));
    QCOMPARE(delegate.drawn.join(QLatin1Char(' ')), drawn);
}

// There is no column for the expected result, since the test asks matchKeyword() for it. The rows
// pick the texts where two ways of matching could differ, such as case, word borders and bad
// expressions.
void TestLogDelegate::followsKeywordRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<int>("flags");

    QTest::newRow("plain, case differs") << "open error" << "ERROR" << 0;
    QTest::newRow("plain, case sensitive") << "open error" << "Error" << int(LogMatchCaseSensitive);
    QTest::newRow("whole word inside word") << "camera open" << "cam" << int(LogMatchWholeWord);
    QTest::newRow("whole word") << "CAM 1 open" << "cam" << int(LogMatchWholeWord);
    // Taken as an expression, the dot in "a.b" matches the hyphen in "a-b"; taken as plain text it
    // does not.
    QTest::newRow("whole word, fragment unescaped") << "a-b" << "a.b" << int(LogMatchWholeWord);
    // A lone "(" does not compile as an expression, so both sides have to treat the failure alike.
    QTest::newRow("whole word, invalid") << "x ( y" << "(" << int(LogMatchWholeWord);
    QTest::newRow("whole word, chinese") << QString::fromUtf8("x打开y") << QString::fromUtf8("打开")
                                         << int(LogMatchWholeWord);
    QTest::newRow("whole word, chinese start") << QString::fromUtf8("打开失败")
                                               << QString::fromUtf8("打开") << int(LogMatchWholeWord);
    QTest::newRow("regexp") << "open camera failed" << "open.*fail" << int(LogMatchRegExp);
    QTest::newRow("regexp anchored") << "reopen" << "^open" << int(LogMatchRegExp);
    QTest::newRow("regexp, case sensitive")
        << "OPEN" << "open" << int(LogMatchRegExp | LogMatchCaseSensitive);
}

void TestLogDelegate::followsKeywordRule()
{
    QFETCH(QString, text);
    QFETCH(QString, keyWord);
    QFETCH(int, flags);

    Row row(text);
    RecordingDelegate delegate;
    // The table carries the flags as int, and this turns them back into the flag type.
    const LogMatchFlags matchFlags(flags);
    delegate.setKeyWord(keyWord, matchFlags);
    paintCell(delegate, row.model.index(0, LogModel::MessageColumn), false);
    // value(0) gives an empty string when nothing was drawn, so that case counts as not bold and
    // does not read past the end of the list.
    const bool bold = delegate.drawn.value(0).contains(QLatin1String(":bold"));
    // Measured against the shared matching function, so the cells in bold stay the ones a search
    // would find.
    QCOMPARE(bold, matchKeyword(text, keyWord, matchFlags));
}

void TestLogDelegate::backgroundUntouched()
{
    Row row(QStringLiteral("open error"));
    LogDelegate delegate;
    for (bool selected : {false, true}) {
        // The same delegate paints both images, so the keyword has to be cleared at the start of
        // each round; otherwise the second round's plain image would still be bold.
        delegate.setKeyWord(QString(), {});
        const QImage plain = paintCell(delegate, row.model.index(0, LogModel::MessageColumn), selected);
        delegate.setKeyWord(QStringLiteral("error"), {});
        const QImage bold = paintCell(delegate, row.model.index(0, LogModel::MessageColumn), selected);
        // Makes sure the keyword changed something. Without this the corners would agree even if
        // no highlighting had taken place.
        QVERIFY(plain != bold);
        // The corners hold no text: the model's or the selection's background.
        for (const QPoint& p : {QPoint(1, 1), QPoint(198, 28)})
            QCOMPARE(bold.pixelColor(p), plain.pixelColor(p));
        // Fixes the colour itself, since the comparison above would also hold if both images had
        // the same wrong background.
        QCOMPARE(plain.pixelColor(1, 1), selected ? QColor(Qt::blue) : QColor(Qt::yellow));
    }
}

void TestLogDelegate::paintsRowRules_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QColor>("corner");  // the time cell's background
    QTest::addColumn<QString>("drawn");  // time and message cells, text:colour

    const QColor red(QStringLiteral("#ff0000"));
    const QColor white(Qt::white);
    const QColor errorOnWhite = [] {
        // The model's error colour, #bbff1111, over the white cell.
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::white);
        // Letting QPainter blend gives the same rounding as real painting. The temporary painter
        // ends with this statement, before the pixel is read.
        QPainter(&image).fillRect(0, 0, 1, 1, QColor(QStringLiteral("#bbff1111")));
        return image.pixelColor(0, 0);
    }();
    // "open camera" matches both rules. The first one in the list wins and gives the white text
    // and the red background.
    QTest::newRow("first rule over the error colour")
        << 0 << false << false << red << "23/11/28 09:41:00.000000:#ffffff open camera:#ffffff";
    QTest::newRow("through a proxy") << 0 << false << true << red
                                     << "23/11/28 09:41:00.000000:#ffffff open camera:#ffffff";
    // "camera lost" matches only the second rule, which has no background. Its blue goes to the
    // text and the model's error colour stays behind it.
    QTest::newRow("second rule: text colour only, over the error colour")
        << 1 << false << false << errorOnWhite << "23/11/28 09:41:01.000000:#0000ff camera lost:#0000ff";
    // #808080 is the dark grey that cellOption() sets as text colour.
    QTest::newRow("no rule: as the model has it")
        << 2 << false << false << white << "23/11/28 09:41:02.000000:#808080 idle:#808080";
    // The same record as in the first row, but the red of its rule gives way to the selection's
    // blue.
    QTest::newRow("selected: the selection's colours")
        << 0 << true << false << QColor(Qt::blue)
        << "23/11/28 09:41:00.000000:#ffffff open camera:#ffffff";
}

void TestLogDelegate::paintsRowRules()
{
    QFETCH(int, row);
    QFETCH(bool, selected);
    QFETCH(bool, throughProxy);
    QFETCH(QColor, corner);
    QFETCH(QString, drawn);

    LogModel model;
    // Each item gives a type letter and an offset in milliseconds: e0, e1000 and i2000 become two
    // errors and an info record at 09:41:00, 09:41:01 and 09:41:02. The messages are filled in
    // afterwards.
    QVector<LogMessage> records = timedRecords(QStringLiteral("e0 e1000 i2000"));
    records[0].message = QStringLiteral("open camera");
    records[1].message = QStringLiteral("camera lost");
    records[2].message = QStringLiteral("idle");
    model.addLogMessages(records);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    // The cast gives both branches of the conditional a common type. The proxy neither sorts nor
    // filters, so a row number means the same record either way.
    QAbstractItemModel* shown = throughProxy ? static_cast<QAbstractItemModel*>(&proxy) : &model;

    HighlightMatcher rules;
    // The order of the list decides between rules that match the same row.
    rules.setRules({highlightRule(QStringLiteral("open"), HighlightRule::Scope::Row, Qt::white,
                                  QColor(QStringLiteral("#ff0000"))),
                    highlightRule(QStringLiteral("camera"), HighlightRule::Scope::Row, Qt::blue, QColor())});
    ColourRecordingDelegate delegate;
    // The delegate gets a pointer, so the matcher is declared before it and is destroyed after it.
    delegate.setHighlighter(&rules);
    // A row rule colours the whole row, so the time cell shows it although the pattern is found in
    // the message. Painting time before message gives the order of the expected string.
    const QImage time = paintCell(delegate, shown->index(row, LogModel::TimeColumn), selected);
    paintCell(delegate, shown->index(row, LogModel::MessageColumn), selected);
    QCOMPARE(time.pixelColor(1, 1), corner);
    QCOMPARE(delegate.drawn.join(QLatin1Char(' ')), drawn);
}

void TestLogDelegate::marksMatchedText()
{
    LogModel model;
    QVector<LogMessage> records = timedRecords(QStringLiteral("i0"));
    // "cam" covers characters 0 to 2 and 8 to 10, and "d c" covers 6 to 8, so the two rules
    // overlap on the single letter at 8.
    records[0].message = QStringLiteral("cam and cam");
    model.addLogMessages(records);
    HighlightMatcher rules;
    const QColor green(QStringLiteral("#00ff00"));
    const QColor pink(QStringLiteral("#ff00ff"));
    // Neither rule has a text colour, so green and pink can come only from the marks behind the
    // letters.
    rules.setRules({highlightRule(QStringLiteral("cam"), HighlightRule::Scope::Match, QColor(), green),
                    highlightRule(QStringLiteral("d c"), HighlightRule::Scope::Match, QColor(), pink)});
    LogDelegate delegate;
    delegate.setHighlighter(&rules);
    const QModelIndex cell = model.index(0, LogModel::MessageColumn);
    const QImage image = paintCell(delegate, cell, false);

    // Where each piece of the text stands: after the cell's margin.
    const QFontMetrics metrics(cellOption(false).font);
    // Item views indent their text by the focus frame margin plus one pixel, and the positions
    // below start from there.
    const int margin = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    // Measures the text up to the start and up to the end of the piece and takes the mean. If "cam
    // and " were 50 pixels wide and "cam and c" 56, the letter at 8 would have its middle at
    // margin + 53.
    const auto middleOf = [&](int start, int length) {
        const QString text = records[0].message;
        return margin + (metrics.horizontalAdvance(text.left(start)) +
                         metrics.horizontalAdvance(text.left(start + length))) / 2;
    };
    const QSet<int> greens = columnsWith(image, green);
    const QSet<int> pinks = columnsWith(image, pink);
    QVERIFY(greens.contains(middleOf(0, 3)));
    // Under "d c" the first rule's mark of "cam" stands over the second's.
    QVERIFY(greens.contains(middleOf(8, 1)));
    // Character 6 is the "d", which belongs to the second rule alone.
    QVERIFY(pinks.contains(middleOf(6, 1)));
    QVERIFY(!pinks.contains(middleOf(8, 1)));
    // Character 4 is the "a" of "and", outside both rules, so the marks do not spread over the
    // text between matches.
    QVERIFY(!greens.contains(middleOf(4, 1)));
    QVERIFY(!greens.contains(middleOf(6, 1)));
    // The other cells of the row are painted as without rules.
    LogDelegate plain;
    // Match rules colour only the matched text of the message, unlike row rules, so the time cell
    // must equal that of a delegate with no highlighter at all.
    const QModelIndex time = model.index(0, LogModel::TimeColumn);
    QCOMPARE(paintCell(delegate, time, false), paintCell(plain, time, false));
}

QTEST_MAIN(TestLogDelegate)
#include "tst_logdelegate.moc"
