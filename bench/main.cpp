#include "benchcontext.h"
#include "loglibrary.h"
#include "timedapplication.h"
#include "blockfile.h"
#include "loadfilethread.h"
#include "logmodel.h"
#include "logfilelines.h"
#include "loggenerator.h"
#include "logprovider.h"
#include "sourcefilelists.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>

// Parses the file line by line with LogProvider and keeps the messages it accepts, in file order.
// Rejected lines are dropped without a trace, so the result can be shorter than the file. A file
// that cannot be opened gives an empty vector, the same as a file without records.
QVector<LogMessage> readRecords(const QString& fileName)
{
    QVector<LogMessage> records;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    QTextStream in(&file);
    const LogProvider provider;
    while (!in.atEnd()) {
        // A new message for each line, so no field of a rejected line can carry over into the next
        // record.
        LogMessage msg;
        if (provider.parseLine(in.readLine(), &msg))
            records.append(msg);
    }
    return records;
}

namespace {

// The camera log every section works on, written in the line form.
void writeDataFile(BenchContext& ctx)
{
    // A failed open ends the program, since the later measurements would have no data.
    QFile file(ctx.dataFile);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(ctx.dataFile));
        std::exit(1);
    }
    QTextStream out(&file);
    LogGenerator generator(20231128, true);
    // The camera library's own source files, so that the loader recognises the file.
    generator.setSourceFiles(SourceFileLists().camera());
    for (int i = 0; i < ctx.records; ++i)
        out << generator.nextLine() << "\r\n";
    // Text still in the stream's buffer would be missing from the size taken next, and with it
    // from the printed megabytes.
    out.flush();
    ctx.fileSize = file.size();
}

// Records a load of the file brings (lines of any library, once one is recognised).
int countRecords(const QString& fileName)
{
    BlockFile file;
    if (!file.open(fileName)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(fileName),
                     qPrintable(file.errorString()));
        std::exit(1);
    }
    const SourceFileLists lists;
    // A file in which neither library is recognised counts as 0 records, however many of its lines
    // could be parsed.
    if (LoadFileThread::detectLibrary(file, lists.camera(), lists.board()) ==
        LoadFileThread::Library::None)
        return 0;
    LogFileLines lines(file);
    int records = 0;
    LineDecoder::Outcome outcome = LineDecoder::Empty;
    int length = 0;
    // The comparison adds 1 for an accepted line and 0 for other outcomes: accepted, empty,
    // accepted gives 2. The message is replaced after each round, so decoding starts from a blank
    // one.
    for (LogMessage msg; lines.next(&outcome, &msg, &length); msg = LogMessage())
        records += outcome == LineDecoder::Accepted;
    return records;
}

// A bare readLine pass over the file: the floor every reading figure is compared with.
void measureFloor(BenchContext& ctx)
{
    // The best of three, as the rows compared with it are: a single pass
    // right after the file was written varies by half its time.
    double best = 0;
    // The file is opened anew for each pass, and the timer starts after the open, so the figure
    // covers reading and line splitting. Times of 900, 600 and 650 ms give 600.
    for (int run = 0; run < 3; ++run) {
        QFile file(ctx.dataFile);
        file.open(QIODevice::ReadOnly);
        QTextStream in(&file);
        QElapsedTimer timer;
        timer.start();
        // The sum of line lengths uses what was read and also tells an empty file, which is
        // reported on standard error without ending the run.
        qint64 chars = 0;
        while (!in.atEnd())
            chars += in.readLine().size();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // The first run sets the value; the initial 0 would otherwise win each comparison.
        best = run == 0 ? ms : std::min(best, ms);
        if (chars == 0)
            std::fprintf(stderr, "empty data file\n");
    }
    // What add returns is kept in the context, so that later code can refer to this row.
    ctx.floorRow = ctx.table.add(QStringLiteral("bare QTextStream::readLine pass (floor), best of 3"),
                                 best, QStringLiteral("ms"));
}

// The offscreen platform's notes about window hints would interleave with the table.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    // Matches on the text of the message, whatever its type. Other messages go to standard error
    // in Qt's current message pattern, which leaves standard output to the results.
    if (msg.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, msg)));
}

}  // namespace

