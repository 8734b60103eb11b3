#pragma once

#include "logmessage.h"
#include "recordmarks.h"

#include <QCoreApplication>
#include <QString>

// A Markdown report of the marks, to hand a run over: a section per mark, in
// row order, with its time, library, type and note, and a block of lines in
// the libraries' line form: `context` records before and after the marked
// one, which stands out by "> " in front of it ("  " in front of the others).
class MarkExport
{
    Q_DECLARE_TR_FUNCTIONS(MarkExport)

public:
    static constexpr int maxContext = 50;

    // source: what the records came from (file names, or a live session).
    static QString markdown(const QVector<LogMessage>& logs, const RecordMarks& marks, int context,
                            const QString& source);
    // Leaves in logs only the records a report with this context shows, in
    // their order, and renumbers the marks' rows to match; the report made
    // from the result is the same.
    static void keepShown(QVector<LogMessage>& logs, std::vector<RecordMarks::Mark>& marks,
                          int context);
    // The same from a copy of the marks, on any thread.
    static QString markdown(const QVector<LogMessage>& logs,
                            const std::vector<RecordMarks::Mark>& marks, int context,
                            const QString& source);
};
