#pragma once

#include "boardcolors.h"
#include "logmessage.h"

#include <QVector>

#include <memory>

class QThread;

// The road of a load's batches to the model: a queue shared with the GUI
// thread, which adds the batches in their order, in slices of sliceMs between
// its other events, so that the window stays responsive however far the
// loader is ahead. A full queue holds the loader back.
class ModelDelivery
{
public:
    // The GUI thread adds batches for about this long at a time before it
    // turns to its other events again.
    static constexpr int sliceMs = 6;
    // At most this many queued batches are merged into the model together
    // when they are earlier than its last row.
    static constexpr int maxMergedBatches = 48;

    ModelDelivery();
    ~ModelDelivery();
    ModelDelivery(const ModelDelivery&) = delete;
    ModelDelivery& operator=(const ModelDelivery&) = delete;

    // Queues one batch for the model (addLogMessagesWithBoards), with its
    // prepared board names and the model's clearCount() since which they
    // leave out repeats. Waits while `most` batches are queued; gives up,
    // dropping the batch, when `loader` is asked to stop.
    void hand(QVector<LogMessage>&& records, QVector<BoardColors::Name>&& boardNames,
              quint64 namesSince, int most, const QThread& loader);
    // Until the GUI thread has added every batch handed over, or `loader` is
    // asked to stop.
    void waitUntilDelivered(const QThread& loader);
    // The most batches that waited for the GUI thread at once. On the loader's thread.
    int peakQueued() const { return peak; }

private:
    struct Shared;

    static void post(const std::shared_ptr<Shared>& shared);

    // The queue outlives the loader: a delivery may still be on its way.
    std::shared_ptr<Shared> shared;
    int peak = 0;
};
