#pragma once

#include "recordmarks.h"

#include <QHeaderView>
#include <QMetaObject>
#include <QPointer>
#include <QPolygon>

class LogModel;

// Row header of a log table: a click on a row's section marks or unmarks its
// record, marked records carry a ribbon near the right edge, and the main
// window jumps from mark to mark. The marks are the log model's (RecordMarks)
// and belong to the records: every table that shows a marked record, directly
// or through proxies, shows its ribbon, wherever the record's row goes. A
// mark's note is the section's tool tip; a double click on the ribbon edits it.
class MarkableHeader : public QHeaderView
{
    Q_OBJECT

public:
    MarkableHeader(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~MarkableHeader() override;

    void setModel(QAbstractItemModel* model) override;

    // The marks of the log model behind this header's model; null when the
    // model is no log model or a proxy over one.
    RecordMarks* marks() const;
    // The log model's row shown in row of this table, -1 for none.
    int sourceRow(int row) const;
    // This table's row of the log model's row, -1 when it does not show it.
    int tableRow(int sourceRow) const;

    bool hasMarker(int row) const;
    // Whether this table shows a marked record at all.
    bool hasMarkers() const;
    // The marked row of this table above row, else the last one (wrap-around).
    // Needs hasMarkers().
    int markerBefore(int row) const;
    // The marked row below row, else the first one. Needs hasMarkers().
    int markerAfter(int row) const;
    // The row of the record reached by the last jump; -1 when there is none
    // or this table does not show it now.
    int getCurrentMarker() const;
    QString noteOf(int row) const;
    // Asks for the note of row's record in a box, marking the record.
    void editNote(int row);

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
    // Forgets the current marker (the marks themselves go with the records).
    void clearMarker();
    void setCurrentMarker(int row);

protected slots:
    void onSectionClicked(int logicalIndex);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void followMarks();
    // The next marked row of this table from the mark at index on, going
    // up or down through the marks; -1 when none is shown.
    int shownMark(int index, bool forward) const;

    // QHeaderView's size hint and what it was measured for.
    struct MeasuredHint
    {
        QSize size;
        const QAbstractItemModel* model = nullptr;
        int lastLabelLength = -1;  // characters of the last section's label
    };
    mutable MeasuredHint measuredHint;

    QPointer<RecordMarks> recordMarks;
    QVector<QMetaObject::Connection> markConnections;
    // The record of the last jump, following it as rows come in.
    RecordMarks::Anchor current;
    // The mark the last click took away: the first click of a double click
    // on the ribbon gives it back, note and all.
    RecordMarks::Mark lastUnmarked{-1, QString()};
    // The release of a double click is no click of its own.
    bool swallowClick = false;
};
