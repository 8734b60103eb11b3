#pragma once

#include <QHeaderView>
#include <QPolygon>

#include <set>

// Row header of a log table: a click on a row's section marks or unmarks the
// row, marked rows carry a ribbon near the right edge, and the main window
// jumps from marker to marker. Markers are row numbers of the table's current
// model, not records: nothing moves them when rows come and go.
class MarkableHeader : public QHeaderView
{
    Q_OBJECT

public:
    MarkableHeader(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~MarkableHeader() override;

    bool hasMarker(int row) const;
    // The largest marker below row, else the largest of all. Needs a marker.
    int markerBefore(int row) const;
    // The smallest marker above row, else the smallest of all. Needs a marker.
    int markerAfter(int row) const;
    int markerCount() const;
    // The marker reached by the last jump, -1 when there is none.
    int getCurrentMarker() const { return currentMarker; }

    QSize sizeHint() const override;

    // Makes room for `count` sections before the header joins a table (call
    // it before QTableView::setVerticalHeader). QHeaderView keeps an entry per
    // section in a vector that doubles as rows are added; near a million
    // rows a doubling copies megabytes into fresh memory within the handling
    // of one batch. The room stays when sections go, so a table that grows up
    // to `count` rows never copies them.
    void reserveSections(int count);

    // The ribbon drawn into a marked section's rectangle: a 10 pixel wide band
    // near the right edge whose lower end has a V-shaped notch.
    static QPolygon ribbonPolygon(const QRect& rect);

public slots:
    void addMarker(int row);
    void removeMarker(int row);
    void clearMarker();
    void setCurrentMarker(int row);

protected slots:
    void onSectionClicked(int logicalIndex);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void changeEvent(QEvent* event) override;

private:
    // QHeaderView's size hint and what it was measured for.
    struct MeasuredHint
    {
        QSize size;
        const QAbstractItemModel* model = nullptr;
        int lastLabelLength = -1;  // characters of the last section's label
    };
    mutable MeasuredHint measuredHint;

    // Ordered, so painting tests membership in logarithmic time.
    std::set<int> markers;
    int currentMarker = -1;
};
