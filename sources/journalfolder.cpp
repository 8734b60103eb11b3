/*
 * Finds, measures and deletes journal and archive files from directory listings and file names
 * alone; no listing is kept between calls, so every query reads the disk anew. sessions() and
 * archiveSets() group files by stem, and totalBytes(), claimUnclean() and prune() work on those
 * groups. A lock file shields its session from prune() until claimUnclean() finds that nobody
 * holds it and removes it, so a crashed session can be pruned only after it was claimed.
 */
#include "journalfolder.h"

#include "loglibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

const QString lockSuffix = QStringLiteral(".lock");

struct Part
{
    int part = 1;
    bool camera = true;
    QString file;
    bool operator<(const Part& other) const
    {
        // Parts compare as numbers, so part 10 follows part 2, which the text order of the names
        // would not give. Within a part true sorts before false: 1-Camera, 1-Grabber, 2-Camera.
        return part != other.part ? part < other.part : camera > other.camera;
    }
};

}  // namespace

JournalFolder::JournalFolder(const QString& path, const QString& archivePath)
    : folder(path), archives(archivePath)
{
}

bool JournalFolder::ensure(QString& error) const
{
    // mkpath() also succeeds for a folder that is already there, so this can be called again at
    // every start and every retry.
    if (!QDir().mkpath(folder)) {
        error = QCoreApplication::translate("JournalWriter", "无法创建文件夹%1")
                    .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    return true;
}

bool JournalFolder::parseName(const QString& fileName, QString* stem, int* part, bool* camera)
{
    // A name ending in "-093000_2.3-Grabber.txt" gives a stem ending in "-093000_2", part 3 and
    // camera false. The "_2" belongs to the stem, the ".3" does not.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{8}-\\d{6}(?:_\\d+)?)(?:\\.(\\d+))?-(Camera|Grabber)\\.txt$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return false;
    // Each output may be null when the caller does not need it; on a mismatch none is touched.
    if (stem)
        *stem = match.captured(1);
    // A name without a number is part 1, the counterpart of fileName(), which writes no number for
    // it.
    if (part)
        *part = match.capturedLength(2) > 0 ? match.captured(2).toInt() : 1;
    if (camera)
        *camera = match.capturedRef(3) == QLatin1String("Camera");
    return true;
}

QString JournalFolder::fileName(const QString& stem, int part, bool camera)
{
    const QString library = LogLibrary::fileSuffixOf(camera);
    return part <= 1 ? stem + library : QStringLiteral("%1.%2%3").arg(stem).arg(part).arg(library);
}

QString JournalFolder::lockName(const QString& stem)
{
    return stem + lockSuffix;
}

bool JournalFolder::parseArchiveName(const QString& fileName, QString* stem)
{
    // The stem keeps the six digits of the fraction and a "_<n>", so the two files of one archive
    // share it while archives begun in the same second stay apart.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{8}-\\d{6}\\.\\d{6}(?:_\\d+)?)-(?:Camera|Grabber)\\.txt$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return false;
    if (stem)
        *stem = match.captured(1);
    return true;
}

QVector<JournalFolder::Session> JournalFolder::sessions() const
{
    const QDir dir(folder);
    QMap<QString, QVector<Part>> parts;
    QMap<QString, qint64> sizes;
    QMap<QString, bool> locks;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = info.fileName();
        if (name.endsWith(lockSuffix)) {
            locks[name.left(name.size() - lockSuffix.size())] = true;
            continue;
        }
        Part part;
        QString stem;
        if (!parseName(name, &stem, &part.part, &part.camera))
            continue;
        part.file = info.filePath();
        parts[stem].append(part);
        sizes[stem] += info.size();
    }
    // operator[] enters an empty list for a stem that has only a lock file. Its session then shows
    // up without files, and claimUnclean() can still clear the lock.
    for (auto it = locks.cbegin(); it != locks.cend(); ++it)
        parts[it.key()];
    QVector<Session> result;
    // The stems are times: their order is the order the sessions began in.
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        std::sort(it->begin(), it->end());
        Session session;
        session.stem = it.key();
        for (const Part& part : qAsConst(*it))
            session.files.append(part.file);
        // value() gives 0 bytes and false for a stem that has no entry, without adding one.
        session.bytes = sizes.value(it.key());
        session.locked = locks.value(it.key());
        result.append(session);
    }
    return result;
}

