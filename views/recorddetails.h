#pragma once

#include "logmessage.h"

#include <QPlainTextEdit>
#include <QPointer>

class HighlightMatcher;

// One record shown whole: every field on a line of its own and the message
// wrapped below them, read-only but selectable. The user's highlighters mark
// it as they mark the record's row.
class RecordDetails : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit RecordDetails(QWidget* parent = nullptr);

    // note: the note of the record's mark, shown first; empty for none.
    void showRecord(const LogMessage& record, const QString& note = QString());
    void clearRecord();

    // The highlighters whose marks the record shows (not owned; null: none).
    void setHighlighter(HighlightMatcher* matcher);

    // The text showRecord puts up for record.
    static QString detailsText(const LogMessage& record, const QString& note = QString());

signals:
    // "高亮所选文字": the text selected, or the whole message without a selection.
    void quickHighlightRequested(const QString& text);
    // "清除快速高亮".
    void clearQuickHighlightsRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void applyMarks();

    QPointer<HighlightMatcher> rules;
    LogMessage shown;
    bool hasRecord = false;
};
