/*
 * Gathers log lines in memory and appends them to journal files on a writer thread, while a second
 * thread flushes those files to disk. submit() fills the pending buffers under pendingLock; each
 * pass of loop() lets writePending() swap them out and write them, so submitters do not wait for
 * the disk. requestSync() queues descriptors for syncLoop(), whose errors return through
 * syncFailure to a later pass. Between start() and the end of the writer, the targets,
 * closedParts, folderBytes and the failure flags belong to the writer thread and need no lock.
 */
#include "journalwriter.h"

#include "backgroundsync.h"
#include "fileencoding.h"
#include "journalfolder.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <chrono>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <pthread.h>
#endif

// The part file now being written for one library: targets[0] is the camera's, targets[1] the
// grabber's. It is null until lines arrive for that library, and again after a failure.
struct JournalWriter::Target
{
    QFile file;
    // Counts completed writes only, so it is also the length the file is cut back to when a write
    // fails.
    qint64 size = 0;
    int part = 0;
    bool unsynced = false;  // written since its last sync request
};

namespace {

QString describe(const QString& what, const QString& fileName, const QString& reason)
{
    return QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(fileName), reason);
}

}  // namespace

JournalWriter::JournalWriter(const QString& folder, QObject* parent)
    : QObject(parent), folderPath(folder)
{
}

JournalWriter::~JournalWriter()
{
    // The threads use the members and have to be joined before these go; destroying a joinable
    // std::thread would end the program. Calling stop() again after an earlier stop() does no
    // harm.
    stop();
}

void JournalWriter::setMaxBytes(qint64 bytes)
{
    // The writer reads the limit afresh at each use, so a new one takes effect while the journal
    // is running.
    maxTotal = std::max<qint64>(bytes, 1);
}

void JournalWriter::setIntervals(int writeMs, int syncMs)
{
    // At least 1 ms: an interval of zero would make loop() spin without pause.
    writeInterval = std::max(1, writeMs);
    syncInterval = std::max(1, syncMs);
}

// Belongs before start(): afterwards submitters and the writer thread call the function, and no
// common lock guards it.
void JournalWriter::setClock(std::function<qint64()> newClock)
{
    clock = std::move(newClock);
}

// An eighth of the limit, held between 64 KiB and 256 MiB: a limit of 1 GiB gives parts of 128
// MiB, 100 KiB gives 64 KiB, and 4 GiB is capped at 256 MiB.
qint64 JournalWriter::partBytes() const
{
    // Small enough that the running session gives up little at a time, large
    // enough that a session of a busy day stays a handful of files.
    return std::clamp<qint64>(maxTotal.load() / 8, 64 << 10, qint64(256) << 20);
}

