#pragma once

#include <QObject>
#include <QStringList>
#include <QString>

#include <functional>

class LogFilterModel;
class LogModel;
class QMainWindow;

// Saving records to files: the save command, the save of the filter result,
// and the question before records go that live in no file.
class SaveControl : public QObject
{
    Q_OBJECT

public:
    // The name to save to under a caption, empty when cancelled.
    using FileNameQuestion = std::function<QString(const QString& caption)>;
    // The filter result the dock shows, or null.
    using FilterResult = std::function<LogFilterModel*()>;

    // The status messages and boxes are the window's.
    SaveControl(QMainWindow* window, LogModel* model, FileNameQuestion askFileName,
                FilterResult filterResult);

    // 保存: every record, one file per library.
    void save();
    // 保存筛选结果: the records of the filter result.
    void saveFilterResult();
    // Before records go (a clear, an open, a new connection): when the model
    // holds live records that are nowhere on disk, asks 保存 / 不保存 / 取消.
    // True when the command may go on: nothing to ask, 不保存, or 保存 and
    // the save has ended well.
    // question: the text to ask with; empty for the one of clear and open.
    bool settleUnsavedRecords(const QString& question = QString());
    // A line added to the question while it gives one (where else the
    // records are kept), else an empty text.
    void setUnsavedNote(std::function<QString()> note) { unsavedNote = std::move(note); }

private:
    // Writes the records to fileName in the background; false with the
    // reason when it cannot start.
    using Writer = std::function<bool(const QString& fileName, QString& errorStr)>;
    enum class Start { Cancelled, Started, Failed };
    // Asks for the file name under caption, then starts write with it.
    Start askAndWrite(const QString& caption, const Writer& write, QString& errorStr);
    // The same for every record, under 保存日志.
    Start askAndWriteAll(QString& errorStr);
    // The end of a save: the status message, or the error box.
    void onSaveFinished(bool ok, const QString& error);
    // The save command, then waits (the window kept running) until that save
    // has ended; true when it wrote every record.
    bool saveAndWait();

    QMainWindow* const window;
    LogModel* const model;
    FileNameQuestion askFileName;
    FilterResult filterResult;
    std::function<QString()> unsavedNote;
    // A save asked for before records go is on its way.
    bool settling = false;
    // The files of the save that has just succeeded, for its message.
    QStringList savedFiles;
};
