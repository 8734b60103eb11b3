// Companion tool for testing, demonstrating and debugging the viewer without
// the device libraries: writes library log files, plays records to the
// viewer's UDP ports, and reads files the way the viewer's loader does.

#include "archivereader.h"
#include "blockfile.h"
#include "linedecoder.h"
#include "loadfilethread.h"
#include "logfilelines.h"
#include "loggenerator.h"
#include "loglibrary.h"
#include "logprovider.h"
#include "sourcefilelists.h"
#include "timecode.h"
#include "unpackedbytes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTextCodec>
#include <QTextStream>
#include <QThread>
#include <QUdpSocket>

#include <cstdio>
#include <limits>

namespace {

// These are the process's exit codes: Failed when the work itself goes wrong, Usage when the
// command line does. check merges the codes of several members with qMax, so a worse result needs
// a higher number.
enum ExitCode { Ok = 0, Failed = 1, Usage = 2 };

// What each command takes and does: its line of the usage and its help.
struct CommandHelp
{
    const char* name;
    const char* usage;
    const char* details;
};

// The order has to match the runs array in main, which finds a command's function by its index
// here. The static_assert there compares the two lengths, not the order, so two swapped entries
// would compile and run the wrong command.
const CommandHelp commandHelps[] = {
    {"gen",
     "logtool gen --library camera|board --count N [--seed S] [--start TIME]\n"
     "            [--burst TIME[+SECONDS]]... [--boards N] [--cjk PERCENT]\n"
     "            [--long PERCENT] [--short PERCENT] [--disorder PERCENT] FILE\n",
     "gen     writes N generated records of that library to FILE; the first at TIME\n"
     "        (yy/MM/dd hh:mm:ss, default 23/01/01 00:00:00), then about 2,500 a\n"
     "        second; each --burst makes most records from its TIME on for SECONDS\n"
     "        (default 5) errors. The shape of the records, by default as most of\n"
     "        our logs:\n"
     "        --boards N     board names drawn from N distinct ones, a few busy, many\n"
     "                       rare (default: seven names)\n"
     "        --cjk P        P% of the messages in Chinese (default: a Chinese word in\n"
     "                       about one message of ten)\n"
     "        --long P       P% of the messages 1,000 to 4,000 characters long (default 0)\n"
     "        --short P      P% of the lines in the short form, without source file\n"
     "                       (default: about 30)\n"
     "        --disorder P   P% of the records a little earlier than the record before,\n"
     "                       as lines of two threads come out (default 0)\n"},
    {"send",
     "logtool send --library camera|board [--rate R] [--count N] [--port P] [FILE]\n",
     "send    sends the lines of FILE, or N generated records of that library (default\n"
     "        1000: camera messages for camera, board messages naming boards for\n"
     "        board, each library its own), as one UDP datagram each to the library's\n"
     "        port on 127.0.0.1 (camera 37878, board 37877; --port P instead),\n"
     "        R datagrams per second (default 1000, 0: no limit)\n"},
    {"check",
     "logtool check [--normalize] [--encoding NAME] FILE\n",
     "check   reads FILE as the viewer's loader does and counts its lines;\n"
     "        --normalize writes the records the viewer would load to standard output\n"
     "        (and the encoding it read FILE in to standard error); --encoding reads\n"
     "        FILE in NAME (UTF-8, GB18030, Big5, UTF-16LE, ...) instead of the\n"
     "        encoding the viewer detects. A compressed FILE (.gz, .xz, .zst, .bz2) or\n"
     "        an archive (.zip, .7z, .tar, .tar.gz, ...) is unpacked in memory as the\n"
     "        viewer does, and each of its members checked; members that did not\n"
     "        come out whole (damaged, encrypted, refused) are named\n"},
    {"append",
     "logtool append --library camera|board [--rate R] [--seconds S] [--count N]\n"
     "               [--start TIME] FILE\n",
     "append  appends generated records of that library to FILE (made if missing), as a\n"
     "        library writes its log: R lines per second (default 1000, 0: no limit) in\n"
     "        pieces every 10 ms, for S seconds (default 10) or until N records; the\n"
     "        first at TIME (yy/MM/dd hh:mm:ss, default now), later ones later\n"},
};

// The whole usage, or one command's with a command.
QByteArray usageText(const QString& command = QString())
{
    // Usage lines and details are gathered apart, so that all the usage lines come first and the
    // explanations follow after a blank line.
    QByteArray usage = "usage:\n";
    QByteArray details;
    for (const CommandHelp& help : commandHelps) {
        if (!command.isEmpty() && command != QLatin1String(help.name))
            continue;
        usage += "  ";
        // The first line gets two spaces in front, so the continuation lines need two more to stay
        // aligned: a break followed by 12 spaces becomes one followed by 14. The final line end
        // has no spaces after it and stays as it is.
        usage += QByteArray(help.usage).replace("\n   ", "\n     ");
        details += help.details;
    }
    // No details means that the name matched no command; the whole usage is given instead. The
    // recursion ends there, since an empty name matches every entry.
    if (details.isEmpty())
        return usageText();
    return usage + "\n" + details;
}

// Whether the command's arguments ask for its help (before any "--").
bool asksForHelp(const QStringList& args)
{
    // Starts at 1 to pass over the program name; main has taken the command out by then. Words
    // after "--" are file names, so a file called -h can still be given.
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h") ||
            arg == QLatin1String("-help"))
            return true;
    }
    return false;
}

