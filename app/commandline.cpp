/*
 * Turns the program's arguments into one outcome, settled in the constructor, and then acts on it.
 * Parsing only records the outcome, with the files or an error text, and neither prints nor exits.
 * The caller then either has the outcome printed and takes the exit code, or gets a shown window
 * that loads the files.
 */
#include "commandline.h"

#include "mainwindow.h"

#include <cstdio>

CommandLine::CommandLine(const QStringList& arguments)
{
    parser.setApplicationDescription(
        QStringLiteral("Shows the log records of the ZelkC and ZelkBoard libraries, live or from "
                       "their log files."));
    // Not addHelpOption(): its --help-all needs process(), which exits.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("Log file to open, also compressed (.gz, .xz, .zst, .bz2) or in an archive (.zip, "
                       ".7z, .tar, .tar.gz, ...); several files, or the logs of an archive, are shown as "
                       "one table, merged by time. "
                       "The live connections stay off for this run."),
        QStringLiteral("[FILE...]"));

    // Checked before the options, so "--help --bogus" ends in Error and not in Help.
    if (!parser.parse(arguments)) {
        result = Outcome::Error;
        error = parser.errorText();
        return;
    }
    // Help is tested first: "-v -h" gives Help whatever the order typed.
    if (parser.isSet(help)) {
        result = Outcome::Help;
        return;
    }
    if (parser.isSet(version)) {
        result = Outcome::Version;
        return;
    }
    const QStringList positional = parser.positionalArguments();
    // QString() compares equal to an empty string, so an argument "" matches. One such name
    // refuses the whole run: with a.txt and "", files stays empty.
    if (positional.contains(QString())) {
        result = Outcome::Error;
        error = QStringLiteral("FILE is empty.");
    } else {
        files = positional;
    }
}

QString CommandLine::versionText()
{
    // The two literals are joined at compile time, so ZELK_VERSION must be a string literal.
    return QStringLiteral("ZelkLogViewer " ZELK_VERSION);
}

int CommandLine::report() const
{
    switch (result) {
    case Outcome::Help:
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    case Outcome::Version:
        std::printf("%s\n", qPrintable(versionText()));
        return 0;
    case Outcome::Error:
        std::fprintf(stderr,
                     "ZelkLogViewer: %s\nTry 'ZelkLogViewer --help' for more information.\n",
                     qPrintable(error));
        return 1;
    case Outcome::Start:
        break;
    }
    // Start prints nothing and counts as success.
    return 0;
}

std::unique_ptr<MainWindow> CommandLine::startWindow() const
{
    // Live records and the file's records would mix in one table.
    auto window = std::make_unique<MainWindow>(nullptr, files.isEmpty());
    window->show();
    if (!files.isEmpty())
        window->openLogFiles(files);
    return window;
}
