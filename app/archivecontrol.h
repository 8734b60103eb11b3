#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class LogModel;
class QAction;
class QMainWindow;

// What the window offers around the records that a full log model clears:
// the setting "达到上限时存档" (remembered, on by default) that has them
// archived first, the command "打开存档文件夹", the status message when the
// limit is reached and the error box when an archive cannot be written.
class ArchiveControl : public QObject
{
    Q_OBJECT

public:
    // The actions are children of window; the status and boxes go to it.
    ArchiveControl(QMainWindow* window, LogModel* model);

    // The archive folder: "archive" in the user's data location.
    static QString folder();
    // The settings key of "达到上限时存档".
    static QString settingsKey();

    QAction* openFolderAction() const { return openFolder; }
    QAction* archiveAtLimitAction() const { return archiveAtLimit; }

    // Where the live records are kept as they come (the session journal);
    // empty when they are not. While they are, a clear at the limit writes
    // no archive of its own: the limit message names this folder instead.
    void setJournalFolder(const QString& folder);

private:
    void applySetting(bool archive);
    void onLimitReached(int limit, const QString& archiveFolder);
    void onArchiveFinished(bool ok, const QString& error);
    void openArchiveFolder();

    QMainWindow* const window;
    LogModel* const model;
    QAction* openFolder = nullptr;
    QAction* archiveAtLimit = nullptr;
    QString journalFolder;
};
