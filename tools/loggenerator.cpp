/*
 * Produces synthetic log records that repeat exactly for the same seed, settings and order of
 * calls. Each record moves one clock forward, then draws its type, thread, line form and message;
 * the batch and line functions only wrap that step. Two random streams share the work: rng gives
 * the basic draws and shapeRng those that a Shape adds. Settings act from the next record on, so
 * callers make them before drawing.
 */
#include "loggenerator.h"

#include "logprovider.h"
#include "timecode.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

const char* const verbs[] = {"open", "close", "start", "stop", "grab", "set", "get", "read",
                             "write", "allocate", "release", "queue", "wait for", "reset"};
const char* const objects[] = {"camera", "stream", "buffer", "exposure", "gain", "trigger",
                               "frame", "device", "register", "DMA channel", "event", "port"};
// The words of each library alone, as many as the shared ones.
const char* const cameraObjects[] = {"camera", "stream", "exposure", "gain", "trigger",
                                     "frame", "sensor", "white balance", "shutter",
                                     "pixel format", "ROI", "image"};
const char* const boardObjects[] = {"board", "DMA channel", "buffer", "link", "port",
                                    "register", "acquisition", "frame grabber", "FIFO",
                                    "PCIe lane", "trigger line", "channel"};
static_assert(sizeof cameraObjects == sizeof objects && sizeof boardObjects == sizeof objects,
              "the library's words replace the shared ones draw for draw");
const char* const outcomes[] = {"ok", "done", "failed", "timed out", "pending", "retrying",
                                "succeeded", "not supported", "busy"};
const char* const boards[] = {"CXP-1", "CXP-2", "CXP-10", "GrabA", "GrabB", "GigE_0", "CL-4"};
const char* const chinese[] = {"打开设备", "采集失败", "参数错误", "超时", "初始化完成"};
// Words of the messages of a shape with Chinese messages.
const char* const chineseWords[] = {"打开设备", "采集失败", "参数错误", "超时", "初始化完成",
                                    "曝光时间", "增益设置", "触发模式", "缓冲区已满", "重新连接",
                                    "帧丢失", "端口关闭", "板卡", "图像", "相机"};
const char* const boardFamilies[] = {"CXP-", "GigE_", "CL-", "Grab"};
// How steeply the boards' share falls with their rank: rank r is named
// about (r + 1)^-0.8 as often as the busiest.
const double boardSkew = 0.8;

template <typename T, size_t N>
const char* pick(QRandomGenerator& rng, T (&list)[N])
{
    return list[rng.bounded(int(N))];
}

}  // namespace

bool LogGenerator::Shape::isDefault() const
{
    // Zero is not the default for chinese and shortForm: 0 percent turns off the stray Chinese
    // words or the short lines, while a negative value leaves the basic mix.
    return boards == 0 && chinese < 0 && longText == 0 && shortForm < 0 && disorder == 0 &&
           !libraryWords;
}

// 23 * 365 + 6 is 8,401 days, the 23 years from 2000 with their six leap days, so the clock starts
// at 2023-01-01 00:00:00. The thread ids are the first draws from rng.
LogGenerator::LogGenerator(quint32 seed, bool fromCamera)
    : rng(seed), shapeRng(seed ^ 0x5a17e5u), camera(fromCamera),
      sourceFiles({QStringLiteral("cam_io.cpp"), QStringLiteral("usb\\usb_stream.cpp"),
                   QStringLiteral("device.cpp"), QStringLiteral("gige\\gige_control.cpp")}),
      micros(quint64(23 * 365 + 6) * 86400 * 1000000)
{
    for (int i = 0; i < 12; ++i)
        threads.append(qint32(1000 + rng.bounded(30000)));
}

void LogGenerator::setSourceFiles(const QStringList& files)
{
    // An empty list is ignored, because next() needs at least one name to draw from.
    if (!files.isEmpty())
        sourceFiles = files;
}

