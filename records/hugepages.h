#pragma once

#include <QtGlobal>

#include <cstddef>

// Large memory that is filled once and then kept, such as the model's record
// vector and the message strings of a loaded file, costs a page fault for
// every 4 KiB it first touches; on a virtual machine each such fault can cost
// more than the work done with the page. Where the system offers transparent
// huge pages on request, these calls ask for them. They are advice only:
// nothing changes but the speed, and on other systems they do nothing.
class HugePages
{
public:
    // The whole 2 MiB pages within [begin, begin + size).
    static void advise(const void* begin, std::size_t size);

    // The heap of the calling thread's allocator arena that holds
    // `allocation`: the C library carves each thread's small allocations out
    // of heaps of 64 MiB aligned to their size. *lastHeap remembers the heap
    // advised last, so that a thread calls this cheaply after every piece of
    // work and the system is asked once per heap.
    static void adviseHeapOf(const void* allocation, quintptr* lastHeap);

    // Commits the pages of [begin, begin + size) ahead of their first write,
    // without changing what they hold, so that the thread that fills them
    // later takes no page faults. Safe while other threads write to the
    // range. Blocks for as long as committing takes: call it off the GUI
    // thread. Does nothing where the system cannot (before Linux 5.14).
    static void populate(const void* begin, std::size_t size);
};
