/*
 * Links a load to the file follower. watchLoad must run before the loader's thread starts: it ends
 * the previous following, marks the loader and waits for its finished signal. loadEnded then hands
 * the loader's end positions to the follower, whose signals come back as status bar notes. The
 * checkable action gates this twice, at the start of a load and, through the pause, while files
 * are followed.
 */
#include "followcontrol.h"

#include "appsettings.h"
#include "filefollower.h"
#include "loadfilethread.h"

#include <QAction>
#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

FollowControl::FollowControl(QMainWindow* window, LogModel* model)
    : QObject(window), window(window), statusNote(window)
{
    fileFollower = new FileFollower(model, this);
    followFiles = new QAction(tr("跟随文件"), window);
    followFiles->setObjectName(QStringLiteral("actionFollowFiles"));
    followFiles->setToolTip(tr("打开的日志文件增长时，把新写入的日志加入表格"));
    followFiles->setCheckable(true);
    // Set before toggled is connected, so restoring the stored value neither writes it back nor
    // reaches the follower.
    followFiles->setChecked(openAppSettings()->value(settingsKey(), true).toBool());
    // Turned on again, the files of the last load go on from where they
    // stopped; a load made while it was off is not followed.
    connect(followFiles, &QAction::toggled, this, [this](bool on) {
        openAppSettings()->setValue(settingsKey(), on);
        fileFollower->setPaused(!on);
    });

    connect(fileFollower, &FileFollower::truncated, this,
            [this](const QString& name) { note(tr("文件已被截断，从头继续跟随：%1"), name); });
    connect(fileFollower, &FileFollower::replaced, this, [this](const QString& name) {
        note(tr("文件已被替换，从新文件的开头继续跟随：%1"), name);
    });
    connect(fileFollower, &FileFollower::vanished, this,
            [this](const QString& name) { note(tr("文件已不存在，不再跟随：%1"), name); });
}

QString FollowControl::settingsKey()
{
    return QStringLiteral("FollowFiles");
}

void FollowControl::watchLoad(LoadFileThread* loader)
{
    stop();
    if (!followFiles->isChecked())
        return;
    loader->forFollowing = true;
    // The signal comes from the loader's thread and is handled later in this object's, so the
    // loader may be deleted by then; the guarded pointer turns null in that case.
    QPointer<LoadFileThread> ended(loader);
    connect(loader, &QThread::finished, this, [this, ended] {
        if (ended)
            loadEnded(ended);
    });
}

void FollowControl::stop()
{
    fileFollower->stop();
    // Brings the pause in line with the action, which the constructor leaves undone.
    fileFollower->setPaused(!followFiles->isChecked());
}

void FollowControl::loadEnded(LoadFileThread* loader)
{
    // A file that could not be read loads nothing, and a stopped load is incomplete.
    if (!loader->errorString().isEmpty() || loader->isInterruptionRequested())
        return;
    fileFollower->follow(loader->followStarts());
    const QStringList unfollowable = loader->unfollowable();
    if (!unfollowable.isEmpty()) {
        // After the notes of the load's end.
        const QString text = tr("此编码的文件无法跟随：%1");
        QTimer::singleShot(0, this, [this, text, unfollowable] {
            note(text, unfollowable.join(QStringLiteral("，")));
        });
    }
}

void FollowControl::note(const QString& text, const QString& fileName)
{
    statusNote.show(text.arg(QDir::toNativeSeparators(fileName)));
}
