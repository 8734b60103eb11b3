#pragma once

#include "benchtable.h"

#include <QString>

// What the benchmark sections share: the generated camera log file and the table.
struct BenchContext
{
    QString dataFile;      // ctx.records camera records in the line form
    qint64 fileSize = 0;   // bytes
    int records = 0;
    int floorRow = -1;     // row of the bare readLine pass over dataFile
    BenchTable table;
};

// Sections, run in this order by main(); each adds its rows to ctx.table.
void benchRecords(BenchContext& ctx);  // readLine floor, parsing, model insertion, memory
void benchSearch(BenchContext& ctx);   // keyword search, re-filtering, batches with proxies attached
void benchDisplay(BenchContext& ctx);  // type toggles and batches after them in separate display
