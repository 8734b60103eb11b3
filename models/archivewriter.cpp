#include "archivewriter.h"

#include "backgroundsync.h"
#include "loglibrary.h"
#include "loglinewriter.h"

#include <QDir>
#include <QFile>
#include <QTextCodec>

#include <memory>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// The text of one library's file goes out in pieces of about this size.
constexpr int pieceBytes = 1 << 20;

QString failure(const QString& what, const QString& fileName, const QString& reason)
{
    return QStringList{what, QDir::toNativeSeparators(fileName), reason}.join(QLatin1Char('\n'));
}

}  // namespace

ArchiveWriter::ArchiveWriter(QVector<LogMessage> records, const QString& folder, QObject* parent)
    : QThread(parent), records(std::move(records)), folder(folder)
{
}

ArchiveWriter::~ArchiveWriter()
{
    waitForEnd();
}

bool ArchiveWriter::waitForEnd()
{
    const bool done = wait();
    // The toolkit's end of the thread is invisible to race checkers; this is not.
    ended.load(std::memory_order_acquire);
    return done;
}

QString ArchiveWriter::baseName(quint64 timeCode)
{
    // yyMMddhhmmsszzzzzz, the year within 2000 to 2099 as the time text reads it.
    const QString digits = QString::number(timeCode).rightJustified(18, QLatin1Char('0'));
    return QStringLiteral("20%1-%2.%3").arg(digits.left(6), digits.mid(6, 6), digits.mid(12));
}

void ArchiveWriter::run()
{
#ifdef Q_OS_LINUX
    // Below the GUI thread, which keeps taking live records meanwhile.
    setpriority(PRIO_PROCESS, id_t(gettid()), 5);
#endif
    QStringList files;
    QString error;
    const bool ok = write(files, error);
    if (room && !files.isEmpty())
        room(0, files);
    // Whatever could not be written is given back as well: the model's
    // memory stays bounded.
    records = QVector<LogMessage>();
    emit archived(ok, error, files);
    ended.store(true, std::memory_order_release);
}

bool ArchiveWriter::write(QStringList& files, QString& error)
{
    if (!QDir().mkpath(folder)) {
        error = tr("无法创建存档文件夹") + QLatin1Char('\n') + QDir::toNativeSeparators(folder);
        return false;
    }
    // Never over an earlier archive: a name taken by an existing file (another
    // archive of the same moment) gets a number.
    std::unique_ptr<QFile> targets[2];
    const QString base = QDir(folder).filePath(baseName(records.isEmpty() ? 0 : records.constFirst().timeCode));
    for (int attempt = 1; !targets[1]; ++attempt) {
        const QString stem = attempt == 1 ? base : QStringLiteral("%1_%2").arg(base).arg(attempt);
        const QString names[2] = {stem + LogLibrary::fileSuffixOf(true),
                                  stem + LogLibrary::fileSuffixOf(false)};
        for (int k = 0; k < 2; ++k) {
            targets[k].reset(new QFile(names[k]));
            if (targets[k]->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
                continue;
            const bool taken = targets[k]->exists();
            if (!taken)
                error = failure(tr("写入存档失败"), names[k], targets[k]->errorString());
            targets[k].reset();
            if (k == 1) {
                targets[0]->close();
                targets[0]->remove();
                targets[0].reset();
            }
            if (!taken)
                return false;
            break;
        }
    }
    files << targets[0]->fileName() << targets[1]->fileName();
    if (room) {
        // The line form adds the type, thread, time, line number and line end
        // (under 64 bytes) to the texts.
        qint64 ahead = 0;
        for (const LogMessage& msg : qAsConst(records))
            ahead += 64 + msg.message.size() + msg.sourceFile.size();
        room(ahead, files);
    }

    BackgroundSync sync({{int(targets[0]->handle()), files.at(0)},
                         {int(targets[1]->handle()), files.at(1)}});
    LogLineWriter writer(QTextCodec::codecForLocale());
    QByteArray texts[2];
    for (QByteArray& text : texts)
        text.reserve(pieceBytes + (64 << 10));
    bool ok = true;
    const auto flush = [&](int k) {
        if (!ok || texts[k].isEmpty())
            return;
        if (targets[k]->write(texts[k]) != texts[k].size()) {
            ok = false;
            error = failure(tr("写入存档失败"), files.at(k), targets[k]->errorString());
        }
        sync.written(texts[k].size());
        texts[k].resize(0);
    };
    for (LogMessage& msg : records) {
        const int k = msg.fromCamera ? 0 : 1;
        writer.append(msg, texts[k]);
        // Given back as the writing goes, not in one long pass at its end.
        msg.message = QString();
        msg.sourceFile = QString();
        if (texts[k].size() >= pieceBytes)
            flush(k);
        if (!ok)
            break;
    }
    flush(0);
    flush(1);
    QString failedFile;
    QString reason;
    if (!sync.finish(failedFile, reason) && ok) {
        ok = false;
        error = failure(tr("写入存档失败"), failedFile, reason);
    }
    for (int k = 0; k < 2; ++k) {
        if (ok && !BackgroundSync::syncToDisk(targets[k]->handle(), reason)) {
            ok = false;
            error = failure(tr("写入存档失败"), files.at(k), reason);
        }
        // Closing reports what the system could not write in the end.
        targets[k]->close();
        if (ok && targets[k]->error() != QFileDevice::NoError) {
            ok = false;
            error = failure(tr("写入存档失败"), files.at(k), targets[k]->errorString());
        }
    }
    return ok;
}
