#pragma once

#include "recordmarks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

class LogModel;

// Marks and notes kept on disk beyond the session, one JSON file per set of
// log files opened together. A set is known by its files' identity: path,
// size, modification time and a hash of the first and last 64 KiB; marks
// kept for a set come back only while every file is as it was. A mark is
// kept with its record's time, library and message, so it finds its record
// again even where the rows came out differently.
class MarkStore
{
public:
    struct FileId
    {
        QString path;  // absolute
        qint64 size = 0;
        qint64 modified = 0;  // ms since the epoch, UTC
        QByteArray hash;      // hex SHA-1 of the first and the last 64 KiB
        bool operator==(const FileId& other) const;
    };
    struct KeptMark
    {
        int row = -1;  // where the record stood; a hint
        quint64 timeCode = 0;
        bool fromCamera = true;
        QString message;
        QString note;
    };
    enum class Found {
        None,     // nothing kept for these files
        Kept,     // kept for these files as they are now
        Changed,  // kept, but a file changed since
        Broken,   // kept, but the file cannot be read
    };

    // folder: where the files go, made when the first is written.
    explicit MarkStore(const QString& folder);
    QString folder() const { return dir; }

    // The identity of each file, in the order given; a file that cannot be
    // read gets an empty hash.
    static QVector<FileId> identify(const QStringList& files);
    // The store's file for a set of files, whatever their order.
    QString fileFor(const QStringList& files) const;

    // The model's marks with their records.
    static QVector<KeptMark> snapshot(const LogModel& model);
    // The rows of the records the kept marks were on; marks whose record is
    // not among the model's are left out and counted in `missing`.
    static std::vector<RecordMarks::Mark> locate(const LogModel& model,
                                                 const QVector<KeptMark>& kept, int* missing);

    // Writes the marks for the files (an empty list removes the set's file).
    bool save(const QVector<FileId>& files, const QVector<KeptMark>& marks, QString& error) const;
    // What is kept for the files, as they are now (ids from identify()).
    Found load(const QVector<FileId>& files, QVector<KeptMark>* marks) const;

    // The marks alone, in a file of their own (a live session's journal).
    static bool writeMarks(const QString& path, const QVector<FileId>& files,
                           const QVector<KeptMark>& marks, QString& error);
    static bool readMarks(const QString& path, QVector<FileId>* files, QVector<KeptMark>* marks);

private:
    QString dir;
};
