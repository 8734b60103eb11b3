#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class JournalWriter;
class LogModel;
class QAction;
class QMainWindow;
class QMenu;

// What the window offers around the session journal: the setting "记录会话日志"
// (remembered, on by default) and the most disk space the journals may take,
// the command "打开会话日志文件夹", the status messages when the journal stops
// and resumes, and, at start, the offer to open the records of a session that
// ended without a clean close. The journal itself is a JournalWriter that the
// receivers hand their records to.
class JournalControl : public QObject
{
    Q_OBJECT

public:
    // Opens files as one table, as the open command does; false when it did not.
    using FileOpener = std::function<bool(const QStringList&)>;

    // The actions are children of window; the status and boxes go to it.
    // folder: where the journals go; empty for "journal" in the user's data
    // location. The journal starts here when the setting is on.
    // archiveFolder: where the model's clears at the limit archive; those
    // archives count against the journals' size, whether the journal runs
    // or not, and each new one makes room by that size as it is written.
    JournalControl(QMainWindow* window, LogModel* model, const QString& folder = QString(),
                   const QString& archiveFolder = QString());
    ~JournalControl() override;

    static QString defaultFolder();
    // The settings keys of "记录会话日志" and of the size in megabytes.
    static QString settingsKey();
    static QString sizeSettingsKey();
    static constexpr int defaultMegabytes = 2048;

    JournalWriter* writer() const { return journal; }
    // Whether the live records are being kept in the journal now.
    bool keepsLiveRecords() const;
    // The journal's folder while it keeps the live records, else empty.
    QString keepingFolder() const;

    // The line the question about unsaved records adds while the journal
    // keeps them; empty while it does not.
    QString unsavedNote() const;

    // "打开会话日志文件夹" into fileMenu after fileAfter; the setting and the
    // size into settingsMenu after settingsAfter.
    void placeActions(QMenu* fileMenu, QAction* fileAfter, QMenu* settingsMenu,
                      QAction* settingsAfter);

    // Looks for a session that ended without a clean close, off the GUI
    // thread, and offers to open its records with `open`.
    void offerRecovery(FileOpener open);

signals:
    // The folder where the live records are kept while the journal writes,
    // empty while it does not.
    void keepingChanged(QString folder);

private:
    void apply(bool on);
    void askSize();
    void onStopped(const QString& reason);
    void onResumed(const QString& file);
    void openJournalFolder();
    void askToOpen(const QStringList& files, qint64 records, const FileOpener& open);
    void setMaxBytes(qint64 bytes);

    QMainWindow* const window;
    LogModel* const model;
    JournalWriter* journal = nullptr;
    // The size bound as the archives' threads read it.
    const std::shared_ptr<std::atomic<qint64>> bound;
    bool failing = false;
    QAction* journalOn = nullptr;
    QAction* sizeLimit = nullptr;
    QAction* openFolder = nullptr;
};
