#pragma once

#include "recordsink.h"

#include <QtGlobal>

#include <atomic>
#include <vector>

class BlockFile;
class QThread;

// Several files as one timeline: every file is parsed at once, on threads
// of its own that share the cores, and their records are merged by time on
// the calling thread, each file's records in their file order; of equal
// times, those of the file named first go first.
class TimeMerge
{
public:
    struct Part
    {
        const BlockFile* file = nullptr;  // open
        bool fromCamera = true;
    };

    // The parses stop early when `loader` is asked to stop; blockSize,
    // blocksAhead and peakAhead as for FilePass.
    TimeMerge(const QThread& loader, qint64 blockSize, int blocksAhead,
              std::atomic<int>* peakAhead);

    // Gives the merged records of `parts` to `feed`, but for the first `skip`
    // of the timeline; a board name whose first record was left out goes with
    // the first record kept that has it. Finishes the feed unless stopped.
    void run(const std::vector<Part>& parts, qint64 skip, RecordSink& feed) const;

private:
    const QThread& loader;
    const qint64 blockSize;
    const int blocksAhead;
    std::atomic<int>* const peakAhead;
};
