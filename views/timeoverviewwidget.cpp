/*
 * Draws the buckets of a TimeOverview as stacked bars and turns mouse input into bucket numbers.
 * The geometry starts at stripRect(): rowRect() divides it into library rows, barRect() and
 * bucketAt() convert between buckets and x positions, and sourceAt() tells the row. Data flows
 * back too, as applyWidth() derives the overview's bucket limit from the strip's width, and the
 * overview's changed signal repaints the widget. A press stores its bucket and row, moves update
 * the far end of the drag, and the release clears this state and emits either a click or a range.
 */
#include "timeoverviewwidget.h"

#include "loglibrary.h"
#include "logmessage.h"
#include "timeoverview.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace {

// Times and steps are in microseconds.
constexpr qint64 ms = 1000;
constexpr qint64 second = 1000 * ms;
constexpr qint64 minute = 60 * second;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;

// Error and warning as the log table's row backgrounds; info rows have no
// colour of their own there, so a quiet grey-blue that the others outshine.
const QColor typeColors[TimeOverview::typeCount] = {
    QColor(QStringLiteral("#bb9db4cc")),
    QColor(QStringLiteral("#bbffff11")),
    QColor(QStringLiteral("#bbff1111")),
};
// Bottom to top: errors first, so that a few of them never drown in info.
const int stackOrder[TimeOverview::typeCount] = {2, 1, 0};

QString stepText(qint64 step)
{
    // Picks the largest unit that divides the step evenly: 120 seconds read as 2 minutes, but 90
    // seconds stay 90 seconds.
    if (step % day == 0)
        return TimeOverviewWidget::tr("%1天").arg(step / day);
    if (step % hour == 0)
        return TimeOverviewWidget::tr("%1小时").arg(step / hour);
    if (step % minute == 0)
        return TimeOverviewWidget::tr("%1分钟").arg(step / minute);
    if (step % second == 0)
        return TimeOverviewWidget::tr("%1秒").arg(step / second);
    return TimeOverviewWidget::tr("%1毫秒").arg(step / ms);
}

QString timeText(qint64 micros)
{
    return TimeOverview::dateTimeOf(micros).toString(QStringLiteral("yy/MM/dd hh:mm:ss.zzz"));
}

// Index of a library in TimeOverview::Bucket::counts.
int countRow(int source)
{
    return source == 1 ? 0 : 1;
}

quint32 countOf(const TimeOverview::Bucket& bucket, int source, int type)
{
    // A negative source adds up both libraries, for the combined row.
    if (source < 0)
        return bucket.counts[0][type] + bucket.counts[1][type];
    return bucket.counts[countRow(source)][type];
}

}  // namespace

TimeOverviewWidget::TimeOverviewWidget(TimeOverview* overview, QWidget* parent)
    : QWidget(parent), overview(overview), widthTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("timeOverviewWidget"));
    // Moves then arrive only while a button is held, which is all that dragging needs.
    setMouseTracking(false);
    // Qt no longer clears the background, so paintEvent() has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Widths pass by while a dock edge is dragged; only where it stops counts.
    widthTimer->setSingleShot(true);
    widthTimer->setInterval(150);
    connect(widthTimer, &QTimer::timeout, this, &TimeOverviewWidget::applyWidth);
    connect(overview, &TimeOverview::changed, this, qOverload<>(&QWidget::update));
}

void TimeOverviewWidget::setCombined(bool combine)
{
    if (combine == combined)
        return;
    combined = combine;
    // The label column changes its width with the mode, and with it the room for bars. This is a
    // single change, so it does not wait for the timer.
    applyWidth();
    update();
}

QSize TimeOverviewWidget::sizeHint() const
{
    return QSize(600, 8 * fontMetrics().height() + 24);
}

QSize TimeOverviewWidget::minimumSizeHint() const
{
    // stripRect() takes one text line and 8 pixels off the height, which leaves the bars one line
    // and 8 pixels here.
    return QSize(120, 2 * fontMetrics().height() + 16);
}

int TimeOverviewWidget::labelWidth() const
{
    return combined ? 4 : fontMetrics().horizontalAdvance(LogLibrary::nameOf(false)) + 10;
}

QRect TimeOverviewWidget::stripRect() const
{
    const int top = fontMetrics().height() + 6;
    // Both corners belong to the rectangle. A combined strip in a widget 600 wide runs from x 4 to
    // 595, which is 592 pixels.
    return QRect(QPoint(labelWidth(), top), QPoint(width() - 5, height() - 3));
}

