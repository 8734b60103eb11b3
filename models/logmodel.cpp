#include "logmodel.h"

#include "archivewriter.h"
#include "hugepages.h"
#include "keywordmatcher.h"
#include "logfilter.h"
#include "loglibrary.h"
#include "logprovider.h"
#include "parallelblocks.h"
#include "recordmarks.h"
#include "savelogthread.h"
#include "timecode.h"

#include <QDateTime>
#include <QDir>
#include <QGlobalStatic>
#include <QReadLocker>
#include <QWriteLocker>

#include <algorithm>
#include <bitset>
#include <iterator>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_GLOBAL_STATIC(LogModel, theLogModel)
Q_GLOBAL_STATIC(QReadWriteLock, theLogLock)

LogModel* logModel()
{
    return theLogModel();
}

QReadWriteLock* logLock()
{
    return theLogLock();
}

LogModel::LogModel(QObject* parent)
    : QAbstractTableModel(parent), recordMarks(new RecordMarks(this))
{
    recordMarks->setRecords(&logs);
    // Program-wide objects go in the reverse order of their making: the lock,
    // made first, stays until the model and the saves it waits for are gone.
    logLock();
    registerLogMessageTypes();
    registerLogMatchTypes();
    qRegisterMetaType<LogFilter>("LogFilter");
    // Room for the whole limit at once: the vector never moves its records to
    // grow, and pages are only committed as records arrive.
    logs.reserve(maxRecords);
    HugePages::advise(logs.constData(), size_t(logs.capacity()) * sizeof(LogMessage));
#ifdef __GLIBC__
    // A full model holds some 400 MB of message text in small strings, made
    // by the loader's threads. Left alone, the allocator grows each thread's
    // heap a page range at a time, with a system call and fresh pages for
    // every step, and gives the memory back as soon as a clear frees it;
    // a generous pad lets a heap grow in large steps and keeps that much
    // of it for the next load.
    mallopt(M_TOP_PAD, 64 << 20);
    // Without the allocator's fast bins: a clear frees every string, and the
    // shorter ones sat in fast bins that each later free of a merged block
    // swept again, which tripled the time of a clear.
    mallopt(M_MXFAST, 0);
#endif
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(uint(QDateTime::currentSecsSinceEpoch()));
    QT_WARNING_POP
}

LogModel::~LogModel()
{
    waitForSaves();
}

int LogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : logs.size();
}

int LogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= logs.size())
        return QVariant();
    const LogMessage& msg = logs.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TypeColumn:
            return typeNames.value(msg.type);
        case ThreadColumn:
            return msg.threadId == -1 ? QVariant() : QVariant(int(msg.threadId));
        case TimeColumn:
            return timeCodeToText(msg.timeCode);
        case MessageColumn:
            return msg.message;
        case SourceFileColumn:
            return msg.sourceFile;
        case LineColumn:
            return msg.lineNumber == -1 ? QVariant() : QVariant(int(msg.lineNumber));
        case FromCameraColumn: {
            static const QString camera = LogLibrary::nameOf(true);
            static const QString board = LogLibrary::nameOf(false);
            return msg.fromCamera ? camera : board;
        }
        case IntervalColumn:
            // The first row has nothing before it to count from.
            return index.row() == 0 ? QVariant() : intervalText(logs.at(index.row() - 1), msg);
        case RelativeColumn: {
            if (!timeBaseSet)
                return QVariant();
            const QString text = timeCodeSpanText(timeBaseCode, msg.timeCode);
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        default:
            return QVariant();
        }
    case valueRole:
        if (index.column() == TimeColumn)
            return QVariant::fromValue<quint64>(msg.timeCode);
        if (index.column() == FromCameraColumn)
            return msg.fromCamera;
        return QVariant();
    case Qt::BackgroundRole: {
        static const QColor errorColor(QStringLiteral("#bbff1111"));
        static const QColor warningColor(QStringLiteral("#bbffff11"));
        if (msg.type == 2)
            return errorColor;
        if (msg.type == 1)
            return warningColor;
        const QColor color = boardColorOf(msg.message);
        return color.isValid() ? QVariant(color) : QVariant();
    }
    default:
        return QVariant();
    }
}

