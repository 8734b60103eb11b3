#pragma once

#include "boardcolors.h"
#include "logmatch.h"
#include "logmessage.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QDateTime>
#include <QMap>
#include <QModelIndexList>
#include <QPair>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <limits>
#include <set>

class ArchiveWriter;
class RecordMarks;
class SaveLogThread;

// All records of both libraries in one vector kept in time order, shown as a
// table. Changed only on the GUI thread; worker threads read `logs` under the
// read side of logLock().
class LogModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int maxRecords = 1800000;
    // A clear of this many records or more leaves freeing them to a thread
    // of its own; fewer are freed at once, in a few milliseconds.
    static constexpr int backgroundClearFrom = 65536;

    // The table's columns; FromCameraColumn shows the library, hidden unless
    // chosen, as are the two time-span columns after it.
    enum Column {
        TypeColumn,        // type name
        ThreadColumn,      // thread number, empty when the record has none
        TimeColumn,        // time stamp text; its value is the time code
        MessageColumn,     // message text
        SourceFileColumn,  // source file
        LineColumn,        // line number, empty when the record has none
        FromCameraColumn,  // library name ("ZelkC", "ZelkBoard"); its value is fromCamera
        IntervalColumn,    // time since the row before, in the table that shows it
        RelativeColumn,    // time since the time base, empty without one
        ColumnCount
    };
    // The role of the values behind the time and library columns.
    static constexpr int valueRole = Qt::UserRole + 1;

    explicit LogModel(QObject* parent = nullptr);
    // Waits for the saves still writing: they read this model and its lock.
    ~LogModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The most records the model holds: a batch that would pass it clears
    // the model first. maxRecords, unless lowered (tests reach it cheaply).
    int recordLimit() const { return limit; }
    void setRecordLimit(int records);

    // Where a clear at the limit archives the records it removes, on a
    // thread of its own (ArchiveWriter); empty: they are not archived.
    QString archiveFolder() const { return archiveTo; }
    void setArchiveFolder(const QString& folder);
    // What makes room on the disk for each archive, on the archive's own
    // thread (ArchiveWriter::Room); empty: nothing does.
    using ArchiveRoom = std::function<void(qint64 bytesAhead, const QStringList& files)>;
    void setArchiveRoom(ArchiveRoom keeper) { archiveRoom = std::move(keeper); }

    // Whether the model holds records that are nowhere on disk: records came
    // in since the last clear, and no save of all records that began after
    // the last of them came in has succeeded, nor were they marked kept.
    bool holdsUnsavedRecords() const;
    // The records held now are on disk already (they came from a file).
    void markKept();
    // Counts the changes of the records (batches and clears). A save of all
    // records that began at a count has written them, and ended well, once
    // keptThrough(count) holds.
    quint64 changeCount() const { return changeSerial; }
    bool keptThrough(quint64 count) const { return keptSerial >= count; }

    // The record the relative-time column counts from. It is held by its
    // time, not its row, so records put in before it leave it where it is.
    // A clear of the records clears it.
    void setTimeBase(const LogMessage& record);
    void clearTimeBase();
    bool hasTimeBase() const { return timeBaseSet; }
    quint64 timeBase() const { return timeBaseCode; }
    // The text of IntervalColumn for a record shown after another one.
    static QString intervalText(const LogMessage& previous, const LogMessage& record);

    // The marked records; their rows follow the records as rows come in
    // among them, and a clear removes them all.
    RecordMarks* marks() const { return recordMarks; }

    // Sorted keys of the board colours.
    QStringList boardNames() const;
    const QMap<QString, QColor>& boardColorMap() const { return boardColors.map(); }
    QList<int> threadIds() const;
    // The time code of the last row; only while the model holds records.
    quint64 lastRowTimeCode() const { return logs.constLast().timeCode; }
    // Times of the first and the latest record; both invalid while empty.
    QPair<QDateTime, QDateTime> timeRange() const;
    // Times of the earliest and the latest record whose time is a real date
    // (isValidTimeCode); both invalid while there is none.
    QPair<QDateTime, QDateTime> validTimeRange() const;
    // Records whose time is no real date, left out of validTimeRange().
    qint64 invalidTimeCount() const { return invalidTimes; }
    void typeCounts(qint64& info, qint64& warning, qint64& error) const;

    // Direct read access for code that holds logLock() or runs on the GUI thread.
    const QVector<LogMessage>& messages() const { return logs; }
    // The first row of the part of messages() that is in time order: every
    // row from it on is no earlier than the one before it. Rows before it
    // came in batches appended as they were and may be in any order.
    int timeOrderedFrom() const { return std::min(lastDescent, int(logs.size())); }
    // Background colour of an info row, or an invalid colour.
    QColor boardColorOf(const QString& message) const;

    // Saves, whether of all records or of a filter result, are followed here
    // (GUI thread). trackSave takes a save whose targets are open: from then
    // on they count as busy, its report is passed on as saveFinished, and the
    // thread object is deleted when it has ended.
    void trackSave(SaveLogThread* save);
    // False, with errorStr naming the file, when a save is writing (or about
    // to write) one of the files.
    bool checkSaveTargets(const QStringList& fileNames, QString& errorStr) const;
    // Waits until every save and archive has ended. The window calls it
    // before it goes, so that no file is cut off at exit.
    void waitForSaves();

    // Lets a reader copy the records piece by piece, releasing logLock() in
    // between so that batches never wait long: every change of existing rows
    // lowers `firstChanged` of each registered mark to the first row it
    // touched (0 for a clear); appended rows change nothing before them. The
    // GUI thread registers and removes marks and writes them under the write
    // side of logLock(); the reader reads and resets its mark under the read
    // side.
    struct ChangeMark
    {
        int firstChanged = std::numeric_limits<int>::max();
    };
    void addChangeMark(ChangeMark* mark);
    void removeChangeMark(ChangeMark* mark);

    // Until the records and board names of the last clear are destroyed (see clear()). Any
    // thread: a loader calls it before it starts, so that it does not
    // allocate its records against the frees of that destruction.
    void waitForRetiredRecords() const;

    // addLogMessages for a caller that has already looked for board names
    // (boardNameOf), so the messages are not searched again here. boardNames,
    // in record order, must hold each name at least at its first record in
    // the stream of batches; later repeats may be left out, as the model only
    // takes note of names it has not seen.
    // The names may also leave out the repeats of many batches: they hold
    // each name at its first record since the model's clearCount() was
    // `namesSince`. A batch made before a later clear is searched instead, as
    // the clear forgot the names its list leaves out.
    void addLogMessagesWithBoards(QVector<LogMessage> msgs, const QStringList& boardNames,
                                  quint64 namesSince);
    // The same with names that a loader prepared (BoardColors::prepare) on
    // its own thread.
    void addLogMessagesWithBoards(QVector<LogMessage> msgs,
                                  const QVector<BoardColors::Name>& boardNames, quint64 namesSince);
    // Clears so far that emptied the model; any thread.
    quint64 clearCount() const { return clears.load(std::memory_order_acquire); }

