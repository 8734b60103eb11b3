/*
 * Answers questions about another process from Linux's /proc text alone, so that process need not
 * cooperate; one that has already gone gives a plain negative answer.
 */
#include "crashprobe.h"

#include <QDir>
#include <QFile>

#include <signal.h>

bool catchesSegv(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The mask is hexadecimal and signal n has bit n - 1: with SIGSEGV as 11, the bit tested
        // is 0x400.
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (SIGSEGV - 1));
    }
    return false;
}

qint64 watchdogOf(qint64 viewer)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The name may itself hold spaces or ')', so the last ')' ends it. After it and a space
        // come the state and then the parent's pid, which is why field 1 is compared.
        const int close = text.lastIndexOf(')');
        const QByteArray name = text.mid(text.indexOf('(') + 1, close - text.indexOf('(') - 1);
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (name == "ZelkCrashWatch" && fields.value(1).toLongLong() == viewer)
            return pid;
    }
    return 0;
}

QString crashNoticeText(const QString& dumpPath)
{
    return QString::fromUtf8("程序崩溃！ \nZelkLogViewer 的转储文件为： %1.").arg(dumpPath);
}
