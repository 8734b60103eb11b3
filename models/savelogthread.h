#pragma once

#include "logmessage.h"
#include "logmodel.h"

#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <memory>

class BackgroundSync;
class QFile;
class RecordCopy;
class QTextCodec;

// Writes records to text files in the log line form, in the system's 8-bit
// encoding, on a thread of its own. The records are a copy taken under the
// read side of logLock(), so the model is free again before the first line is
// formatted and a batch never waits for the disk. Lines are formatted in
// blocks by this thread and helpers on the global pool and written in order.
//
// Use on the GUI thread: construct, openTargets(), for the selected records
// setRecords(), then start(). Progress goes out on the log model; the end
// through saveFinished.
class SaveLogThread : public QThread
{
    Q_OBJECT

public:
    enum class Mode {
        // Every record of the log model, read when the thread starts: the
        // camera library's into the "-Camera.txt" file, the grabber's into
        // the "-Grabber.txt" file.
        AllRecords,
        // The records given by setRecords, in order, into the chosen file;
        // none given means an empty file.
        SelectedRecords,
        // The records given by setRecords, in order, split by library into
        // the two files as AllRecords does: a file that reads back as one
        // library cannot hold both.
        SelectedByLibrary,
    };

    // fileName: the name the user chose.
    SaveLogThread(Mode mode, const QString& fileName, QObject* parent);
    // Waits for a running save: a file is never left half written.
    ~SaveLogThread() override;

    // The chosen name up to the first ".txt" of its file-name part (or the
    // whole name) followed by "-Camera.txt" or "-Grabber.txt".
    static QString cameraFileName(const QString& fileName);
    static QString grabberFileName(const QString& fileName);
    // The files this save writes: the two library files, or the chosen file.
    QStringList targets() const;
    // A file name as compared between saves: the same file gives the same key.
    static QString targetKey(const QString& fileName);

    // Opens the targets for writing, emptying them. The two library files are
    // both checked before either is touched, and a file made by a failed check
    // is removed again. On failure errorStr names the file and the system's
    // reason, and nothing has changed.
    bool openTargets(QString& errorStr);
    void setRecords(QVector<LogMessage> records);
    // Until the targets are complete and closed (also before start()).
    bool isWriting() const { return !targetsClosed.load(std::memory_order_acquire); }
    // QThread::wait(), with everything the run did visible afterwards.
    bool waitForEnd();

    // Records formatted and written as one block: about a megabyte of text.
    static constexpr int blockSize = 8192;
    // Records copied from the model under one hold of the read lock: a few
    // milliseconds at most for a batch to wait.
    static constexpr int snapshotPiece = 65536;
    // Records formatted straight from the model under one hold of the read
    // lock: a block for each of two cores, a millisecond or two.
    static constexpr int formatPiece = 2 * blockSize;

    // Where the model notes its changes while the records are copied.
    LogModel::ChangeMark* changeMark() { return &changes; }

signals:
    // From the worker, once the targets are closed: ok, or the file that could
    // not be written or closed and the reason.
    void saveFinished(bool ok, QString error);

protected:
    void run() override;

private:
    RecordCopy takeSnapshot();
    // Formats the model's records piece by piece under the read lock and
    // writes each piece after letting go of it. Rows a batch or a clear
    // changes after they were written are written again, the files first cut
    // back to the block before them: the files end up holding the model as it
    // was when the last piece was taken. Only for files that can be cut.
    bool writeModel(BackgroundSync& sync, QString& error);
    // Cuts the files back to `sizes` bytes.
    bool cutFiles(const qint64* sizes, QString& error);
    // Formats and writes data[0, n); lets go of each record's strings once written into a block.
    bool writeRecords(LogMessage* data, int n, BackgroundSync& sync, QString& error);
    bool writeBlock(const QByteArray* texts, BackgroundSync& sync, QString& error);
    void reportProgress(int from, int to, int count);
    // reportProgress for a pass that may go over rows again: each value once.
    void reportProgressOnce(int from, int to, int count);

    const Mode saveMode;
    const QString chosenName;
    LogModel* const model;
    QTextCodec* const codec;
    QVector<LogMessage> selected;
    // One file for SelectedRecords; camera then grabber file otherwise.
    std::unique_ptr<QFile> files[2];
    // Regular files, opened for appending and emptied by the worker.
    bool emptyFirst[2] = {false, false};
    int progressReported = 0;  // rows whose progress went out
    std::atomic<bool> targetsClosed{false};
    std::atomic<bool> runEnded{false};
    LogModel::ChangeMark changes;
};
