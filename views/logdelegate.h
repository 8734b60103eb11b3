#pragma once

#include "highlightmatcher.h"
#include "keywordmatcher.h"
#include "logmatch.h"

#include <QItemDelegate>
#include <QPointer>
#include <QSet>
#include <QString>

// Paints the log tables' cells: the message cells that contain the search
// keyword in bold black text, and the marks of the user's highlighters
// (HighlightMatcher): the row colours of the first row rule that matches,
// over the model's type and board colours, and the matched text of the
// text-only rules in the message and source-file cells. Every other cell is
// painted the default way.
class LogDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit LogDelegate(QObject* parent = nullptr);
    ~LogDelegate() override;

    // An empty str turns highlighting off.
    void setKeyWord(const QString& str, LogMatchFlags flags);
    QString currentKeyWord() const { return keyWord; }

    // The highlighters to paint (not owned; null: none). Each paint of a
    // table gives them a fresh time budget; rows they could not finish in
    // one are painted again shortly after.
    void setHighlighter(HighlightMatcher* matcher);
    HighlightMatcher* highlighter() const { return rules; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The highlighters' marks of the record behind index; null without
    // rules, without a log model behind the index, or when this paint's
    // budget is spent (then the table is painted again soon).
    const HighlightMarks* marksAt(const QModelIndex& index, const QWidget* view) const;
    // The base class's painting with the row rule's background in place of
    // the model's (the base class takes that from the model alone).
    void paintOver(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const QColor& background) const;

    QString keyWord;
    // Built once per keyword: painting asks it for every visible message cell.
    KeywordMatcher matcher;
    QPointer<HighlightMatcher> rules;
    // The table viewports whose paints start a pass of the highlighters.
    mutable QSet<QObject*> watched;
    // What the cell being painted gets from the highlighters.
    mutable const QVector<HighlightMarks::Mark>* cellMarks = nullptr;
};
