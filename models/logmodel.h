#pragma once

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

#include <future>
#include <mutex>
#include <limits>
#include <set>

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

    // The table's columns; FromCameraColumn is never shown.
    enum Column {
        TypeColumn,        // type name
        ThreadColumn,      // thread number, empty when the record has none
        TimeColumn,        // time stamp text; its value is the time code
        MessageColumn,     // message text
        SourceFileColumn,  // source file
        LineColumn,        // line number, empty when the record has none
        FromCameraColumn,  // no display; its value is fromCamera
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

    // Sorted keys of the board colours.
    QStringList boardNames() const;
    const QMap<QString, QColor>& boardColorMap() const { return boardColors; }
    QList<int> threadIds() const;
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
    // Waits until every save has ended. The window calls it before it goes,
    // so that no save is cut off at exit.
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

    // Until the records of the last clear are destroyed (see clear()). Any
    // thread: a loader calls it before it starts, so that it does not
    // allocate its records against the frees of that destruction.
    void waitForRetiredRecords() const;

    // addLogMessages for a caller that has already looked for board names
    // (boardNameOf), so the messages are not searched again here. boardNames,
    // in record order, must hold each name at least at its first record in
    // the stream of batches; later repeats may be left out, as the model only
    // takes note of names it has not seen.
    void addLogMessagesWithBoards(QVector<LogMessage> msgs, const QStringList& boardNames);

public slots:
    void addLogMessages(QVector<LogMessage> msgs);
    // Empties the model at once; the records' memory is freed by a thread
    // of its own afterwards.
    void clear();
    // Message cells (column 3) of the records whose message contains str, in
    // row order. Runs on a pool thread under the read side of logLock() and
    // reports progress (0 to 99, at most about a hundred steps).
    QModelIndexList matchStr(QString str, LogMatchFlags flags);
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
    // Around a search or a save; emitted from worker threads.
    void progressStart();
    void progressChange(int val);
    void progressFinish();
    // A save has ended: its files are complete (ok), or error names the file
    // that could not be written and the reason.
    void saveFinished(bool ok, QString error);

private:
    // boardNames: as for addLogMessagesWithBoards, or null to search the messages.
    void addBatch(QVector<LogMessage>& msgs, const QStringList* boardNames);
    void noteBoard(const QString& name);
    // Under the write side of logLock(): rows from `row` on change now.
    void noteChangeFrom(int row);
    void appendRecords(QVector<LogMessage>& msgs);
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
    // Under the write side of logLock(): empties `logs` at once and leaves
    // the destruction of its records to a thread of their own, from
    // backgroundClearFrom records on.
    void retireRecords();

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
    QMap<QString, QColor> boardColors;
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
    // The keys of boardColors by their lower-case form, for the
    // case-insensitive background search (several keys may share one form),
    // and the lengths the keys come in, ascending.
    QHash<QString, QStringList> keysByFolded;
    QVector<int> keyLengths;
    QVector<QPointer<SaveLogThread>> saves;
    QVector<ChangeMark*> changeMarks;
};

// The program-wide model, created on first call; null after program exit.
LogModel* logModel();
// The program-wide lock guarding the model's records.
QReadWriteLock* logLock();
