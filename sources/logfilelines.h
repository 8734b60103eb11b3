#pragma once

#include "linedecoder.h"
#include "logmessage.h"

#include <QString>

#include <memory>

class BlockFile;
class BlockLineReader;
class QIODevice;
class QTextStream;

// The lines of a log file from its start, one after another, each read as the
// loader reads it. UTF-8 text and encodings that decode line by line go
// through the byte reader; any other encoding through a QTextStream, with the
// same limit on a line's length.
class LogFileLines
{
public:
    // `file` is open and outlives this reader.
    explicit LogFileLines(const BlockFile& file);
    ~LogFileLines();

    // The next line's outcome and its length in characters (0 for empty and
    // too long lines); *msg, which must be a fresh record, is filled as the
    // line reader fills it when the line is a record. False at the end.
    bool next(LineDecoder::Outcome* outcome, LogMessage* msg, int* length);

private:
    bool nextFromStream(LineDecoder::Outcome* outcome, LogMessage* msg, int* length);

    std::unique_ptr<BlockLineReader> reader;
    LineDecoder decoder;
    std::unique_ptr<QIODevice> device;
    std::unique_ptr<QTextStream> stream;
    QString line;
};
