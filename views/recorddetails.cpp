/*
 * Puts one record up as plain text and lays the user's highlight rules over it as extra
 * selections, which leave the text itself untouched. showRecord() keeps a copy of the record,
 * writes the text that detailsText() builds and calls applyMarks(). That method runs again
 * whenever the matcher or its rules change, working from the stored copy. Since marks count from
 * the start of the message or file name, applyMarks() must find where these lie in the text, which
 * ties it to the layout of detailsText().
 */
#include "recorddetails.h"

#include "highlightmatcher.h"
#include "loglibrary.h"
#include "timecode.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTextBlock>

#include <memory>

RecordDetails::RecordDetails(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("recordDetails"));
    setReadOnly(true);
    // Comes after setReadOnly(), which resets the interaction flags and would drop selection by
    // keyboard.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

QString RecordDetails::detailsText(const LogMessage& record, const QString& note)
{
    QStringList lines;
    if (!note.isEmpty())
        lines << tr("备注：%1").arg(note);
    // A type without a name is shown as its number.
    lines << tr("类型：%1").arg(typeNames.value(record.type, QString::number(record.type)));
    lines << tr("线程号：%1").arg(record.threadId);
    lines << tr("时间：%1").arg(timeCodeToText(record.timeCode));
    lines << tr("来源：%1").arg(LogLibrary::nameOf(record.fromCamera));
    if (record.lineNumber != -1)
        lines << tr("源文件：%1:%2").arg(record.sourceFile).arg(record.lineNumber);
    else
        lines << tr("源文件：无");
    // The message has to stay last and unaltered: applyMarks() finds its start by counting back
    // from the end of the text.
    lines << tr("消息：") << record.message;
    return lines.join(QLatin1Char('\n'));
}

void RecordDetails::showRecord(const LogMessage& record, const QString& note)
{
    shown = record;
    hasRecord = true;
    // The record must be stored and the text in place before applyMarks(), which reads both.
    setPlainText(detailsText(record, note));
    applyMarks();
}

void RecordDetails::clearRecord()
{
    shown = LogMessage();
    hasRecord = false;
    clear();
    setExtraSelections({});
}

void RecordDetails::setHighlighter(HighlightMatcher* matcher)
{
    // Drops every connection from the old matcher to this widget, so that its rule changes no
    // longer redraw the marks.
    if (rules)
        disconnect(rules, nullptr, this, nullptr);
    rules = matcher;
    if (rules) {
        connect(rules, &HighlightMatcher::rulesChanged, this, &RecordDetails::applyMarks);
        connect(rules, &HighlightMatcher::ruleStopped, this, &RecordDetails::applyMarks);
    }
    applyMarks();
}

void RecordDetails::applyMarks()
{
    QList<QTextEdit::ExtraSelection> selections;
    // rules is a QPointer and turns null when the matcher is destroyed. The empty list also
    // removes marks set earlier.
    if (!hasRecord || !rules || !rules->isActive()) {
        setExtraSelections(selections);
        return;
    }
    const HighlightMarks marks = rules->marksFor(shown);
    const QString text = toPlainText();
    const auto select = [&](int start, int length, const QColor& foreground, const QColor& background) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(start);
        selection.cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        // An invalid colour is left out of the format, so the rule does not override that colour.
        if (foreground.isValid())
            selection.format.setForeground(foreground);
        if (background.isValid())
            selection.format.setBackground(background);
        selections.append(selection);
    };
    if (marks.rowRule >= 0)
        select(0, text.size(), marks.rowForeground, marks.rowBackground);
    // The message ends the text; the source file follows its label.
    const int messageAt = text.size() - shown.message.size();
    int fileOffset = -1;
    if (shown.lineNumber != -1 && !shown.sourceFile.isEmpty()) {
        // Built from the same translated pattern as in detailsText(); if the two differ, the line
        // is not found and the file name gets no marks.
        const QString fileLine = tr("源文件：%1:%2").arg(shown.sourceFile).arg(shown.lineNumber);
        const int at = text.indexOf(fileLine);
        if (at >= 0)
            fileOffset = at + fileLine.indexOf(shown.sourceFile);
    }
    // Later selections are drawn over earlier ones: the first rule's on top.
    for (auto it = marks.messageMarks.crbegin(); it != marks.messageMarks.crend(); ++it)
        select(messageAt + it->start, it->length, it->foreground, it->background);
    if (fileOffset >= 0) {
        for (auto it = marks.sourceFileMarks.crbegin(); it != marks.sourceFileMarks.crend(); ++it)
            select(fileOffset + it->start, it->length, it->foreground, it->background);
    }
    setExtraSelections(selections);
}

void RecordDetails::contextMenuEvent(QContextMenuEvent* event)
{
    // The caller owns the standard menu. exec() returns only once it has closed, so the pointer
    // can delete it at the end of this method.
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    menu->addSeparator();
    QAction* quick = menu->addAction(tr("高亮所选文字"));
    quick->setObjectName(QStringLiteral("actionQuickHighlight"));
    // Qt separates the lines of a selection with U+2029, which would not match the line breaks in
    // a message.
    const QString selected = textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QString text = selected.isEmpty() ? shown.message : selected;
    // A selection of blanks alone disables the action; it does not fall back to the message.
    quick->setEnabled(hasRecord && !text.trimmed().isEmpty());
    connect(quick, &QAction::triggered, this, [this, text] { emit quickHighlightRequested(text); });
    QAction* clearQuick = menu->addAction(tr("清除快速高亮"));
    clearQuick->setObjectName(QStringLiteral("actionClearQuickHighlights"));
    connect(clearQuick, &QAction::triggered, this, &RecordDetails::clearQuickHighlightsRequested);
    menu->exec(event->globalPos());
}
