/*
 * Runs the saves of the log and of the filter result along one path: ask for a file name, start a
 * writer, and learn the outcome later from the model's saveFinished signal. The start has three
 * results, and the callers report Failed themselves but stay silent on Cancelled.
 * settleUnsavedRecords puts its question in front of that path, and saveAndWait turns the
 * background save into a yes or no by running a local event loop, during which commands can call
 * in here again.
 */
#include "savecontrol.h"

#include "logfiltermodel.h"
#include "logmodel.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

#include <utility>

SaveControl::SaveControl(QMainWindow* window, LogModel* model, FileNameQuestion askFileName,
                         FilterResult filterResult)
    : QObject(window),
      window(window),
      model(model),
      askFileName(std::move(askFileName)),
      filterResult(std::move(filterResult))
{
    // onSaveFinished reads these names, so filesSaved has to arrive before the saveFinished of the
    // same save.
    connect(model, &LogModel::filesSaved, this, [this](const QStringList& files) { savedFiles = files; });
    connect(model, &LogModel::saveFinished, this, &SaveControl::onSaveFinished);
}

SaveControl::Start SaveControl::askAndWrite(const QString& caption, const Writer& write,
                                            QString& errorStr)
{
    const QString fileName = askFileName(caption);
    if (fileName.isEmpty())
        return Start::Cancelled;
    return write(fileName, errorStr) ? Start::Started : Start::Failed;
}

SaveControl::Start SaveControl::askAndWriteAll(QString& errorStr)
{
    const auto all = [this](const QString& fileName, QString& error) {
        return model->dumpToFile(fileName, error);
    };
    return askAndWrite(tr("保存日志"), all, errorStr);
}

void SaveControl::save()
{
    if (model->rowCount() == 0) {
        QMessageBox::critical(window, tr("错误"), tr("没有需要保存的日志！"), QMessageBox::Ok);
        return;
    }
    QString errorStr;
    // Started needs nothing here, as the end comes by signal. A save that could not start is
    // reported through the same slot, so both kinds of failure look alike.
    if (askAndWriteAll(errorStr) == Start::Failed)
        onSaveFinished(false, errorStr);
}

void SaveControl::saveFilterResult()
{
    LogFilterModel* result = filterResult ? filterResult() : nullptr;
    if (!result || result->rowCount() == 0) {
        QMessageBox::critical(window, tr("错误"), tr("没有需要保存的筛选结果！"),
                              QMessageBox::Ok);
        return;
    }
    QString errorStr;
    const auto filtered = [result](const QString& fileName, QString& error) {
        return result->dumpToFile(fileName, error);
    };
    if (askAndWrite(tr("保存筛选结果"), filtered, errorStr) == Start::Failed)
        onSaveFinished(false, errorStr);
}

void SaveControl::onSaveFinished(bool ok, const QString& error)
{
    if (ok) {
        // The files by name: a filter result of both libraries, like the
        // whole log, goes into one file per library.
        QStringList names;
        for (const QString& file : qAsConst(savedFiles))
            names << QFileInfo(file).fileName();
        // Emptied once used, so that a later message cannot name the files of this save.
        savedFiles.clear();
        window->statusBar()->showMessage(tr("已保存到文件：%1").arg(names.join(tr("，"))));
        return;
    }
    // An earlier save's success must not stand under this failure.
    window->statusBar()->showMessage(tr("保存失败"));
    QMessageBox::critical(window, tr("错误"), error, QMessageBox::Ok);
}

bool SaveControl::settleUnsavedRecords(const QString& question)
{
    if (!model->holdsUnsavedRecords())
        return true;
    // A command given while the save asked for is still writing waits for
    // its own turn.
    if (settling) {
        window->statusBar()->showMessage(tr("正在保存日志，请在保存完成后再试"));
        return false;
    }
    QString text = question.isEmpty() ? tr("当前的实时日志尚未保存，也未存档。是否先保存？") : question;
    const QString note = unsavedNote ? unsavedNote() : QString();
    if (!note.isEmpty())
        text += QLatin1Char('\n') + note;
    QMessageBox box(QMessageBox::Warning, tr("提示"), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, window);
    box.setObjectName(QStringLiteral("unsavedRecordsBox"));
    box.button(QMessageBox::Save)->setText(tr("保存"));
    box.button(QMessageBox::Discard)->setText(tr("不保存"));
    box.button(QMessageBox::Cancel)->setText(tr("取消"));
    box.setDefaultButton(QMessageBox::Save);
    // Escape counts as 取消, and so gives false: the records stay.
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    // Set only around the wait, whose event loop lets other commands run; one that needs this
    // answer meanwhile is turned away above instead of opening a second box.
    settling = true;
    const bool saved = saveAndWait();
    settling = false;
    return saved;
}

bool SaveControl::saveAndWait()
{
    // Taken before the file name is asked for, so the wait covers the changes up to this moment.
    // Records that arrive during the save do not prolong it.
    const quint64 covered = model->changeCount();
    QString errorStr;
    switch (askAndWriteAll(errorStr)) {
    case Start::Cancelled:
        return false;
    case Start::Failed:
        QMessageBox::critical(window, tr("错误"), errorStr, QMessageBox::Ok);
        return false;
    case Start::Started:
        break;
    }
    // Every save reports its end; this one's success shows as the kept
    // count, its failure (in its error box, shown meanwhile) as a report
    // that failed. Another save's failure ends the wait as well: nothing
    // goes then.
    bool failed = false;
    QEventLoop loop;
    // The loop is the context object, so the connection ends with it and the captured locals are
    // not used after this method returns.
    connect(model, &LogModel::saveFinished, &loop, [&failed, &loop](bool ok) {
        failed = failed || !ok;
        loop.quit();
    });
    // The count is tested before each wait, and again after it, because another save's success
    // also quits the loop. With covered at 120, a save that kept the records through 100 only
    // leads to another round.
    while (!model->keptThrough(covered) && !failed)
        loop.exec();
    return !failed;
}
