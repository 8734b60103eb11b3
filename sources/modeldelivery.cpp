#include "modeldelivery.h"

#include "logmodel.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <vector>

// The batches on their way to the model, shared with the GUI thread's
// deliveries, which may run after the loader is gone. The standard library's
// locks, which a race checker sees through, unlike those of a Qt built
// without it.
struct ModelDelivery::Shared
{
    std::mutex mutex;
    std::condition_variable drained;
    struct Batch
    {
        QVector<LogMessage> records;
        QVector<BoardColors::Name> boardNames;  // of its messages, repeats of this load left out
        quint64 namesSince;      // the model's clearCount() since which they are left out
    };
    std::deque<Batch> queue;  // under mutex
    bool posted = false;                    // under mutex: a delivery is on its way
};

ModelDelivery::ModelDelivery() : shared(std::make_shared<Shared>()) {}

ModelDelivery::~ModelDelivery() = default;

void ModelDelivery::hand(QVector<LogMessage>&& records, QVector<BoardColors::Name>&& boardNames,
                         quint64 namesSince, int most, const QThread& loader)
{
    std::unique_lock<std::mutex> locker(shared->mutex);
    // The queue is not empty, so a delivery is on its way to drain it.
    while (int(shared->queue.size()) >= most) {
        if (loader.isInterruptionRequested())
            return;
        shared->drained.wait_for(locker, std::chrono::milliseconds(10));
    }
    shared->queue.push_back({std::move(records), std::move(boardNames), namesSince});
    peak = std::max(peak, int(shared->queue.size()));
    if (!shared->posted) {
        shared->posted = true;
        post(shared);
    }
}

void ModelDelivery::post(const std::shared_ptr<Shared>& shared)
{
    // A queued call, so that the model changes only on its own (GUI) thread.
    // It adds batches in their order for a slice of time, then gives the GUI
    // thread back to its events and goes on in a call queued behind them.
    LogModel* model = logModel();
    QMetaObject::invokeMethod(
        model,
        [model, shared]() {
            QElapsedTimer slice;
            slice.start();
            std::vector<Shared::Batch> later;
            for (;;) {
                Shared::Batch batch;
                {
                    std::lock_guard<std::mutex> locker(shared->mutex);
                    if (shared->queue.empty()) {
                        shared->posted = false;
                        shared->drained.notify_all();
                        return;
                    }
                    if (slice.elapsed() >= sliceMs) {
                        post(shared);
                        return;
                    }
                    batch = std::move(shared->queue.front());
                    shared->queue.pop_front();
                    // Records earlier than the model's last row are merged
                    // into its tail, which moves the rows after them: the
                    // batches waiting behind such a batch go in with it, so
                    // that the tail moves once for all of them.
                    if (model->rowCount() > 0
                        && batch.records.constFirst().timeCode < model->lastRowTimeCode()) {
                        while (!shared->queue.empty()
                               && shared->queue.front().namesSince == batch.namesSince
                               && int(later.size()) < maxMergedBatches) {
                            later.push_back(std::move(shared->queue.front()));
                            shared->queue.pop_front();
                        }
                    }
                }
                // A loader held back by a full queue goes on.
                shared->drained.notify_all();
                if (!later.empty()) {
                    int total = batch.records.size();
                    for (const Shared::Batch& next : later)
                        total += next.records.size();
                    batch.records.reserve(total);
                    for (Shared::Batch& next : later) {
                        std::move(next.records.begin(), next.records.end(),
                                  std::back_inserter(batch.records));
                        std::move(next.boardNames.begin(), next.boardNames.end(),
                                  std::back_inserter(batch.boardNames));
                    }
                    later.clear();
                }
                model->addLogMessagesWithBoards(std::move(batch.records), batch.boardNames,
                                                batch.namesSince);
            }
        },
        Qt::QueuedConnection);
}

void ModelDelivery::waitUntilDelivered(const QThread& loader)
{
    // The thread's `finished` reaches the GUI thread behind every batch only
    // if no batch is left for a later delivery when the thread ends.
    std::unique_lock<std::mutex> locker(shared->mutex);
    while (shared->posted && !loader.isInterruptionRequested())
        shared->drained.wait_for(locker, std::chrono::milliseconds(10));
}
