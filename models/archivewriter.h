#pragma once

#include "logmessage.h"

#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <functional>

// Writes records that had to leave the log model into an archive folder, on a
// thread of its own and at a priority below the GUI thread's: one file per
// library, "<time>-Camera.txt" and "<time>-Grabber.txt", in the line form and
// encoding of a save, <time> being the time of the first record. The records
// are taken over, not copied, and their memory is given back as they are
// written; the vector itself goes when the thread ends.
class ArchiveWriter : public QThread
{
    Q_OBJECT

public:
    // Makes room on the disk for an archive: called on the writer's thread
    // with the files of this archive once they are created (bytesAhead: about
    // what is still to be written into them) and again when they are closed
    // (bytesAhead 0). Whatever it deletes, it must leave those files alone.
    using Room = std::function<void(qint64 bytesAhead, const QStringList& files)>;

    ArchiveWriter(QVector<LogMessage> records, const QString& folder, QObject* parent = nullptr);
    // Waits for the writing: an archive is never left half written.
    ~ArchiveWriter() override;

    // "yyyyMMdd-hhmmss.zzzzzz" of a time code, the name the files of an
    // archive start with.
    static QString baseName(quint64 timeCode);

    // Until the files are complete and closed (also before start()).
    bool isWriting() const { return !ended.load(std::memory_order_acquire); }
    // QThread::wait(), with everything the run did visible afterwards.
    bool waitForEnd();
    // Before start().
    void setRoom(Room keeper) { room = std::move(keeper); }

signals:
    // From the worker once the files are closed: the files written (ok), or
    // the message to show (the file that failed and the system's reason).
    void archived(bool ok, QString error, QStringList files);

protected:
    void run() override;

private:
    bool write(QStringList& files, QString& error);

    QVector<LogMessage> records;
    const QString folder;
    Room room;
    std::atomic<bool> ended{false};
};
