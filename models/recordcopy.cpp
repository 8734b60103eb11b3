#include "recordcopy.h"

#include "parallelblocks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

// Asks for the header of a string, which a copy writes a reference count into.
inline void prefetchForWrite(const QString& text)
{
#if defined(__GNUC__)
    __builtin_prefetch(const_cast<QString&>(text).data_ptr(), 1);
#else
    Q_UNUSED(text)
#endif
}

}  // namespace

RecordCopy::RecordCopy(int capacity) : room(std::max(0, capacity))
{
    bytes = std::max<std::size_t>(1, std::size_t(room) * sizeof(LogMessage));
#ifdef Q_OS_LINUX
    // Fresh small pages cost a fault each, and a full model needs some
    // fourteen thousand of them.
    if (bytes >= (std::size_t(4) << 20)) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            madvise(p, bytes, MADV_HUGEPAGE);
            records = static_cast<LogMessage*>(p);
            mapped = true;
        }
    }
#endif
    if (!records)
        records = static_cast<LogMessage*>(::operator new(bytes));
    volatile char* page = reinterpret_cast<char*>(records);
    for (std::size_t at = 0; at < bytes; at += 4096)
        page[at] = 0;
}

RecordCopy::~RecordCopy()
{
    release();
}

void RecordCopy::release()
{
    destroyRecords();
    if (records) {
#ifdef Q_OS_LINUX
        if (mapped)
            munmap(records, bytes);
        else
#endif
            ::operator delete(records);
    }
    records = nullptr;
    room = 0;
    bytes = 0;
    mapped = false;
}

RecordCopy::RecordCopy(RecordCopy&& other) noexcept
{
    *this = std::move(other);
}

RecordCopy& RecordCopy::operator=(RecordCopy&& other) noexcept
{
    if (this != &other) {
        release();
        records = std::exchange(other.records, nullptr);
        room = std::exchange(other.room, 0);
        count = std::exchange(other.count, 0);
        bytes = std::exchange(other.bytes, 0);
        mapped = std::exchange(other.mapped, false);
    }
    return *this;
}

void RecordCopy::destroyRecords()
{
    for (int i = 0; i < count; ++i)
        records[i].~LogMessage();
    count = 0;
}

void RecordCopy::append(const LogMessage* from, int n)
{
    n = std::max(0, std::min(n, room - count));
    LogMessage* target = records + count;
    const int blockRecords = 16384;
    // Each message has a string of its own, so each copy is a cache miss on
    // its header: the headers a few records ahead are fetched meanwhile.
    const int ahead = 16;
    const auto copyRange = [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            if (i + ahead < end)
                prefetchForWrite(from[i + ahead].message);
            new (target + i) LogMessage(from[i]);
        }
    };
    // A copy of a scattered selection appends one short span after another:
    // those go here and now, without handing out blocks.
    if (n <= blockRecords) {
        copyRange(0, n);
        count += n;
        return;
    }
    ParallelBlocks::run((n + blockRecords - 1) / blockRecords, ParallelBlocks::workersFor(n),
                        [&](int block, int) {
                            copyRange(block * blockRecords,
                                      std::min(n, (block + 1) * blockRecords));
                        });
    count += n;
}

void RecordCopy::truncate(int size)
{
    size = std::max(0, size);
    for (int i = size; i < count; ++i)
        records[i].~LogMessage();
    count = std::min(count, size);
}

void RecordCopy::grow(int capacity)
{
    if (capacity <= room)
        return;
    RecordCopy bigger(capacity);
    // A record is a movable type: its bytes may be moved to a new place.
    if (count > 0)
        std::memcpy(static_cast<void*>(bigger.records), records, sizeof(LogMessage) * size_t(count));
    bigger.count = std::exchange(count, 0);
    *this = std::move(bigger);
}
