/*
 * Paints the cells of log tables with two kinds of highlighting: the keyword, which turns a
 * matching message bold and black, and the rules of a HighlightMatcher, which colour whole rows or
 * stretches of text. paint() gets the row's marks from marksAt(), sets row colours in the style
 * option and leaves the text marks in cellMarks, where drawDisplay() picks them up further down
 * the base class's painting. Matching has a budget for each pass; an event filter on the viewport
 * starts a pass with each paint event, and rows that miss out are painted again later.
 */
#include "logdelegate.h"

#include "logmodel.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>
#include <QTimer>

LogDelegate::LogDelegate(QObject* parent) : QItemDelegate(parent) {}

LogDelegate::~LogDelegate() = default;

// The matcher is rebuilt together with the word, so the two agree. An empty word switches this
// highlighting off in paint(). Nothing is repainted from here.
void LogDelegate::setKeyWord(const QString& str, LogMatchFlags newFlags)
{
    keyWord = str;
    matcher = KeywordMatcher(keyWord, newFlags);
}

// Null is accepted and leaves only the keyword highlighting.
void LogDelegate::setHighlighter(HighlightMatcher* matcher)
{
    rules = matcher;
}

// Sees the viewport's paint event before the view does, so the pass has begun when the first cell
// asks for its marks.
bool LogDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::Paint && rules)
        rules->startPass();
    return QItemDelegate::eventFilter(object, event);
}

// Finds the marks of the index's row, or null when there are no active rules, the index does not
// lead to a LogModel, or the budget is spent. It also puts the event filter on a viewport when it
// first meets it, which is why a const method changes watched.
const HighlightMarks* LogDelegate::marksAt(const QModelIndex& index, const QWidget* view) const
{
    if (!rules || !rules->isActive())
        return nullptr;
    QModelIndex source = index;
    // Proxies may be stacked, and the marks are asked for by row of the log model, not by the row
    // a sorted or filtered view shows.
    while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model()))
        source = proxy->mapToSource(source);
    const auto* model = qobject_cast<const LogModel*>(source.model());
    if (!model || source.row() >= model->messages().size())
        return nullptr;

    auto* table = qobject_cast<const QAbstractItemView*>(view);
    QWidget* viewport = table ? table->viewport() : nullptr;
    if (viewport && !watched.contains(viewport)) {
        // Each paint of this table starts a pass with a fresh budget.
        viewport->installEventFilter(const_cast<LogDelegate*>(this));
        watched.insert(viewport);
        // Without this a later viewport at the same address would be taken for a watched one and
        // never get its filter.
        connect(viewport, &QObject::destroyed, this,
                [this](QObject* gone) { watched.remove(gone); });
    }
    const HighlightMarks* marks = rules->marksOf(source.row(), model->messages().at(source.row()));
    // The timer waits until this paint is over, and with the viewport as its context it is dropped
    // if the viewport goes first. Until then the row is painted without marks.
    if (!marks && viewport) {
        // The budget of this paint is spent: the rows left go in the next.
        QTimer::singleShot(0, viewport, [viewport] { viewport->update(); });
    }
    return marks;
}

// Cells without a highlight go straight to the base class. The others are painted from a changed
// copy of the option, by paintOver() when the row has a background and by the base class
// otherwise.
void LogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const
{
    const HighlightMarks* marks = marksAt(index, option.widget);
    // The column is tested before the matcher, so only message cells pay for the search.
    const bool keyWordCell = !keyWord.isEmpty() && index.column() == LogModel::MessageColumn &&
                             matcher.matches(index.data(Qt::DisplayRole).toString());
    if (!keyWordCell && (!marks || marks->isEmpty())) {
        QItemDelegate::paint(painter, option, index);
        return;
    }

    QStyleOptionViewItem cell(option);
    QColor background;
    // This member carries the marks to drawDisplay(), whose signature, set by the base class, has
    // no room for them.
    cellMarks = nullptr;
    if (marks) {
        if (marks->rowRule >= 0) {
            background = marks->rowBackground;
            if (marks->rowForeground.isValid())
                cell.palette.setBrush(QPalette::All, QPalette::Text, marks->rowForeground);
        }
        if (index.column() == LogModel::MessageColumn && !marks->messageMarks.isEmpty())
            cellMarks = &marks->messageMarks;
        else if (index.column() == LogModel::SourceFileColumn && !marks->sourceFileMarks.isEmpty())
            cellMarks = &marks->sourceFileMarks;
    }
    // Comes after the row's colours, so black wins over the row's text colour. A text mark with
    // its own foreground still shows, as layout formats go over the pen.
    if (keyWordCell) {
        const QBrush black(QColor(QStringLiteral("#000000")));
        cell.palette.setBrush(QPalette::All, QPalette::Text, black);
        cell.palette.setBrush(QPalette::All, QPalette::HighlightedText, black);
        cell.font.setWeight(QFont::Bold);
    }
    if (background.isValid())
        paintOver(painter, cell, index, background);
    else
        QItemDelegate::paint(painter, cell, index);
    // The pointer leads into the marks of this row and must not outlive the call, or the next
    // plain cell would be drawn with them.
    cellMarks = nullptr;
}

