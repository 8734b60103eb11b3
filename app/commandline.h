#pragma once

#include <QCommandLineParser>
#include <QStringList>

#include <memory>

class MainWindow;

// The viewer's command line: ZelkLogViewer [FILE...], --help, --version.
class CommandLine
{
public:
    enum class Outcome { Start, Help, Version, Error };

    // arguments: the program first, as QCoreApplication::arguments() gives them.
    // Needs no application object; report() does.
    explicit CommandLine(const QStringList& arguments);

    Outcome outcome() const { return result; }
    // The log file to open at start-up; empty without one.
    QString fileName() const { return files.value(0); }
    // Every log file to open at start-up, in one table merged by time.
    QStringList fileNames() const { return files; }
    // The error text of Outcome::Error.
    QString errorText() const { return error; }

    // Prints the help or version text to standard output, or the error to
    // standard error, and returns the process's exit code.
    int report() const;

    // The window of a run that starts, shown. Given files, the run skips the
    // start-up connections and loads them as the open command does.
    std::unique_ptr<MainWindow> startWindow() const;

    static QString versionText();

private:
    QCommandLineParser parser;
    Outcome result = Outcome::Start;
    QStringList files;
    QString error;
};
