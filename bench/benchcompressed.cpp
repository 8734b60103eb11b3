#include "benchcontext.h"
#include "benchparts.h"
#include "logmodel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

namespace {

// `gzip` with `arguments`, its input from `in` and its output to `out`;
// the milliseconds it took, or -1 when it failed.
double runGzip(const QStringList& arguments, const QString& in, const QString& out)
{
    QProcess gzip;
    gzip.setStandardInputFile(in);
    gzip.setStandardOutputFile(out);
    QElapsedTimer timer;
    timer.start();
    gzip.start(QStringLiteral("gzip"), arguments);
    if (!gzip.waitForFinished(-1) || gzip.exitStatus() != QProcess::NormalExit || gzip.exitCode() != 0)
        return -1;
    return msSince(timer);
}

}  // namespace

// The camera file from a .gz against the larger of what its parts cost on
// their own: unpacking it (gzip -dc) and loading the plain file.
void benchCompressed(BenchContext& ctx)
{
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type != QtDebugMsg)
                std::fprintf(stderr, "%s\n", qPrintable(msg));
        });
    const QString ms = QStringLiteral("ms");
    const QString packed = ctx.dataFile + QStringLiteral(".gz");
    if (QStandardPaths::findExecutable(QStringLiteral("gzip")).isEmpty() ||
        runGzip({QStringLiteral("-c")}, ctx.dataFile, packed) < 0) {
        std::fprintf(stderr, "compressed: no gzip to pack the data file with\n");
        qInstallMessageHandler(previous);
        return;
    }
    const LoadFile plain{ctx.dataFile, ctx.records};
    const LoadFile zipped{packed, ctx.records};
    double gunzip = -1;
    double plainMs = -1;
    double zippedMs = -1;
    // In turn, so that the machine's load falls on all three alike.
    for (int run = 0; run < 3; ++run) {
        const double g = runGzip({QStringLiteral("-dc")}, packed, QProcess::nullDevice());
        gunzip = run == 0 ? g : std::min(gunzip, g);
        const double p = loadWithoutView(plain).wallMs;
        plainMs = run == 0 ? p : std::min(plainMs, p);
        const double z = loadWithoutView(zipped).wallMs;
        zippedMs = run == 0 ? z : std::min(zippedMs, z);
    }
    const int gunzipRow = ctx.table.add(
        QStringLiteral("gzip -dc of the camera file (%1 MB packed) to /dev/null, best of 3")
            .arg(double(QFile(packed).size()) / 1e6, 0, 'f', 1),
        gunzip, ms);
    const int plainRow = ctx.table.add(QStringLiteral("load camera file end to end, no view, best of 3"),
                                       plainMs, ms);
    const int larger = gunzip >= plainMs ? gunzipRow : plainRow;
    ctx.table.add(QStringLiteral("load the same from its .gz, no view, best of 3, against the larger"),
                  zippedMs, ms, larger, QStringLiteral("<= 1.2x"));
    QFile::remove(packed);
    qInstallMessageHandler(previous);
    logModel()->clear();
}
