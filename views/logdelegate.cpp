#include "logdelegate.h"

#include "logmodel.h"

#include <QPalette>

LogDelegate::LogDelegate(QObject* parent) : QItemDelegate(parent) {}

LogDelegate::~LogDelegate() = default;

void LogDelegate::setKeyWord(const QString& str, LogMatchFlags newFlags)
{
    keyWord = str;
    matcher = KeywordMatcher(keyWord, newFlags);
}

void LogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const
{
    if (keyWord.isEmpty() || index.column() != LogModel::MessageColumn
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
