#include "logfilelines.h"

#include "blockfile.h"
#include "blocklinereader.h"
#include "logprovider.h"

#include <QFile>
#include <QTextStream>

LogFileLines::LogFileLines(const BlockFile& file)
{
    if (file.needsTextStream()) {
        // A device that cannot be opened reads as empty.
        device = file.openDevice();
        if (!device)
            device.reset(new QFile);
        stream.reset(new QTextStream(device.get()));
        stream->setCodec(file.codec());
        // A chosen encoding holds even against a byte-order mark.
        stream->setAutoDetectUnicode(!file.encodingChosen());
    } else {
        reader.reset(new BlockLineReader(file, 0, file.size(), file.maxLineBytes()));
        decoder.setCodec(file.lineCodec());
        if (!file.lineCodec()) {
            decoder.setMarkRule(
                [&file](qint64 pieceStart) { return file.streamDropsMarkAt(pieceStart); });
        }
    }
}

LogFileLines::~LogFileLines() = default;

bool LogFileLines::next(LineDecoder::Outcome* outcome, LogMessage* msg, int* length)
{
    if (stream)
        return nextFromStream(outcome, msg, length);
    BlockLineReader::Line raw;
    if (!reader->next(&raw))
        return false;
    if (raw.tooLong) {
        *outcome = LineDecoder::TooLong;
        *length = 0;
    } else {
        *outcome = decoder.decode(raw.data, raw.size, raw.terminated, raw.offset, msg, length);
    }
    return true;
}

bool LogFileLines::nextFromStream(LineDecoder::Outcome* outcome, LogMessage* msg, int* length)
{
    if (stream->atEnd())
        return false;
    *length = 0;
    // Read no more than a line of the longest length plus one character and
    // the "\r" of a line end: a longer result is a line too long, whose rest
    // is read piece by piece up to its "\n" (a piece shorter than asked for
    // ended at the "\n" or at the end of the file).
    const int limit = LineDecoder::maxLineLength;
    stream->readLineInto(&line, limit + 2);
    if (line.size() > limit) {
        if (line.size() == limit + 2) {
            const int piece = 1 << 16;
            while (stream->readLineInto(&line, piece) && line.size() == piece) {
            }
        }
        line.clear();
        *outcome = LineDecoder::TooLong;
        return true;
    }
    if (line.isEmpty()) {
        *outcome = LineDecoder::Empty;
        return true;
    }
    *length = line.size();
    *outcome = LogProvider().parseLine(line, msg) ? LineDecoder::Accepted : LineDecoder::Rejected;
    return true;
}
