#pragma once

#include <QApplication>

// The benchmark's application object. With ZELK_BENCH_EVENTS set it names on
// standard error every event whose delivery held the GUI thread longer than
// that many milliseconds: the receiver's class and object name and the event
// type. It answers "what did the GUI thread do in that stall".
class TimedApplication : public QApplication
{
public:
    TimedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    double reportAboveMs = 0;
    int depth = 0;
};
