/*
 * Times the delivery of events and prints the slow ones; the threshold is read once, at
 * construction, and 0 turns timing off.
 */
#include "timedapplication.h"

#include <QElapsedTimer>
#include <QEvent>

#include <cstdio>

TimedApplication::TimedApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      reportAboveMs(qEnvironmentVariableIsSet("ZELK_BENCH_EVENTS")
                        ? qEnvironmentVariable("ZELK_BENCH_EVENTS").toDouble()
                        : 0)
{
}

bool TimedApplication::notify(QObject* receiver, QEvent* event)
{
    if (reportAboveMs <= 0)
        return QApplication::notify(receiver, event);
    const int type = event->type();
    QElapsedTimer timer;
    timer.start();
    // Handlers can deliver further events, so times include nested ones. An inner event prints
    // first, indented two spaces per level; its outer event follows.
    ++depth;
    const bool result = QApplication::notify(receiver, event);
    --depth;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (ms > reportAboveMs) {
        std::fprintf(stderr, "%*sevent %d to %s \"%s\": %.1f ms\n", 2 * depth, "", type,
                     receiver->metaObject()->className(), qPrintable(receiver->objectName()), ms);
    }
    return result;
}