public slots:
    void addLogMessages(QVector<LogMessage> msgs);
    // Empties the model at once; the records' memory is freed by a thread
    // of its own afterwards.
    void clear();
    // Message cells (column 3) of the records whose message contains str, in
    // row order. Runs on a pool thread under the read side of logLock() and
    // reports progress (0 to 99, at most about a hundred steps).
    QModelIndexList matchStr(QString str, LogMatchFlags flags);
    // matchStr, also finding the keyword in the source-file names when
    // withSourceFile (the tables show that column).
    QModelIndexList matchRecords(const QString& str, LogMatchFlags flags, bool withSourceFile);
    // Starts saving every record: the camera library's into the chosen name's
    // "-Camera.txt" file, the grabber's into its "-Grabber.txt" file. True
    // means started; the end comes as saveFinished. On false errorStr holds
    // the message to show, and no file has changed.
    bool dumpToFile(QString fileName, QString& errorStr);

signals:
    // After every non-empty batch, and after a clear zeroed the counters.
    void logCountChange();
    // At the end of a clear that removed records.
    void logCleared();
    // The time base was set, moved or cleared.
    void timeBaseChanged();
    // Around a search or a save; emitted from worker threads.
    void progressStart();
    void progressChange(int val);
    void progressFinish();
    // A save has ended: its files are complete (ok), or error names the file
    // that could not be written and the reason.
    void saveFinished(bool ok, QString error);
    // Just before saveFinished of a save that succeeded: the files it wrote.
    void filesSaved(const QStringList& files);
    // A batch found the model at its limit and cleared it. archiveFolder:
    // where the removed records are being archived; empty when they are not.
    void limitReached(int limit, QString archiveFolder);
    // The archive of a clear at the limit has ended: the files written (ok),
    // or the message to show.
    void archiveFinished(bool ok, QString error, QStringList files);

