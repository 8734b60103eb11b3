#include "fuzzsupport.h"
#include "linedecoder.h"
#include "logprovider.h"
#include "referenceforms.h"

#include <QBuffer>
#include <QTextCodec>
#include <QTextStream>

#include <memory>

// One line of a log file, from its bytes. The loader's decoder reads it
// without building the text; the reference is a QTextStream reading the same
// bytes from a file in which the line stands at the same offset (so that the
// stream's 16 KiB pieces cut it in the same place), and the reader's regular
// expression form reading that text. The hand-written reader reads the text
// too. All three must agree in the outcome and every field, the decoder also
// in the line's length and in its own rendering of the text.
//
// Input: a flags byte, a shift byte, then the line (cut at its first "\n").

namespace {

const LogMessage& freshRecord(uint8_t flags)
{
    // A type the line may leave as it is: an unknown type name keeps it.
    static LogMessage records[3];
    static bool ready = false;
    if (!ready) {
        for (int t = 0; t < 3; ++t)
            records[t].type = quint8(t);
        ready = true;
    }
    return records[(flags >> 3) % 3];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t flags = input.byte();
    const uint8_t shift = input.byte();
    QByteArray line = input.rest();
    const int nl = line.indexOf('\n');
    if (nl >= 0)
        line.truncate(nl);
    const bool terminated = flags & 1;

    // Where the line starts in its file: at the start, a little way in, or
    // just before the end of one of the stream's pieces.
    qint64 offset = 0;
    switch ((flags >> 1) & 3) {
    case 0:
        break;
    case 1:
        offset = 1 + shift % 64;
        break;
    default:
        offset = LineDecoder::streamPieceSize - shift % (line.size() + 1);
        break;
    }
    // A byte-order mark at the very start of a file is never part of a line:
    // the loader reads behind a UTF-8 one, and hands a file with any other
    // to a QTextStream.
    if (offset == 0 && QTextCodec::codecForUtfText(line, nullptr))
        offset = 1;

    // The decoder gets exactly the line's bytes (and its "\n"), so that
    // reading past them is a finding of its own.
    const int length = line.size() + (terminated ? 1 : 0);
    std::unique_ptr<char[]> bytes(new char[size_t(qMax(length, 1))]);
    memcpy(bytes.get(), line.constData(), size_t(line.size()));
    if (terminated)
        bytes[line.size()] = '\n';

    QByteArray file;
    if (offset > 0)
        file = QByteArray(int(offset - 1), 'x') + '\n';
    file += line;
    if (terminated)
        file += '\n';

    // Whether the stream drops a byte-order mark opening the piece at
    // pieceStart: so it does until its decoder's state, carried from piece
    // to piece, says marks are to be kept.
    const LineDecoder::MarkRule dropsMark = [&file](qint64 pieceStart) {
        QTextCodec* codec = QTextCodec::codecForMib(106);
        QTextCodec::ConverterState state;
        for (int at = 0; at < pieceStart && at < file.size(); at += LineDecoder::streamPieceSize)
            codec->toUnicode(file.constData() + at,
                             qMin(LineDecoder::streamPieceSize, file.size() - at), &state);
        return !(state.flags & QTextCodec::IgnoreHeader);
    };

    LogMessage decoded = freshRecord(flags);
    int decodedLength = -1;
    LineDecoder decoder;
    decoder.setMarkRule(dropsMark);
    const LineDecoder::Outcome outcome =
        decoder.decode(bytes.get(), line.size(), terminated, offset, &decoded, &decodedLength);
    const QString rendered =
        LineDecoder::text(bytes.get(), line.size(), terminated, offset, dropsMark);

    QBuffer device(&file);
    device.open(QIODevice::ReadOnly);
    QTextStream stream(&device);
    stream.setCodec("UTF-8");
    if (offset > 0)
        stream.readLine();
    const QString text = stream.atEnd() ? QString() : stream.readLine();

    LogMessage fast = freshRecord(flags);
    LogMessage reference = freshRecord(flags);
    const bool fastOk = !text.isEmpty() && LogProvider().parseLine(text, &fast);
    const bool referenceOk = !text.isEmpty() && ReferenceForms::parseLine(text, &reference);

    const auto report = [&] {
        return QStringLiteral("line bytes \"%1\" offset %2 terminated %3\n"
                              "stream text \"%4\"\ndecoder text \"%5\"\n"
                              "outcome %6 length %7\ndecoder   %8\nreader    %9\nreference %10")
            .arg(QString::fromLatin1(escaped(line)))
            .arg(offset)
            .arg(terminated)
            .arg(QString::fromLatin1(escaped(text)), QString::fromLatin1(escaped(rendered)))
            .arg(int(outcome))
            .arg(decodedLength)
            .arg(describe(decoded), describe(fast), describe(reference));
    };

    if (rendered != text)
        mismatch("decoder's text differs from the stream's", report());
    if (fastOk != referenceOk || !sameRecord(fast, reference))
        mismatch("line reader differs from its reference form", report());
    const LineDecoder::Outcome expected = text.isEmpty() ? LineDecoder::Empty
                                          : referenceOk  ? LineDecoder::Accepted
                                                         : LineDecoder::Rejected;
    if (outcome != expected)
        mismatch("decoder's outcome differs", report());
    if (decodedLength != (expected == LineDecoder::Empty ? 0 : text.size()))
        mismatch("decoder's line length differs", report());
    // A rejected line leaves the record untouched.
    if (!sameRecord(decoded, reference))
        mismatch("decoder's record differs", report());
    return 0;
}
