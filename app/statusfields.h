#pragma once

#include <QObject>

class LogModel;
class LogTableView;
class QLabel;
class QMainWindow;
class QProgressBar;
class QTableView;

// The permanent widgets of the window's status bar: the progress bar of a
// load, a search or a save, the rows shown, each library's connection state
// and the encoding of the open file. The bar follows the log model's long
// work by itself.
class StatusFields : public QObject
{
    Q_OBJECT

public:
    // The widgets are children of window, in its status bar.
    StatusFields(QMainWindow* window, LogModel* model);

    QProgressBar* progressBar() const { return progress; }
    // A file load runs: the bar starts from 0; it goes when the load ends.
    void showLoading(bool loading);
    void showProgress(int value);
    // The copies of many rows that view writes in the background: their
    // progress in the bar, their notes in the status bar.
    void followCopies(LogTableView* view);
    // Rows current shows / rows the log model holds.
    void showRows(const QTableView* current);
    void showConnectionState(bool cameraConnected, bool boardConnected);
    // The encoding of the open file, shown unless empty (the file is UTF-8
    // then, or there is no file).
    void setFileEncoding(const QString& encoding);

private:
    QMainWindow* const window;
    LogModel* const model;
    QProgressBar* progress = nullptr;
    QLabel* rowsField = nullptr;
    QLabel* cameraField = nullptr;
    QLabel* boardField = nullptr;
    QLabel* encodingField = nullptr;
};
