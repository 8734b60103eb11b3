#pragma once

#include <QWidget>

class TimeOverview;
class QTimer;

// The time overview strip: a stacked bar per time bucket of a TimeOverview,
// coloured by type as the log table colours its rows, in one row for both
// libraries (combined display) or one row each ("ZelkC" above "ZelkBoard").
// The span and the step are written above the bars. A click on a bar asks
// for its first record, a drag across bars for their time range.
class TimeOverviewWidget : public QWidget
{
    Q_OBJECT

public:
    // overview is not owned; the widget sets its bucket limit to what the
    // strip's width has room for.
    explicit TimeOverviewWidget(TimeOverview* overview, QWidget* parent = nullptr);

    void setCombined(bool combined);
    bool isCombined() const { return combined; }

    // The bucket and the library row (source 1 camera, 0 grabber, -1 both
    // in combined display) under a point; -1 and -2 off the bars.
    int bucketAt(const QPoint& pos) const;
    int sourceAt(const QPoint& pos) const;
    // Where the bar of a bucket lies in the row of source.
    QRect barRect(int bucket, int source) const;
    // The area of all bar rows.
    QRect stripRect() const;
    // The line above the bars: the span, the bucket width and how many
    // records were left out for a time that is no real date.
    QString headerText() const;
    // Narrowest bar the strip draws, in pixels.
    static constexpr int minBarWidth = 2;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void bucketClicked(int bucket, int source);
    void bucketsDragged(int firstBucket, int lastBucket);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The row of source within the strip.
    QRect rowRect(int source) const;
    int labelWidth() const;
    QString toolTipText(int bucket, int source) const;
    void applyWidth();

    TimeOverview* overview;
    QTimer* widthTimer;
    bool combined = true;
    int pressBucket = -1;
    int pressSource = -2;
    int dragBucket = -1;
    QPoint pressPos;
};
