#pragma once

#include "logfilter.h"
#include "logmatch.h"
#include "logmessage.h"

#include <QColor>
#include <QMap>

class QAbstractItemModel;
class QTextCodec;

// The straightforward forms of the line reader and the board-name rules, with a
// regular expression built on every call. The viewer uses hand-written
// equivalents; these stay as the oracle they are compared with.
namespace ReferenceForms {

bool parseLine(const QString& line, LogMessage* msg);
// A record's line as a saved file holds it: the whole line of formatLogLine
// converted at once by the codec.
QByteArray savedLine(const LogMessage& msg, QTextCodec* codec);
QString boardNameOf(const QString& message);
// The colour of the first key (in key order) whose "board:" pattern occurs in the message.
QColor boardColorOf(const QMap<QString, QColor>& boardColors, const QString& message);

// The keyword rule with the pattern compiled on every call.
bool matchKeyword(const QString& text, const QString& keyWord, LogMatchFlags flags);
// The filter rule read cell by cell from a log model through data(), with the
// keyword and the board name worked out by the forms above.
bool filterAcceptsRow(const QAbstractItemModel& model, int row, const LogFilter& filter);

// The log model's rule for a batch, in its first form: a batch later than
// the last record is appended as it comes; otherwise every record after the
// last one not later than the batch's first record is taken away, merged
// with the batch, sorted by time and put back. The sort is stable (held
// records before the batch's at equal times), one of the orders the rule
// allows.
void addBatch(QVector<LogMessage>& logs, const QVector<LogMessage>& batch);

// Microseconds from the time of one valid time code to that of another, by
// the calendar of QDateTime in UTC (no daylight-saving gaps).
qint64 timeCodeSpan(quint64 from, quint64 to);

}  // namespace ReferenceForms
