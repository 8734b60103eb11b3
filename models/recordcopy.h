#pragma once

#include "logmessage.h"

#include <QVector>

#include <cstddef>

// Records copied out of the log model into storage that is made ready before
// the copy: the pages are touched (and, for large copies, asked for as huge
// pages) when the object is made or grows, so that a copy taken under
// logLock() costs only the strings' reference counts and no page faults.
class RecordCopy
{
public:
    RecordCopy() = default;
    // Room for `capacity` records, pages touched.
    explicit RecordCopy(int capacity);
    ~RecordCopy();
    RecordCopy(RecordCopy&& other) noexcept;
    RecordCopy& operator=(RecordCopy&& other) noexcept;
    RecordCopy(const RecordCopy&) = delete;
    RecordCopy& operator=(const RecordCopy&) = delete;

    int capacity() const { return room; }
    int size() const { return count; }
    LogMessage* data() { return records; }

    // Copies n records behind those copied so far, as many as fit.
    void append(const LogMessage* from, int n);
    // Drops the records from `size` on.
    void truncate(int size);
    // Makes room for `capacity` records, keeping those copied.
    void grow(int capacity);

private:
    void destroyRecords();
    void release();

    LogMessage* records = nullptr;
    int room = 0;
    int count = 0;
    std::size_t bytes = 0;
    bool mapped = false;
};
