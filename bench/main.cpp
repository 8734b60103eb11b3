#include "benchcontext.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("ZelkLogViewer benchmark"));
    parser.addHelpOption();
    QCommandLineOption recordsOption(QStringLiteral("records"),
                                     QStringLiteral("Records in the generated file."),
                                     QStringLiteral("n"), QStringLiteral("1800000"));
    parser.addOption(recordsOption);
    parser.process(app);

    QTemporaryDir dir;
    BenchContext ctx;
    ctx.records = parser.value(recordsOption).toInt();
    ctx.dataFile = dir.filePath(QStringLiteral("camera.txt"));
    ctx.table.printHeader();
    benchRecords(ctx);
    return 0;
}