QColor LogModel::boardColorOf(const QString& message) const
{
    return boardColors.colorOf(message);
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section;
    if (section >= 0 && section < columnNames.size())
        return tr(columnNames.at(section).toUtf8().constData());
    switch (section) {
    case FromCameraColumn:
        return tr("来源");
    case IntervalColumn:
        return tr("间隔");
    case RelativeColumn:
        return tr("相对时间");
    default:
        return QVariant();
    }
}

QString LogModel::intervalText(const LogMessage& previous, const LogMessage& record)
{
    return timeCodeSpanText(previous.timeCode, record.timeCode);
}

void LogModel::setTimeBase(const LogMessage& record)
{
    timeBaseSet = true;
    timeBaseCode = record.timeCode;
    if (!logs.isEmpty())
        emit dataChanged(index(0, RelativeColumn), index(logs.size() - 1, RelativeColumn),
                         {Qt::DisplayRole});
    emit timeBaseChanged();
}

void LogModel::clearTimeBase()
{
    if (!timeBaseSet)
        return;
    timeBaseSet = false;
    timeBaseCode = 0;
    if (!logs.isEmpty())
        emit dataChanged(index(0, RelativeColumn), index(logs.size() - 1, RelativeColumn),
                         {Qt::DisplayRole});
    emit timeBaseChanged();
}

QStringList LogModel::boardNames() const
{
    return boardColors.names();
}

QList<int> LogModel::threadIds() const
{
    QList<int> ids;
    ids.reserve(int(threadSet.size()));
    for (const qint32 id : threadSet)
        ids.append(id);
    return ids;
}

QPair<QDateTime, QDateTime> LogModel::timeRange() const
{
    if (logs.isEmpty())
        return {};
    return {timeCodeToDateTime(firstTime), timeCodeToDateTime(lastTime)};
}

QPair<QDateTime, QDateTime> LogModel::validTimeRange() const
{
    if (validLastTime == 0)
        return {};
    return {timeCodeToDateTime(validFirstTime), timeCodeToDateTime(validLastTime)};
}

void LogModel::typeCounts(qint64& info, qint64& warning, qint64& error) const
{
    info = infoCount;
    warning = warningCount;
    error = errorCount;
}

void LogModel::appendRecords(QVector<LogMessage>& msgs)
{
    // Element by element: appending a whole vector to an empty one would adopt
    // the batch's storage and give up the reserved room. A batch that nobody
    // else holds (the sources hand theirs over by moving) gives up its strings
    // without touching their reference counts.
    if (msgs.isDetached()) {
        for (LogMessage& msg : msgs)
            logs.append(std::move(msg));
    } else {
        for (const LogMessage& msg : qAsConst(msgs))
            logs.append(msg);
    }
}

void LogModel::addLogMessages(QVector<LogMessage> msgs)
{
    addBatch(msgs, static_cast<const QStringList*>(nullptr), clearCount());
}

void LogModel::addLogMessagesWithBoards(QVector<LogMessage> msgs, const QStringList& boardNames,
                                        quint64 namesSince)
{
    addBatch(msgs, &boardNames, namesSince);
}

void LogModel::addLogMessagesWithBoards(QVector<LogMessage> msgs,
                                        const QVector<BoardColors::Name>& boardNames,
                                        quint64 namesSince)
{
    addBatch(msgs, &boardNames, namesSince);
}

