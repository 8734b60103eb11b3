#include "logdelegate.h"
#include "logmatch.h"
#include "logmodel.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Notes the style option with which each cell's text is drawn.
class RecordingDelegate : public LogDelegate
{
public:
    using LogDelegate::LogDelegate;
    mutable QStringList drawn;

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override
    {
        bool black = true;
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            black = black && option.palette.brush(group, QPalette::Text).color() == Qt::black
                    && option.palette.brush(group, QPalette::HighlightedText).color() == Qt::black;
        }
        drawn << QStringLiteral("%1:%2%3")
                     .arg(text)
                     .arg(option.font.weight() == 75 ? QStringLiteral("bold") : QStringLiteral("plain"))
                     .arg(black ? QStringLiteral(",black") : QString());
        LogDelegate::drawDisplay(painter, option, rect, text);
    }
};

// A row of four cells whose message column (3) and time column (2) hold text.
struct Row
{
    explicit Row(const QString& text) : model(1, 4)
    {
        model.setData(model.index(0, LogModel::TimeColumn), text);
        model.setData(model.index(0, LogModel::MessageColumn), text);
        model.setData(model.index(0, LogModel::MessageColumn), QColor(Qt::yellow), Qt::BackgroundRole);
    }
    QStandardItemModel model;
};

QStyleOptionViewItem cellOption(bool selected)
{
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 30);
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (selected)
        option.state |= QStyle::State_Selected;
    option.palette.setColor(QPalette::Text, Qt::darkGray);
    option.palette.setColor(QPalette::HighlightedText, Qt::white);
    option.palette.setColor(QPalette::Highlight, Qt::blue);
    return option;
}

QImage paintCell(const LogDelegate& delegate, const QModelIndex& index, bool selected)
{
    QImage image(200, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, cellOption(selected), index);
    return image;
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
};

void TestLogDelegate::highlightsMatchingMessageCells_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("drawn");  // time cell, then message cell

    QTest::newRow("no keyword") << "" << false << "open error:plain open error:plain";
    QTest::newRow("match") << "ERROR" << false << "open error:plain open error:bold,black";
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
    delegate.setKeyWord(keyWord, {});
    QStyleOptionViewItem option = cellOption(selected);
    QImage image(200, 30, QImage::Format_ARGB32);
    QPainter painter(&image);
    delegate.paint(&painter, option, row.model.index(0, LogModel::TimeColumn));
    delegate.paint(&painter, option, row.model.index(0, LogModel::MessageColumn));
    QCOMPARE(delegate.drawn.join(QLatin1Char(' ')), drawn);
}

void TestLogDelegate::followsKeywordRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<int>("flags");

    QTest::newRow("plain, case differs") << "open error" << "ERROR" << 0;
    QTest::newRow("plain, case sensitive") << "open error" << "Error" << int(LogMatchCaseSensitive);
    QTest::newRow("whole word inside word") << "camera open" << "cam" << int(LogMatchWholeWord);
    QTest::newRow("whole word") << "CAM 1 open" << "cam" << int(LogMatchWholeWord);
    QTest::newRow("whole word, fragment unescaped") << "a-b" << "a.b" << int(LogMatchWholeWord);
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
    const LogMatchFlags matchFlags(flags);
    delegate.setKeyWord(keyWord, matchFlags);
    paintCell(delegate, row.model.index(0, LogModel::MessageColumn), false);
    const bool bold = delegate.drawn.value(0).contains(QLatin1String(":bold"));
    QCOMPARE(bold, matchKeyword(text, keyWord, matchFlags));
}

void TestLogDelegate::backgroundUntouched()
{
    Row row(QStringLiteral("open error"));
    LogDelegate delegate;
    for (bool selected : {false, true}) {
        delegate.setKeyWord(QString(), {});
        const QImage plain = paintCell(delegate, row.model.index(0, LogModel::MessageColumn), selected);
        delegate.setKeyWord(QStringLiteral("error"), {});
        const QImage bold = paintCell(delegate, row.model.index(0, LogModel::MessageColumn), selected);
        QVERIFY(plain != bold);
        // The corners hold no text: the model's or the selection's background.
        for (const QPoint& p : {QPoint(1, 1), QPoint(198, 28)})
            QCOMPARE(bold.pixelColor(p), plain.pixelColor(p));
        QCOMPARE(plain.pixelColor(1, 1), selected ? QColor(Qt::blue) : QColor(Qt::yellow));
    }
}

QTEST_MAIN(TestLogDelegate)
#include "tst_logdelegate.moc"
