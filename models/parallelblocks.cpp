#include "parallelblocks.h"

#include <QFuture>
#include <QThread>
#include <QVector>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <memory>

namespace ParallelBlocks {

int workersFor(int rows)
{
    // Below this a pass takes well under a millisecond.
    const int minRowsPerWorker = 4096;
    return std::max(1, std::min(QThread::idealThreadCount(), rows / minRowsPerWorker));
}

void run(int blocks, int workers, const std::function<void(int, int)>& work,
         const std::function<void(int)>& progress)
{
    if (blocks <= 0)
        return;
    workers = std::max(1, std::min(workers, blocks));
    std::atomic<int> next{0};
    std::unique_ptr<std::atomic<bool>[]> finished(new std::atomic<bool>[size_t(blocks)]);
    for (int b = 0; b < blocks; ++b)
        finished[b].store(false, std::memory_order_relaxed);

    int done = 0;
    const auto advance = [&] {
        const int before = done;
        while (done < blocks && finished[done].load(std::memory_order_acquire))
            ++done;
        if (progress && done > before)
            progress(done);
    };
    const auto loop = [&](int worker) {
        for (;;) {
            const int block = next.fetch_add(1, std::memory_order_relaxed);
            if (block >= blocks)
                return;
            work(block, worker);
            finished[block].store(true, std::memory_order_release);
            if (worker == 0)
                advance();
        }
    };

    // The futures' ends are invisible to race checkers; this count is not.
    std::atomic<int> ended{0};
    QVector<QFuture<void>> helpers;
    for (int w = 1; w < workers; ++w) {
        helpers.append(QtConcurrent::run([&loop, &ended, w] {
            loop(w);
            ended.fetch_add(1, std::memory_order_release);
        }));
    }
    loop(0);
    // A helper that the pool has not started yet is run here by waitForFinished.
    for (QFuture<void>& helper : helpers)
        helper.waitForFinished();
    ended.load(std::memory_order_acquire);
    advance();
}

}  // namespace ParallelBlocks
