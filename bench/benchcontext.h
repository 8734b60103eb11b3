#pragma once

#include "benchtable.h"
#include "logmessage.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// What the benchmark sections share: the generated camera log file and the table.
struct BenchContext
{
    QString dataFile;      // ctx.records camera records in the line form
    qint64 fileSize = 0;   // bytes
    int records = 0;
    bool generated = true;  // false: a file given with --file
    int floorRow = -1;     // row of the bare readLine pass over dataFile
    double udpSeconds = 10;  // length of each live UDP run
    QStringList shapes;      // --shapes: only these (by name), every shape when empty
    BenchTable table;
};

// The records of a log file, read line by line as the first loader did.
QVector<LogMessage> readRecords(const QString& fileName);

// Milliseconds since the timer started, with sub-millisecond precision.
inline double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

class LogGenerator;
// count generated records of both libraries in time order, alternating.
QVector<LogMessage> bothLibraries(LogGenerator& generator, int count);

// Median of runs timings of work, in milliseconds.
double medianMs(int runs, const std::function<void()>& work);

// Sections, run in this order by main(); each adds its rows to ctx.table.
void benchRecords(BenchContext& ctx);  // readLine floor, parsing, model insertion, memory
void benchSearch(BenchContext& ctx);   // keyword search, re-filtering, batches with proxies attached
void benchLoad(BenchContext& ctx);     // file loader end to end, without and with the window
void benchCompressed(BenchContext& ctx);  // the file loader on a .gz of the camera file
void benchUdp(BenchContext& ctx);      // live reception: highest rate without loss
void benchFollow(BenchContext& ctx);   // following files appended at 100,000 lines/s
void benchJournal(BenchContext& ctx);  // the session journal's writer: throughput and CPU
void benchDisplay(BenchContext& ctx);  // type toggles and batches after them in separate display
void benchPaint(BenchContext& ctx);    // painting a page of a full table, time spans shown or not
void benchHighlight(BenchContext& ctx);  // painting a page with the user's highlight rules
void benchCopy(BenchContext& ctx);     // copying selected rows in the line form
void benchOverview(BenchContext& ctx);  // time overview: counting from scratch, per batch, one repaint
void benchSave(BenchContext& ctx);
void benchMarks(BenchContext& ctx);  // marks: a late batch, a page and a jump with 10,000 of them
// Alone (--shapes): load, clear, search, filter and save over files of other shapes.
void benchShapes(BenchContext& ctx);     // saving all records against a bare write; GUI blocks meanwhile
