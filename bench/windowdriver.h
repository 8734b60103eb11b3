#pragma once

#include "logmatch.h"

#include <QString>
#include <QVector>

#include <memory>

class MainWindow;

// Drives a shown main window as a user would: the search dialog's buttons and
// the filter command with its dialog. Each call returns when the window has
// finished the command.
class WindowDriver
{
public:
    WindowDriver();
    ~WindowDriver();

    // Milliseconds from pressing "搜索" until the first hit is selected and
    // the count is shown. hits receives the number in the dialog's label.
    double search(const QString& keyWord, LogMatchFlags flags, int* hits = nullptr);
    // Milliseconds of each press of "下一个".
    QVector<double> stepNext(int steps);
    // Milliseconds from "确定" in the filter dialog until the dock shows the
    // result; rows receives its row count.
    double filter(const QString& keyWord, LogMatchFlags flags, int* rows = nullptr);
    // Filter proxies the window keeps attached to the log model.
    int proxyCount() const;
    // The row selected in the central table, or -1.
    int selectedRow() const;

private:
    std::unique_ptr<MainWindow> window;
};
