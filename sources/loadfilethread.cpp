#include "loadfilethread.h"

#include "logmodel.h"
#include "sourcefilelists.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QtDebug>

#include <utility>

namespace {

// A queued call, so that the model changes only on its own (GUI) thread. Queued
// calls and the thread's queued `finished` reach that thread in posting order,
// so every batch is in the model before the load's completion handler runs.
void handToModel(QVector<LogMessage>&& batch)
{
    LogModel* model = logModel();
    QMetaObject::invokeMethod(
        model, [model, records = std::move(batch)]() mutable {
            model->addLogMessages(std::move(records));
        },
        Qt::QueuedConnection);
}

// Characters (without line ends) against bytes, so it mostly stays below 100.
// Guarded for a file emptied or grown since the detection pass.
int percentOf(qint64 charCount, qint64 fileSize)
{
    if (fileSize <= 0)
        return 0;
    const double percent = double(charCount) / double(fileSize) * 100.0;
    return percent < 100.0 ? int(percent) : 100;
}

}  // namespace

LoadFileThread::LoadFileThread(QObject* parent) : QThread(parent) {}

LoadFileThread::~LoadFileThread()
{
    requestInterruption();
    wait();
}

LoadFileThread::Library LoadFileThread::detectLibrary(QTextStream& in,
                                                      const QStringList& cameraSourceFiles,
                                                      const QStringList& boardSourceFiles)
{
    const LogProvider reader;
    QString line;
    for (int read = 0; read < detectionLines && !in.atEnd(); ++read) {
        in.readLineInto(&line);
        if (line.isEmpty())
            continue;
        LogMessage msg;
        if (!reader.parseLine(line, &msg))
            continue;
        if (cameraSourceFiles.contains(msg.sourceFile, Qt::CaseSensitive))
            return Library::Camera;
        if (boardSourceFiles.contains(msg.sourceFile, Qt::CaseSensitive))
            return Library::Board;
    }
    return Library::None;
}

void LoadFileThread::run()
{
    const SourceFileLists lists;
    const QStringList cameraSourceFiles = lists.camera();
    const QStringList boardSourceFiles = lists.board();

    Library library = Library::None;
    {
        // A file that cannot be opened reads as empty and so yields no library.
        QFile file(fileName);
        file.open(QIODevice::ReadOnly);
        QTextStream in(&file);
        library = detectLibrary(in, cameraSourceFiles, boardSourceFiles);
    }
    if (library == Library::None || isInterruptionRequested())
        return;
    loadFile(library == Library::Camera);
}

void LoadFileThread::loadFile(bool fromCamera)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    const qint64 fileSize = file.size();
    QTextStream in(&file);

    QElapsedTimer timer;
    timer.start();
    qint64 charCount = 0;
    QVector<LogMessage> batch;
    batch.reserve(batchSize);
    QString line;
    int lastPos = -1;
    while (!in.atEnd() && !isInterruptionRequested()) {
        in.readLineInto(&line);
        if (line.isEmpty())
            continue;
        charCount += line.size();
        LogMessage msg;
        if (!parseLine(line, &msg))
            continue;
        msg.fromCamera = fromCamera;
        batch.append(std::move(msg));
        if (batch.size() == batchSize) {
            // The full batch's storage goes with the call: no copy, no detach.
            handToModel(std::exchange(batch, QVector<LogMessage>()));
            batch.reserve(batchSize);
        }
        // Only a changed value is sent: a queued signal per line would flood the
        // GUI thread with millions of events that leave the progress bar unchanged.
        const int pos = percentOf(charCount, fileSize);
        if (pos != lastPos) {
            lastPos = pos;
            emit progressChanged(pos);
        }
    }
    file.close();
    if (!batch.isEmpty())
        handToModel(std::move(batch));
    qDebug() << timer.elapsed();
}
