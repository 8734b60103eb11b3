#include "markableheader.h"

#include <QPainter>

#include <algorithm>

MarkableHeader::MarkableHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    setSectionsClickable(true);
    connect(this, &QHeaderView::sectionClicked, this, &MarkableHeader::onSectionClicked);
}

MarkableHeader::~MarkableHeader() = default;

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
    QSize size = QHeaderView::sizeHint();
    size.setWidth(size.width() + 16);
    return size;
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