template <typename Names>
void LogModel::addBatch(QVector<LogMessage>& msgs, const Names* boardNames, quint64 namesSince)
{
    if (msgs.isEmpty())
        return;
    if (logs.size() + msgs.size() > limit)
        clearAtLimit();
    ++changeSerial;
    // The list may leave out names that a clear since has forgotten.
    if (namesSince != clearCount())
        boardNames = nullptr;

    if (firstTime == 0)
        firstTime = msgs.constFirst().timeCode;
    lastTime = std::max(lastTime, msgs.constLast().timeCode);

    qint32 lastThread = 0;
    // The records of one minute share their validity but for the seconds.
    quint64 minuteKey = ~quint64(0);
    bool minuteValid = false;
    for (const LogMessage& msg : qAsConst(msgs)) {
        const quint64 key = msg.timeCode / 100000000;
        if (key != minuteKey) {
            minuteKey = key;
            minuteValid = isValidTimeCode(key * 100000000);
        }
        if (minuteValid && msg.timeCode / 1000000 % 100 < 60) {
            if (validLastTime == 0 || msg.timeCode < validFirstTime)
                validFirstTime = msg.timeCode;
            validLastTime = std::max(validLastTime, msg.timeCode);
        } else {
            ++invalidTimes;
        }
        switch (msg.type) {
        case 0:
            ++infoCount;
            break;
        case 1:
            ++warningCount;
            break;
        case 2:
            ++errorCount;
            break;
        default:
            break;
        }
        if (msg.threadId > 0 && msg.threadId != lastThread) {
            lastThread = msg.threadId;
            if (!knownThreads.contains(lastThread)) {
                knownThreads.insert(lastThread);
                threadSet.insert(lastThread);
            }
        }
        if (!boardNames)
            boardColors.note(boardNameOf(msg.message));
    }
    if (boardNames) {
        for (const auto& name : *boardNames)
            boardColors.note(name);
    }

    {
        QWriteLocker locker(logLock());
        mergeBatch(msgs);
    }
    recordMarks->finishMerge();
    emit logCountChange();
}

namespace {

bool earlier(const LogMessage& a, const LogMessage& b)
{
    return a.timeCode < b.timeCode;
}

bool timeBefore(quint64 time, const LogMessage& msg)
{
    return time < msg.timeCode;
}

}  // namespace

void LogModel::mergeBatch(QVector<LogMessage>& msgs)
{
    const quint64 t = msgs.constFirst().timeCode;
    const int size = logs.size();
    if (size == 0)
        lastDescent = 0;
    if (size == 0 || logs.constLast().timeCode < t) {
        // Appended as it comes, in whatever order it has.
        for (int i = msgs.size() - 1; i > 0; --i) {
            if (msgs.at(i).timeCode < msgs.at(i - 1).timeCode) {
                lastDescent = size + i;
                break;
            }
        }
        beginInsertRows(QModelIndex(), size, size + msgs.size() - 1);
        appendRecords(msgs);
        endInsertRows();
        return;
    }
    // k: the last row not later than the batch's first record. From
    // lastDescent on the rows are in time order and a binary search finds
    // it; a row before that is only found by walking back.
    int k = 0;
    const auto ordered = logs.cbegin() + lastDescent;
    if (ordered->timeCode <= t) {
        k = int(std::upper_bound(ordered, logs.cend(), t, timeBefore) - logs.cbegin()) - 1;
    } else {
        k = lastDescent - 1;
        while (k >= 0 && logs.at(k).timeCode > t)
            --k;
    }
    // Records of equal time keep their order: the tail's first, then the
    // batch's as they came.
    if (!std::is_sorted(msgs.cbegin(), msgs.cend(), earlier))
        std::stable_sort(msgs.begin(), msgs.end(), earlier);
    recordMarks->prepareMerge(logs, k, lastDescent <= k + 1, msgs);
    if (lastDescent <= k + 1) {
        insertRuns(k, msgs);
        if (k >= 0 && logs.at(k + 1).timeCode < logs.at(k).timeCode)
            lastDescent = std::max(lastDescent, k + 1);
    } else {
        replaceTail(k, msgs);
        // The rows after k are in order now; where the last descent before
        // them stands is not known, and k + 1 is a safe bound.
        lastDescent = k + 1;
    }
}

