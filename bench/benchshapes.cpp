/*
 * Measures how loading, searching, filtering, saving and clearing a log cost as its content
 * varies, and prints a table with one column per kind of content. benchShapes picks the shapes,
 * has measureShape write and time a generated file for each, and prints once all are measured. The
 * Row values tie everything together: they index both the vector measureShape returns and the
 * figures table, which holds labels and limits. All measurements go through the one shared
 * logModel(), so their order within measureShape matters.
 */
#include "benchcontext.h"
#include "benchparts.h"
#include "loggenerator.h"
#include "logmodel.h"
#include "logprovider.h"
#include "sourcefilelists.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Shape
{
    // Also the text that ctx.shapes is matched against; the name "default" selects the stricter
    // limits.
    const char* name;
    LogGenerator::Shape shape;
};

// The default shape stays first, because the ratio targets take column 0 as their base.
QVector<Shape> shapes()
{
    // Each set function starts from a default-constructed shape, so an entry differs from the
    // default only in the fields it names.
    const auto with = [](auto set) {
        LogGenerator::Shape shape;
        set(shape);
        return shape;
    };
    using S = LogGenerator::Shape;
    return {
        {"default", S()},
        {"boards 4", with([](S& s) { s.boards = 4; })},
        {"boards 1k", with([](S& s) { s.boards = 1000; })},
        {"boards 100k", with([](S& s) { s.boards = 100000; })},
        {"cjk 0%", with([](S& s) { s.chinese = 0; })},
        {"cjk 50%", with([](S& s) { s.chinese = 50; })},
        {"cjk 100%", with([](S& s) { s.chinese = 100; })},
        {"long 1%", with([](S& s) { s.longText = 1; })},
        {"short 0%", with([](S& s) { s.shortForm = 0; })},
        {"short 10%", with([](S& s) { s.shortForm = 10; })},
        {"disorder 1%", with([](S& s) { s.disorder = 1; })},
        {"all", with([](S& s) {
             s.boards = 100000;
             s.chinese = 50;
             s.longText = 1;
             s.shortForm = 10;
             s.disorder = 1;
         })},
    };
}

// A camera log of the shape, in the system's encoding as the libraries write it.
qint64 writeShapeFile(const QString& fileName, int records, const LogGenerator::Shape& shape)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(fileName));
        std::exit(1);
    }
    QTextStream out(&file);
    LogGenerator generator(20231128, true);
    generator.setSourceFiles(SourceFileLists().camera());
    generator.setShape(shape);
    // The first record names a source file, so that the loader recognises the file.
    out << formatLogLine(generator.nextLongForm());
    // Starts at 1 because the long-form record above already counts as one.
    for (int i = 1; i < records; ++i)
        out << generator.nextLine() << "\r\n";
    // The stream keeps text in a buffer of its own; without the flush the size returned below
    // could miss the end of the file.
    out.flush();
    return file.size();
}

// The figures: one row each, a column per shape. A target compares a value
// (or its ratio to the default shape's) with a limit.
struct Figure
{
    const char* name;
    const char* unit;
    // AtMost includes the limit, Below does not, and AtMostDefault reads the limit as a factor on
    // the default shape's value instead of a value in the figure's unit.
    enum Target { None, AtMost, Below, AtMostDefault } target;
    double limit;
    // For the default shape, where it is stricter (0: the same limit).
    double defaultLimit = 0;
};

// The order must match the entries of figures. Records and Boards must stay in front, since the
// printing shows rows up to Boards as whole numbers, and RowCount must stay last as the size of
// both arrays.
enum Row {
    Records,
    Boards,
    FileMb,
    Floor,
    Load,
    LoadRatio,
    GuiCpu,
    LoaderCpu,
    WindowLoadRow,
    Stall,
    Clear,
    ClearFreed,
    SearchPlain,
    SearchRegExp,
    FilterKeyWord,
    FilterBoard,
    Save,
    BytesPerRecord,
    RowCount
};

