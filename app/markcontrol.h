#pragma once

#include "markstore.h"
#include "recordmarks.h"
#include "statusnote.h"

#include <QModelIndex>
#include <QObject>
#include <QStringList>

#include <functional>

class JournalWriter;
class LogModel;
class MarksDock;
class QAction;
class QMainWindow;
class QTimer;

// The marks beyond the tables: the dock 标记, the command "导出标记…" (a
// Markdown report of the marks with records of context), and keeping the
// marks and their notes beyond the session: for the files shown, in the
// data location keyed by the files' identity, and for live records in the
// session journal's side file while the journal keeps them. Marks kept for
// files come back when the same files are opened again; kept for files that
// changed since, they do not, and the status bar says so.
class MarkControl : public QObject
{
    Q_OBJECT

public:
    // The name to write the report to; empty when cancelled.
    using FileAsker = std::function<QString()>;
    // The number of records of context (0 to 50); false when cancelled.
    using ContextAsker = std::function<bool(int* context)>;
    // The journal while it keeps the live records, else null.
    using JournalNow = std::function<const JournalWriter*()>;

    // The dock and the actions are the window's. folder: where the marks of
    // files are kept; empty for "marks" in the user's data location.
    MarkControl(QMainWindow* window, LogModel* model, const QString& folder = QString());
    ~MarkControl() override;

    static QString defaultFolder();
    // The side file of a journal session's marks: "<stem>.marks.json".
    static QString journalMarksFile(const QString& folder, const QString& stem);

    QAction* exportAction() const { return exportMarks; }
    QAction* dockToggle() const;
    MarksDock* dock() const { return marksDock; }

    void setAskers(FileAsker file, ContextAsker context);
    // The marks of live records go beside the journal's session files.
    void setJournal(JournalNow journal);

    // A load of files begins (loading) or has ended with the files shown.
    void loadingChanged(bool loading, const QStringList& files);
    // Lines appended to the files shown came into the table: their marks are
    // kept for the files as they are now, not as they were when loaded.
    void filesGrew();
    // Any thread: writes the report of marks on logs to fileName; the
    // message to show, empty when written. Lets go of all but the records
    // the report shows first, so that a copy shared with the model is soon
    // the model's alone again.
    static QString writeReport(const QString& fileName, QVector<LogMessage> logs,
                               std::vector<RecordMarks::Mark> marks, int context,
                               const QString& source);
    // Writes the marks now if a change waits to be written. The window
    // calls it before it goes, while the journal is still there.
    void flush();

signals:
    // A mark was chosen in the dock: its record, a log model index.
    void recordChosen(const QModelIndex& index);
    // The report of "导出标记…" is written (error empty) or could not be.
    void exportEnded(const QString& error);

private:
    void runExport();
    // What the records came from, for the report.
    QString sourceText() const;
    void scheduleSave();
    void save();
    void restore(const QStringList& files);
    // The records are going: their marks are written first.
    void beforeClear();

    QMainWindow* const window;
    LogModel* const model;
    MarkStore store;
    MarksDock* marksDock = nullptr;
    QAction* exportMarks = nullptr;
    FileAsker askFile;
    ContextAsker askContext;
    JournalNow journalNow;
    QTimer* saveTimer = nullptr;
    // The files the marks are kept for, as they were when their load ended;
    // empty for live records.
    QVector<MarkStore::FileId> shownFiles;
    // The files grew since shownFiles was taken.
    bool shownFilesGrew = false;
    // For the journal: its side file, and the marks of the records that
    // clears have taken from the tables meanwhile (still in the journal).
    QString journalFile;
    QVector<MarkStore::KeptMark> journalEarlier;
    StatusNote note;
};
