#pragma once

#include "logmessage.h"

#include <QString>

// Where a pass through a file puts the records it keeps, in file order.
class RecordSink
{
public:
    virtual ~RecordSink() = default;
    // chars: the characters of the file's lines read up to and including the
    // record's; board: the message's board name (boardNameOf) where the pass
    // noted it, at least at the first record of the pass with that name, else empty.
    virtual void take(LogMessage&& record, qint64 chars, QString&& board) = 0;
    // After the last record.
    virtual void finish() = 0;
};