void LogModel::insertRuns(int k, QVector<LogMessage>& batch)
{
    const int size = logs.size();
    const int m = batch.size();
    // The runs of the batch: records runStart[j] up to the next run's start
    // all go in before the record now at runRow[j] (a record of equal time
    // already held stays before them).
    QVector<int> runStart;
    QVector<int> runRow;
    auto below = logs.cbegin() + k + 1;
    for (int i = 0; i < m;) {
        below = std::upper_bound(below, logs.cend(), batch.at(i).timeCode, timeBefore);
        const int row = int(below - logs.cbegin());
        runStart.append(i);
        runRow.append(row);
        if (row == size)
            break;
        const quint64 limit = below->timeCode;
        for (++i; i < m && batch.at(i).timeCode < limit; ++i) {
        }
    }
    const int runs = runRow.size();

    // Every announcement costs each proxy a pass over its whole mapping, so
    // runs only a few rows apart are put in together: the rows between
    // them are taken away and put back merged with the runs. The gap that
    // joins runs grows until a few announcements remain.
    static constexpr int maxGroups = 8;
    int joinGap = size / 64;
    QVector<int> groupFirst;
    for (;;) {
        groupFirst = {0};
        for (int j = 1; j < runs; ++j) {
            if (runRow.at(j) - runRow.at(j - 1) > joinGap)
                groupFirst.append(j);
        }
        if (groupFirst.size() <= maxGroups)
            break;
        joinGap = joinGap * 2 + 1;
    }

    if (runRow.constFirst() < size)
        noteChangeFrom(runRow.constFirst());
    // From the bottom up, so that the rows of the groups above stay where
    // they are.
    for (int g = groupFirst.size() - 1; g >= 0; --g) {
        const int firstRun = groupFirst.at(g);
        const int endRun = g + 1 < groupFirst.size() ? groupFirst.at(g + 1) : runs;
        const int top = runRow.at(firstRun);
        const int bottom = runRow.at(endRun - 1);
        LogMessage* first = batch.data() + runStart.at(firstRun);
        LogMessage* last = batch.data() + (endRun < runs ? runStart.at(endRun) : m);
        if (top == bottom) {
            beginInsertRows(QModelIndex(), top, top + int(last - first) - 1);
            insertRecords(top, first, last);
            endInsertRows();
            continue;
        }
        beginRemoveRows(QModelIndex(), top, bottom - 1);
        QVector<LogMessage> merged;
        merged.reserve(bottom - top + int(last - first));
        std::merge(std::make_move_iterator(logs.begin() + top),
                   std::make_move_iterator(logs.begin() + bottom), std::make_move_iterator(first),
                   std::make_move_iterator(last), std::back_inserter(merged), earlier);
        logs.erase(logs.begin() + top, logs.begin() + bottom);
        endRemoveRows();
        beginInsertRows(QModelIndex(), top, top + merged.size() - 1);
        insertRecords(top, merged.begin(), merged.end());
        endInsertRows();
    }
}

void LogModel::replaceTail(int k, QVector<LogMessage>& batch)
{
    const int size = logs.size();
    QVector<LogMessage> tail;
    tail.reserve(size - (k + 1) + batch.size());
    if (k + 1 < size) {
        noteChangeFrom(k + 1);
        std::move(logs.begin() + k + 1, logs.end(), std::back_inserter(tail));
        beginRemoveRows(QModelIndex(), k + 1, size - 1);
        logs.resize(k + 1);
        endRemoveRows();
    }
    const int older = tail.size();
    std::move(batch.begin(), batch.end(), std::back_inserter(tail));
    const auto middle = tail.begin() + older;
    if (std::is_sorted(tail.begin(), middle, earlier))
        std::inplace_merge(tail.begin(), middle, tail.end(), earlier);
    else
        std::stable_sort(tail.begin(), tail.end(), earlier);
    beginInsertRows(QModelIndex(), k + 1, k + tail.size());
    appendRecords(tail);
    endInsertRows();
}

void LogModel::insertRecords(int row, LogMessage* first, LogMessage* last)
{
    const int count = int(last - first);
    logs.insert(logs.begin() + row, count, LogMessage());
    std::move(first, last, logs.begin() + row);
}

void LogModel::clear()
{
    clearRecords(nullptr);
}

void LogModel::clearRecords(QVector<LogMessage>* taken)
{
    if (logs.isEmpty())
        return;
    // Before the records go: the marks' last readers may look at them.
    recordMarks->clear();
    ++changeSerial;
    {
        QWriteLocker locker(logLock());
        beginRemoveRows(QModelIndex(), 0, logs.size() - 1);
        noteChangeFrom(0);
        retireRecords(taken);
        endRemoveRows();
    }
    clears.fetch_add(1, std::memory_order_release);
    infoCount = 0;
    warningCount = 0;
    errorCount = 0;
    emit logCountChange();
    firstTime = 0;
    lastTime = 0;
    validFirstTime = 0;
    validLastTime = 0;
    invalidTimes = 0;
    threadSet.clear();
    knownThreads.clear();
    boardColors.clear();
    // The base record went with the others (no rows are left to repaint).
    if (timeBaseSet) {
        timeBaseSet = false;
        timeBaseCode = 0;
        emit timeBaseChanged();
    }
    emit logCleared();
}

