#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Guards the creation of the application object. Where no window system can
// be reached (no display, a display that refuses the connection, a platform
// plugin that cannot be loaded) the toolkit aborts, and the crash handler
// would take that for a crash and write a dump. While a guard lives, that
// abort becomes one line on standard error and exit code 1 instead. The
// toolkit's own platform messages are held back meanwhile: they become the
// reason on that line, or go out as usual when the guard ends.
class PlatformGuard
{
public:
    PlatformGuard();
    ~PlatformGuard();
    PlatformGuard(const PlatformGuard&) = delete;
    PlatformGuard& operator=(const PlatformGuard&) = delete;

    // The line printed when the platform cannot start: the toolkit's
    // platform messages so far, its fatal message, whether DISPLAY is set.
    static QString failureLine(const QStringList& platformMessages, const QString& fatalMessage,
                               bool displaySet);

private:
    static void handleMessage(QtMsgType type, const QMessageLogContext& context,
                              const QString& message);

    static QtMessageHandler previous;
    // Messages of the platform categories, held back with their context.
    struct Held
    {
        QtMsgType type;
        QByteArray category;
        QString message;
    };
    static QList<Held>* held;
};
