#include "markableheader.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QPainter>

#include <algorithm>

MarkableHeader::MarkableHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    setSectionsClickable(true);
    connect(this, &QHeaderView::sectionClicked, this, &MarkableHeader::onSectionClicked);
}

MarkableHeader::~MarkableHeader() = default;

namespace {

// A model of `rows` empty rows: what a header needs to lay out its sections.
class RowCountModel : public QAbstractTableModel
{
public:
    explicit RowCountModel(int rows) : rows(rows) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : rows;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : 1;
    }
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }

private:
    const int rows;
};

}  // namespace

void MarkableHeader::reserveSections(int count)
{
    Q_ASSERT(!model());
    // The sections of a model of that size, then none: the header empties its
    // vector of sections, which keeps its capacity.
    RowCountModel rows(count);
    setModel(&rows);
    setModel(nullptr);
}

bool MarkableHeader::hasMarker(int row) const
{
    return markers.count(row) != 0;
}

int MarkableHeader::markerBefore(int row) const
{
    Q_ASSERT(!markers.empty());
    auto it = markers.lower_bound(row);
    if (it == markers.begin())
        return *markers.rbegin();
    return *std::prev(it);
}

int MarkableHeader::markerAfter(int row) const
{
    Q_ASSERT(!markers.empty());
    auto it = markers.upper_bound(row);
    if (it == markers.end())
        return *markers.begin();
    return *it;
}

int MarkableHeader::markerCount() const
{
    return static_cast<int>(markers.size());
}

QSize MarkableHeader::sizeHint() const
{
    // QHeaderView measures up to two hundred labels through the style
    // whenever sections were added, which in a live table is after every
    // batch. The labels are row numbers, as wide as their digits: measured
    // again only when the last label's length, the model or the font changes.
    const QAbstractItemModel* headerModel = model();
    const int lastLabelLength =
        headerModel && count() > 0
            ? headerModel->headerData(count() - 1, orientation()).toString().size()
            : -1;
    if (!measuredHint.size.isValid() || measuredHint.model != headerModel ||
        measuredHint.lastLabelLength != lastLabelLength) {
        measuredHint.size = QHeaderView::sizeHint();
        measuredHint.model = headerModel;
        measuredHint.lastLabelLength = lastLabelLength;
    }
    QSize size = measuredHint.size;
    size.setWidth(size.width() + 16);
    return size;
}

void MarkableHeader::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        measuredHint = MeasuredHint();
    QHeaderView::changeEvent(event);
}

QPolygon MarkableHeader::ribbonPolygon(const QRect& rect)
{
    // x is taken from the header's left edge, which is the section's left
    // edge in a vertical header.
    const int w = rect.right() - rect.left();
    const int xL = w - 14;
    const int xR = w - 4;
    const int h = rect.bottom() - rect.top();
    const int half = (h + 1) / 2;
    const int yT = rect.top() + std::max(half - 15, 5);
    const int yB = rect.top() + std::min(h - 4, half + 15);
    const int notchX = static_cast<int>(xR * 0.5 + xL * 0.5);
    const int notchY = static_cast<int>((yB - yT) * 0.67 + yT);

    QPolygon polygon;
    polygon << QPoint(xL, yT) << QPoint(xR, yT) << QPoint(xR, yB) << QPoint(notchX, notchY)
            << QPoint(xL, yB) << QPoint(xL, yT);
    return polygon;
}

void MarkableHeader::addMarker(int row)
{
    markers.insert(row);
}

void MarkableHeader::removeMarker(int row)
{
    markers.erase(row);
}

void MarkableHeader::clearMarker()
{
    markers.clear();
    currentMarker = -1;
}

void MarkableHeader::setCurrentMarker(int row)
{
    currentMarker = row;
}

void MarkableHeader::onSectionClicked(int logicalIndex)
{
    if (markers.erase(logicalIndex) == 0)
        markers.insert(logicalIndex);
}

void MarkableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();

    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(QColor(QStringLiteral("#66aaaa"))));
    if (!hasMarker(logicalIndex))
        return;
    painter->drawPolygon(ribbonPolygon(rect), Qt::OddEvenFill);
}
