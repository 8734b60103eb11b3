#pragma once

#include "benchtable.h"

#include <QString>

// What the benchmark sections share: the generated camera log file and the table.
struct BenchContext
{
    QString dataFile;      // 1.8M records in the line form
    qint64 fileSize = 0;   // bytes
    int records = 0;
    int floorRow = -1;     // row of the bare readLine pass
    BenchTable table;
};

// Sections, run in this order by main().
void benchRecords(BenchContext& ctx);  // file generation, readLine floor, parsing, model insertion
