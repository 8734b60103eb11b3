/*
 * Carries marks from the model's RecordMarks to disk and back, and writes them out as a Markdown
 * report. A change of marks starts a one-second timer that ends in save(), which picks the target
 * by shownFiles: the store when files are shown, the journal's side file when the records are
 * live. A load first flushes and forgets the old files, then restore() brings kept marks back and
 * sets shownFiles anew; a clear saves before the records go. The export runs on a pool thread with
 * copies and reports back through a future watcher.
 */
#include "markcontrol.h"

#include "journalfolder.h"
#include "journalwriter.h"
#include "logmodel.h"
#include "markexport.h"
#include "marksdock.h"
#include "recordmarks.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QtConcurrent>

#include <utility>

MarkControl::MarkControl(QMainWindow* window, LogModel* model, const QString& folder)
    : QObject(window),
      window(window),
      model(model),
      store(folder.isEmpty() ? defaultFolder() : folder),
      note(window)
{
    marksDock = new MarksDock(model, window);
    window->addDockWidget(Qt::RightDockWidgetArea, marksDock);
    marksDock->hide();
    QAction* toggle = marksDock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("actionMarksDock"));
    toggle->setToolTip(tr("列出所有标记及其备注"));
    connect(marksDock, &MarksDock::recordChosen, this,
            [this](int row) { emit recordChosen(this->model->index(row, LogModel::TypeColumn)); });

    exportMarks = new QAction(tr("导出标记…"), window);
    exportMarks->setObjectName(QStringLiteral("actionExportMarks"));
    exportMarks->setToolTip(tr("把标记及其前后的记录写成 Markdown 文件"));
    connect(exportMarks, &QAction::triggered, this, &MarkControl::runExport);

    askFile = [window] {
        return QFileDialog::getSaveFileName(window, tr("导出标记"), QString(),
                                            QStringLiteral("Markdown (*.md)"));
    };
    askContext = [window](int* context) {
        bool ok = false;
        *context = QInputDialog::getInt(window, tr("导出标记"), tr("每处标记前后的记录数："),
                                        *context, 0, MarkExport::maxContext, 1, &ok);
        return ok;
    };

    saveTimer = new QTimer(this);
    saveTimer->setSingleShot(true);
    saveTimer->setInterval(1000);
    connect(saveTimer, &QTimer::timeout, this, &MarkControl::save);
    RecordMarks* marks = model->marks();
    connect(marks, &RecordMarks::marksChanged, this, &MarkControl::scheduleSave);
    // Moves need no writing: a kept mark finds its record by time and message.
    connect(marks, &RecordMarks::aboutToBeCleared, this, &MarkControl::beforeClear);
}

MarkControl::~MarkControl()
{
    // The window is going: the journal may be gone already (the window
    // flushes before it goes); the marks of files are still written.
    journalNow = nullptr;
    // With journalNow empty, save() finds no side file for live records and writes nothing for
    // them.
    flush();
}

QString MarkControl::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("marks"));
}

QString MarkControl::journalMarksFile(const QString& folder, const QString& stem)
{
    return QDir(folder).filePath(stem + QStringLiteral(".marks.json"));
}

QAction* MarkControl::dockToggle() const
{
    return marksDock->toggleViewAction();
}

void MarkControl::setAskers(FileAsker file, ContextAsker context)
{
    askFile = std::move(file);
    askContext = std::move(context);
}

void MarkControl::setJournal(JournalNow journal)
{
    journalNow = std::move(journal);
}

void MarkControl::scheduleSave()
{
    // Not pushed back by each batch of a live stream: written a second
    // after the first change.
    if (!saveTimer->isActive())
        saveTimer->start();
}

void MarkControl::flush()
{
    if (saveTimer->isActive()) {
        saveTimer->stop();
        save();
    }
}

void MarkControl::filesGrew()
{
    if (shownFiles.isEmpty())
        return;
    // Only noted here: save() identifies the files again once, however many batches came in before
    // it.
    shownFilesGrew = true;
    // Nothing to rewrite while nothing is marked: marks kept earlier stay
    // as they are.
    if (model->marks()->count() > 0)
        scheduleSave();
}

void MarkControl::save()
{
    QString error;
    bool ok = true;
    if (!shownFiles.isEmpty()) {
        if (shownFilesGrew) {
            QStringList paths;
            for (const MarkStore::FileId& file : qAsConst(shownFiles))
                paths << file.path;
            // Identified just before the write, so that the marks are kept for the files with
            // their appended lines; under the older identity a later load could take the files for
            // changed.
            shownFiles = MarkStore::identify(paths);
            shownFilesGrew = false;
        }
        ok = store.save(shownFiles, MarkStore::snapshot(*model), error);
    } else {
        const JournalWriter* journal = journalNow ? journalNow() : nullptr;
        const QString side = journal && !journal->sessionStem().isEmpty()
                                 ? journalMarksFile(journal->folder(), journal->sessionStem())
                                 : QString();
        // Another side file means another session, or no journal at all: the marks gathered from
        // earlier clears belong to the old one and must not be written into the new.
        if (side != journalFile) {
            journalFile = side;
            journalEarlier.clear();
        }
        // The whole list goes out each time. If a clear took 3 marked records and 2 were marked
        // since, 5 marks are written; the snapshot alone would lose the 3.
        if (!side.isEmpty())
            ok = MarkStore::writeMarks(side, {}, journalEarlier + MarkStore::snapshot(*model), error);
    }
    if (!ok)
        note.show(tr("无法保存标记：%1").arg(error));
}