QVector<JournalFolder::Session> JournalFolder::archiveSets() const
{
    QVector<Session> result;
    // QDir takes an empty path as the current directory: without this return, matching files there
    // would be counted and deleted by prune().
    if (archives.isEmpty())
        return result;
    // Only files named as archives are counted and deleted: anything else
    // in the folder is the user's.
    QMap<QString, Session> sets;
    for (const QFileInfo& info : QDir(archives).entryInfoList(QDir::Files, QDir::Name)) {
        QString stem;
        if (!parseArchiveName(info.fileName(), &stem))
            continue;
        Session& set = sets[stem];
        set.stem = stem;
        // "-Camera.txt" sorts before "-Grabber.txt".
        set.files.append(info.filePath());
        set.bytes += info.size();
    }
    for (const Session& set : qAsConst(sets))
        result.append(set);
    return result;
}

qint64 JournalFolder::totalBytes() const
{
    qint64 total = 0;
    for (const Session& session : sessions())
        total += session.bytes;
    for (const Session& set : archiveSets())
        total += set.bytes;
    return total;
}

QVector<JournalFolder::Unclean> JournalFolder::claimUnclean(const QString& ownStem) const
{
    QVector<Unclean> found;
    for (const Session& session : sessions()) {
        // The lock of the running session carries this process's own number, which the test
        // further down reads as the sign of a vanished holder, so that session is left out
        // beforehand.
        if (!session.locked || session.stem == ownStem)
            continue;
        QLockFile lock(QDir(folder).filePath(lockName(session.stem)));
        // A lock is stale only when its viewer is gone, however old it is.
        lock.setStaleLockTime(0);
        // Does not wait. QLockFile takes over a lock whose process no longer runs, so success
        // means the session ended unclean; holding it keeps another process from claiming the same
        // session at that moment.
        if (!lock.tryLock(0)) {
            // The viewer that held it may have had the number this process
            // has now (after a restart of the machine): then it is gone too.
            qint64 pid = 0;
            QString host;
            QString application;
            if (!lock.getLockInfo(&pid, &host, &application) ||
                pid != QCoreApplication::applicationPid() || !lock.removeStaleLockFile() ||
                !lock.tryLock(0))
                continue;
        }
        // Unlocking deletes the lock file, also for a session without files, which has nothing to
        // report. From now on prune() may delete the session.
        lock.unlock();
        if (session.files.isEmpty())
            continue;
        found.append({session.stem, session.files, countRecords(session.files)});
    }
    return found;
}

// With sets of 40, 30 and 50 bytes and maxBytes 90, the total of 120 falls to 80 once the oldest
// is gone, and the rest stay. The result can exceed maxBytes when what remains is protected or
// cannot be removed.
qint64 JournalFolder::prune(qint64 maxBytes, const QString& keepStem,
                            const QStringList& keepFiles) const
{
    QVector<Session> all = sessions();
    all += archiveSets();
    // Both kinds of names begin with their time, "yyyyMMdd-hhmmss": their
    // text order is the order of their times.
    std::stable_sort(all.begin(), all.end(),
                     [](const Session& a, const Session& b) { return a.stem < b.stem; });
    qint64 total = 0;
    for (const Session& session : qAsConst(all))
        total += session.bytes;
    // Both sides are compared as absolute paths, so a file given by a relative path is still
    // recognised.
    QStringList keeping;
    for (const QString& file : keepFiles)
        keeping.append(QFileInfo(file).absoluteFilePath());
    for (const Session& session : qAsConst(all)) {
        // Tested per set and not per file: a set once begun is deleted whole.
        if (total <= maxBytes)
            break;
        if (session.stem == keepStem || session.locked)
            continue;
        const bool kept = std::any_of(session.files.cbegin(), session.files.cend(),
                                      [&keeping](const QString& file) {
                                          return keeping.contains(QFileInfo(file).absoluteFilePath());
                                      });
        if (kept)
            continue;
        for (const QString& file : session.files) {
            // The size is read first, since a removed file has none. Only a successful removal
            // lowers the total, so a file that resists makes the loop go on to newer sets.
            const qint64 size = QFileInfo(file).size();
            if (QFile::remove(file))
                total -= size;
        }
    }
    return total;
}

qint64 JournalFolder::countRecords(const QStringList& files)
{
    qint64 lines = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (const QString& name : files) {
        QFile file(name);
        // A file that cannot be opened adds nothing; the others are still counted.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Starts as a line end so that an empty file counts 0. "a\nb" counts 2, one line end and
        // the unfinished "b"; "a\nb\n" counts 2 as well.
        char last = '\n';
        for (;;) {
            const qint64 got = file.read(buffer.data(), buffer.size());
            if (got <= 0)
                break;
            const char* at = buffer.constData();
            const char* const end = at + got;
            while ((at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at))))) {
                ++lines;
                ++at;
            }
            // Overwritten by each block, so after the loop it holds the last byte of the file.
            last = buffer.at(int(got - 1));
        }
        // A last line cut short by the end is a record too.
        if (last != '\n')
            ++lines;
    }
    return lines;
}
