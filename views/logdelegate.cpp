#include "logdelegate.h"

#include <QPalette>

namespace {

constexpr int messageColumn = 3;

}  // namespace

LogDelegate::LogDelegate(QObject* parent) : QItemDelegate(parent) {}

LogDelegate::~LogDelegate() = default;

void LogDelegate::setKeyWord(const QString& str, LogMatchFlags newFlags)
{
    keyWord = str;
    flags = newFlags;
    matcher = KeywordMatcher(keyWord, flags);
}

void LogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const
{
    if (keyWord.isEmpty() || index.column() != messageColumn
        || !matcher.matches(index.data(Qt::DisplayRole).toString())) {
        QItemDelegate::paint(painter, option, index);
        return;
    }

    QStyleOptionViewItem bold(option);
    const QBrush black(QColor(QStringLiteral("#000000")));
    bold.palette.setBrush(QPalette::All, QPalette::Text, black);
    bold.palette.setBrush(QPalette::All, QPalette::HighlightedText, black);
    bold.font.setWeight(QFont::Bold);
    QItemDelegate::paint(painter, bold, index);
}
