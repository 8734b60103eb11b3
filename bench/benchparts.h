#pragma once

#include "logfilter.h"
#include "logmatch.h"

#include <QString>
#include <QStringList>

// Measurements that more than one section makes, so that a section over many
// files runs the same code as the section that introduced the figure.

// A file to load and the records it holds.
struct LoadFile
{
    QString name;
    int records;  // of all the files
    // Files loaded with `name` as one timeline, merged by time.
    QStringList merged = QStringList();
};

struct LoadTimes
{
    double wallMs;
    double loaderCpuMs;
    double guiCpuMs;
    double allCpuMs;
};

struct WindowLoad
{
    double ms;          // from confirming the file dialog until the command is available again
    double stallMs;     // longest time between two ticks of a 1 ms timer meanwhile
    double stallCpuMs;  // of which the GUI thread ran
};

// benchload.cpp
// The bare readLine pass, in wall time, the best of three.
double floorMs(const QString& fileName);
// An empty model to load into: the records of the last load cleared and
// freed (the model frees them in the background after a clear).
void emptyModel();
// From start to the last batch in the model, with the event loop running and no view.
LoadTimes loadWithoutView(const LoadFile& file);
// Through the window's open command.
WindowLoad loadInWindow(const LoadFile& file);
// CPU time of the calling thread.
double threadCpuMs();

// benchsearch.cpp: best of three, on the records in the model.
// matchStr as the search command runs it: on a pool thread.
double timeSearch(const QString& keyWord, LogMatchFlags flags, int* hits = nullptr);
double timeFilter(const LogFilter& filter, int* rows = nullptr);

// benchsave.cpp: saves every record and waits for the end; milliseconds, or -1 on failure.
double timeSave(const QString& fileName);

// benchrecords.cpp: resident set size of this process in bytes.
qint64 residentBytes();
// benchrecords.cpp: bytes the allocator has handed out and not taken back,
// over all its arenas. Unlike the resident set, it falls when memory is
// freed: the allocator keeps freed pages (huge ones above all) for the next
// allocations, so a second load's resident set hardly grows.
qint64 heapBytesInUse();
