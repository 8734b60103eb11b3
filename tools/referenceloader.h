#pragma once

#include "logmessage.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QTextCodec;

// The file loader in its first, straightforward form: the file read twice
// through a QTextStream, line by line, each line given to
// LogProvider::parseLine. The loader reads files from their bytes, in
// parallel blocks; this stays as the oracle it is compared with.
class ReferenceLoader
{
public:
    enum Library { None, Camera, Board };

    struct Result
    {
        Library library = None;
        QVector<LogMessage> records;  // in file order
        QVector<int> progress;        // every value the loader sends, in order
    };

    // A line longer than `maxLineLength` characters (UTF-16 code units,
    // without its line end) is no record, and counts as a line.
    // codec: the stream's encoding, with its detection of a byte-order mark
    // unless `markDecides` is false; null: the stream's default (the
    // system's encoding, a mark deciding).
    static Result load(const QString& fileName, const QStringList& cameraSourceFiles,
                       const QStringList& boardSourceFiles, int maxLineLength,
                       QTextCodec* codec = nullptr, bool markDecides = true);
};
