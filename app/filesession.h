#pragma once

#include "loadfilethread.h"
#include "statusnote.h"

#include <QMessageBox>
#include <QObject>
#include <QStringList>

#include <functional>

class LogModel;
class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMainWindow;
class QMenu;
class QTextCodec;

// The files whose records the window shows, and how they come in: the open
// command (several files merged by time), a reopen in another encoding, the
// recent files and a drop on the window; the running load and its end.
class FileSession : public QObject
{
    Q_OBJECT

public:
    // True when an open may go on; otherwise it has told the user why not.
    using Guard = std::function<bool()>;

    // The action, the menu and the boxes are the window's.
    FileSession(QMainWindow* window, LogModel* model);

    // True while a library is connected: live records and a file's would
    // mix in one table, so an open is refused then.
    void setConnectedCheck(std::function<bool()> connected);
    // Asked before a load clears the records (the unsaved-records question).
    void setClearGuard(Guard guard);

    QAction* reopenEncodingAction() const { return reopenEncoding; }
    QMenu* recentMenu() const { return recent; }

    // The open command: asks for the files, then loads them.
    void open();
    // Loads files into one table, their records merged by time; refused
    // while a library is connected or a file loads (false then).
    bool load(const QStringList& fileNames);
    // The files whose records the tables show; empty for live records.
    QStringList shownFiles() const { return shown; }
    // The records are gone (a clear): so are their files.
    void forgetShownFiles();
    // The encoding the last load read its files in ("UTF-8", "GB18030",
    // ...); empty before the first load ends.
    QString encodingName() const { return loadedEncoding; }

    // The end of a load: takes the loader's report and lets it go.
    void finishLoad(LoadFileThread* loader);
    // The end of a load as its report tells it: the status messages, the
    // box of a load that gave no records, the recent files.
    void endLoad(const LoadFileThread::Report& report);

    // Local .txt files dragged onto the window are taken; anything else is
    // refused with a status message.
    void dragEnter(QDragEnterEvent* event);
    void drop(QDropEvent* event);

signals:
    // A load is about to start; its finished ends it (finishLoad).
    void loadStarted(LoadFileThread* loader);
    void loadingChanged(bool loading);
    void shownFilesChanged();
    // The encoding to show beside the records: empty for UTF-8 or no file.
    void encodingShown(const QString& encoding);

private:
    // The warning that ends an open while a library is connected; true then.
    bool refuseWhileConnected();
    // Loads the last files again in an encoding the user picks.
    void reopenInEncoding();
    void openRecentFile(const QString& fileName);
    void refreshRecentMenu();
    void clearRecentFiles();
    // The box that ends a load that gave no records, parented to the window
    // and shown once the window is on the screen.
    void showLoadFailure(QMessageBox::Icon icon, const QString& title, const QString& text);

    QMainWindow* const window;
    LogModel* const model;
    std::function<bool()> connected;
    Guard clearGuard;
    QAction* reopenEncoding = nullptr;
    QMenu* recent = nullptr;
    QAction* clearRecent = nullptr;
    bool loading = false;
    // The files the tables show, and those a reopen loads again: the last
    // load's, whatever came of it.
    QStringList shown;
    QStringList toReopen;
    // The encoding the first of them was read in.
    QString loadedEncoding;
    // The encoding the user picked last for a reopen (empty: none yet), and
    // the one the next load is read in (null: as its first lines say).
    QString pickedEncoding;
    QTextCodec* nextEncoding = nullptr;
    // The status text that names a file's encoding.
    StatusNote encodingNote;
};
