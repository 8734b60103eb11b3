/*
 * Swaps in its own Qt message handler in the constructor and puts the former one back in the
 * destructor. Between the two, handleMessage collects the qt.qpa messages, passes others on and
 * ends the process at a fatal one. The handler is a plain function, so its state is static and one
 * guard may live at a time: a second would record handleMessage itself as the handler to pass on
 * to.
 */
#include "platformguard.h"

#include <cstdio>
#include <cstdlib>

QtMessageHandler PlatformGuard::previous = nullptr;
QList<PlatformGuard::Held>* PlatformGuard::held = nullptr;

PlatformGuard::PlatformGuard()
{
    held = new QList<Held>;
    previous = qInstallMessageHandler(&PlatformGuard::handleMessage);
}

PlatformGuard::~PlatformGuard()
{
    // The former handler goes back first, so that the replay below reaches it and not
    // handleMessage.
    qInstallMessageHandler(previous);
    QList<Held>* messages = held;
    held = nullptr;
    for (const Held& message : qAsConst(*messages)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.message);
    }
    delete messages;
}

// The first platform message that is not blank wins; the fatal message's first line serves only
// when there is none.
QString PlatformGuard::failureLine(const QStringList& platformMessages,
                                   const QString& fatalMessage, bool displaySet)
{
    QString reason;
    for (const QString& message : platformMessages) {
        reason = message.simplified();
        if (!reason.isEmpty())
            break;
    }
    if (reason.isEmpty())
        reason = fatalMessage.section(QLatin1Char('\n'), 0, 0).simplified();
    if (!displaySet)
        reason += QStringLiteral(" (DISPLAY is not set)");
    return QStringLiteral("ZelkLogViewer: cannot open a window: %1").arg(reason);
}

void PlatformGuard::handleMessage(QtMsgType type, const QMessageLogContext& context,
                                  const QString& message)
{
    const QByteArray category(context.category ? context.category : "");
    if (type == QtFatalMsg && held) {
        QStringList platformMessages;
        for (const Held& message : qAsConst(*held))
            platformMessages << message.message;
        // Either variable counts as a display, so the line's DISPLAY note needs both to be empty.
        const bool displaySet = !qEnvironmentVariableIsEmpty("DISPLAY") ||
                                !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        const QByteArray line =
            failureLine(platformMessages, message, displaySet).toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        // Not exit(): the application object is half made, and its
        // destructors must not run.
        std::_Exit(1);
    }
    if (held && category.startsWith("qt.qpa")) {
        held->append({type, category, message});
        return;
    }
    previous(type, context, message);
}