// A missing entry would still compile and leave a null name at the end. The two leading spaces
// indent a figure under the one above it.
const Figure figures[RowCount] = {
    {"records", "", Figure::None, 0},
    {"distinct board names", "", Figure::None, 0},
    {"file size", "MB", Figure::None, 0},
    {"readLine floor, best of 3", "ms", Figure::None, 0},
    {"load end to end, no view, best of 3", "ms", Figure::None, 0},
    {"  load / floor", "x", Figure::AtMost, 1.0, 0.8},
    {"  GUI-thread CPU of a load (least of 3)", "ms", Figure::AtMost, 100},
    {"  loader thread CPU (least of 3)", "ms", Figure::None, 0},
    {"load, window with combined table, best of 3", "ms", Figure::None, 0},
    {"  longest GUI stall meanwhile, worst of 3", "ms", Figure::Below, 30},
    {"clear, GUI thread", "ms", Figure::Below, 5},
    {"  until records and names are freed", "ms", Figure::None, 0},
    {"search \"Timed Out\" plain", "ms", Figure::AtMostDefault, 1.3},
    {"search \"open.*fail\" regexp", "ms", Figure::AtMostDefault, 1.3},
    {"filter keyword \"Timed Out\"", "ms", Figure::AtMostDefault, 1.3},
    {"filter one board", "ms", Figure::AtMostDefault, 1.3},
    {"save all records", "ms", Figure::None, 0},
    {"memory per record", "B", Figure::None, 0},
};

QString targetText(const Figure& figure)
{
    switch (figure.target) {
    case Figure::AtMost:
        // For the load / floor figure this gives "<= 1, default <= 0.8".
        if (figure.defaultLimit > 0)
            return QStringLiteral("<= %1, default <= %2").arg(figure.limit).arg(figure.defaultLimit);
        return QStringLiteral("<= %1").arg(figure.limit);
    case Figure::Below:
        return QStringLiteral("< %1").arg(figure.limit);
    case Figure::AtMostDefault:
        return QStringLiteral("<= %1x default").arg(figure.limit);
    case Figure::None:
        break;
    }
    return QString();
}

// Whether the value meets the figure's target; defaultValue is the default
// shape's, isDefault whether the value is that shape's itself.
bool onTarget(const Figure& figure, double value, double defaultValue, bool isDefault)
{
    switch (figure.target) {
    case Figure::AtMost:
        // With limits 1.0 and 0.8, a ratio of 0.9 passes for any other shape but misses for the
        // default one.
        return value <= (isDefault && figure.defaultLimit > 0 ? figure.defaultLimit : figure.limit);
    case Figure::Below:
        return value < figure.limit;
    case Figure::AtMostDefault:
        // Without a positive base there is nothing to compare with, so the value passes. With a
        // base of 20 ms and a factor of 1.3 the bound is 26 ms: 25 passes, 27 does not.
        return defaultValue <= 0 || value <= figure.limit * defaultValue;
    case Figure::None:
        break;
    }
    return true;
}

QVector<double> measureShape(const QString& fileName, int records, const LogGenerator::Shape& shape)
{
    QVector<double> v(RowCount, 0);
    emptyModel();
    v[FileMb] = double(writeShapeFile(fileName, records, shape)) / 1e6;
    const LoadFile file{fileName, records};
    v[Floor] = floorMs(fileName);
    // The first run seeds the minimum, as the zeros in v would otherwise win. Each minimum is
    // taken by itself, so the three may come from different runs.
    for (int run = 0; run < 3; ++run) {
        const LoadTimes times = loadWithoutView(file);
        v[Load] = run == 0 ? times.wallMs : std::min(v[Load], times.wallMs);
        v[GuiCpu] = run == 0 ? times.guiCpuMs : std::min(v[GuiCpu], times.guiCpuMs);
        v[LoaderCpu] = run == 0 ? times.loaderCpuMs : std::min(v[LoaderCpu], times.loaderCpuMs);
    }
    // The model's records and names: the heap a full model holds over an
    // empty one. The resident set would not do, as the first loads' freed
    // memory stays with the process for the next.
    logModel()->clear();
    // Records still waiting to be freed would count into the baseline and make the memory per
    // record come out too small.
    logModel()->waitForRetiredRecords();
    const qint64 empty = heapBytesInUse();
    // This load stays in the model: the counts, searches, filters and the save below all work on
    // it.
    loadWithoutView(file);
    v[BytesPerRecord] = double(heapBytesInUse() - empty) / std::max(1, records);
    // A floor of 180 ms and a load of 135 ms give 0.75; a floor of zero gives 0 instead of a
    // division by zero.
    v[LoadRatio] = v[Floor] > 0 ? v[Load] / v[Floor] : 0;
    v[Records] = logModel()->rowCount();
    v[Boards] = logModel()->boardNames().size();

    v[SearchPlain] = timeSearch(QStringLiteral("Timed Out"), {});
    v[SearchRegExp] = timeSearch(QStringLiteral("open.*fail"), LogMatchRegExp);
    LogFilter keyWord;
    keyWord.keyWord = QStringLiteral("Timed Out");
    v[FilterKeyWord] = timeFilter(keyWord);
    LogFilter board;
    // value(0) gives an empty name instead of an invalid access when there are no boards.
    board.devices = QStringList{logModel()->boardNames().value(0)};
    v[FilterBoard] = timeFilter(board);
    v[Save] = timeSave(QFileInfo(fileName).dir().filePath(QStringLiteral("shape-save.txt")));
    for (const QString& name : {QStringLiteral("shape-save-Camera.txt"), QStringLiteral("shape-save-Grabber.txt")})
        QFile::remove(QFileInfo(fileName).dir().filePath(name));

    {
        // One timer runs through both steps, so ClearFreed includes Clear: 2 ms to clear and 40 ms
        // more to free show as 2 and 42.
        QElapsedTimer timer;
        timer.start();
        logModel()->clear();
        v[Clear] = msSince(timer);
        logModel()->waitForRetiredRecords();
        v[ClearFreed] = msSince(timer);
    }
    // The stall is the worst of three loads: a single one may miss the
    // moment the GUI thread meets its longest piece of work.
    for (int run = 0; run < 3; ++run) {
        const WindowLoad window = loadInWindow(file);
        v[WindowLoadRow] = run == 0 ? window.ms : std::min(v[WindowLoadRow], window.ms);
        // Unlike the minimum above, the maximum can start from the zero already in v.
        v[Stall] = std::max(v[Stall], window.stallMs);
    }
    emptyModel();
    QFile::remove(fileName);
    return v;
}

}  // namespace