void LogModel::clearAtLimit()
{
    if (logs.isEmpty())
        return;
    if (archiveTo.isEmpty()) {
        clear();
    } else {
        QVector<LogMessage> gone;
        clearRecords(&gone);
        auto* writer = new ArchiveWriter(std::move(gone), archiveTo, this);
        writer->setRoom(archiveRoom);
        archives.removeAll(nullptr);
        archives.append(writer);
        connect(writer, &ArchiveWriter::archived, this, &LogModel::archiveFinished);
        connect(writer, &QThread::finished, writer, &QObject::deleteLater);
        writer->start();
    }
    emit limitReached(limit, archiveTo);
}

void LogModel::retireRecords(QVector<LogMessage>* taken)
{
    // Freeing the strings of 1.8 million records holds a thread for some
    // 60 ms; a clear comes when a file is opened, or in the middle of live
    // intake when the model is full. The records go to the other vector and
    // are destroyed there, while the GUI thread goes on with an empty one.
    if (logs.size() < backgroundClearFrom) {
        if (taken) {
            taken->reserve(logs.size());
            std::move(logs.begin(), logs.end(), std::back_inserter(*taken));
        }
        logs.clear();
        return;
    }
    waitForRetiredRecords();
    const bool fresh = retired.capacity() < maxRecords;
    if (fresh) {
        retired.reserve(maxRecords);
        HugePages::advise(retired.constData(), size_t(retired.capacity()) * sizeof(LogMessage));
    }
    logs.swap(retired);
    // Records that are wanted elsewhere leave with their vector; the next
    // clear of this size makes fresh room.
    if (taken)
        taken->swap(retired);
    // The first clear brings in a vector whose memory was never touched:
    // committed here rather than page by page by the GUI thread as the next
    // load fills it (some 100 ms on a virtual machine).
    const void* room = fresh ? logs.constData() : nullptr;
    const size_t roomSize = size_t(logs.capacity()) * sizeof(LogMessage);
    std::lock_guard<std::mutex> locker(retiringLock);
    retiring = std::async(std::launch::async, [this, room, roomSize] {
                   retired.clear();
                   if (room)
                       HugePages::populate(room, roomSize);
               }).share();
}

void LogModel::waitForRetiredRecords() const
{
    std::shared_future<void> pending;
    {
        std::lock_guard<std::mutex> locker(retiringLock);
        pending = retiring;
    }
    if (pending.valid())
        pending.wait();
    boardColors.waitForRetired();
}

QModelIndexList LogModel::matchStr(QString str, LogMatchFlags flags)
{
    return matchRecords(str, flags, false);
}

QModelIndexList LogModel::matchRecords(const QString& str, LogMatchFlags flags,
                                       bool withSourceFile)
{
    emit progressStart();
    QModelIndexList result;
    {
        QReadLocker locker(logLock());
        const int n = logs.size();
        // One block per progress step, so that the steps (and their values) stay
        // those of a row-by-row pass that reports every step-th row.
        const int step = std::max(1, n / 100);
        const int blocks = (n + step - 1) / step;
        const int workers = ParallelBlocks::workersFor(n);
        // Each thread gets its own copy: a shared expression would serialise them.
        const KeywordMatcher matcher(str, flags);
        std::vector<KeywordMatcher> matchers(static_cast<size_t>(workers), matcher);
        std::vector<QVector<int>> hits(static_cast<size_t>(blocks));
        ParallelBlocks::run(
            blocks, workers,
            [&](int block, int worker) {
                const KeywordMatcher& m = matchers[size_t(worker)];
                QVector<int>& blockHits = hits[size_t(block)];
                const int end = std::min(n, (block + 1) * step);
                for (int row = block * step; row < end; ++row) {
                    const LogMessage& msg = logs.at(row);
                    if (m.matches(msg.message) || (withSourceFile && m.matches(msg.sourceFile)))
                        blockHits.append(row);
                }
            },
            [&, reported = 0](int done) mutable {
                for (; reported < done; ++reported)
                    emit progressChange(int(qint64(100) * reported * step / n));
            });
        int total = 0;
        for (const QVector<int>& blockHits : hits)
            total += blockHits.size();
        result.reserve(total);
        for (const QVector<int>& blockHits : hits) {
            for (const int row : blockHits)
                result.append(createIndex(row, MessageColumn));
        }
    }
    emit progressFinish();
    return result;
}