QRect TimeOverviewWidget::rowRect(int source) const
{
    const QRect strip = stripRect();
    if (combined)
        return strip;
    // Keeps at least 3 pixels between the rows; an odd remainder widens the gap to 4.
    const int half = (strip.height() - 3) / 2;
    if (source == 1)
        return QRect(strip.left(), strip.top(), strip.width(), half);
    return QRect(strip.left(), strip.bottom() - half + 1, strip.width(), half);
}

int TimeOverviewWidget::bucketAt(const QPoint& pos) const
{
    const QRect strip = stripRect();
    const int count = overview->bucketCount();
    // Only x is checked here; whether the point is on a row at all is for sourceAt() to say.
    if (count == 0 || strip.width() <= 0 || pos.x() < strip.left() || pos.x() > strip.right())
        return -1;
    return std::min(int(qint64(pos.x() - strip.left()) * count / strip.width()), count - 1);
}

int TimeOverviewWidget::sourceAt(const QPoint& pos) const
{
    // -1 is a valid answer, the combined row; only -2 means off the bars. With separate rows the
    // gap between them is off as well.
    if (combined)
        return stripRect().contains(pos) ? -1 : -2;
    for (const int source : {1, 0}) {
        if (rowRect(source).contains(pos))
            return source;
    }
    return -2;
}

QRect TimeOverviewWidget::barRect(int bucket, int source) const
{
    const QRect row = rowRect(source);
    const int count = std::max(overview->bucketCount(), 1);
    // Each bar ends where the next begins, so rounding leaves neither gaps nor overlaps: 3 buckets
    // on 10 pixels become 3, 3 and 4 wide. The rectangle has the full height of the row, not that
    // of the drawn bar. paintEvent() repeats this formula, and the two must agree for the drag
    // shading to fit the bars.
    const int left = row.left() + int(qint64(bucket) * row.width() / count);
    const int right = row.left() + int(qint64(bucket + 1) * row.width() / count);
    return QRect(left, row.top(), std::max(right - left, 1), row.height());
}

QString TimeOverviewWidget::headerText() const
{
    // Records without a real date are not on the strip; the header says so.
    const QString leftOut = overview->leftOut() > 0
                                ? tr("（%1 条时间无效，未计入）").arg(overview->leftOut())
                                : QString();
    if (overview->isEmpty())
        return tr("暂无日志") + leftOut;
    // Asking for the bucket after the last one gives the end of the span.
    const qint64 end = overview->bucketBegin(overview->bucketCount());
    return tr("%1 至 %2，每柱 %3")
               .arg(timeText(overview->origin()), timeText(end), stepText(overview->step())) +
           leftOut;
}

void TimeOverviewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(labelWidth(), 2, width() - labelWidth() - 4, fontMetrics().height() + 2),
                     Qt::AlignLeft | Qt::AlignVCenter, headerText());

    const QVector<TimeOverview::Bucket>& buckets = overview->allBuckets();
    const int count = buckets.size();
    const QList<int> sources = combined ? QList<int>{-1} : QList<int>{1, 0};
    for (const int source : sources) {
        const QRect row = rowRect(source);
        painter.fillRect(row, palette().base());
        if (!combined) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRect(2, row.top(), labelWidth() - 6, row.height()),
                             Qt::AlignRight | Qt::AlignVCenter,
                             LogLibrary::nameOf(source == 1));
        }
        if (count == 0 || row.height() <= 0)
            continue;

        // Each row is scaled to its own highest bar, so with separate rows equal heights do not
        // mean equal counts.
        quint32 highest = 0;
        for (const TimeOverview::Bucket& bucket : buckets) {
            quint32 sum = 0;
            for (int t = 0; t < TimeOverview::typeCount; ++t)
                sum += countOf(bucket, source, t);
            highest = std::max(highest, sum);
        }
        // Also keeps the division below from dividing by zero.
        if (highest == 0)
            continue;
        const double scale = double(row.height()) / highest;
        for (int i = 0; i < count; ++i) {
            const int left = row.left() + int(qint64(i) * row.width() / count);
            const int right = row.left() + int(qint64(i + 1) * row.width() / count);
            // Bars wider than 3 pixels give up one as a gap to the next; narrower ones could not
            // spare it.
            const int barWidth = std::max(right - left - (right - left > 3 ? 1 : 0), 1);
            // Just below the row, since bottom is the exclusive lower edge of the next piece.
            int bottom = row.bottom() + 1;
            for (const int type : stackOrder) {
                const quint32 n = countOf(buckets.at(i), source, type);
                if (n == 0)
                    continue;
                // Any record shows: a single error among a million infos is what people look for.
                const int h = std::max(int(n * scale + 0.5), 1);
                // Rounding up to one pixel can make the pieces add up to more than the row. What
                // does not fit is cut at the top, which hits info first because it is stacked
                // last.
                const int top = std::max(bottom - h, row.top());
                painter.fillRect(left, top, barWidth, bottom - top, typeColors[type]);
                bottom = top;
            }
        }
    }

    // Shading starts only when the pointer reaches another bucket. It covers the full strip even
    // with separate rows, as a dragged range carries no source.
    if (pressBucket >= 0 && dragBucket >= 0 && dragBucket != pressBucket) {
        const int lo = std::min(pressBucket, dragBucket);
        const int hi = std::max(pressBucket, dragBucket);
        const QRect strip = stripRect();
        const QRect first = barRect(lo, combined ? -1 : 1);
        const QRect last = barRect(hi, combined ? -1 : 1);
        QColor shade = palette().color(QPalette::Highlight);
        shade.setAlpha(70);
        painter.fillRect(
            QRect(QPoint(first.left(), strip.top()), QPoint(last.right(), strip.bottom())), shade);
    }
}

void TimeOverviewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Without records the new limit is set at once; otherwise every resize restarts the timer, and
    // the limit follows 150 ms after the last one.
    if (overview->isEmpty())
        applyWidth();
    else
        widthTimer->start();
}

void TimeOverviewWidget::applyWidth()
{
    // A strip of 592 pixels allows 296 buckets. The lower bound of 1 covers a strip with no room
    // left.
    overview->setMaxBuckets(std::max(stripRect().width() / minBarWidth, 1));
}

void TimeOverviewWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressPos = event->pos();
    pressBucket = bucketAt(event->pos());
    pressSource = sourceAt(event->pos());
    dragBucket = -1;
    // A press on the header, on a label or between the rows is dropped here; move and release do
    // nothing while pressBucket is -1.
    if (pressSource == -2)
        pressBucket = -1;
}

void TimeOverviewWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (pressBucket < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    const QRect strip = stripRect();
    // Dragging past either end keeps the first or last bucket, and the height of the pointer does
    // not matter.
    const QPoint inside(std::clamp(event->pos().x(), strip.left(), strip.right()), strip.top());
    dragBucket = bucketAt(inside);
    update();
}

void TimeOverviewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || pressBucket < 0)
        return;
    const QRect strip = stripRect();
    const QPoint inside(std::clamp(event->pos().x(), strip.left(), strip.right()), strip.top());
    const int releaseBucket = bucketAt(inside);
    // Copied so that the press state is already cleared when the signals go out.
    const int first = pressBucket;
    const int source = pressSource;
    pressBucket = -1;
    dragBucket = -1;
    update();
    // A range needs both enough distance and another bucket. Bars can be 2 pixels wide, so a slip
    // of the hand crosses buckets easily and still has to count as a click on the pressed one.
    const bool dragged =
        (event->pos() - pressPos).manhattanLength() >= QApplication::startDragDistance();
    if (!dragged || releaseBucket == first || releaseBucket < 0)
        emit bucketClicked(first, source);
    else
        emit bucketsDragged(std::min(first, releaseBucket), std::max(first, releaseBucket));
}

QString TimeOverviewWidget::toolTipText(int bucket, int source) const
{
    // The bucket must exist; event() asks only for one that bucketAt() has found.
    const TimeOverview::Bucket& counts = overview->bucket(bucket);
    QString text = QStringLiteral("%1 - %2").arg(timeText(overview->bucketBegin(bucket)),
                                                 timeText(overview->bucketBegin(bucket + 1)));
    // The combined row has no single library to name.
    if (source >= 0)
        text += QLatin1Char('\n') + LogLibrary::nameOf(source == 1);
    for (int t = 0; t < TimeOverview::typeCount; ++t)
        text += QStringLiteral("\n%1: %2").arg(typeNames.at(t)).arg(countOf(counts, source, t));
    return text;
}

bool TimeOverviewWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int bucket = bucketAt(help->pos());
        const int source = sourceAt(help->pos());
        // Compared with -2 rather than tested for a negative value, because -1 is the combined row
        // and has a tip too.
        if (bucket >= 0 && source != -2)
            QToolTip::showText(help->globalPos(), toolTipText(bucket, source), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