// Each command returns its exit code after at most one line of message.
int fail(int code, const QString& message)
{
    // Messages go to standard error, so that they do not mix with the records that check
    // --normalize writes to standard output. The code is handed back so that a caller can report
    // and leave in one statement.
    std::fprintf(stderr, "logtool: %s\n", message.toLocal8Bit().constData());
    return code;
}

void print(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
}

QString libraryName(bool fromCamera)
{
    return LogLibrary::nameOf(fromCamera) +
           (fromCamera ? QStringLiteral(" (camera)") : QStringLiteral(" (frame grabber)"));
}

// Parses the command's options; on failure fills `error` with one line.
bool parseOptions(QCommandLineParser& parser, const QStringList& args, QString& error)
{
    // With this mode "-rate 5" means "--rate 5"; by default Qt would take it as the run of short
    // options r, a, t, e. It has to be set before the parse.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // parse() reports an error back, where process() would print its own text and end the program;
    // this way the command keeps its one-line message and its own exit code.
    if (!parser.parse(args)) {
        error = parser.errorText();
        return false;
    }
    return true;
}

// Sets fromCamera only for an exact "camera" or "board". An absent option has an empty value and
// so gets the message that it is required, while another word is quoted back as unknown.
bool libraryOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                   bool& fromCamera, QString& error)
{
    const QString value = parser.value(option);
    if (value == QLatin1String("camera")) {
        fromCamera = true;
        return true;
    }
    if (value == QLatin1String("board")) {
        fromCamera = false;
        return true;
    }
    error = value.isEmpty() ? QStringLiteral("--library camera|board is required")
                            : QStringLiteral("unknown library '%1' (camera or board)").arg(value);
    return false;
}

// A whole number >= `min` from the option, or `fallback` when the option is absent.
bool numberOption(const QCommandLineParser& parser, const QCommandLineOption& option, qint64 min,
                  qint64 fallback, qint64& value, QString& error)
{
    // The fallback is not held against min, so a caller can pass a mark from outside the range:
    // --count in send has min 0 and fallback -1, and -1 then means that no count was given.
    if (!parser.isSet(option)) {
        value = fallback;
        return true;
    }
    bool ok = false;
    // Text that is no number, or one too large for 64 bits, gives 0 with ok false. As 0 is in
    // range for several options, ok has to be tested as well as the minimum.
    value = parser.value(option).toLongLong(&ok);
    if (!ok || value < min) {
        error = QStringLiteral("--%1 needs a whole number of at least %2, not '%3'")
                    .arg(option.names().constFirst())
                    .arg(min)
                    .arg(parser.value(option));
        return false;
    }
    return true;
}