void MarkControl::beforeClear()
{
    // The marks as they stand, then the records go: those of files stay
    // kept for the files; a live session's stay in its journal.
    saveTimer->stop();
    // Runs even when no change waits, because it also brings journalFile up to date for the test
    // below. It must come before the append, or the snapshot would be written twice, once from
    // journalEarlier and once from the model.
    save();
    if (shownFiles.isEmpty() && !journalFile.isEmpty())
        journalEarlier += MarkStore::snapshot(*model);
    shownFiles.clear();
    shownFilesGrew = false;
}

void MarkControl::loadingChanged(bool loading, const QStringList& files)
{
    if (loading) {
        // Before the clear: save() chooses its target by shownFiles, so with the list emptied the
        // old files' marks would be taken for those of live records.
        flush();
        shownFiles.clear();
        shownFilesGrew = false;
        return;
    }
    // With no files or no records shownFiles stays empty, and save() goes on treating the records
    // as live.
    if (files.isEmpty() || model->rowCount() == 0)
        return;
    restore(files);
}

void MarkControl::restore(const QStringList& files)
{
    const QVector<MarkStore::FileId> ids = MarkStore::identify(files);
    QVector<MarkStore::KeptMark> kept;
    const MarkStore::Found found = store.load(ids, &kept);
    if (found == MarkStore::Found::Changed || found == MarkStore::Found::Broken) {
        note.show(found == MarkStore::Found::Changed
                      ? tr("文件在保存标记后已改变，保存的 %1 处标记未恢复").arg(kept.size())
                      : tr("无法读取文件，保存的 %1 处标记未恢复").arg(kept.size()));
        // Set all the same, so that marks made from now on are kept for the files as they are now.
        shownFiles = ids;
        return;
    }
    if (found == MarkStore::Found::None) {
        // Files of a session journal: the marks made while it ran, kept
        // once for all the session's files.
        QSet<QString> sides;
        for (const QString& file : files) {
            QString stem;
            if (!JournalFolder::parseName(QFileInfo(file).fileName(), &stem, nullptr, nullptr))
                continue;
            const QString side = journalMarksFile(QFileInfo(file).absolutePath(), stem);
            // A session split over three files names one side file three times; reading it each
            // time would triple its marks.
            if (sides.contains(side))
                continue;
            sides.insert(side);
            QVector<MarkStore::KeptMark> marks;
            if (MarkStore::readMarks(side, nullptr, &marks))
                kept += marks;
        }
    }
    // Set even when nothing was kept, so that the first new mark is saved for these files and not
    // as a live one.
    shownFiles = ids;
    if (kept.isEmpty())
        return;
    int missing = 0;
    std::vector<RecordMarks::Mark> marks = MarkStore::locate(*model, kept, &missing);
    // Counted before the marks of the load are added and the list is moved away: with 4 found
    // again and 2 put on meanwhile, 6 are set but the message says 4.
    const int restored = int(marks.size());
    // Marks put on during the load stay.
    for (const RecordMarks::Mark& mark : model->marks()->marks())
        marks.push_back(mark);
    model->marks()->setAll(std::move(marks));
    note.show(missing > 0 ? tr("已恢复 %1 处标记，%2 处标记的记录已不在").arg(restored).arg(missing)
                          : tr("已恢复 %1 处标记").arg(restored));
}

QString MarkControl::sourceText() const
{
    QStringList names;
    for (const MarkStore::FileId& file : shownFiles)
        names << QDir::toNativeSeparators(file.path);
    return names.isEmpty() ? tr("实时记录") : names.join(QStringLiteral(", "));
}

QString MarkControl::writeReport(const QString& fileName, QVector<LogMessage> logs,
                                 std::vector<RecordMarks::Mark> marks, int context,
                                 const QString& source)
{
    MarkExport::keepShown(logs, marks, context);
    const QByteArray text = MarkExport::markdown(logs, marks, context, source).toUtf8();
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file that commit() puts in place, so a failure at any of
    // these steps leaves an earlier report as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return tr("无法写入文件：%1\n%2")
            .arg(QDir::toNativeSeparators(fileName), file.errorString());
    return QString();
}

void MarkControl::runExport()
{
    if (model->marks()->count() == 0) {
        window->statusBar()->showMessage(tr("没有可导出的标记"));
        return;
    }
    int context = 2;
    if (!askContext(&context))
        return;
    QString fileName = askFile();
    if (fileName.isEmpty())
        return;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".md");
    // Written on a pool thread from copies, taken now: the records (shared
    // until the model changes) and the marks, so the window goes on working.
    const QVector<LogMessage> logs = model->messages();
    const std::vector<RecordMarks::Mark> marks = model->marks()->marks();
    const QString source = sourceText();
    // Off until the finished handler turns it on again, so that one export runs at a time.
    exportMarks->setEnabled(false);
    window->statusBar()->showMessage(tr("正在导出 %1 处标记…").arg(int(marks.size())));
    auto* watcher = new QFutureWatcher<QString>(this);
    // Connected before setFuture, so that a report written very quickly cannot finish unheard.
    connect(
        watcher, &QFutureWatcherBase::finished, this,
        [this, watcher, fileName, count = int(marks.size())] {
            const QString error = watcher->result();
            watcher->deleteLater();
            exportMarks->setEnabled(true);
            if (error.isEmpty())
                window->statusBar()->showMessage(
                    tr("已导出 %1 处标记到 %2").arg(count).arg(QDir::toNativeSeparators(fileName)));
            else
                QMessageBox::critical(window, tr("错误"), error);
            emit exportEnded(error);
        });
    // writeReport is static and works from the captures, so the thread touches neither this object
    // nor the model.
    watcher->setFuture(QtConcurrent::run([fileName, logs, marks, context, source]() mutable {
        return writeReport(fileName, std::move(logs), std::move(marks), context, source);
    }));
}
