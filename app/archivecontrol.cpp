/*
 * Keeps the log model told where to archive the records it clears at its limit, and tells the user
 * what became of them. The stored setting and the journal folder are the two inputs: a change of
 * either goes through applySetting, which hands the model a folder or an empty string. The model's
 * signals come back as a status message and, on failure, an error box as well.
 */
#include "archivecontrol.h"

#include "appsettings.h"
#include "logmodel.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>

ArchiveControl::ArchiveControl(QMainWindow* window, LogModel* model)
    : QObject(window), window(window), model(model)
{
    openFolder = new QAction(tr("打开存档文件夹"), window);
    openFolder->setObjectName(QStringLiteral("action_openArchive"));
    openFolder->setToolTip(tr("打开达到上限时存档的日志所在的文件夹"));
    connect(openFolder, &QAction::triggered, this, &ArchiveControl::openArchiveFolder);

    archiveAtLimit = new QAction(tr("达到上限时存档"), window);
    archiveAtLimit->setObjectName(QStringLiteral("actionArchiveAtLimit"));
    archiveAtLimit->setToolTip(tr("日志条数达到上限而清空之前，先把这些日志存档到文件"));
    archiveAtLimit->setCheckable(true);
    // The stored choice goes in before toggled is connected, so restoring it does not write it
    // back to the settings. For the same reason the model has to be given its folder by hand on
    // the next line.
    archiveAtLimit->setChecked(openAppSettings()->value(settingsKey(), true).toBool());
    applySetting(archiveAtLimit->isChecked());
    connect(archiveAtLimit, &QAction::toggled, this, [this](bool archive) {
        openAppSettings()->setValue(settingsKey(), archive);
        applySetting(archive);
    });

    connect(model, &LogModel::limitReached, this, &ArchiveControl::onLimitReached);
    connect(model, &LogModel::archiveFinished, this,
            [this](bool ok, const QString& error) { onArchiveFinished(ok, error); });
}

QString ArchiveControl::folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("archive"));
}

QString ArchiveControl::settingsKey()
{
    return QStringLiteral("ArchiveAtLimit");
}

void ArchiveControl::setJournalFolder(const QString& folder)
{
    // Stored before applySetting, which reads it. An empty folder turns the model's own archive
    // back on if the action is checked.
    journalFolder = folder;
    applySetting(archiveAtLimit->isChecked());
}

void ArchiveControl::applySetting(bool archive)
{
    // The journal holds the records a clear at the limit drops: they are
    // not written a second time.
    model->setArchiveFolder(archive && journalFolder.isEmpty() ? folder() : QString());
}

void ArchiveControl::onLimitReached(int limit, const QString& archiveFolder)
{
    // An archive folder named by the model wins, even with a journal folder set. The path is
    // filled in last in these messages, so a %1 within it is not taken for a marker.
    if (archiveFolder.isEmpty() && !journalFolder.isEmpty()) {
        window->statusBar()->showMessage(
            tr("日志已达到%1条的上限，之前的日志已清空，仍保存在会话日志文件夹%2中")
                .arg(limit)
                .arg(QDir::toNativeSeparators(journalFolder)));
    } else if (archiveFolder.isEmpty()) {
        window->statusBar()->showMessage(
            tr("日志已达到%1条的上限，之前的日志已清空（未存档）").arg(limit));
    } else {
        window->statusBar()->showMessage(tr("日志已达到%1条的上限，之前的日志已存档到%2")
                                             .arg(limit)
                                             .arg(QDir::toNativeSeparators(archiveFolder)));
    }
}

void ArchiveControl::onArchiveFinished(bool ok, const QString& error)
{
    if (ok)
        return;
    window->statusBar()->showMessage(tr("日志已达到上限，之前的日志存档失败"));
    QMessageBox::critical(window, tr("错误"), error, QMessageBox::Ok);
}

void ArchiveControl::openArchiveFolder()
{
    const QString path = folder();
    // An archive that was never written has no folder yet: an empty one
    // opens rather than an error of the file manager.
    QDir().mkpath(path);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        window->statusBar()->showMessage(
            tr("无法打开存档文件夹：%1").arg(QDir::toNativeSeparators(path)));
}
