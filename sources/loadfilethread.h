#pragma once

#include "logprovider.h"

#include <QThread>

class QTextStream;

// Loads one library log file into the program-wide log model on a worker
// thread: first decides from the first 100 lines which library wrote the file,
// then parses every line and hands the records to the model in queued batches
// of 1000. Created on the GUI thread; one object per load, never restarted.
class LoadFileThread : public QThread, public LogProvider
{
    Q_OBJECT

public:
    // Which library a file belongs to, as decided by its first lines.
    enum class Library { None, Camera, Board };

    static constexpr int detectionLines = 100;
    static constexpr int batchSize = 1000;

    explicit LoadFileThread(QObject* parent = nullptr);
    // Stops a load that is still running and waits for the worker, so that
    // closing the window during a load neither crashes nor leaves a thread behind.
    ~LoadFileThread() override;

    // Path of the file to load; set before start() and only read afterwards.
    QString fileName;

    // The detection rule, shared with logtool: reads at most detectionLines
    // lines of `in`; the first accepted record whose source file is listed
    // decides, the camera list being consulted first.
    static Library detectLibrary(QTextStream& in, const QStringList& cameraSourceFiles,
                                 const QStringList& boardSourceFiles);

signals:
    // Loading progress in percent, sent from the worker thread after an accepted
    // line whenever the value differs from the last one sent.
    void progressChanged(int pos);

protected:
    void run() override;
    // The loading pass: every accepted record gets `fromCamera`.
    void loadFile(bool fromCamera);
};
