#include "commandline.h"
#include "crashdumphandler.h"
#include "mainwindow.h"
#include "uilanguage.h"
#include "platformguard.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[])
{
    // Before anything else: on Linux it forks its watchdog while the process
    // still has a single thread.
    CrashDumpHandler crashDumpHandler;

    // --help and --version answer without a screen. Anything else is read
    // again once the toolkit has taken its own options (-platform, -style...)
    // from the command line.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine early(rawArguments);
    if (early.outcome() == CommandLine::Outcome::Help ||
        early.outcome() == CommandLine::Outcome::Version) {
        QCoreApplication core(argc, argv);
        return early.report();
    }

    int result = 0;
    {
        auto guard = std::make_unique<PlatformGuard>();
        QApplication app(argc, argv);
        guard.reset();
        QGuiApplication::setDesktopFileName(QStringLiteral("zelklogviewer"));
        // The command line speaks English, as its help does: it is read
        // before the toolkit's own translation is installed.
        const CommandLine commandLine(QCoreApplication::arguments());
        if (commandLine.outcome() != CommandLine::Outcome::Start)
            return commandLine.report();
        UiLanguage::apply(&app);
        const auto window = commandLine.startWindow();
        result = app.exec();
    }
    return result;
}
