/*
 * Loading takes two passes over the same file. The first looks for a record whose source file is
 * in one of the two lists, which settles the library; without one, the second pass is not made.
 * The second collects the records, marks each with that library and notes the progress values.
 * Both read through readLine, so overlong lines drop out alike.
 */
#include "referenceloader.h"

#include "logprovider.h"

#include <QFile>
#include <QTextCodec>
#include <QTextStream>

namespace {

// One line into *line; false for a line longer than maxLength, which is then
// read up to its end in pieces (a piece shorter than asked for ended at the
// line end). A limit of maxLength + 2 characters lets a line of maxLength
// characters through with the "\r" of its line end.
bool readLine(QTextStream& in, QString* line, int maxLength)
{
    in.readLineInto(line, maxLength + 2);
    if (line->size() <= maxLength)
        return true;
    // A size of maxLength + 1 means the line end was already met; reading on then would swallow
    // the next line.
    if (line->size() == maxLength + 2) {
        const int piece = 4096;
        QString rest;
        while (in.readLineInto(&rest, piece) && rest.size() == piece) {
        }
    }
    line->clear();
    return false;
}

}  // namespace

ReferenceLoader::Result ReferenceLoader::load(const QString& fileName,
                                              const QStringList& cameraSourceFiles,
                                              const QStringList& boardSourceFiles,
                                              int maxLineLength, QTextCodec* codec,
                                              bool markDecides)
{
    // Both passes share this setup, so they decode the file into the same lines.
    const auto setUp = [codec, markDecides](QTextStream& in) {
        if (codec)
            in.setCodec(codec);
        in.setAutoDetectUnicode(markDecides);
    };
    Result result;
    const LogProvider reader;
    QString line;
    {
        QFile file(fileName);
        file.open(QIODevice::ReadOnly);
        QTextStream in(&file);
        setUp(in);
        // Lines that are skipped count towards the 100 too.
        for (int read = 0; read < 100 && !in.atEnd() && result.library == None; ++read) {
            if (!readLine(in, &line, maxLineLength) || line.isEmpty())
                continue;
            LogMessage msg;
            if (!reader.parseLine(line, &msg))
                continue;
            // The camera list is asked first, so a name in both lists means Camera.
            if (cameraSourceFiles.contains(msg.sourceFile, Qt::CaseSensitive))
                result.library = Camera;
            else if (boardSourceFiles.contains(msg.sourceFile, Qt::CaseSensitive))
                result.library = Board;
        }
    }
    if (result.library == None)
        return result;

    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    const qint64 fileSize = file.size();
    QTextStream in(&file);
    setUp(in);
    qint64 charCount = 0;
    int lastPos = -1;
    while (!in.atEnd()) {
        if (!readLine(in, &line, maxLineLength) || line.isEmpty())
            continue;
        // Lines that fail to parse count as well, but line ends and overlong lines do not, so the
        // last value can stay below 100.
        charCount += line.size();
        LogMessage msg;
        if (!reader.parseLine(line, &msg))
            continue;
        msg.fromCamera = result.library == Camera;
        result.records.append(msg);
        const double percent = fileSize > 0 ? double(charCount) / double(fileSize) * 100.0 : 0;
        const int pos = percent < 100.0 ? int(percent) : 100;
        // A value is noted only when the whole percentage changes: 12.1 and 12.9 give one 12.
        // Starting from -1 lets a first 0 through.
        if (pos != lastPos) {
            lastPos = pos;
            result.progress.append(pos);
        }
    }
    return result;
}