void LogGenerator::setStartTime(quint64 timeCode)
{
    // The clock reading is kept and relabelled as UTC, so the distance to the epoch has no time
    // zone or daylight saving shift. The last three digits of a time code are microseconds, added
    // apart because QDateTime stops at milliseconds.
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

void LogGenerator::setShape(const Shape& value)
{
    shape = value;
    boardWeights.clear();
    if (shape.boards > 0) {
        boardWeights.reserve(size_t(shape.boards));
        double sum = 0;
        for (int rank = 0; rank < shape.boards; ++rank) {
            // Running totals, so that boardName() can search them: three boards give 1, 1.574 and
            // 1.990, and the busiest gets 1 / 1.990, about half of the draws.
            sum += std::pow(double(rank + 1), -boardSkew);
            boardWeights.push_back(sum);
        }
    }
}

QString LogGenerator::boardOfRank(int rank)
{
    // Ranks go round the families: 0 is CXP-1, 1 is GigE_1, 4 is CXP-2.
    const int families = int(sizeof boardFamilies / sizeof boardFamilies[0]);
    return QString::fromLatin1(boardFamilies[rank % families]) + QString::number(rank / families + 1);
}

QString LogGenerator::boardName()
{
    if (boardWeights.empty())
        return QString::fromLatin1(pick(rng, boards));
    // The first total above the drawn point is the rank: with totals 1, 1.574 and 1.990, a draw of
    // 0.9 lands at 1.791 and gives rank 2. The cap covers rounding that puts the point at the very
    // end.
    const double at = shapeRng.generateDouble() * boardWeights.back();
    const auto rank = std::upper_bound(boardWeights.cbegin(), boardWeights.cend(), at) -
                      boardWeights.cbegin();
    return boardOfRank(int(std::min<std::ptrdiff_t>(rank, shape.boards - 1)));
}

QString LogGenerator::chineseMessage(const QString& board)
{
    QString text;
    // Three to eight words; the board follows the first, with a space after it so that the name
    // does not run into the next word.
    for (int w = 0, n = 3 + shapeRng.bounded(6); w < n; ++w) {
        text += QString::fromUtf8(pick(shapeRng, chineseWords));
        if (w == 0 && !board.isEmpty())
            text += QStringLiteral(" board:") + board + QLatin1Char(' ');
        else
            text += QStringLiteral("，");
    }
    return text + QStringLiteral("id=%1").arg(shapeRng.bounded(100000));
}

QString LogGenerator::makeMessage()
{
    // The object is drawn before the verb: the order the streams that
    // benchmarks and tests were made with have.
    const char* object = !shape.libraryWords ? pick(rng, objects)
                         : camera            ? pick(rng, cameraObjects)
                                             : pick(rng, boardObjects);
    QString text = QString::fromLatin1(pick(rng, verbs)) + QLatin1Char(' ') +
                   QString::fromLatin1(object);
    const int kind = rng.bounded(10);
    QString board = kind < 2 ? boardName() : QString();
    // The name is dropped only after it was drawn, so this choice takes no draw away from the
    // streams.
    if (shape.libraryWords && camera)
        board.clear();
    if (shape.chinese >= 0 && int(shapeRng.bounded(100)) < shape.chinese) {
        text = chineseMessage(board);
    } else {
        if (!board.isEmpty())
            text += QStringLiteral(" on board:") + board;
        if (kind == 3 && shape.chinese < 0)
            text += QLatin1Char(' ') + QString::fromUtf8(pick(rng, chinese));
        text += QStringLiteral(" id=%1 size=%2 ").arg(rng.bounded(100000)).arg(rng.bounded(1 << 22));
        text += QString::fromLatin1(pick(rng, outcomes));
    }
    // A few long messages, as register dumps and paths give.
    if (rng.bounded(20) == 0) {
        for (int i = 0, n = 4 + rng.bounded(12); i < n; ++i)
            text += QStringLiteral(" 0x%1").arg(rng.generate(), 8, 16, QLatin1Char('0'));
    }
    // Very long ones: a whole dump in one message.
    if (shape.longText > 0 && int(shapeRng.bounded(100)) < shape.longText) {
        // Filled in steps of 11 characters, then with dots to the exact length: a text of 30 going
        // to 1,000 takes 88 numbers, to 998, and two dots.
        const int length = 1000 + shapeRng.bounded(3001);
        text.reserve(length);
        while (text.size() + 11 <= length)
            text += QStringLiteral(" 0x%1").arg(shapeRng.generate(), 8, 16, QLatin1Char('0'));
        while (text.size() < length)
            text += QLatin1Char('.');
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
    const quint64 previous = micros;
    // Mostly 1 to 400 microseconds, one time in fifty up to 20,000: about 400 on average, hence
    // some 2,500 records a second.
    micros += 1 + rng.bounded(rng.bounded(50) == 0 ? 20000 : 400);
    // A late stamp is kept out of micros, so the clock itself never goes back.
    quint64 stamp = micros;
    // Written by another thread, whose line came out late: up to 2 ms
    // before the record in front of it.
    if (shape.disorder > 0 && int(shapeRng.bounded(100)) < shape.disorder)
        stamp = previous - std::min<quint64>(previous, 1 + shapeRng.bounded(2000));
    const QDateTime epoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime dt = epoch.addMSecs(qint64(stamp / 1000));
    msg.timeCode = timeCodeFromDateTime(dt) + stamp % 1000;
    for (const auto& burst : qAsConst(bursts)) {
        if (msg.timeCode >= burst.first && msg.timeCode < burst.second) {
            // Seven in ten are forced to errors and 5 % of the rest are errors anyway, about 71.5
            // % in all. The break keeps overlapping bursts from drawing twice for one record.
            if (rng.bounded(10) < 7)
                msg.type = 2;
            break;
        }
    }
    bool longForm = rng.bounded(10) < 7;
    if (shape.shortForm >= 0)
        longForm = int(shapeRng.bounded(100)) >= shape.shortForm;
    if (longForm) {
        msg.sourceFile = sourceFiles.at(rng.bounded(sourceFiles.size()));
        msg.lineNumber = qint16(1 + rng.bounded(3000));
    }
    msg.message = makeMessage();
    return msg;
}

LogMessage LogGenerator::nextLongForm()
{
    LogMessage msg = next();
    // A line number of -1 marks the short form; the parts it lacks come from shapeRng, so rng goes
    // on as after a plain next().
    if (msg.lineNumber == -1) {
        msg.sourceFile = sourceFiles.at(shapeRng.bounded(sourceFiles.size()));
        msg.lineNumber = qint16(1 + shapeRng.bounded(3000));
    }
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
