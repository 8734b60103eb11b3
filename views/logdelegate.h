#pragma once

#include "keywordmatcher.h"
#include "logmatch.h"

#include <QItemDelegate>
#include <QString>

// Paints the message cells that contain the search keyword in bold black
// text; the background and every other cell are painted the default way.
class LogDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit LogDelegate(QObject* parent = nullptr);
    ~LogDelegate() override;

    // An empty str turns highlighting off.
    void setKeyWord(const QString& str, LogMatchFlags flags);
    QString currentKeyWord() const { return keyWord; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QString keyWord;
    // Built once per keyword: painting asks it for every visible message cell.
    KeywordMatcher matcher;
};