int main(int argc, char* argv[])
{
    qInstallMessageHandler(quietHandler);
    TimedApplication app(argc, argv);
    const QList<QPair<QString, std::function<void(BenchContext&)>>> sections = {
        {QStringLiteral("records"), benchRecords},
        {QStringLiteral("search"), benchSearch},
        {QStringLiteral("load"), benchLoad},
        {QStringLiteral("compressed"), benchCompressed},
        {QStringLiteral("udp"), benchUdp},
        {QStringLiteral("follow"), benchFollow},
        {QStringLiteral("journal"), benchJournal},
        {QStringLiteral("display"), benchDisplay},
        {QStringLiteral("paint"), benchPaint},
        {QStringLiteral("highlight"), benchHighlight},
        {QStringLiteral("copy"), benchCopy},
        {QStringLiteral("save"), benchSave},
        {QStringLiteral("overview"), benchOverview},
        {QStringLiteral("marks"), benchMarks},
    };

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("ZelkLogViewer benchmark"));
    parser.addHelpOption();
    QCommandLineOption recordsOption(QStringLiteral("records"),
                                     QStringLiteral("Records in the generated file."),
                                     QStringLiteral("n"), QStringLiteral("1800000"));
    QCommandLineOption sectionOption(QStringLiteral("section"),
                                     QStringLiteral("Run only this section (repeatable)."),
                                     QStringLiteral("name"));
    QCommandLineOption udpSecondsOption(QStringLiteral("udp-seconds"),
                                        QStringLiteral("Length of each live UDP run."),
                                        QStringLiteral("s"), QStringLiteral("10"));
    QCommandLineOption fileOption(QStringLiteral("file"),
                                  QStringLiteral("Work on this log file instead of a generated one."),
                                  QStringLiteral("path"));
    QCommandLineOption shapesOption(
        QStringLiteral("shapes"),
        QStringLiteral("Only load, clear, search, filter and save, over files of many shapes "
                       "(board names, Chinese, long messages, short form, disorder)."));
    QCommandLineOption shapeOption(
        QStringLiteral("shape"),
        QStringLiteral("With --shapes, only this shape (repeatable); ratio targets then compare "
                       "with the first one named."),
        QStringLiteral("name"));
    parser.addOption(shapesOption);
    parser.addOption(shapeOption);
    parser.addOption(fileOption);
    parser.addOption(recordsOption);
    parser.addOption(udpSecondsOption);
    parser.addOption(sectionOption);
    parser.process(app);
    const QStringList only = parser.values(sectionOption);

    QTemporaryDir dir;
    // Windows made here read and write the settings store: keep it away from
    // the user's, with the start-up connections off (the open command refuses
    // to run while a library is connected, and the ports stay free).
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    // Nor the user's data location: the windows' session journals and the
    // archives at the record limit go into the temporary directory (on
    // Windows, into Qt's location for tests).
#ifdef Q_OS_WIN
    QStandardPaths::setTestModeEnabled(true);
#else
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
#endif
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("LogViewer"));
        for (const LogLibrary& library : logLibraries)
            settings.setValue(QLatin1String(library.name), 0);
    }
    BenchContext ctx;
    ctx.records = parser.value(recordsOption).toInt();
    ctx.udpSeconds = parser.value(udpSecondsOption).toDouble();
    ctx.shapes = parser.values(shapeOption);
    if (parser.isSet(shapesOption)) {
        ctx.dataFile = dir.filePath(QStringLiteral("camera.txt"));
        std::printf("%d records in each file\n", std::min(ctx.records, LogModel::maxRecords));
        benchShapes(ctx);
        return 0;
    }
    if (parser.isSet(fileOption)) {
        ctx.dataFile = parser.value(fileOption);
        ctx.fileSize = QFileInfo(ctx.dataFile).size();
        ctx.records = countRecords(ctx.dataFile);
        ctx.generated = false;
        std::printf("%s: %d records, %.1f MB\n\n", qPrintable(ctx.dataFile), ctx.records,
                    double(ctx.fileSize) / 1e6);
    } else {
        ctx.dataFile = dir.filePath(QStringLiteral("camera.txt"));
        writeDataFile(ctx);
        std::printf("generated %d records, %.1f MB\n\n", ctx.records, double(ctx.fileSize) / 1e6);
    }
    ctx.table.printHeader();
    measureFloor(ctx);
    for (const auto& section : sections) {
        if (only.isEmpty() || only.contains(section.first))
            section.second(ctx);
    }
    return 0;
}
