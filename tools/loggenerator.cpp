#include "loggenerator.h"

#include "logprovider.h"
#include "timecode.h"

#include <QDateTime>

namespace {

const char* const verbs[] = {"open", "close", "start", "stop", "grab", "set", "get", "read",
                             "write", "allocate", "release", "queue", "wait for", "reset"};
const char* const objects[] = {"camera", "stream", "buffer", "exposure", "gain", "trigger",
                               "frame", "device", "register", "DMA channel", "event", "port"};
const char* const outcomes[] = {"ok", "done", "failed", "timed out", "pending", "retrying",
                                "succeeded", "not supported", "busy"};
const char* const boards[] = {"CXP-1", "CXP-2", "CXP-10", "GrabA", "GrabB", "GigE_0", "CL-4"};
const char* const chinese[] = {"打开设备", "采集失败", "参数错误", "超时", "初始化完成"};

template <typename T, size_t N>
const char* pick(QRandomGenerator& rng, T (&list)[N])
{
    return list[rng.bounded(int(N))];
}

}  // namespace

LogGenerator::LogGenerator(quint32 seed, bool fromCamera)
    : rng(seed), camera(fromCamera),
      sourceFiles({QStringLiteral("cam_io.cpp"), QStringLiteral("usb\\usb_stream.cpp"),
                   QStringLiteral("device.cpp"), QStringLiteral("gige\\gige_control.cpp")}),
      micros(quint64(23 * 365 + 6) * 86400 * 1000000)
{
    for (int i = 0; i < 12; ++i)
        threads.append(qint32(1000 + rng.bounded(30000)));
}

void LogGenerator::setSourceFiles(const QStringList& files)
{
    if (!files.isEmpty())
        sourceFiles = files;
}

void LogGenerator::setStartTime(quint64 timeCode)
{
    QDateTime dt = timeCodeToDateTime(timeCode);
    dt.setTimeSpec(Qt::UTC);
    const QDateTime epoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    micros = quint64(epoch.msecsTo(dt)) * 1000 + timeCode % 1000;
}

void LogGenerator::addErrorBurst(quint64 from, quint64 to)
{
    if (from < to)
        bursts.append({from, to});
}

QString LogGenerator::makeMessage()
{
    QString text = QString::fromLatin1(pick(rng, verbs)) + QLatin1Char(' ') +
                   QString::fromLatin1(pick(rng, objects));
    const int kind = rng.bounded(10);
    if (kind < 2)
        text += QStringLiteral(" on board:") + QString::fromLatin1(pick(rng, boards));
    if (kind == 3)
        text += QLatin1Char(' ') + QString::fromUtf8(pick(rng, chinese));
    text += QStringLiteral(" id=%1 size=%2 ").arg(rng.bounded(100000)).arg(rng.bounded(1 << 22));
    text += QString::fromLatin1(pick(rng, outcomes));
    // A few long messages, as register dumps and paths give.
    if (rng.bounded(20) == 0) {
        for (int i = 0, n = 4 + rng.bounded(12); i < n; ++i)
            text += QStringLiteral(" 0x%1").arg(rng.generate(), 8, 16, QLatin1Char('0'));
    }
    return text;
}

LogMessage LogGenerator::next()
{
    LogMessage msg;
    msg.fromCamera = camera;
    const int t = rng.bounded(100);
    msg.type = t < 80 ? 0 : (t < 95 ? 1 : 2);
    msg.threadId = threads.at(rng.bounded(threads.size()));
    micros += 1 + rng.bounded(rng.bounded(50) == 0 ? 20000 : 400);
    const QDateTime epoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime dt = epoch.addMSecs(qint64(micros / 1000));
    msg.timeCode = timeCodeFromDateTime(dt) + micros % 1000;
    for (const auto& burst : qAsConst(bursts)) {
        if (msg.timeCode >= burst.first && msg.timeCode < burst.second) {
            if (rng.bounded(10) < 7)
                msg.type = 2;
            break;
        }
    }
    if (rng.bounded(10) < 7) {
        msg.sourceFile = sourceFiles.at(rng.bounded(sourceFiles.size()));
        msg.lineNumber = qint16(1 + rng.bounded(3000));
    }
    msg.message = makeMessage();
    return msg;
}

QVector<LogMessage> LogGenerator::batch(int count)
{
    QVector<LogMessage> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(next());
    return out;
}

QString LogGenerator::nextLine()
{
    QString line = formatLogLine(next());
    line.chop(2);
    return line;
}
