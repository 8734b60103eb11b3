#pragma once

#include <functional>

// A pass over many records split into blocks, shared between the calling
// thread and helper tasks on the global thread pool.
namespace ParallelBlocks {

// How many threads a pass over `rows` records is worth: one for small passes,
// where starting a helper costs more than it saves.
int workersFor(int rows);

// Calls work(block, worker) once for every block in [0, blocks), handing the
// blocks out in ascending order to the calling thread (worker 0) and to
// workers - 1 helper tasks. Returns when every block is done. progress(done),
// if given, runs on the calling thread whenever the run of finished blocks
// counted from block 0 has grown, with its new length; its last call has
// done == blocks.
//
// The helpers run while the caller waits for them: they rely on whatever lock
// the caller holds and must not take it themselves (a reader queued behind a
// waiting writer would never get in).
void run(int blocks, int workers, const std::function<void(int block, int worker)>& work,
         const std::function<void(int done)>& progress = nullptr);

}  // namespace ParallelBlocks
