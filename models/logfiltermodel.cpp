#include "logfiltermodel.h"

#include "logmodel.h"
#include "logprovider.h"
#include "parallelblocks.h"
#include "savelogthread.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QReadLocker>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>

LogFilterModel::LogFilterModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    qRegisterMetaType<LogFilter>("LogFilter");
}

LogFilterModel::~LogFilterModel()
{
    LogModel* model = logModel();
    const auto saves = findChildren<SaveLogThread*>(QString(), Qt::FindDirectChildrenOnly);
    for (SaveLogThread* save : saves) {
        // A finished save goes with this model; without the log model (at
        // exit) the save's own destructor waits for it.
        if (model && !save->isFinished())
            save->setParent(model);
    }
}

const LogModel* LogFilterModel::logSource() const
{
    return qobject_cast<const LogModel*>(sourceModel());
}

bool LogFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    Q_UNUSED(sourceParent)
    if (passVerdicts)
        return sourceRow >= 0 && size_t(sourceRow) < passVerdicts->size() &&
               (*passVerdicts)[size_t(sourceRow)];
    const LogModel* model = logSource();
    if (!model || sourceRow < 0 || sourceRow >= model->messages().size())
        return false;
    return rejection(model->messages().at(sourceRow), matcher) == NoCriterion;
}

LogFilterModel::Criterion LogFilterModel::rejectingCriterion(const LogMessage& msg) const
{
    return rejection(msg, matcher);
}

LogFilterModel::Criterion LogFilterModel::rejection(const LogMessage& msg,
                                                    const KeywordMatcher& keyWord) const
{
    // Cheap comparisons first; the text tests come last.
    if (useSource && (msg.fromCamera ? 1 : 0) != criteria.source)
        return SourceCriterion;
    if (useTime && (msg.timeCode < criteria.beginTime || msg.timeCode > criteria.endTime))
        return TimeCriterion;
    if (useTypes && !typeAdmitted[msg.type])
        return TypesCriterion;
    if (useKeyWord && !keyWord.matches(msg.message))
        return KeyWordCriterion;
    if (useThreadIds) {
        // A record without a thread number shows an empty cell, which reads as 0.
        const int id = msg.threadId == -1 ? 0 : msg.threadId;
        if (id == 0 || !std::binary_search(sortedThreadIds.cbegin(), sortedThreadIds.cend(), id))
            return ThreadIdsCriterion;
    }
    if (useDevices) {
        const QString board = boardNameOf(msg.message);
        if (board.isEmpty() || !criteria.devices.contains(board))
            return DevicesCriterion;
    }
    return NoCriterion;
}

void LogFilterModel::filter(LogFilter filter)
{
    criteria = filter;
    useSource = criteria.source != -1;
    useTime = criteria.beginTime != 0 && criteria.endTime != 0;
    useTypes = !criteria.types.isEmpty();
    useKeyWord = !criteria.keyWord.isEmpty();
    useThreadIds = !criteria.threadIds.isEmpty();
    useDevices = !criteria.devices.isEmpty();

    matcher = useKeyWord ? KeywordMatcher(criteria.keyWord, criteria.flags) : KeywordMatcher();
    // The type cell shows the type's name, and nothing for an unknown code.
    for (size_t code = 0; code < typeAdmitted.size(); ++code)
        typeAdmitted[code] = criteria.types.contains(typeNames.value(int(code)));
    sortedThreadIds = criteria.threadIds.toVector();
    std::sort(sortedThreadIds.begin(), sortedThreadIds.end());

    QEventLoop loop;
    QFutureWatcher<void> watcher;
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([this] { refilter(); }));
    // The watcher reports the end through a posted event, so it cannot slip past exec().
    loop.exec();
    // An application that quits ends every local loop at once; the pass must
    // still be over before the rows are used.
    watcher.waitForFinished();
}

void LogFilterModel::refilter()
{
    QReadLocker locker(logLock());
    const LogModel* model = logSource();
    if (!model)
        return;
    const QVector<LogMessage>& logs = model->messages();
    const int n = logs.size();
    const int blockSize = 4096;
    const int blocks = (n + blockSize - 1) / blockSize;
    const int workers = ParallelBlocks::workersFor(n);
    std::vector<KeywordMatcher> matchers(static_cast<size_t>(workers), matcher);
    std::vector<char> verdicts(static_cast<size_t>(n));
    ParallelBlocks::run(blocks, workers, [&](int block, int worker) {
        const KeywordMatcher& keyWord = matchers[size_t(worker)];
        const int end = std::min(n, (block + 1) * blockSize);
        for (int row = block * blockSize; row < end; ++row)
            verdicts[size_t(row)] = rejection(logs.at(row), keyWord) == NoCriterion;
    });

    passVerdicts = &verdicts;
    invalidateFilter();
    // A proxy that nobody has asked for rows yet has no mapping, and then the
    // invalidation does nothing: the pass would happen later, on the GUI
    // thread, when a view first asks. Asking here builds it now.
    rowCount();
    passVerdicts = nullptr;
}

bool LogFilterModel::dumpToFile(QString fileName, QString& errorStr)
{
    // The records themselves, not their rows: a batch or a clear after the
    // copy must not change what is written.
    QVector<LogMessage> records;
    bool libraries[2] = {false, false};  // board, camera
    std::atomic<bool> collected{false};
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([this, &records, &libraries, &collected] {
        QReadLocker locker(logLock());
        if (const LogModel* source = logSource()) {
            const QVector<LogMessage>& logs = source->messages();
            const int n = rowCount();
            records.reserve(n);
            for (int row = 0; row < n; ++row) {
                const int sourceRow = mapToSource(index(row, 0)).row();
                if (sourceRow >= 0 && sourceRow < logs.size()) {
                    records.append(logs.at(sourceRow));
                    libraries[logs.at(sourceRow).fromCamera ? 1 : 0] = true;
                }
            }
        }
        locker.unlock();
        collected.store(true, std::memory_order_release);
    }));
    loop.exec();
    // The watcher's report is invisible to race checkers; this is not.
    collected.load(std::memory_order_acquire);

    // A file reads back as the records of one library: a result that holds
    // both is written as the whole log is, one file per library.
    const SaveLogThread::Mode mode = libraries[0] && libraries[1]
                                         ? SaveLogThread::Mode::SelectedByLibrary
                                         : SaveLogThread::Mode::SelectedRecords;
    LogModel* model = logModel();
    auto* save = new SaveLogThread(mode, fileName, this);
    if (!model->checkSaveTargets(save->targets(), errorStr) || !save->openTargets(errorStr)) {
        delete save;
        return false;
    }
    model->trackSave(save);
    save->setRecords(std::move(records));
    save->start();
    return true;
}