private:
    // boardNames: as for addLogMessagesWithBoards, or null to search the
    // messages; they are searched too if the model was cleared since namesSince.
    // Names: QStringList or QVector<BoardColors::Name>.
    template <typename Names>
    void addBatch(QVector<LogMessage>& msgs, const Names* boardNames, quint64 namesSince);
    // Under the write side of logLock(): rows from `row` on change now.
    void noteChangeFrom(int row);
    void appendRecords(QVector<LogMessage>& msgs);
    // taken: null to destroy the records, else where they go instead.
    void clearRecords(QVector<LogMessage>* taken);
    // The clear of a batch that would pass the limit: the records go to an
    // archive first when a folder is set.
    void clearAtLimit();
    // Under the write side of logLock(): empties `logs` at once. The records
    // go to `taken` if given (the vector itself, from backgroundClearFrom
    // records on), else their destruction is left to a thread of their own
    // from backgroundClearFrom records on.
    void retireRecords(QVector<LogMessage>* taken);
    // Under the write side of logLock(): puts a batch into `logs` and
    // announces the rows it adds (see addLogMessages).
    void mergeBatch(QVector<LogMessage>& msgs);
    // The batch, in time order, merged into the records after row k, which
    // are in time order themselves: each run of the batch that lands
    // between the same two records is announced as one insertion.
    void insertRuns(int k, QVector<LogMessage>& batch);
    // The records after row k taken away, merged with the batch and put
    // back: for a tail that is not in time order.
    void replaceTail(int k, QVector<LogMessage>& batch);
    // Moves the records [first, last) into `logs` at `row`.
    void insertRecords(int row, LogMessage* first, LogMessage* last);

    qint64 infoCount = 0;
    qint64 warningCount = 0;
    qint64 errorCount = 0;
    quint64 firstTime = 0;
    quint64 lastTime = 0;
    quint64 validFirstTime = 0;
    quint64 validLastTime = 0;
    qint64 invalidTimes = 0;
    std::set<qint32> threadSet;
    QSet<qint32> knownThreads;  // threadSet for quick membership tests
    BoardColors boardColors;
    std::atomic<quint64> clears{0};  // written on the GUI thread only
    QVector<LogMessage> logs;
    // A row at or before which the last record earlier than its predecessor
    // stands (0: none), so the records from this row on are in time order.
    int lastDescent = 0;
    // The vector the last clear gave up, with room for maxRecords: its
    // records are destroyed by `retiring`, and the next clear takes it back,
    // empty, as `logs`. The GUI thread touches it only after waiting for
    // `retiring`, whose destructor waits as well.
    QVector<LogMessage> retired;
    mutable std::mutex retiringLock;
    std::shared_future<void> retiring;  // under retiringLock
    QVector<QPointer<SaveLogThread>> saves;
    QVector<QPointer<ArchiveWriter>> archives;
    int limit = maxRecords;
    QString archiveTo;
    ArchiveRoom archiveRoom;
    // Counts the changes of the records (batches and clears); keptSerial
    // is the last one whose records are known to be on disk.
    quint64 changeSerial = 0;
    quint64 keptSerial = 0;
    QVector<ChangeMark*> changeMarks;
    bool timeBaseSet = false;
    quint64 timeBaseCode = 0;
    RecordMarks* recordMarks = nullptr;
};

// The program-wide model, created on first call; null after program exit.
LogModel* logModel();
// The program-wide lock guarding the model's records.
QReadWriteLock* logLock();