qint64 JournalWriter::now() const
{
    // Only differences of these values are used. The steady clock keeps them right when the time
    // of day is changed.
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool JournalWriter::start(QString& error)
{
    if (running)
        return true;
    const JournalFolder journal(folderPath, archivePath);
    if (!journal.ensure(error))
        return false;
    // A stem of its own, also when another viewer began in the same second.
    const QString base = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QDir dir(folderPath);
    for (int k = 1;; ++k) {
        const QString candidate = k == 1 ? base : QStringLiteral("%1_%2").arg(base).arg(k);
        // Files of an ended session have no lock any more, so the names are checked besides the
        // lock: a stem is never used for two sessions.
        if (dir.exists(JournalFolder::fileName(candidate, 1, true)) ||
            dir.exists(JournalFolder::fileName(candidate, 1, false)))
            continue;
        auto candidateLock = std::make_unique<QLockFile>(dir.filePath(JournalFolder::lockName(candidate)));
        // Age alone never makes a lock stale, so a session that has run for days keeps its stem.
        candidateLock->setStaleLockTime(0);
        if (!candidateLock->tryLock(0)) {
            // Someone else holds this stem, so the next number is tried. Any other error would
            // most likely meet every candidate, and the loop would not end; it is reported
            // instead.
            if (candidateLock->error() == QLockFile::LockFailedError)
                continue;
            error = describe(tr("无法写入"), dir.filePath(JournalFolder::lockName(candidate)),
                             tr("权限不足或磁盘已满"));
            return false;
        }
        QFile::setPermissions(dir.filePath(JournalFolder::lockName(candidate)),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        stem = candidate;
        lock = std::move(candidateLock);
        break;
    }
    {
        std::lock_guard<std::mutex> locker(statsLock);
        counters = Stats();
        writtenFiles.clear();
    }
    {
        // From here on submit() takes lines; those that come before the writer runs wait in the
        // buffers.
        std::lock_guard<std::mutex> locker(pendingLock);
        stopRequested = false;
        accepting = true;
        pendingCount[0] = pendingCount[1] = 0;
        // Reserved storage survives resize(0): the buffers grow once, not
        // after every pass of the writer.
        for (int k = 0; k < 2; ++k) {
            pending[k].clear();
            pending[k].reserve(1 << 20);
            taken[k].clear();
            taken[k].reserve(1 << 20);
        }
        pendingSince = -1;
        droppedRecords = 0;
    }
    failing = false;
    told = false;
    dirty = false;
    partCounter[0] = partCounter[1] = 0;
    closedParts.clear();
    // The first sync and the first check for deleted files thus come a full interval after the
    // start.
    lastSync = lastCheck = lastRetry = now();
    // Measures the folders once; afterwards writeLines() adds what it writes, so that no listing
    // is needed on each pass.
    folderBytes = journal.prune(maxTotal.load(), stem);
    running = true;
    {
        std::lock_guard<std::mutex> locker(syncLock);
        syncStop = false;
        syncFailure.clear();
    }
    // The threads start last, when everything they read has been set.
    syncer = std::thread([this] { syncLoop(); });
    worker = std::thread([this] { loop(); });
    return true;
}

void JournalWriter::stop()
{
    {
        // Both flags change under one lock: no line can be accepted after the writer has seen the
        // stop, and all accepted before it are in the buffers for its final pass.
        std::lock_guard<std::mutex> locker(pendingLock);
        accepting = false;
        stopRequested = true;
    }
    wake.notify_one();
    // The writer has to end first: its final pass queues syncs and waits for them, which would
    // never return with the sync thread gone.
    if (worker.joinable())
        worker.join();
    {
        std::lock_guard<std::mutex> locker(syncLock);
        syncStop = true;
    }
    syncWake.notify_one();
    if (syncer.joinable())
        syncer.join();
    // Released only after the last line is written, so a crash during the final pass still leaves
    // the lock as a mark.
    if (lock) {
        // The clean end: the next start finds no lock of this session.
        lock->unlock();
        lock.reset();
    }
    running = false;
}

QStringList JournalWriter::sessionFiles() const
{
    std::lock_guard<std::mutex> locker(statsLock);
    return writtenFiles;
}

JournalWriter::Stats JournalWriter::stats() const
{
    // The two locks are taken one after the other, never nested, so the dropped count may be a
    // moment newer than the rest.
    Stats result;
    {
        std::lock_guard<std::mutex> locker(statsLock);
        result = counters;
    }
    std::lock_guard<std::mutex> locker(pendingLock);
    result.dropped += droppedRecords;
    return result;
}

void JournalWriter::submit(bool camera, QByteArray& lines, int count)
{
    if (lines.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> locker(pendingLock);
        if (accepting) {
            QByteArray& target = pending[camera ? 0 : 1];
            // A batch is taken whole or dropped whole, so no line is split and count stays exact.
            if (target.size() + lines.size() > maxPendingBytes) {
                droppedRecords += count;
            } else {
                // Set by the first batch after a hand-over: the delay is measured from the oldest
                // waiting line.
                if (pendingSince < 0)
                    pendingSince = now();
                // Copied into the storage the buffer keeps, not shared: a
                // shared one would be copied again at the next hand-over.
                target.append(lines.constData(), lines.size());
                pendingCount[camera ? 0 : 1] += count;
            }
        }
    }
    // Emptied whether the lines were taken, dropped or refused, so the caller does not hand them
    // in twice.
    lines.resize(0);
}

void JournalWriter::loop()
{
#ifdef Q_OS_LINUX
    // Linux allows at most 15 characters in a thread name and refuses longer ones.
    pthread_setname_np(pthread_self(), "JournalWriter");
#endif
    std::unique_lock<std::mutex> locker(pendingLock);
    for (;;) {
        // submit() does not wake the writer: lines wait for the interval to run out, and only a
        // stop cuts the wait short.
        wake.wait_for(locker, std::chrono::milliseconds(writeInterval),
                      [this] { return stopRequested; });
        // Read while the lock is held. A stop that arrives during writePending() is seen on the
        // next turn, which makes one more pass before the loop ends.
        const bool final = stopRequested;
        locker.unlock();
        writePending(final);
        locker.lock();
        if (final)
            break;
    }
}

void JournalWriter::writePending(bool final)
{
    const qint64 start = now();
    // The final pass retries without regard to the interval, as it is the last chance for lines
    // that waited out a failure.
    const bool retry = failing && (final || start - lastRetry >= retryInterval);
    // Between retries the lines wait (up to maxPendingBytes) for the next one.
    if (failing && !retry)
        return;
    int counts[2];
    qint64 since;
    {
        // Held for the swap only, not for the writing. Text, counts and time are taken together so
        // that they describe the same lines.
        std::lock_guard<std::mutex> locker(pendingLock);
        for (int k = 0; k < 2; ++k) {
            // The emptied buffers keep their storage for the next hand-overs.
            taken[k].resize(0);
            taken[k].swap(pending[k]);
            counts[k] = pendingCount[k];
            pendingCount[k] = 0;
        }
        since = pendingSince;
        pendingSince = -1;
    }
    QString reason;
    if (retry) {
        lastRetry = start;
        // Writing starts over in new files.
        closeTarget(0);
        closeTarget(1);
        // Cleared for the attempt; a failure below sets it again. told stays set, so repeated
        // failures are not announced anew.
        failing = false;
        QString error;
        if (!JournalFolder(folderPath).ensure(error))
            fail(error);
        else
            relock();
    }
    for (int k = 0; k < 2; ++k) {
        if (taken[k].isEmpty())
            continue;
        // These lines have already left the pending buffers and cannot wait any longer, so they
        // count as dropped. This also meets the grabber's lines when the camera's have just
        // failed.
        if (failing) {
            std::lock_guard<std::mutex> locker(pendingLock);
            droppedRecords += counts[k];
            continue;
        }
        if (!writeLines(k, taken[k], counts[k], reason)) {
            fail(reason);
            std::lock_guard<std::mutex> locker(pendingLock);
            droppedRecords += counts[k];
            continue;
        }
        // The first successful write after an announced failure reports it once, with the name of
        // the new file.
        if (told) {
            told = false;
            emit resumed(targets[k]->file.fileName());
        }
    }
    const qint64 done = now();
    // since is -1 when the pass had no lines to hand over.
    if (since >= 0 && !failing) {
        std::lock_guard<std::mutex> locker(statsLock);
        counters.longestDelayMs = std::max(counters.longestDelayMs, done - since);
    }
    // Writing to a deleted file can go on without any error, so its absence has to be looked for.
    if (!failing && (final || done - lastCheck >= syncInterval)) {
        lastCheck = done;
        if (!targetsIntact(reason))
            fail(reason);
    }
    if (!failing && dirty && (final || done - lastSync >= syncInterval)) {
        lastSync = done;
        dirty = false;
        requestSync({0, 1});
    }
    {
        // The result of a sync arrives a pass or more later. It is handled here because fail()
        // closes the targets, which only this thread may touch.
        std::lock_guard<std::mutex> locker(syncLock);
        reason = syncFailure;
        syncFailure.clear();
    }
    if (!reason.isEmpty())
        fail(reason);
    // The folders are listed again only when the running sum passes the limit.
    if (folderBytes > maxTotal.load())
        keepSize();
    if (final) {
        // Closing queues the last syncs, and waiting for them lets stop() return with those
        // requests done.
        closeTarget(0);
        closeTarget(1);
        waitForSyncs();
    }
}

void JournalWriter::requestSync(std::initializer_list<int> libraries)
{
    std::vector<std::pair<int, QString>> files;
    for (const int k : libraries) {
        Target* target = targets[k].get();
        if (!target || !target->unsynced)
            continue;
        // Cleared when the sync is asked for, not when it is done: lines written in between set it
        // again and get a sync of their own.
        target->unsynced = false;
#ifdef Q_OS_UNIX
        // A descriptor of its own: the file may be closed (a new part, a
        // failure) while the sync still runs.
        const int fd = ::dup(target->file.handle());
        if (fd >= 0) {
            files.emplace_back(fd, target->file.fileName());
            continue;
        }
#endif
        // Reached where descriptors are not duplicated or dup() failed: the sync then runs on the
        // writer thread and holds it up.
        QString why;
        if (!BackgroundSync::syncToDisk(target->file.handle(), why)) {
            std::lock_guard<std::mutex> locker(syncLock);
            syncFailure = describe(tr("无法写入"), target->file.fileName(), why);
        }
    }
    if (files.empty())
        return;
    {
        std::lock_guard<std::mutex> locker(syncLock);
        syncQueue.push_back(std::move(files));
    }
    syncWake.notify_one();
}

void JournalWriter::syncLoop()
{
#ifdef Q_OS_LINUX
    pthread_setname_np(pthread_self(), "JournalSync");
#endif
    std::unique_lock<std::mutex> locker(syncLock);
    for (;;) {
        syncWake.wait(locker, [this] { return syncStop || !syncQueue.empty(); });
        // The queue can be empty here only after a stop, so requests still queued are worked off
        // before the thread ends.
        if (syncQueue.empty())
            return;
        std::vector<std::pair<int, QString>> files = std::move(syncQueue.front());
        syncQueue.pop_front();
        // Set under the same lock as the removal from the queue; otherwise waitForSyncs() could
        // find the queue empty while its last entry is still being synced.
        syncBusy = true;
        locker.unlock();
        // The writer goes on writing meanwhile: a sync of a second's lines may
        // take longer than the time in which lines must reach the system.
        QString failure;
        // After a first failure the remaining files are not synced, but each duplicated descriptor
        // is still closed, as this thread owns them.
        for (const auto& file : files) {
            QString why;
            if (failure.isEmpty() && !BackgroundSync::syncToDisk(file.first, why))
                failure = describe(tr("无法写入"), file.second, why);
#ifdef Q_OS_UNIX
            ::close(file.first);
#endif
        }
        {
            std::lock_guard<std::mutex> stats(statsLock);
            ++counters.syncs;
        }
        locker.lock();
        syncBusy = false;
        // A success does not clear an earlier failure that the writer has not collected yet.
        if (!failure.isEmpty())
            syncFailure = failure;
        syncIdle.notify_all();
    }
}

void JournalWriter::waitForSyncs()
{
    std::unique_lock<std::mutex> locker(syncLock);
    syncIdle.wait(locker, [this] { return syncQueue.empty() && !syncBusy; });
}

bool JournalWriter::openTarget(int library, QString& reason)
{
    const bool camera = library == 0;
    const QDir dir(folderPath);
    // The folder is not created here; writePending() does that on its next retry.
    if (!dir.exists()) {
        reason = describe(tr("文件夹不存在"), folderPath, tr("已被删除或移走"));
        return false;
    }
    auto target = std::make_unique<Target>();
    for (;;) {
        // Only counts up, so a number is not used twice in a session, even when an empty part was
        // removed.
        target->part = ++partCounter[library];
        target->file.setFileName(dir.filePath(JournalFolder::fileName(stem, target->part, camera)));
        // NewOnly refuses an existing file, so nothing is overwritten. Unbuffered passes each
        // write straight to the system, so lines do not linger in the process and errors show at
        // once.
        if (target->file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        // The name is taken, so the next part number is tried; any other cause is a real failure.
        if (target->file.exists())
            continue;
        reason = describe(tr("无法创建"), target->file.fileName(), target->file.errorString());
        return false;
    }
    target->file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                QFile::WriteUser);
    {
        std::lock_guard<std::mutex> locker(statsLock);
        writtenFiles.append(target->file.fileName());
    }
    // Stored only after success: a failed open leaves the slot null, and the next batch tries
    // again.
    targets[library] = std::move(target);
    return true;
}

void JournalWriter::closeTarget(int library)
{
    // An empty slot is fine, so fail() can close both libraries after writeLines() has already
    // closed one.
    if (!targets[library])
        return;
    Target& target = *targets[library];
    // Comes before close(), because duplicating or syncing needs the open handle.
    requestSync({library});
    target.file.close();
    if (target.size > 0) {
        // Finished parts line up here oldest first, for keepSize() to delete from the front.
        closedParts.append(target.file.fileName());
    } else {
        // A retry that could not write leaves no empty file behind.
        QFile::remove(target.file.fileName());
        std::lock_guard<std::mutex> locker(statsLock);
        writtenFiles.removeAll(target.file.fileName());
    }
    targets[library].reset();
}

bool JournalWriter::writeLines(int library, const QByteArray& lines, int count, QString& reason)
{
    if (!targets[library] && !openTarget(library, reason))
        return false;
    // Lines that were not valid UTF-8 go out as the receiver read them,
    // with the replacement character, so that the file reads back as UTF-8.
    const QByteArray* out = &lines;
    QByteArray mended;
    if (!FileEncoding::isValidUtf8(lines.constData(), lines.size(), false)) {
        // An invalid byte such as FF becomes the three bytes EF BF BD, so the text can grow; all
        // sizes below are therefore taken from out.
        mended = QString::fromUtf8(lines).toUtf8();
        out = &mended;
    }
    Target* target = targets[library].get();
    // With parts of 64 KiB, 60 KiB written and 10 KiB to come, a new part begins. An empty file
    // takes a batch of any size, since a batch larger than a part would fit no new one either.
    if (target->size > 0 && target->size + out->size() > partBytes()) {
        closeTarget(library);
        if (!openTarget(library, reason))
            return false;
        target = targets[library].get();
    }
    qint64 written = target->file.write(*out);
    if (written >= 0 && written < out->size()) {
        // A write cut short tells no reason; the rest of it does.
        const qint64 more = target->file.write(out->constData() + written, out->size() - written);
        // A negative result is kept as it is, so that the comparison below sees a failure.
        written = more < 0 ? more : written + more;
    }
    if (written != out->size()) {
        reason = describe(tr("无法写入"), target->file.fileName(), target->file.errorString());
        // No line is left cut short: the next part starts clean, and this one
        // ends with the last whole line.
        target->file.resize(target->size);
        closeTarget(library);
        return false;
    }
    target->size += written;
    target->unsynced = true;
    folderBytes += written;
    dirty = true;
    std::lock_guard<std::mutex> locker(statsLock);
    counters.records += count;
    counters.bytes += written;
    return true;
}

bool JournalWriter::targetsIntact(QString& reason) const
{
#ifdef Q_OS_UNIX
    for (const auto& target : targets) {
        if (!target)
            continue;
        struct stat status;
        // On Unix an unlinked file stays writable through its open handle, and only the link count
        // of 0 tells. A file that was renamed still has its link and passes.
        if (::fstat(target->file.handle(), &status) == 0 && status.st_nlink == 0) {
            reason = describe(tr("文件已被删除"), target->file.fileName(),
                              tr("会话日志将写入新文件"));
            return false;
        }
    }
#else
    for (const auto& target : targets) {
        if (target && !QFileInfo::exists(target->file.fileName())) {
            reason = describe(tr("文件已被删除"), target->file.fileName(),
                              tr("会话日志将写入新文件"));
            return false;
        }
    }
#endif
    return true;
}

void JournalWriter::fail(const QString& reason)
{
    // Both libraries are closed even if only one failed, so that both go on in new parts after the
    // retry.
    closeTarget(0);
    closeTarget(1);
    // Every failure starts the waiting time before the next retry afresh.
    lastRetry = now();
    failing = true;
    // stopped() is emitted once per run of failures; told is reset by the next successful write.
    if (told)
        return;
    told = true;
    emit stopped(reason);
}

void JournalWriter::relock()
{
    // A folder that was removed took the lock file along: without it a
    // crash of this session would go unnoticed.
    const QString name = QDir(folderPath).filePath(JournalFolder::lockName(stem));
    // The file is still there, so the lock taken at the start goes on marking this session.
    if (QFileInfo::exists(name))
        return;
    // The old one would remove the new file as it goes.
    lock.reset();
    auto fresh = std::make_unique<QLockFile>(name);
    fresh->setStaleLockTime(0);
    if (fresh->tryLock(0))
        lock = std::move(fresh);
}

void JournalWriter::keepSize()
{
    const JournalFolder journal(folderPath, archivePath);
    // Replaces the running sum with a measured one. prune() spares every file of this stem, so the
    // session's own finished parts are left to the loop below.
    folderBytes = journal.prune(maxTotal.load(), stem);
    // Then the running session's own oldest parts, never the ones being written.
    while (folderBytes > maxTotal.load() && !closedParts.isEmpty()) {
        // Taken off the list even if the removal fails, so the loop comes to an end; the size is
        // subtracted only for a file that is really gone.
        const QString file = closedParts.takeFirst();
        const qint64 size = QFileInfo(file).size();
        if (QFile::remove(file))
            folderBytes -= size;
        std::lock_guard<std::mutex> locker(statsLock);
        writtenFiles.removeAll(file);
    }
}
