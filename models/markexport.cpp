/*
 * Turns marked log records into a Markdown report. markdown walks the marks and writes for each
 * one a heading, its note if it has one, and a fenced block of the records around it. keepShown
 * can run first: it cuts the records down to the ones those blocks need and renumbers the marks to
 * fit, so a report can be made from a small copy. Both steps must be given the same context.
 */
#include "markexport.h"

#include "logprovider.h"
#include "timecode.h"

#include <algorithm>

namespace {

// A fence longer than any run of backticks in the lines it holds.
QString fenceFor(const QStringList& lines)
{
    // Markdown ends a fenced block at a run of backticks at least as long as the opening one, so
    // one more than the longest run is enough: a run of 3 gives a fence of 4, and lines without
    // backticks get the minimum of 3.
    int longest = 0;
    for (const QString& line : lines) {
        int run = 0;
        for (const QChar c : line) {
            run = c == QLatin1Char('`') ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return QString(std::max(3, longest + 1), QLatin1Char('`'));
}

}  // namespace

void MarkExport::keepShown(QVector<LogMessage>& logs, std::vector<RecordMarks::Mark>& marks,
                           int context)
{
    context = std::clamp(context, 0, maxContext);
    QVector<LogMessage> shown;
    // The rows of logs before copiedEnd are in shown or left out.
    int copiedEnd = 0;
    // A row in logs less its row in shown, for the rows copied last.
    int offset = 0;
    std::vector<RecordMarks::Mark> kept;
    // Marks in row order: each one's rows end at or after the last one's.
    for (const RecordMarks::Mark& mark : marks) {
        if (mark.row < 0 || mark.row >= logs.size())
            continue;
        const int first = std::max(0, mark.row - context);
        const int last = std::min(int(logs.size()) - 1, mark.row + context);
        // A gap before first needs a new offset. With context 1, marks at rows 5 and 7 share
        // offset 4 and become rows 1 and 3; a mark at row 20 then starts at row 19 with 5 records
        // copied, so its offset is 14 and its new row 6.
        if (first > copiedEnd || shown.isEmpty())
            offset = first - shown.size();
        // Starting at copiedEnd keeps a record that two contexts share from being copied twice.
        for (int row = std::max(first, copiedEnd); row <= last; ++row)
            shown.append(logs.at(row));
        copiedEnd = std::max(copiedEnd, last + 1);
        kept.push_back({mark.row - offset, mark.note});
    }
    logs = shown;
    marks = std::move(kept);
}

QString MarkExport::markdown(const QVector<LogMessage>& logs, const RecordMarks& marks, int context,
                             const QString& source)
{
    return markdown(logs, marks.marks(), context, source);
}

QString MarkExport::markdown(const QVector<LogMessage>& logs,
                             const std::vector<RecordMarks::Mark>& marks, int context,
                             const QString& source)
{
    context = std::clamp(context, 0, maxContext);
    QString text;
    text += QStringLiteral("# ") + tr("标记") + QLatin1Char('\n');
    text += QLatin1Char('\n') + tr("来源：%1").arg(source) + QLatin1Char('\n');
    text += QLatin1Char('\n') +
            tr("共 %1 处标记，每处前后各 %2 条记录。").arg(int(marks.size())).arg(context) +
            QLatin1Char('\n');
    // Counts the sections written, so the headings stay consecutive when a mark outside the
    // records is skipped.
    int number = 0;
    for (const RecordMarks::Mark& mark : marks) {
        if (mark.row < 0 || mark.row >= logs.size())
            continue;
        const LogMessage& record = logs.at(mark.row);
        // The three texts go into one arg call, which fills %2 to %4 in a single pass; in chained
        // calls a % sequence inside one text could be taken for a place marker.
        text += QStringLiteral("\n## %1. %2 · %3 · %4\n")
                    .arg(++number)
                    .arg(timeCodeToText(record.timeCode),
                         record.fromCamera ? QStringLiteral("ZelkC") : QStringLiteral("ZelkBoard"),
                         typeNames.value(record.type, QString::number(record.type)));
        if (!mark.note.isEmpty())
            text += QLatin1Char('\n') + tr("备注：%1").arg(mark.note) + QLatin1Char('\n');
        QStringList lines;
        const int first = std::max(0, mark.row - context);
        const int last = std::min(int(logs.size()) - 1, mark.row + context);
        for (int row = first; row <= last; ++row) {
            QString line = formatLogLine(logs.at(row));
            // join adds the line breaks, so one left here would put an empty line into the block.
            while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            lines << (row == mark.row ? QStringLiteral("> ") : QStringLiteral("  ")) + line;
        }
        const QString fence = fenceFor(lines);
        text += QLatin1Char('\n') + fence + QStringLiteral("text\n") + lines.join(QLatin1Char('\n')) +
                QLatin1Char('\n') + fence + QLatin1Char('\n');
    }
    return text;
}
