#include "crashdumphandler.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Before anything else: on Linux it forks its watchdog while the process
    // still has a single thread.
    CrashDumpHandler crashDumpHandler;
    int result = 0;
    {
        QApplication app(argc, argv);
        MainWindow window;
        window.show();
        result = app.exec();
    }
    return result;
}
