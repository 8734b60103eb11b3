#pragma once

#include "logmessage.h"
#include "logprovider.h"

#include <QHash>
#include <QString>
#include <QStringView>

// Where a message names its board (boardNameAt), with the name's qHash, so
// that the one who notes names need not search the message or hash it
// again: the parse works both out on its own core.
struct BoardSpan
{
    int at = -1;  // the name's first character in the message; -1: none
    int length = 0;
    uint hash = 0;

    bool isEmpty() const { return at < 0 || length <= 0; }
    QStringView in(const QString& message) const { return QStringView(message).mid(at, length); }

    // The span at `at` in message, of `length` characters; none for at < 0.
    static BoardSpan within(const QString& message, int at, int length)
    {
        BoardSpan span;
        if (at >= 0 && length > 0) {
            span.at = at;
            span.length = length;
            span.hash = qHash(QStringView(message).mid(at, length));
        }
        return span;
    }
    // The board name of a message (boardNameOf), where it is.
    static BoardSpan of(const QString& message)
    {
        int length = 0;
        const int at = boardNameAt(message, &length);
        return within(message, at, length);
    }
};

// Where a pass through a file puts the records it keeps, in file order.
class RecordSink
{
public:
    virtual ~RecordSink() = default;
    // chars: the characters of the file's lines read up to and including the
    // record's; board: where the message names its board (boardNameAt),
    // where the pass noted it: at least at the first record of the pass with
    // that name, else empty.
    virtual void take(LogMessage&& record, qint64 chars, BoardSpan board) = 0;
    // After the last record.
    virtual void finish() = 0;
};