// Takes the place of the base class's paint() where a rule sets the row's background, since that
// one would fill the cell from the model's background role.
void LogDelegate::paintOver(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index, const QColor& background) const
{
    const QStyleOptionViewItem opt = setOptions(index, option);
    painter->save();
    if (hasClipping())
        painter->setClipRect(opt.rect);
    // The text as the base class makes it: the tables' locale writes
    // numbers without group separators.
    const QVariant value = index.data(Qt::DisplayRole);
    QString text;
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        text = opt.locale.toString(value.toLongLong());
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        text = opt.locale.toString(value.toULongLong());
        break;
    default:
        text = value.toString();
        break;
    }
    // A selected cell keeps the selection colour, so the selection stays visible on coloured rows.
    if (opt.showDecorationSelected && (opt.state & QStyle::State_Selected))
        drawBackground(painter, opt, index);
    else
        painter->fillRect(opt.rect, background);
    // Without a check box or a decoration the text takes the whole cell.
    drawDisplay(painter, opt, opt.rect, text);
    drawFocus(painter, opt, opt.rect);
    painter->restore();
}

// Reached from both paint paths. Without marks, for an empty text or during editing the base class
// draws; otherwise the text is laid out here, with the marks as character formats.
void LogDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option,
                              const QRect& rect, const QString& text) const
{
    if (!cellMarks || text.isEmpty() || (option.state & QStyle::State_Editing)) {
        QItemDelegate::drawDisplay(painter, option, rect, text);
        return;
    }
    // As the base class draws it, with the marks as formats of the layout.
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                               : QPalette::Inactive;
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(rect, option.palette.brush(group, QPalette::Highlight));
        painter->setPen(option.palette.color(group, QPalette::HighlightedText));
    } else {
        painter->setPen(option.palette.color(group, QPalette::Text));
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = rect.adjusted(textMargin, 0, -textMargin, 0);

    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    // One character replaces one character, so the positions of the marks still hold.
    QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), option.font);
    layout.setTextOption(textOption);
    // Lays out all lines and returns their natural size. It runs a second time when the text is
    // shortened.
    const auto doLayout = [&layout, &textRect] {
        QSizeF size;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(textRect.width());
            line.setPosition(QPointF(0, size.height()));
            size.setHeight(size.height() + line.height());
            size.setWidth(std::max(size.width(), line.naturalTextWidth()));
        }
        layout.endLayout();
        return size;
    };
    // Formats later in the list win where they overlap: the first rule's
    // come last. Only the first `kept` characters stand as in the text.
    const auto formatsUpTo = [this](int kept) {
        QVector<QTextLayout::FormatRange> formats;
        formats.reserve(cellMarks->size());
        for (auto it = cellMarks->crbegin(); it != cellMarks->crend(); ++it) {
            // Cuts each mark at the kept length: a mark from 10 to 18 with 14 kept becomes 10 to
            // 14, and one starting at 14 is left out.
            const int start = std::min(it->start, kept);
            const int end = std::min(it->start + it->length, kept);
            if (end <= start)
                continue;
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = end - start;
            if (it->background.isValid())
                range.format.setBackground(it->background);
            if (it->foreground.isValid())
                range.format.setForeground(it->foreground);
            formats.append(range);
        }
        return formats;
    };
    layout.setFormats(formatsUpTo(text.size()));
    QSizeF size = doLayout();
    if (size.width() > textRect.width() && layout.lineCount() == 1) {
        // Cut at the right, the characters before the ellipsis keep their marks.
        const QString elided =
            QFontMetrics(option.font).elidedText(layout.text(), option.textElideMode, textRect.width());
        const bool right = option.textElideMode == Qt::ElideRight || option.textElideMode == Qt::ElideNone;
        layout.setText(elided);
        // A text cut on the right to 12 characters keeps marks on the first 11, the last being the
        // ellipsis. Cut on the left or in the middle, its characters have moved, so the marks are
        // dropped.
        layout.setFormats(formatsUpTo(right ? std::max(0, int(elided.size()) - 1) : 0));
        size = doLayout();
    }

    // The full text width is used because the text option aligns each line within it; only the
    // height decides where the block sits.
    const QSize layoutSize(textRect.width(), int(size.height()));
    const QRect layoutRect =
        QStyle::alignedRect(option.direction, option.displayAlignment, layoutSize, textRect);
    // Still too large after eliding: clipped, as the base class does.
    if (!hasClipping() && (textRect.width() < size.width() || textRect.height() < size.height())) {
        painter->save();
        painter->setClipRect(layoutRect);
        layout.draw(painter, layoutRect.topLeft(), {}, layoutRect);
        painter->restore();
    } else {
        layout.draw(painter, layoutRect.topLeft(), {}, layoutRect);
    }
}
