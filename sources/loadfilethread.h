#pragma once

#include "archivereader.h"
#include "followedfile.h"
#include "logmessage.h"
#include "logprovider.h"
#include "modeldelivery.h"

#include <QHash>
#include <QStringList>
#include <QTextCodec>
#include <QThread>
#include <QVector>

#include <atomic>
#include <memory>

class BatchFeed;
class BlockFile;
class FilePass;
class LineEnds;
class UnpackedBytes;

// Loads one library log file into the program-wide log model on a worker
// thread: first decides from the first 100 lines which library wrote the file,
// then parses every line and hands the records to the model in queued batches
// of 1000. Created on the GUI thread; one object per load, never restarted.
//
// A file with a byte-order mark is read in the encoding the mark names; one
// without, in UTF-8 when its first lines are UTF-8, else in the system's
// encoding (GB18030 where that is UTF-8 too), unless an encoding is chosen.
// A UTF-8 file, or one in an encoding that decodes line by line (GB18030,
// Big5, ISO-8859-1), is split into blocks at line starts, and the blocks are parsed
// by this thread and helper threads of its own at once, straight from the
// file's bytes, at a lower priority than the GUI thread; the records still
// reach the model in file order.
// The GUI thread adds the batches in slices of a few milliseconds, so that
// the window stays responsive however far the loader is ahead; the thread
// ends only when every batch is in the model.
// A file that changes under the load is read up to the size it had when it
// was opened. A last line without its line end is a record only while the
// file keeps that size: grown or cut, the line was torn by a writer.
// Only regular files are read; a line longer than LineDecoder::maxLineLength
// characters is no record and is never held whole.
//
// The model holds at most recordLimit records, and the end of a log is where
// a failure shows: of a file with more records, only the last recordLimit
// are loaded. A file read in blocks is then read from its end: its line ends
// are counted on every core, the records kept are found from its end
// backwards, and only their lines are parsed. Any other
// file's records are counted first, and the loading pass parses those left
// out but never hands them over. Either way the model only ever receives
// records it can keep. A file too small to hold more records needs no count.
//
// Several files (mergedFileNames) become one timeline: each is opened, and
// its library detected, on its own, all are parsed at once, and their records
// are merged by time on this thread before they reach the model, each file's
// records in their file order. The record limit holds for all of them together.
//
// A compressed file or an archive (ArchiveReader::handles) is unpacked into
// memory first and its members are loaded as files are: one log opens as
// that log, several as one timeline with the other files; members in which no
// library is detected are named among unrecognisedFiles().
class LoadFileThread : public QThread, public LogProvider
{
    Q_OBJECT

public:
    // Which library a file belongs to, as decided by its first lines.
    enum class Library { None, Camera, Board };

    static constexpr int detectionLines = 100;
    static constexpr int batchSize = 1000;
    // The GUI thread adds batches for about this long at a time before it
    // turns to its other events again.
    static constexpr int deliverySliceMs = ModelDelivery::sliceMs;
    // At most this many queued batches are merged into the model together
    // when they are earlier than its last row.
    static constexpr int maxMergedBatches = ModelDelivery::maxMergedBatches;
    static constexpr qint64 defaultBlockSize = 1 << 20;
    // How far the load may run ahead of the model: batches handed over that
    // the GUI thread has not added yet, and blocks parsed that are not handed
    // over yet. A model that takes long over each batch (records out of time
    // order) holds the parse back instead of letting it fill the memory.
    static constexpr int defaultQueuedBatches = 64;
    static constexpr int defaultBlocksAhead = 16;

    explicit LoadFileThread(QObject* parent = nullptr);
    // Stops a load that is still running and waits for the worker, so that
    // closing the window during a load neither crashes nor leaves a thread behind.
    ~LoadFileThread() override;

    // Path of the file to load; set before start() and only read afterwards.
    QString fileName;
    // Further files whose records join those of fileName in one table,
    // merged by time; empty for one file. Set before start().
    QStringList mergedFileNames;
    // Bytes per block of the parallel pass; set before start(). Tests make it
    // small so that short files cross many block edges.
    qint64 blockSize = defaultBlockSize;
    // The encoding to read the file in, whatever its first bytes say; null
    // (the default) decides from them. Set before start().
    QTextCodec* encoding = nullptr;
    // The system's encoding, where a file that is no UTF-8 is read (tests
    // set another than the machine's). Set before start().
    QTextCodec* localeCodec = QTextCodec::codecForLocale();
    // The most records to load: the model's limit when the loader was made;
    // set before start().
    int recordLimit = 0;
    // The load ends at each file's last line end, so that a follower takes
    // the files on from there, a last line still being written included.
    // Set before start().
    bool forFollowing = false;
    // See defaultQueuedBatches and defaultBlocksAhead; set before start().
    int queuedBatches = defaultQueuedBatches;
    int blocksAhead = defaultBlocksAhead;
    // What a compressed file or archive may unpack to; set before start().
    ArchiveReader::Limits archiveLimits;

    // After the run: the most batches that waited for the GUI thread at
    // once, and the most blocks parsed ahead of the hand-over at once.
    int peakQueuedBatches() const { return delivery.peakQueued(); }
    int peakBlocksAhead() const { return peakAhead; }

    // After the run: the records at the start of the file that were left out
    // because the file holds more than recordLimit; for a file read from its
    // end, which never reads them, the lines left out that are not empty.
    qint64 leftOut() const { return skipped; }