bool LogModel::dumpToFile(QString fileName, QString& errorStr)
{
    if (logs.isEmpty()) {
        errorStr = tr("没有要保存的日志数据！");
        return false;
    }
    auto* save = new SaveLogThread(SaveLogThread::Mode::AllRecords, fileName, this);
    if (!checkSaveTargets(save->targets(), errorStr) || !save->openTargets(errorStr)) {
        delete save;
        return false;
    }
    addChangeMark(save->changeMark());
    // Connected before trackSave: the window hears of the end after this.
    const quint64 covered = changeSerial;
    connect(save, &SaveLogThread::saveFinished, this, [this, covered](bool ok) {
        if (ok)
            keptSerial = std::max(keptSerial, covered);
    });
    trackSave(save);
    save->start();
    return true;
}

void LogModel::trackSave(SaveLogThread* save)
{
    saves.removeAll(nullptr);
    saves.append(save);
    // Before the report of the end, which it names the files for.
    const QStringList files = save->targets();
    connect(save, &SaveLogThread::saveFinished, this, [this, files](bool ok) {
        if (ok)
            emit filesSaved(files);
    });
    connect(save, &SaveLogThread::saveFinished, this, &LogModel::saveFinished);
    // Queued in this order: the mark goes before the thread object. The mark
    // is taken now: a filter result's save goes with its filter model, which
    // may delete it before this call comes.
    ChangeMark* mark = save->changeMark();
    connect(save, &QThread::finished, this, [this, mark] { removeChangeMark(mark); });
    connect(save, &QThread::finished, save, &QObject::deleteLater);
}

bool LogModel::checkSaveTargets(const QStringList& fileNames, QString& errorStr) const
{
    // Two saves into one file would interleave their blocks.
    QStringList busy;
    for (const QPointer<SaveLogThread>& save : saves) {
        if (save && save->isWriting()) {
            for (const QString& target : save->targets())
                busy << SaveLogThread::targetKey(target);
        }
    }
    for (const QString& fileName : fileNames) {
        if (busy.contains(SaveLogThread::targetKey(fileName))) {
            errorStr = tr("文件正在保存中，请稍后再试") + QLatin1Char('\n') +
                       QDir::toNativeSeparators(fileName);
            return false;
        }
    }
    return true;
}

void LogModel::addChangeMark(ChangeMark* mark)
{
    // The list itself is used on the GUI thread only.
    changeMarks.append(mark);
}

void LogModel::removeChangeMark(ChangeMark* mark)
{
    changeMarks.removeAll(mark);
}

void LogModel::noteChangeFrom(int row)
{
    for (ChangeMark* mark : qAsConst(changeMarks))
        mark->firstChanged = std::min(mark->firstChanged, row);
}

void LogModel::waitForSaves()
{
    for (const QPointer<SaveLogThread>& save : qAsConst(saves)) {
        if (save)
            save->waitForEnd();
    }
    for (const QPointer<ArchiveWriter>& archive : qAsConst(archives)) {
        if (archive)
            archive->waitForEnd();
    }
}

void LogModel::setRecordLimit(int records)
{
    limit = qBound(1, records, int(maxRecords));
}

void LogModel::setArchiveFolder(const QString& folder)
{
    archiveTo = folder;
}

bool LogModel::holdsUnsavedRecords() const
{
    return !logs.isEmpty() && keptSerial != changeSerial;
}

void LogModel::markKept()
{
    keptSerial = changeSerial;
}