void benchShapes(BenchContext& ctx)
{
    // The loader's own elapsed-time line would interleave with the table.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            // Other messages still go to stderr, apart from the table on stdout.
            if (type != QtDebugMsg)
                std::fprintf(stderr, "%s\n", qPrintable(msg));
        });
    QVector<Shape> all = shapes();
    if (!ctx.shapes.isEmpty()) {
        const auto unwanted = [&ctx](const Shape& shape) {
            return !ctx.shapes.contains(QString::fromLatin1(shape.name));
        };
        // remove_if keeps the order of the rest, so a selected default shape remains column 0.
        all.erase(std::remove_if(all.begin(), all.end(), unwanted), all.end());
        if (all.isEmpty()) {
            std::fprintf(stderr, "no such shape\n");
            return;
        }
    }
    const QString fileName = QFileInfo(ctx.dataFile).dir().filePath(QStringLiteral("shape.txt"));
    // The memory per record is divided by this count, so it must not exceed what the model may
    // hold.
    const int records = std::min(ctx.records, LogModel::maxRecords);
    // Indexed by shape, then by Row; the table prints across shapes, so every column must be
    // complete first.
    QVector<QVector<double>> columns;
    for (const Shape& shape : all) {
        std::fprintf(stderr, "shape %s ...\n", shape.name);
        columns.append(measureShape(fileName, records, shape.shape));
    }

    const int nameWidth = 44;
    const int columnWidth = 11;
    std::printf("\n%-*s %-4s", nameWidth, "figure by shape of log", "unit");
    for (const Shape& shape : all)
        std::printf(" %*s", columnWidth, shape.name);
    // The rule spans the name and unit (44 + 5), 12 characters per shape and 18 more: 211 for all
    // twelve shapes.
    std::printf("  target\n%s\n", QByteArray(nameWidth + 5 + (columnWidth + 1) * all.size() + 18, '-').constData());
    QStringList misses;
    for (int row = 0; row < RowCount; ++row) {
        const Figure& figure = figures[row];
        std::printf("%-*s %-4s", nameWidth, figure.name, figure.unit);
        for (int c = 0; c < all.size(); ++c) {
            const double value = columns.at(c).at(row);
            const bool ok = onTarget(figure, value, columns.at(0).at(row),
                                     QLatin1String(all.at(c).name) == QLatin1String("default"));
            // 1234.56 prints as 1235 and 12.3 as 12.30.
            const QString text = std::fabs(value) >= 1000 || row <= Boards
                                     ? QString::number(value, 'f', 0)
                                     : QString::number(value, 'f', 2);
            // The mark joins the text before padding, so the columns stay aligned.
            std::printf(" %*s", columnWidth, qPrintable(text + (ok ? QString() : QStringLiteral("!"))));
            if (!ok)
                misses << QStringLiteral("%1: %2").arg(QString::fromLatin1(all.at(c).name),
                                                      QString::fromLatin1(figure.name).trimmed());
        }
        std::printf("  %s\n", qPrintable(targetText(figure)));
    }
    std::printf("\noff target (!): %s\n",
                misses.isEmpty() ? "none" : qPrintable(misses.join(QStringLiteral("; "))));
    std::fflush(stdout);
    qInstallMessageHandler(previous);
}
