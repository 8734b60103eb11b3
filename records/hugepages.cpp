/*
 * Rounds address ranges to page boundaries and passes them to madvise on Linux, ignoring its
 * result, so a refused request goes unnoticed by the caller.
 */
#include "hugepages.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

constexpr quintptr hugePageSize = quintptr(2) << 20;
constexpr quintptr arenaHeapSize = quintptr(64) << 20;

}  // namespace

void HugePages::advise(const void* begin, std::size_t size)
{
#ifdef Q_OS_LINUX
    // The start rounds up and the end down, keeping to whole huge pages: 3 MiB to 9 MiB becomes 4
    // MiB to 8 MiB.
    const quintptr first = (quintptr(begin) + hugePageSize - 1) & ~(hugePageSize - 1);
    const quintptr last = (quintptr(begin) + size) & ~(hugePageSize - 1);
    if (begin && last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    Q_UNUSED(begin);
    Q_UNUSED(size);
#endif
}

void HugePages::adviseHeapOf(const void* allocation, quintptr* lastHeap)
{
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    // Clearing the low 26 bits gives the start of the 64 MiB block around the allocation.
    const quintptr heap = quintptr(allocation) & ~(arenaHeapSize - 1);
    if (!allocation || heap == *lastHeap)
        return;
    *lastHeap = heap;
    // Parts of the range the heap has not mapped yet are skipped by the
    // system (the call then reports ENOMEM, which changes nothing here).
    madvise(reinterpret_cast<void*>(heap), arenaHeapSize, MADV_HUGEPAGE);
#else
    Q_UNUSED(allocation);
    Q_UNUSED(lastHeap);
#endif
}

void HugePages::populate(const void* begin, std::size_t size)
{
#ifdef Q_OS_LINUX
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    const quintptr pageSize = 4096;
    // Only the start is rounded, since madvise wants a page-aligned address but takes any length.
    const quintptr first = quintptr(begin) & ~(pageSize - 1);
    const quintptr last = quintptr(begin) + size;
    if (begin && last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(begin);
    Q_UNUSED(size);
#endif
}