// A time "yy/MM/dd hh:mm:ss" of the two-digit years as a time code.
bool timeOption(const QString& text, const QString& optionName, quint64& code, QString& error)
{
    // The century is put in front because Qt reads a two-digit year as 19yy: "23/01/01 00:00:00"
    // is parsed as "2023/01/01 00:00:00". A date that does not exist, such as 23/02/30, comes out
    // invalid and is refused.
    const QDateTime dt = QDateTime::fromString(QStringLiteral("20") + text.trimmed(),
                                               QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    if (!dt.isValid()) {
        error = QStringLiteral("--%1 needs a time yy/MM/dd hh:mm:ss, not '%2'").arg(optionName, text);
        return false;
    }
    code = timeCodeFromDateTime(dt);
    return true;
}

// "TIME[+SECONDS]" as the time codes of the burst's start and end.
bool burstOption(const QString& text, quint64& from, quint64& to, QString& error)
{
    // Without a '+' the index is -1, and left(-1) gives the whole text. In "23/01/01 00:00:10+3"
    // the '+' is at 17: the 17 characters before it are the start, and the burst ends at 00:00:13.
    const int plus = text.indexOf(QLatin1Char('+'));
    if (!timeOption(text.left(plus), QStringLiteral("burst"), from, error))
        return false;
    qint64 seconds = 5;
    if (plus >= 0) {
        bool ok = false;
        seconds = text.mid(plus + 1).toLongLong(&ok);
        // A '+' with nothing after it fails here too, as an empty text is no number; the default
        // of 5 seconds needs the '+' left out.
        if (!ok || seconds < 1) {
            error = QStringLiteral("--burst needs whole seconds of at least 1 after '+', not '%1'")
                        .arg(text.mid(plus + 1));
            return false;
        }
    }
    // The seconds are added on a QDateTime, which carries over the ends of minutes, hours and
    // days, and not on the time code itself.
    to = timeCodeFromDateTime(timeCodeToDateTime(from).addSecs(seconds));
    return true;
}

// Shared by gen, send and append. The source file names come from the same lists that checkFile
// hands to detectLibrary, so a generated file can be recognised by the names in its long lines.
LogGenerator makeGenerator(quint32 seed, bool fromCamera)
{
    LogGenerator generator(seed, fromCamera);
    generator.setSourceFiles(SourceFileLists().of(fromCamera));
    return generator;
}

// The first record names a source file of the library, so that even a short
// file is recognised by the viewer.
QString firstLine(LogGenerator& generator)
{
    // The first long-form line of the stream, as long as it comes soon: a
    // shape with (nearly) only short lines gets one made long.
    for (int tries = 0; tries < 100; ++tries) {
        // A '<' is taken as the mark of the long form. Lines passed over here are dropped, not
        // kept for later, so the first line written may be the second or third record of the
        // stream. With --short 100 all 100 tries can fail, and the line is then made below.
        const QString line = generator.nextLine();
        if (line.contains(QLatin1Char('<')))
            return line;
    }
    // formatLogLine ends its text with CR LF; those two characters come off because the callers
    // add their own line end, as they do after nextLine.
    QString line = formatLogLine(generator.nextLongForm());
    line.chop(2);
    return line;
}

// The shape options of gen; false with `error` set when one is out of range.
bool shapeOptions(const QCommandLineParser& parser, const QList<QCommandLineOption>& options,
                  LogGenerator::Shape& shape, QString& error)
{
    // In the order: boards, cjk, long, short, disorder.
    qint64 boards = 0;
    // With a minimum of 1 and a fallback of 0, a 0 can only mean that the option is absent, which
    // the shape takes as its default set of names. An explicit --boards 0 is refused.
    if (!numberOption(parser, options.at(0), 1, 0, boards, error))
        return false;
    // Tested on the 64-bit value, before the cast to int could cut it down to something that looks
    // valid.
    if (boards > 1000000) {
        error = QStringLiteral("--boards takes at most 1000000 names");
        return false;
    }
    shape.boards = int(boards);
    // The pointers stand in the order of options 1 to 4; swapping two on one side would quietly
    // put a percentage into the wrong field.
    int* const percents[] = {&shape.chinese, &shape.longText, &shape.shortForm, &shape.disorder};
    for (int i = 0; i < 4; ++i) {
        const QCommandLineOption& option = options.at(i + 1);
        qint64 value = 0;
        // The field's present value is the fallback, so an absent option leaves it unchanged. For
        // --cjk and --short that is -1, which stays below the minimum of 0 and so cannot be given
        // by hand.
        if (!numberOption(parser, option, 0, *percents[i], value, error))
            return false;
        if (value > 100) {
            error = QStringLiteral("--%1 is a percentage, 0 to 100, not %2")
                        .arg(option.names().constFirst())
                        .arg(value);
            return false;
        }
        *percents[i] = int(value);
    }
    return true;
}

// Writes a file of generated records in three stages: read and check the options, set up the
// generator, then write line by line. Whatever is wrong with the command line is reported before
// the file is touched.
int generate(const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption library(QStringLiteral("library"), QString(), QStringLiteral("name"));
    const QCommandLineOption count(QStringLiteral("count"), QString(), QStringLiteral("n"));
    const QCommandLineOption seed(QStringLiteral("seed"), QString(), QStringLiteral("s"));
    const QCommandLineOption start(QStringLiteral("start"), QString(), QStringLiteral("time"));
    const QCommandLineOption burst(QStringLiteral("burst"), QString(), QStringLiteral("time"));
    // shapeOptions picks these by position, so their order here has to stay boards, cjk, long,
    // short, disorder.
    const QList<QCommandLineOption> shapeList = {
        {QStringLiteral("boards"), QString(), QStringLiteral("n")},
        {QStringLiteral("cjk"), QString(), QStringLiteral("percent")},
        {QStringLiteral("long"), QString(), QStringLiteral("percent")},
        {QStringLiteral("short"), QString(), QStringLiteral("percent")},
        {QStringLiteral("disorder"), QString(), QStringLiteral("percent")},
    };
    parser.addOptions({library, count, seed, start, burst});
    parser.addOptions(shapeList);
    parser.addPositionalArgument(QStringLiteral("FILE"), QString());
    QString error;
    bool fromCamera = true;
    qint64 records = 0;
    qint64 seedValue = 1;
    if (!parseOptions(parser, args, error) || !libraryOption(parser, library, fromCamera, error))
        return fail(Usage, error);
    // Tested apart, since numberOption would accept a missing count and give the fallback of 0,
    // and an empty file would be written without a word.
    if (!parser.isSet(count))
        return fail(Usage, QStringLiteral("--count N is required"));
    if (!numberOption(parser, count, 0, 0, records, error) ||
        !numberOption(parser, seed, 0, 1, seedValue, error))
        return fail(Usage, error);
    // The generator takes a 32-bit seed; without this test 4294967296 would be cut to 0 and give
    // the records of another seed.
    if (seedValue > 0xffffffffLL)
        return fail(Usage, QStringLiteral("--seed must fit in 32 bits"));
    // Without a seed each library gets records of its own, as send gives
    // them: the two files opened together show no record twice.
    if (!parser.isSet(seed))
        seedValue = fromCamera ? 1 : 2;
    LogGenerator::Shape shape;
    if (!shapeOptions(parser, shapeList, shape, error))
        return fail(Usage, error);
    if (parser.positionalArguments().size() != 1)
        return fail(Usage, QStringLiteral("gen needs exactly one FILE"));
    // 0 stands for no start given; setStartTime is then not called and the generator keeps the
    // start it has.
    quint64 startCode = 0;
    if (parser.isSet(start) && !timeOption(parser.value(start), QStringLiteral("start"), startCode, error))
        return fail(Usage, error);
    QVector<QPair<quint64, quint64>> bursts;
    // values() returns every --burst on the command line, where value() would give the last one
    // alone.
    for (const QString& value : parser.values(burst)) {
        quint64 from = 0;
        quint64 to = 0;
        if (!burstOption(value, from, to, error))
            return fail(Usage, error);
        bursts.append({from, to});
    }

    const QString fileName = parser.positionalArguments().constFirst();
    QFile file(fileName);
    // Opening with Truncate empties an existing file, so it waits until all options have passed: a
    // mistyped option leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(Failed, QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()));
    // The libraries write in the system's encoding with CR LF, as the viewer reads.
    QTextStream out(&file);
    LogGenerator generator = makeGenerator(quint32(seedValue), fromCamera);
    if (startCode != 0)
        generator.setStartTime(startCode);
    for (const auto& range : qAsConst(bursts))
        generator.addErrorBurst(range.first, range.second);
    generator.setShape(shape);
    // With a count of 0 the loop does not run, and the result is an empty file and a success. The
    // file is opened without text mode, so the CR LF written here is the same on each platform.
    for (qint64 i = 0; i < records; ++i)
        out << (i == 0 ? firstLine(generator) : generator.nextLine()) << "\r\n";
    // The stream holds text back, so an error such as a full disk may show only once it is
    // flushed; testing the status before that could report a file as written that is not.
    out.flush();
    if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
        return fail(Failed, QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()));
    // Both names go in with one two-argument arg() at the end, so a file name that itself contains
    // "%1" is printed as it is.
    print(QStringLiteral("wrote %1 %2 records to %3")
              .arg(records)
              .arg(libraryName(fromCamera), fileName));
    return Ok;
}

