#include "blockfile.h"
#include "blocklinereader.h"
#include "fuzzsupport.h"
#include "linedecoder.h"
#include "loadfilethread.h"
#include "logfilelines.h"
#include "logprovider.h"
#include "referenceloader.h"
#include "sourcefilelists.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>

// The file loader's reading of arbitrary bytes, at three levels:
// - the block line reader, with small pieces and a small hold limit, over the
//   whole file and over the file cut into ranges of a few bytes (one reader
//   going from range to range, as the loader's workers do), against the bytes
//   split at "\n": every line exactly once, at its offset, with its bytes,
//   too long exactly when it has more bytes than the limit;
// - the lines as the loader reads them one after another, against a
//   QTextStream over the same file and the line reader;
// - the whole loader, its parallel blocks a few bytes long (at most 16 of
//   them), against the reference loader: library, every record, every
//   progress value.
//
// Input: three bytes of settings (piece size and whether to run the whole
// loader, hold limit, block size), then the file's bytes.

namespace {

struct RawLine
{
    qint64 offset = 0;
    QByteArray bytes;  // empty when too long
    bool terminated = false;
    bool tooLong = false;
};

QString lineText(const RawLine& line)
{
    return QStringLiteral("offset %1 terminated %2 tooLong %3 bytes \"%4\"")
        .arg(line.offset)
        .arg(line.terminated)
        .arg(line.tooLong)
        .arg(QString::fromLatin1(escaped(line.bytes)));
}

bool sameLine(const RawLine& a, const RawLine& b)
{
    return a.offset == b.offset && a.bytes == b.bytes && a.terminated == b.terminated &&
           a.tooLong == b.tooLong;
}

QVector<RawLine> splitAtNewlines(const QByteArray& content, int textStart, int holdLimit)
{
    QVector<RawLine> lines;
    int start = textStart;
    while (start < content.size()) {
        const int nl = content.indexOf('\n', start);
        RawLine line;
        line.offset = start;
        line.terminated = nl >= 0;
        const int end = nl >= 0 ? nl : content.size();
        line.tooLong = end - start > holdLimit;
        if (!line.tooLong)
            line.bytes = content.mid(start, end - start);
        lines.append(line);
        start = end + 1;
    }
    return lines;
}

QVector<RawLine> readAll(BlockLineReader& reader)
{
    QVector<RawLine> lines;
    BlockLineReader::Line line;
    while (reader.next(&line)) {
        RawLine raw;
        raw.offset = line.offset;
        raw.terminated = line.terminated;
        raw.tooLong = line.tooLong;
        if (!line.tooLong) {
            raw.bytes = QByteArray(line.data, line.size);
            if (line.terminated && line.data[line.size] != '\n')
                mismatch("line reader: no \"\\n\" behind a terminated line", lineText(raw));
        }
        lines.append(raw);
    }
    return lines;
}

void compareLines(const char* what, const QVector<RawLine>& got, const QVector<RawLine>& expected,
                  const QString& setting)
{
    for (int i = 0; i < qMax(got.size(), expected.size()); ++i) {
        if (i < got.size() && i < expected.size() && sameLine(got.at(i), expected.at(i)))
            continue;
        mismatch(what, QStringLiteral("%1\nline %2 of %3 (expected %4)\nread     %5\nexpected %6")
                           .arg(setting)
                           .arg(i)
                           .arg(got.size())
                           .arg(expected.size())
                           .arg(i < got.size() ? lineText(got.at(i)) : QStringLiteral("(none)"),
                                i < expected.size() ? lineText(expected.at(i))
                                                    : QStringLiteral("(none)")));
    }
}

// The loader with its batches kept here instead of going to the model.
class CollectingLoader : public LoadFileThread
{
public:
    CollectingLoader()
    {
        connect(this, &LoadFileThread::progressChanged, this,
                [this](int pos) { progress.append(pos); }, Qt::DirectConnection);
    }
    QVector<LogMessage> records;
    QVector<int> batchSizes;
    QVector<int> progress;

protected:
    void handOver(QVector<LogMessage>&& batch, QStringList&&) override
    {
        batchSizes.append(batch.size());
        records += batch;
    }
};

const QString& scratchFile()
{
    static QTemporaryDir dir;
    static const QString name = dir.filePath(QStringLiteral("input.txt"));
    return name;
}

void checkReader(const BlockFile& file, const QByteArray& content, int pieceSize, int holdLimit,
                 int rangeSize)
{
    const int textStart = content.startsWith("\xef\xbb\xbf") ? 3 : 0;
    if (file.textStart() != textStart)
        mismatch("text start differs", QStringLiteral("text start %1, expected %2")
                                           .arg(file.textStart())
                                           .arg(textStart));
    const QVector<RawLine> expected = splitAtNewlines(content, textStart, holdLimit);
    const QString setting = QStringLiteral("piece %1 hold limit %2 range %3 file \"%4\"")
                                .arg(pieceSize)
                                .arg(holdLimit)
                                .arg(rangeSize)
                                .arg(QString::fromLatin1(escaped(content)));

    BlockLineReader whole(file, 0, file.size(), holdLimit, pieceSize);
    compareLines("line reader over the whole file", readAll(whole), expected, setting);

    QVector<RawLine> ranged;
    BlockLineReader reader(file, 0, 0, holdLimit, pieceSize);
    for (qint64 begin = 0; begin < file.size(); begin += rangeSize) {
        reader.setRange(begin, qMin(file.size(), begin + rangeSize));
        ranged += readAll(reader);
    }
    compareLines("line reader over ranges", ranged, expected, setting);
}

// Bytes that are no UTF-8 would be read in GB18030 on a UTF-8 system: the
// target holds the UTF-8 byte path to the stream, so it chooses UTF-8, but
// for a file with a UTF-16 or UTF-32 mark, which the mark decides (null).
QTextCodec* chosenCodec(const QByteArray& content)
{
    if (content.startsWith("\xff\xfe") || content.startsWith("\xfe\xff") ||
        content.startsWith(QByteArray("\x00\x00\xfe\xff", 4)))
        return nullptr;
    return QTextCodec::codecForName("UTF-8");
}

void checkLines(const BlockFile& file, const QString& fileName, const QByteArray& content)
{
    LogFileLines lines(file);
    QFile device(fileName);
    device.open(QIODevice::ReadOnly);
    QTextStream stream(&device);
    if (QTextCodec* codec = chosenCodec(content)) {
        stream.setCodec(codec);
        stream.setAutoDetectUnicode(false);
    }
    for (int i = 0;; ++i) {
        LineDecoder::Outcome outcome = LineDecoder::Empty;
        LogMessage msg;
        int length = -1;
        bool more = lines.next(&outcome, &msg, &length);
        // At the end of the file the two may differ by empty lines, which
        // change nothing the loader delivers: the stream drops an unfinished
        // UTF-8 sequence there, and with it a last line of nothing else that
        // the loader reads as empty; and it reads a file of a byte-order
        // mark alone as one empty line, the loader as none.
        if (more && stream.atEnd()) {
            while (more && outcome == LineDecoder::Empty && length == 0)
                more = lines.next(&outcome, &msg, &length);
        } else if (!more && !stream.atEnd()) {
            while (!stream.atEnd() && stream.readLine().isEmpty()) {
            }
        }
        if (more != !stream.atEnd())
            mismatch("loader's lines end elsewhere than the stream's",
                     QStringLiteral("line %1, loader %2 more\nfile \"%3\"")
                         .arg(i)
                         .arg(more ? QStringLiteral("has") : QStringLiteral("has no"))
                         .arg(QString::fromLatin1(escaped(content))));
        if (!more)
            return;
        const QString text = stream.readLine();
        // The hand-written reader, as the reference loader uses it: the line
        // reader's own target holds it to the regular expression form.
        LogMessage expected;
        const bool accepted = !text.isEmpty() && LogProvider().parseLine(text, &expected);
        const LineDecoder::Outcome expectedOutcome = text.isEmpty() ? LineDecoder::Empty
                                                     : accepted     ? LineDecoder::Accepted
                                                                    : LineDecoder::Rejected;
        if (outcome != expectedOutcome || length != (text.isEmpty() ? 0 : text.size()) ||
            !sameRecord(msg, expected)) {
            mismatch("loader's line differs from the stream's",
                     QStringLiteral("line %1 text \"%2\"\noutcome %3 (expected %4) length %5\n"
                                    "loaded    %6\nreference %7\nfile \"%8\"")
                         .arg(i)
                         .arg(QString::fromLatin1(escaped(text)))
                         .arg(int(outcome))
                         .arg(int(expectedOutcome))
                         .arg(length)
                         .arg(describe(msg), describe(expected),
                              QString::fromLatin1(escaped(content))));
        }
    }
}

void checkLoader(const QString& fileName, const QByteArray& content, qint64 blockSize)
{
    static const SourceFileLists lists;
    QTextCodec* codec = chosenCodec(content);
    const ReferenceLoader::Result expected =
        ReferenceLoader::load(fileName, lists.camera(), lists.board(), LineDecoder::maxLineLength,
                              codec, codec == nullptr);
    CollectingLoader loader;
    loader.fileName = fileName;
    loader.encoding = codec;
    loader.blockSize = blockSize;
    loader.start();
    loader.wait();

    const int library = expected.library == ReferenceLoader::Camera ? int(LoadFileThread::Library::Camera)
                        : expected.library == ReferenceLoader::Board
                            ? int(LoadFileThread::Library::Board)
                            : int(LoadFileThread::Library::None);
    const QString setting = QStringLiteral("block size %1 file \"%2\"")
                                .arg(blockSize)
                                .arg(QString::fromLatin1(escaped(content)));
    if (!loader.errorString().isEmpty())
        mismatch("loader cannot read the file", loader.errorString() + '\n' + setting);
    if (int(loader.library()) != library)
        mismatch("loader detects another library", QStringLiteral("library %1, expected %2\n%3")
                                                       .arg(int(loader.library()))
                                                       .arg(library)
                                                       .arg(setting));
    for (int i = 0; i < loader.batchSizes.size(); ++i) {
        const int batch = loader.batchSizes.at(i);
        const bool last = i + 1 == loader.batchSizes.size();
        if (batch < 1 || batch > LoadFileThread::batchSize ||
            (!last && batch != LoadFileThread::batchSize))
            mismatch("loader's batch has the wrong size",
                     QStringLiteral("batch %1 of %2 records\n%3").arg(i).arg(batch).arg(setting));
    }
    for (int i = 0; i < qMax(loader.records.size(), expected.records.size()); ++i) {
        if (i < loader.records.size() && i < expected.records.size() &&
            sameRecord(loader.records.at(i), expected.records.at(i)))
            continue;
        mismatch("loader's records differ from the reference loader's",
                 QStringLiteral("record %1 of %2 (expected %3)\nloaded    %4\nreference %5\n%6")
                     .arg(i)
                     .arg(loader.records.size())
                     .arg(expected.records.size())
                     .arg(i < loader.records.size() ? describe(loader.records.at(i))
                                                    : QStringLiteral("(none)"),
                          i < expected.records.size() ? describe(expected.records.at(i))
                                                      : QStringLiteral("(none)"),
                          setting));
    }
    if (loader.progress != expected.progress) {
        QStringList got, wanted;
        for (const int p : qAsConst(loader.progress))
            got << QString::number(p);
        for (const int p : expected.progress)
            wanted << QString::number(p);
        mismatch("loader's progress differs from the reference loader's",
                 QStringLiteral("progress  %1\nreference %2\n%3")
                     .arg(got.join(QLatin1Char(' ')), wanted.join(QLatin1Char(' ')), setting));
    }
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
    const uint8_t pieceByte = input.byte();
    const int pieceSize = 16 + pieceByte % 48;
    // The whole loader takes far longer than the rest (threads of its own):
    // only for half the inputs, so that the rest gets its share of runs.
    const bool wholeLoader = pieceByte & 0x80;
    const int holdLimit = input.byte();
    const int blockSize = 1 + input.byte() % 61;
    const QByteArray content = input.rest();

    const QString& fileName = scratchFile();
    {
        QFile out(fileName);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(content) != content.size())
            mismatch("cannot write the scratch file", fileName);
    }
    BlockFile file;
    file.setEncoding(chosenCodec(content));
    if (!file.open(fileName))
        mismatch("cannot open the scratch file", file.errorString());
    if (file.size() != content.size())
        mismatch("file size differs", QString::number(file.size()));

    checkReader(file, content, pieceSize, holdLimit, blockSize);
    checkLines(file, fileName, content);
    // At most 16 blocks: each block is a hand-over between the loader's
    // threads, which run at a lower priority, and ranges of every size are
    // already the reader's part above.
    if (wholeLoader)
        checkLoader(fileName, content, qMax(blockSize, content.size() / 16 + 1));
    return 0;
}
