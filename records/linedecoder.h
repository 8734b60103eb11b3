#pragma once

#include "logmessage.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>

#include <functional>
#include <memory>
#include <vector>


// Reads one line of a UTF-8 log file straight from its bytes: the record, the
// line's length in characters and whether it is a record at all come out
// exactly as if the whole file had been read through a QTextStream (UTF-8,
// lines split at "\n", one "\r" before it dropped, invalid bytes replaced)
// and the line handed to LogProvider::parseLine.
//
// Most lines take a path that never builds the line as text: the separators
// are ASCII, so they are found among the bytes, and only the message is
// decoded. Anything that path cannot decide alone (characters outside ASCII
// before the message, a non-ASCII character where a digit may stand, invalid
// UTF-8) goes through the line decoded as text. One decoder per thread.
class LineDecoder
{
public:
    // A line of more characters (UTF-16 code units, without its line end) is
    // no record, however it reads.
    static constexpr int maxLineLength = 1 << 20;
    // The most bytes a line within maxLineLength can take: UTF-8 needs at most
    // three bytes per code unit (invalid bytes become one each), plus the "\r"
    // of a "\r\n" line end. Longer lines need not be looked at.
    static constexpr int maxLineBytes = 3 * maxLineLength + 1;

    enum Outcome {
        Empty,     // no characters
        TooLong,   // more than maxLineLength characters
        Rejected,  // parseLine rejects it
        Accepted,  // a record
    };

    // A QTextStream decodes a file in pieces of this many bytes, and invalid
    // UTF-8 split by a piece's end reads differently from the same bytes in
    // one piece: the text of such a line follows the same pieces.
    static constexpr int streamPieceSize = 16384;

    // A QTextStream drops a UTF-8 byte-order mark that opens one of its
    // pieces for as long as its decoder has not yet decoded a character
    // outside the decoder's fast run over plain ASCII: in a file that is
    // ASCII up to there, a U+FEFF at the start of a piece vanishes from the
    // line. Whether it does depends on the file before the line, so the
    // file's reader answers it: true when a mark at the piece beginning at
    // that file offset is dropped. Without a rule no mark is dropped.
    using MarkRule = std::function<bool(qint64 pieceStart)>;
    void setMarkRule(MarkRule rule) { markRule = std::move(rule); }

    // Reads the lines in `codec` instead of UTF-8 (null: UTF-8 again): an
    // encoding that keeps ASCII as it is and in which a line decodes alone as
    // within the file (FileEncoding::decodesByLine). Lines of plain ASCII
    // still take the byte path; the others are decoded whole, as a
    // QTextStream in that codec would, and read by LogProvider::parseLine.
    void setCodec(QTextCodec* codec);

    // data and size: the line's bytes, without the "\n" that ends it but with
    // the "\r" before it; offset: where data[0] stands in the file.
    // terminated: a "\n" follows, and data[size] is that "\n"; only a file's
    // last line may lack it. Fills *msg as parseLine would only for Accepted.
    // *length: the line's characters for Rejected and Accepted, else 0.
    Outcome decode(const char* data, int size, bool terminated, qint64 offset, LogMessage* msg,
                   int* length);

    // After a decode() that gave Accepted: the board name of the message as
    // boardNameAt() finds it (its first character, *length), -1 for none,
    // or boardNotKnown where the line took the text path and the message
    // itself must be searched. Found on the line's bytes, before any string.
    static constexpr int boardNotKnown = -2;
    int boardName(int* length) const
    {
        *length = boardLength;
        return boardStart;
    }

    // The line as text, as a QTextStream over the whole file returns it: a
    // "\n" ends any unfinished UTF-8 sequence before it, the end of the file
    // drops one; then one trailing "\r" goes. Same arguments as decode(),
    // and the file's rule for marks at the starts of pieces.
    static QString text(const char* data, int size, bool terminated, qint64 offset,
                        const MarkRule& dropsMark = MarkRule());

    LineDecoder();
    ~LineDecoder();

private:
    Outcome decodeUtf8(const char* data, int size, bool terminated, qint64 offset, LogMessage* msg,
                       int* length);
    Outcome decodeInCodec(const char* data, int size, bool terminated, int high, LogMessage* msg,
                          int* length);
    // The line from `high` on in plain two-byte characters of the codec
    // appended to codecLine; false (and codecLine as it was) for anything else.
    bool appendPairs(const char* data, int size, int high);
    Outcome parseText(const QString& line, LogMessage* msg, int* length);
    Outcome decodeText(const char* data, int size, bool terminated, qint64 offset, LogMessage* msg,
                       int* length);
    QString sharedSourceFile(const char* data, int size);

    // Source-file names repeat on nearly every line: one shared string per name.
    struct CachedName
    {
        QByteArray bytes;
        QString name;
        bool used = false;
    };
    static constexpr int cacheSize = 64;
    static constexpr int maxProbes = 8;
    CachedName cache[cacheSize];
    // The slot of the last name, tried first: neighbouring lines often repeat it.
    int lastSlot = 0;
    // The last line's board name (see boardName()).
    int boardStart = boardNotKnown;
    int boardLength = 0;
    MarkRule markRule;
    QTextCodec* codec = nullptr;
    // For a codec of two-byte characters: the character of each lead and
    // trail byte (index lead << 8 | trail), as the codec decodes the pair
    // alone, or 0 where it does not give exactly one character; null for
    // other codecs. Shared by every decoder of the codec.
    const std::vector<ushort>* pairs = nullptr;
    // The codec's state from line to line: some keep costly converters in it.
    // Every terminated line leaves it as fresh (a line feed ends any
    // character); the file's last line may not, and it is renewed after one.
    std::unique_ptr<QTextCodec::ConverterState> codecState;
    QString codecLine;
};
