#pragma once

#include "statusnote.h"

#include <QObject>
#include <QString>

class FileFollower;
class LoadFileThread;
class LogModel;
class QAction;
class QMainWindow;

// The setting "跟随文件" (remembered, on by default) and the following of
// the files a load brought in: lines appended to them afterwards come into
// the table as live records do. Tells in the status bar when a followed file
// was cut, replaced or has gone, and when a file cannot be followed.
class FollowControl : public QObject
{
    Q_OBJECT

public:
    // The action is a child of window; the notes go to its status bar.
    FollowControl(QMainWindow* window, LogModel* model);

    // The settings key of "跟随文件".
    static QString settingsKey();

    QAction* followAction() const { return followFiles; }
    FileFollower* follower() const { return fileFollower; }

    // A load is about to start (before its thread runs): what was followed
    // is no longer; with the setting on, the load ends at the files' last
    // line ends, and the files are followed from there once it has ended.
    void watchLoad(LoadFileThread* loader);
    // Nothing is followed any more (live records take the table).
    void stop();

private:
    void loadEnded(LoadFileThread* loader);
    void note(const QString& text, const QString& fileName);

    QMainWindow* const window;
    FileFollower* fileFollower = nullptr;
    QAction* followFiles = nullptr;
    StatusNote statusNote;
};