    // After the run: the library detected, and why the file could not be read
    // (empty if it could).
    Library library() const { return detected; }
    QString errorString() const { return failure; }
    // After the run: the file that could not be read (fileName or one of
    // mergedFileNames), empty if every file could. With several files,
    // nothing is loaded when one of them cannot be read.
    QString failedFileName() const { return failedFile; }
    // After the run, with several files: those in which no library was
    // detected, and which so gave no records.
    QStringList unrecognisedFiles() const { return unrecognised; }
    // After the run: the encoding the file was read in (null if it could not
    // be opened).
    QTextCodec* codec() const { return usedCodec; }
    // After the run: the file was cut while it was read. The load kept the
    // records read up to the cut, without a line the cut tore.
    bool fileShrank() const { return shrank; }
    // After the run: the members of compressed files and archives that did
    // not come out whole (damaged, encrypted, refused).
    QVector<ArchiveReader::Note> archiveNotes() const { return notes; }

    // After a run forFollowing that was not stopped: where a follower takes
    // each file that gave records on, and the files it cannot follow (read
    // through a text stream, which reads past where the load ends).
    QVector<FollowedFile::Start> followStarts() const { return starts; }
    QStringList unfollowable() const { return notFollowable; }

    // What a finished load tells the window, in one value.
    struct Report
    {
        // fileName, then mergedFileNames.
        QStringList fileNames;
        // errorString(), failedFileName(), unrecognisedFiles().
        QString failure;
        QString failedFileName;
        QStringList unrecognisedFiles;
        // The encoding the files were read in; null if they could not be opened.
        QTextCodec* codec = nullptr;
        // leftOut() of recordLimit.
        qint64 leftOut = 0;
        int recordLimit = 0;
        bool fileShrank = false;
        QVector<ArchiveReader::Note> archiveNotes;
    };
    // After the run: the accessors above in one value.
    Report report() const
    {
        return {QStringList(fileName) + mergedFileNames, errorString(), failedFileName(),
                unrecognisedFiles(), codec(), leftOut(), recordLimit, fileShrank(), archiveNotes()};
    }

    // The detection rule, shared with logtool: reads at most detectionLines
    // lines of `file` from its start; the first accepted record whose source
    // file is listed decides, the camera list being consulted first.
    static Library detectLibrary(const BlockFile& file, const QStringList& cameraSourceFiles,
                                 const QStringList& boardSourceFiles);

signals:
    // Loading progress in percent, sent from the worker thread after an accepted
    // line whenever the value differs from the last one sent. A compressed
    // file or archive counts its unpacking from 0 to 100 first.
    void progressChanged(int pos);

protected:
    void run() override;
    // The loading pass: every accepted record gets `fromCamera`; with
    // `overLimit` (more lines than recordLimit) only the last recordLimit
    // records are kept.
    void loadFile(bool fromCamera, bool overLimit);
    // Gives one batch to the model: the GUI thread adds the batches in their
    // order (addLogMessagesWithBoards), in slices of deliverySliceMs between
    // its other events. boardNames: the batch's board names (boardNameOf) in
    // record order, each at its first record in the file (after a clear of the
    // model: since the clear). Called in file order; never waits.
    virtual void handOver(QVector<LogMessage>&& batch, QStringList&& boardNames);
    // Called on the worker thread once the file is open, before anything of
    // it is read. Does nothing here; tests change the file at this point.
    virtual void fileOpened() {}

private:
    // Until the GUI thread has added every batch handed over, or the load is stopped.
    void waitForDelivery();
    // A pass through `source` with this load's block size and bound ahead.
    FilePass passThrough(const BlockFile& source);
    // The loading pass of several files.
    void loadMerged(const QStringList& names);
    // `names` with every compressed file or archive among them replaced by
    // its members, unpacked into memory; empty when one cannot be read (the
    // reason then in failure and the name in failedFile).
    QStringList unpackArchives(const QStringList& names);
    // `name` opened in the chosen encoding; null when it cannot be read, the
    // reason then in failure and the name in failedFile.
    std::unique_ptr<BlockFile> openFile(const QString& name);
    // Notes where a follower takes `source` on, when the load is for following.
    void noteFollowStart(const QString& name, const BlockFile& source, bool fromCamera);
    // Collects records into batches for handOver and sends the progress
    // against `size` bytes.
    BatchFeed modelFeed(qint64 size);

    std::unique_ptr<BlockFile> file;  // open during run()
    // The unpacked members not opened yet, by the names unpackArchives gave
    // them (an archive chosen twice gives each name twice).
    QMultiHash<QString, std::shared_ptr<const UnpackedBytes>> unpacked;
    QVector<ArchiveReader::Note> notes;
    // The lines of a file that may hold more records than the load keeps,
    // counted during run().
    std::unique_ptr<LineEnds> lineEnds;
    ModelDelivery delivery;
    // The model's clearCount() since which the names of the batch being
    // handed over leave out repeats.
    quint64 handedNamesSince = 0;
    Library detected = Library::None;
    QString failure;
    QString failedFile;
    QStringList unrecognised;
    QVector<FollowedFile::Start> starts;
    QStringList notFollowable;
    QTextCodec* usedCodec = nullptr;
    qint64 skipped = 0;
    bool shrank = false;
    std::atomic<int> peakAhead{0};
};