// Sends either the lines of a file or generated records, one datagram each, from a single loop. An
// open file marks the first case; the loop ends with the file, the count or a failed send,
// whichever comes first.
int send(const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption library(QStringLiteral("library"), QString(), QStringLiteral("name"));
    const QCommandLineOption rate(QStringLiteral("rate"), QString(), QStringLiteral("r"));
    const QCommandLineOption count(QStringLiteral("count"), QString(), QStringLiteral("n"));
    const QCommandLineOption portOption(QStringLiteral("port"), QString(), QStringLiteral("p"));
    parser.addOptions({library, rate, count, portOption});
    parser.addPositionalArgument(QStringLiteral("FILE"), QString());
    QString error;
    bool fromCamera = true;
    qint64 perSecond = 0;
    qint64 limit = 0;
    qint64 portValue = 0;
    // The fallbacks carry the defaults: 1000 datagrams per second, -1 for no count given, and the
    // port of the chosen library. fromCamera is set by libraryOption, so that has to run before
    // the port's fallback is looked up.
    if (!parseOptions(parser, args, error) || !libraryOption(parser, library, fromCamera, error) ||
        !numberOption(parser, rate, 0, 1000, perSecond, error) ||
        !numberOption(parser, count, 0, -1, limit, error) ||
        !numberOption(parser, portOption, 1, LogLibrary::of(fromCamera).port, portValue, error))
        return fail(Usage, error);
    // Tested before the cast to 16 bits, which would turn 65537 into port 1.
    if (portValue > 65535)
        return fail(Usage, QStringLiteral("--port takes a UDP port, 1 to 65535, not %1").arg(portValue));
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return fail(Usage, QStringLiteral("send takes at most one FILE"));

    QFile file;
    QTextStream in;
    // Each library its own records: its own seed, and its own words in the
    // messages, so that records sent to both come out once each, and only
    // the board library's messages name boards.
    LogGenerator generator = makeGenerator(fromCamera ? 1 : 2, fromCamera);
    LogGenerator::Shape words;
    words.libraryWords = true;
    generator.setShape(words);
    QString source;
    if (!positional.isEmpty()) {
        file.setFileName(positional.constFirst());
        if (QFileInfo(file.fileName()).isDir())
            return fail(Failed, QStringLiteral("cannot read %1: it is a folder").arg(file.fileName()));
        if (!file.open(QIODevice::ReadOnly))
            return fail(Failed, QStringLiteral("cannot read %1: %2")
                                    .arg(file.fileName(), file.errorString()));
        in.setDevice(&file);
        source = QStringLiteral("lines of ") + file.fileName();
    } else {
        // Generated records have no end of their own, so a missing count becomes 1000 here. For a
        // file it stays at -1, and the end of the file stops the loop.
        if (limit < 0)
            limit = 1000;
        source = QStringLiteral("generated records");
    }

    const quint16 port = quint16(portValue);
    QUdpSocket socket;
    QElapsedTimer timer;
    timer.start();
    qint64 sent = 0;
    qint64 bytes = 0;
    qint64 firstSentNs = 0;
    qint64 lastSentNs = 0;
    QString line;
    while (limit < 0 || sent < limit) {
        if (file.isOpen()) {
            if (!in.readLineInto(&line))
                break;
            // Empty lines are passed over without being counted, so they use up neither the
            // --count nor a place in the pacing.
            if (line.isEmpty())
                continue;
        } else {
            line = sent == 0 ? firstLine(generator) : generator.nextLine();
        }
        // At 1000 per second the datagram with sent at 3 is due 3 * 1000000 / 1000 = 3000
        // microseconds after the start. When the loop is late it does not sleep, and sends at once
        // until it has caught up. A rate of 0 skips this, which also avoids a division by zero.
        if (perSecond > 0) {
            // Paced against the start, so that short sleeps do not add up to drift.
            const qint64 due = sent * 1000000 / perSecond;
            const qint64 now = timer.nsecsElapsed() / 1000;
            if (due > now)
                QThread::usleep(unsigned(due - now));
        }
        // The text goes out as UTF-8, whereas gen and append write files in the system's encoding.
        const QByteArray datagram = line.toUtf8();
        // UDP gives no answer, so a full count says that the datagram was handed over, not that a
        // viewer is listening on the port.
        if (socket.writeDatagram(datagram, QHostAddress::LocalHost, port) != datagram.size())
            return fail(Failed, QStringLiteral("cannot send to 127.0.0.1:%1 after %2 datagrams: %3")
                                    .arg(port)
                                    .arg(sent)
                                    .arg(socket.errorString()));
        // Both times are taken just after a send, so their difference spans the gaps between
        // datagrams and leaves out the setup before the first.
        lastSentNs = timer.nsecsElapsed();
        if (sent == 0)
            firstSentNs = lastSentNs;
        ++sent;
        bytes += datagram.size();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // Rate over the gaps between datagrams: n datagrams paced at R per second take (n - 1) / R.
    const double spanSeconds = double(lastSentNs - firstSentNs) / 1e9;
    // 1001 datagrams with 1 second between first and last give 1000 / 1 = 1000.0 per second. With
    // one datagram or none there is no gap to measure, and a dash stands for the rate.
    const QString reached = sent > 1 && spanSeconds > 0
                                ? QString::number(double(sent - 1) / spanSeconds, 'f', 1)
                                : QStringLiteral("-");
    print(QStringLiteral("sent %1 datagrams (%2 bytes, %3) to 127.0.0.1:%4 for %5 in %6 s: %7 "
                         "datagrams/s")
              .arg(sent)
              .arg(bytes)
              .arg(source)
              .arg(port)
              .arg(libraryName(fromCamera))
              .arg(seconds, 0, 'f', 2)
              .arg(reached));
    return Ok;
}

// Reads one opened file (or unpacked member) as the loader does and prints
// its counts, or with `normalizing` its records.
int checkFile(const BlockFile& file, const QString& fileName, bool chosen, bool normalizing);

// Gives the line that check prints for a member with something to report. The switch has no
// default, so a compiler can warn when a new fate is added without a text; Whole leaves it and
// gives the bare name.
QString archiveNoteText(const ArchiveReader::Note& note)
{
    switch (note.fate) {
    case ArchiveReader::Fate::Damaged:
        return QStringLiteral("%1: damaged, read up to byte %2 (%3)").arg(note.name).arg(note.keptBytes).arg(note.reason);
    case ArchiveReader::Fate::Encrypted:
        return QStringLiteral("%1: encrypted, skipped").arg(note.name);
    case ArchiveReader::Fate::TooLarge:
    case ArchiveReader::Fate::TooCompressed:
        return QStringLiteral("%1: unpacks too large, refused as likely hostile").arg(note.name);
    case ArchiveReader::Fate::Whole:
        break;
    }
    return note.name;
}

// Takes one of two paths: a plain file is opened and checked directly, while one that
// ArchiveReader handles is unpacked first and its members are checked one by one. Both end in
// checkFile, so a member is counted by the same rules as a file.
int check(const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption normalize(QStringLiteral("normalize"));
    const QCommandLineOption encoding(QStringLiteral("encoding"), QString(), QStringLiteral("name"));
    parser.addOptions({normalize, encoding});
    parser.addPositionalArgument(QStringLiteral("FILE"), QString());
    QString error;
    if (!parseOptions(parser, args, error))
        return fail(Usage, error);
    if (parser.positionalArguments().size() != 1)
        return fail(Usage, QStringLiteral("check needs exactly one FILE"));

    // Null leaves the encoding to be detected. It is passed to setEncoding either way, before the
    // file or member is opened, and checkFile is told separately whether a choice was made.
    QTextCodec* chosen = nullptr;
    if (parser.isSet(encoding)) {
        chosen = QTextCodec::codecForName(parser.value(encoding).toLatin1());
        if (!chosen)
            return fail(Usage, QStringLiteral("unknown encoding '%1'").arg(parser.value(encoding)));
    }

    const QString fileName = parser.positionalArguments().constFirst();
    const bool normalizing = parser.isSet(normalize);
    if (!ArchiveReader::handles(fileName)) {
        // Only regular files: a FIFO would block the open, and could not be read twice.
        BlockFile file;
        file.setEncoding(chosen);
        if (!file.open(fileName))
            return fail(Failed, QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
        return checkFile(file, fileName, chosen != nullptr, normalizing);
    }
    ArchiveReader reader;
    if (!reader.readFile(fileName))
        return fail(Failed, QStringLiteral("cannot read %1: %2").arg(fileName, reader.errorString()));
    int result = Ok;
    for (const ArchiveReader::Member& member : reader.members()) {
        BlockFile file;
        file.setEncoding(chosen);
        file.openUnpacked(member.bytes);
        const int code = checkFile(file, ArchiveReader::memberName(fileName, member.path),
                                   chosen != nullptr, normalizing);
        // The worst code is kept and the loop goes on: a first member with 1 and a second with 0
        // give 1, and both are still reported.
        result = qMax(result, code);
        // The blank line parts the reports of the members. With --normalize it is left out, as it
        // would end up among the records.
        if (!normalizing)
            print(QString());
    }
    // The notes come before the test for no members, so that an archive whose members were all
    // skipped still tells why.
    for (const ArchiveReader::Note& note : reader.notes())
        std::fprintf(stderr, "%s\n", qPrintable(archiveNoteText(note)));
    if (reader.members().empty())
        return fail(Failed, QStringLiteral("%1: no member to read").arg(fileName));
    // One note is enough for a failure, even if the members that could be read were all fine; a
    // script can thus tell that part of the archive is absent from the output.
    return reader.notes().isEmpty() ? result : Failed;
}

// Recognises the library first, then runs once through all lines and sorts them by the decoder's
// outcome. Both modes share this pass: normalizing writes the records during it, the report is
// printed from the counts after it.
int checkFile(const BlockFile& file, const QString& fileName, bool chosen, bool normalizing)
{
    const SourceFileLists lists;
    const LoadFileThread::Library library =
        LoadFileThread::detectLibrary(file, lists.camera(), lists.board());
    const bool detected = library != LoadFileThread::Library::None;
    const bool fromCamera = library == LoadFileThread::Library::Camera;

    QTextStream out(stdout);
    LogFileLines reader(file);
    qint64 lines = 0;
    qint64 empty = 0;
    qint64 tooLong = 0;
    qint64 rejected = 0;
    qint64 accepted[3] = {0, 0, 0};
    for (;;) {
        LineDecoder::Outcome outcome = LineDecoder::Empty;
        LogMessage msg;
        int length = 0;
        if (!reader.next(&outcome, &msg, &length))
            break;
        // Counted before the outcome is looked at, so this total is the sum of the empty, too
        // long, rejected and accepted lines: 10 lines with 1 empty and 2 rejected leave 7 accepted
        // if none is too long.
        ++lines;
        if (outcome == LineDecoder::Empty) {
            ++empty;
            continue;
        }
        if (outcome == LineDecoder::TooLong) {
            ++tooLong;
            continue;
        }
        if (outcome == LineDecoder::Rejected) {
            ++rejected;
            continue;
        }
        // The library is found for the file as a whole, so it is put into each record here, before
        // the record is formatted.
        msg.fromCamera = fromCamera;
        // A type of 3 or more is counted under index 0, the info count, which keeps the index from
        // running past the array's three places.
        ++accepted[msg.type < 3 ? msg.type : 0];
        // If no library was recognised nothing is written, though the lines are still read and
        // counted; the failure follows after the loop.
        if (normalizing && detected)
            out << formatLogLine(msg);
    }
    out.flush();

    const QString encodingText =
        QStringLiteral("%1 (%2)").arg(QString::fromLatin1(file.codec()->name()),
                                      chosen ? QStringLiteral("chosen") : QStringLiteral("detected"));
    if (normalizing) {
        // An unrecognised file is a failure here, because there are no records to give. In the
        // plain report below it is a finding like the others, and the exit code stays Ok.
        if (!detected)
            return fail(Failed, QStringLiteral("%1: no library recognised in the first %2 lines; "
                                               "the viewer loads nothing")
                                    .arg(fileName)
                                    .arg(LoadFileThread::detectionLines));
        // Standard output holds the records alone.
        std::fprintf(stderr, "encoding: %s\n", encodingText.toLocal8Bit().constData());
        return Ok;
    }
    print(QStringLiteral("file:     %1").arg(fileName));
    print(QStringLiteral("library:  %1")
              .arg(detected ? libraryName(fromCamera)
                            : QStringLiteral("none recognised in the first %1 lines; the viewer "
                                             "loads nothing from this file")
                                  .arg(LoadFileThread::detectionLines)));
    print(QStringLiteral("encoding: %1").arg(encodingText));
    print(QStringLiteral("lines:    %1 (%2 empty)").arg(lines).arg(empty));
    print(QStringLiteral("accepted: %1 (info %2, warning %3, error %4)")
              .arg(accepted[0] + accepted[1] + accepted[2])
              .arg(accepted[0])
              .arg(accepted[1])
              .arg(accepted[2]));
    print(QStringLiteral("rejected: %1").arg(rejected));
    if (tooLong > 0)
        print(QStringLiteral("too long: %1 (lines over %2 characters are no records)")
                  .arg(tooLong)
                  .arg(LineDecoder::maxLineLength));
    return Ok;
}

// Lets a log file grow over time. Each round works out how many lines should be there by now,
// writes the missing ones as one piece, then sleeps, so a late round is made up by a larger piece
// in the next.
int append(const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption library(QStringLiteral("library"), QString(), QStringLiteral("name"));
    const QCommandLineOption rate(QStringLiteral("rate"), QString(), QStringLiteral("r"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QString(), QStringLiteral("s"));
    const QCommandLineOption count(QStringLiteral("count"), QString(), QStringLiteral("n"));
    const QCommandLineOption start(QStringLiteral("start"), QString(), QStringLiteral("time"));
    parser.addOptions({library, rate, secondsOption, count, start});
    parser.addPositionalArgument(QStringLiteral("FILE"), QString());
    QString error;
    bool fromCamera = true;
    qint64 perSecond = 0;
    qint64 seconds = 0;
    qint64 limit = 0;
    if (!parseOptions(parser, args, error) || !libraryOption(parser, library, fromCamera, error) ||
        !numberOption(parser, rate, 0, 1000, perSecond, error) ||
        !numberOption(parser, secondsOption, 0, 10, seconds, error) ||
        !numberOption(parser, count, 0, -1, limit, error))
        return fail(Usage, error);
    if (parser.positionalArguments().size() != 1)
        return fail(Usage, QStringLiteral("append needs exactly one FILE"));
    // Without a rate the clock does not end the loop, even if --seconds is given; the count alone
    // does. Without either it would write for ever, so that is refused before the file is opened.
    if (perSecond == 0 && limit < 0)
        return fail(Usage, QStringLiteral("append without a rate needs --count"));
    quint64 startCode = timeCodeFromDateTime(QDateTime::currentDateTime());
    if (parser.isSet(start) && !timeOption(parser.value(start), QStringLiteral("start"), startCode, error))
        return fail(Usage, error);

    const QString fileName = parser.positionalArguments().constFirst();
    QFile file(fileName);
    // Append keeps what the file holds and puts the new lines after it; a missing file is created.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return fail(Failed, QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()));
    LogGenerator generator = makeGenerator(fromCamera ? 1 : 2, fromCamera);
    generator.setStartTime(startCode);
    QElapsedTimer timer;
    timer.start();
    qint64 written = 0;
    QByteArray piece;
    // With --count alone, the records end it.
    const qint64 endNs = parser.isSet(secondsOption) || limit < 0
                             ? seconds * 1000000000
                             : std::numeric_limits<qint64>::max();
    for (;;) {
        // Read once a round and used for both the lines due and the end. At 1000 per second, 25 ms
        // give 25 lines due; if 12 are written, 13 follow. The time is capped at the end, so 10
        // seconds give exactly 10000 lines however late the last round comes.
        const qint64 now = timer.nsecsElapsed();
        // Paced against the start, so that the pieces do not drift.
        qint64 due = perSecond > 0 ? qMin(now, endNs) / 1000 * perSecond / 1000000 : written + 10000;
        // Without a rate a round adds up to 10000 lines, so a count of 25000 is written in pieces
        // of 10000, 10000 and 5000; the last is cut here.
        if (limit >= 0)
            due = qMin(due, limit);
        // The piece holds whole lines. At a low rate it is often empty: with 10 lines per second
        // most rounds of 10 ms have none due, and the write is skipped.
        piece.clear();
        for (; written < due; ++written)
            piece += (written == 0 ? firstLine(generator) : generator.nextLine()).toLocal8Bit() + "\r\n";
        // Unbuffered: each piece is in the file when the next one is made.
        if (!piece.isEmpty() && (file.write(piece) != piece.size() || !file.flush()))
            return fail(Failed, QStringLiteral("cannot write %1 after %2 records: %3")
                                    .arg(fileName)
                                    .arg(written)
                                    .arg(file.errorString()));
        // Tested after the write, with the time from the top of the round, so the lines due at the
        // end are in the file before the loop stops. With --seconds 0 or --count 0 it stops in the
        // first round with nothing added.
        if ((limit >= 0 && written >= limit) || (perSecond > 0 && now >= endNs))
            break;
        if (perSecond > 0)
            QThread::usleep(10000);
    }
    print(QStringLiteral("appended %1 %2 records to %3 in %4 s")
              .arg(written)
              .arg(libraryName(fromCamera), fileName)
              .arg(double(timer.nsecsElapsed()) / 1e9, 0, 'f', 2));
    return Ok;
}

}  // namespace

// Finds the command by name and hands it the remaining arguments; what the command returns becomes
// the exit code of the process.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("logtool"));
    QStringList args = QCoreApplication::arguments();
    const QString command = args.value(1);
    // Help that was asked for goes to standard output with Ok. "help send" passes "send" on; with
    // no second word value(2) is empty, and the whole usage is printed.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        std::fputs(usageText(args.value(2)).constData(), stdout);
        return Ok;
    }
    // A call without a command is a mistake, so the same text goes to standard error with the
    // Usage code.
    if (command.isEmpty()) {
        std::fputs(usageText().constData(), stderr);
        return Usage;
    }
    args.removeAt(1);  // the parsers expect the program name first, then options
    // Indexed together with commandHelps: entry i here has to be the function of the command named
    // in entry i there.
    int (*const runs[])(const QStringList&) = {generate, send, check, append};
    static_assert(sizeof runs / sizeof runs[0] == sizeof commandHelps / sizeof commandHelps[0],
                  "a command without its help");
    for (int i = 0; i < int(sizeof runs / sizeof runs[0]); ++i) {
        if (command != QLatin1String(commandHelps[i].name))
            continue;
        // Asked before the command runs, so that "gen --help" prints the help and not the
        // complaint that --library is required.
        if (asksForHelp(args)) {
            std::fputs(usageText(command).constData(), stdout);
            return Ok;
        }
        return runs[i](args);
    }
    return fail(Usage, QStringLiteral("unknown command '%1' (gen, send, check or append; --help)").arg(command));
}
