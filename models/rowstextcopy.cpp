#include "rowstextcopy.h"

#include "loglinewriter.h"
#include "logmodel.h"
#include "recordcopy.h"

#include <QReadLocker>
#include <QTextCodec>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Lines written between two looks at the cancel flag.
constexpr int linesPerStep = 8192;

QTextCodec* utf8Codec()
{
    static QTextCodec* const codec = QTextCodec::codecForName("UTF-8");
    return codec;
}

// The lines of records, one "\n" each: the clipboard gives each platform its
// own line end. Stops early, returning false, once keepGoing says so. One
// writer serves every span of a copy: making one converts its line heads.
template <typename KeepGoing>
bool writeLines(LogLineWriter& writer, const LogMessage* records, int count, QByteArray& out,
                KeepGoing keepGoing)
{
    for (int i = 0; i < count; ++i) {
        if (i % linesPerStep == 0 && !keepGoing(i))
            return false;
        writer.append(records[i], out);
        out.chop(2);
        out.append('\n');
    }
    return true;
}

}  // namespace

// What the GUI thread and the worker share. The flags that tell whether the
// records changed before the worker took them are written only under logLock()
// (the worker holds its read side, the model its write side while it
// announces a change), so that exactly one of them sees the other's mark.
struct RowsTextCopy::Job
{
    const LogModel* model = nullptr;
    Spans spans;
    int rows = 0;
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> changed{false};
    std::atomic<bool> taken{false};
    std::atomic<int> linesWritten{0};
};

RowsTextCopy::RowsTextCopy(QObject* parent) : QObject(parent) {}

RowsTextCopy::~RowsTextCopy()
{
    cancel();
    if (watcher)
        watcher->waitForFinished();
}

int RowsTextCopy::rowCount(const Spans& spans)
{
    int count = 0;
    for (const auto& span : spans)
        count += span.second - span.first + 1;
    return count;
}

QString RowsTextCopy::textOf(const LogModel* model, const Spans& spans)
{
    QByteArray out;
    LogLineWriter writer(utf8Codec());
    QReadLocker locker(logLock());
    const QVector<LogMessage>& logs = model->messages();
    for (const auto& span : spans) {
        const int last = std::min(span.second, logs.size() - 1);
        if (span.first <= last)
            writeLines(writer, logs.constData() + span.first, last - span.first + 1, out,
                       [](int) { return true; });
    }
    locker.unlock();
    return QString::fromUtf8(out);
}

void RowsTextCopy::start(const LogModel* model, const Spans& spans)
{
    cancel();
    if (watcher) {
        // The cancelled worker ends within one step of lines.
        watcher->waitForFinished();
        delete watcher;
        watcher = nullptr;
    }
    for (auto& connection : changeWatch)
        disconnect(connection);

    job = std::make_shared<Job>();
    job->model = model;
    job->spans = spans;
    job->rows = rowCount(spans);
    rowsCopied = job->rows;
    // Announced by the model under the write side of logLock(), before the
    // rows change. Until the worker has taken the records, any change makes
    // the rows chosen here point at other records.
    const std::weak_ptr<Job> watched = job;
    const auto noteChange = [watched] {
        if (const auto current = watched.lock()) {
            if (!current->taken.load())
                current->changed.store(true);
        }
    };
    changeWatch[0] = connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, noteChange,
                             Qt::DirectConnection);
    changeWatch[1] = connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, noteChange,
                             Qt::DirectConnection);
    changeWatch[2] = connect(model, &QAbstractItemModel::modelAboutToBeReset, this, noteChange,
                             Qt::DirectConnection);

    running = true;
    watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, &RowsTextCopy::onWorkerFinished);
    const std::shared_ptr<Job> work = job;
    watcher->setFuture(QtConcurrent::run([work] { return run(work); }));
}

void RowsTextCopy::cancel()
{
    if (job)
        job->cancelRequested.store(true);
}

int RowsTextCopy::progress() const
{
    if (!job || job->rows == 0)
        return 0;
    return int(qint64(job->linesWritten.load()) * 100 / job->rows);
}

RowsTextCopy::Result RowsTextCopy::run(const std::shared_ptr<Job>& job)
{
    Result result;
    // The pages are made ready before the lock, so that the hold costs only
    // the copies of the records.
    RecordCopy records(job->rows);
    {
        QReadLocker locker(logLock());
        if (job->changed.load()) {
            result.outcome = Outcome::Stale;
            return result;
        }
        const QVector<LogMessage>& logs = job->model->messages();
        for (const auto& span : qAsConst(job->spans)) {
            const int last = std::min(span.second, logs.size() - 1);
            if (span.first <= last)
                records.append(logs.constData() + span.first, last - span.first + 1);
        }
        job->taken.store(true);
    }

    QByteArray out;
    // About what a line of a typical log takes.
    out.reserve(int(std::min<qint64>(qint64(records.size()) * 120, 1 << 30)));
    LogLineWriter writer(utf8Codec());
    const bool complete = writeLines(writer, records.data(), records.size(), out, [&job](int written) {
        job->linesWritten.store(written);
        return !job->cancelRequested.load();
    });
    if (!complete || job->cancelRequested.load()) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    job->linesWritten.store(records.size());
    result.text = QString::fromUtf8(out);
    return result;
}

void RowsTextCopy::onWorkerFinished()
{
    for (auto& connection : changeWatch)
        disconnect(connection);
    const Result result = watcher->result();
    watcher->deleteLater();
    watcher = nullptr;
    running = false;
    switch (result.outcome) {
    case Outcome::Done:
        emit finished(result.text);
        break;
    case Outcome::Cancelled:
        emit cancelled();
        break;
    case Outcome::Stale:
        emit stale();
        break;
    }
}
