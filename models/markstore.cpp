/*
 * Keeps the marks of a set of log files in a JSON file of their own, so that they can be put back
 * when the same files are opened again. For saving, identify describes the log files, snapshot
 * copies the marked records out of the model, and save writes both. For loading, load reads them
 * back and reports whether the log files still match, and locate turns the kept marks into rows of
 * the model as it is now. The name of the JSON file depends on the paths of the log files alone,
 * so a changed log still finds its marks.
 */
#include "markstore.h"

#include "logmodel.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr qint64 hashedEnd = 64 * 1024;

// Hashes up to 64 KiB from each end, so the cost stays small for huge logs. A 200 KiB file is read
// from 0 to 64 and from 136 to 200 KiB; for a 100 KiB file the second part starts at 64 instead of
// 36, so no byte is hashed twice. A change in the middle shows only in the size or the
// modification time, which operator== compares too. An empty result means the file could not be
// opened or positioned.
QByteArray hashEnds(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(file.read(std::min(size, hashedEnd)));
    if (size > hashedEnd) {
        const qint64 from = std::max(hashedEnd, size - hashedEnd);
        if (!file.seek(from))
            return QByteArray();
        hash.addData(file.read(size - from));
    }
    return hash.result().toHex();
}

QJsonArray filesJson(const QVector<MarkStore::FileId>& files)
{
    QJsonArray array;
    for (const MarkStore::FileId& file : files) {
        // Size and time are written as text because a double, the usual form of a JSON number,
        // holds whole numbers exactly only up to 2^53. readMarks parses them back from text.
        array.append(QJsonObject{{QStringLiteral("path"), file.path},
                                 {QStringLiteral("size"), QString::number(file.size)},
                                 {QStringLiteral("modified"), QString::number(file.modified)},
                                 {QStringLiteral("hash"), QString::fromLatin1(file.hash)}});
    }
    return array;
}

}  // namespace

// An empty hash equals nothing, not even another empty one, so a file that could not be read never
// counts as unchanged.
bool MarkStore::FileId::operator==(const FileId& other) const
{
    return path == other.path && size == other.size && modified == other.modified &&
           !hash.isEmpty() && hash == other.hash;
}

MarkStore::MarkStore(const QString& folder) : dir(folder) {}

QVector<MarkStore::FileId> MarkStore::identify(const QStringList& files)
{
    QVector<FileId> ids;
    for (const QString& name : files) {
        const QFileInfo info(name);
        FileId id;
        id.path = info.absoluteFilePath();
        id.size = info.size();
        id.modified = info.lastModified().toMSecsSinceEpoch();
        // A missing file or a folder gets an empty hash. A file of no bytes still gets one, the
        // hash of no data, and so can be compared.
        id.hash = info.isFile() ? hashEnds(id.path, id.size) : QByteArray();
        ids.append(id);
    }
    return ids;
}

QString MarkStore::fileFor(const QStringList& files) const
{
    QStringList paths;
    for (const QString& name : files)
        paths << QFileInfo(name).absoluteFilePath();
    // Sorted so that the order in which the files were chosen does not matter: b.txt with a.txt
    // leads to the same JSON file as a.txt with b.txt. Changing how this key is built would leave
    // marks already saved under names that are no longer looked up.
    paths.sort();
    const QByteArray key =
        QCryptographicHash::hash(paths.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1)
            .toHex();
    return QDir(dir).filePath(QString::fromLatin1(key) + QStringLiteral(".json"));
}

// Copies what is needed to recognise each record later, not just its row, since rows shift when
// other records come in before it. It reads messages(), so it must run on the GUI thread or under
// logLock().
QVector<MarkStore::KeptMark> MarkStore::snapshot(const LogModel& model)
{
    QVector<KeptMark> kept;
    const QVector<LogMessage>& logs = model.messages();
    for (const RecordMarks::Mark& mark : model.marks()->marks()) {
        if (mark.row < 0 || mark.row >= logs.size())
            continue;
        const LogMessage& record = logs.at(mark.row);
        kept.append(KeptMark{mark.row, record.timeCode, record.fromCamera, record.message, mark.note});
    }
    return kept;
}

std::vector<RecordMarks::Mark> MarkStore::locate(const LogModel& model,
                                                 const QVector<KeptMark>& kept, int* missing)
{
    const QVector<LogMessage>& logs = model.messages();
    const auto same = [](const LogMessage& record, const KeptMark& mark) {
        return record.timeCode == mark.timeCode && record.fromCamera == mark.fromCamera &&
               record.message == mark.message;
    };
    std::vector<RecordMarks::Mark> found;
    int lost = 0;
    // Only the rows from here on are sorted by time, as lower_bound requires. With times 50, 10,
    // 20, 20, 30 and ordered at 1, a mark of time 20 is looked for in rows 2 and 3, and row 0 is
    // tried only if neither matches.
    const int ordered = model.timeOrderedFrom();
    for (const KeptMark& mark : kept) {
        int row = -1;
        // The old row is tried first: it is the quick case for an unchanged log, and among equal
        // records it picks the very one that was marked.
        if (mark.row >= 0 && mark.row < logs.size() && same(logs.at(mark.row), mark)) {
            row = mark.row;
        } else {
            // Among the records of that time in the ordered part, else anywhere.
            auto it = std::lower_bound(logs.cbegin() + ordered, logs.cend(), mark.timeCode,
                                       [](const LogMessage& m, quint64 t) { return m.timeCode < t; });
            for (; it != logs.cend() && it->timeCode == mark.timeCode; ++it) {
                if (same(*it, mark)) {
                    row = int(it - logs.cbegin());
                    break;
                }
            }
            // Rows before the ordered part may be in any order, so they are compared one by one up
            // to the first match.
            for (int r = 0; row < 0 && r < ordered; ++r) {
                if (same(logs.at(r), mark))
                    row = r;
            }
        }
        if (row >= 0)
            found.push_back(RecordMarks::Mark{row, mark.note});
        else
            ++lost;
    }
    if (missing)
        *missing = lost;
    // The marks found are in the order of kept, which need not be the order of their rows now.
    return found;
}

bool MarkStore::writeMarks(const QString& path, const QVector<FileId>& files,
                           const QVector<KeptMark>& marks, QString& error)
{
    QJsonArray list;
    for (const KeptMark& mark : marks) {
        list.append(QJsonObject{{QStringLiteral("row"), mark.row},
                                {QStringLiteral("time"), QString::number(mark.timeCode)},
                                {QStringLiteral("camera"), mark.fromCamera},
                                {QStringLiteral("message"), mark.message},
                                {QStringLiteral("note"), mark.note}});
    }
    const QJsonObject root{{QStringLiteral("files"), filesJson(files)},
                           {QStringLiteral("marks"), list}};
    // QSaveFile does not create folders, so the path must exist before it opens.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QStringLiteral("%1: cannot create the folder").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place of the old one at commit, so a
    // failed write leaves the marks saved earlier as they were.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Either output may be null to skip it. On false neither has been touched; a root object without
// the expected lists still counts as read and gives empty ones.
bool MarkStore::readMarks(const QString& path, QVector<FileId>* files, QVector<KeptMark>* marks)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    const QJsonObject root = document.object();
    if (files) {
        files->clear();
        for (const QJsonValue& value : root.value(QStringLiteral("files")).toArray()) {
            const QJsonObject object = value.toObject();
            FileId id;
            id.path = object.value(QStringLiteral("path")).toString();
            id.size = object.value(QStringLiteral("size")).toString().toLongLong();
            id.modified = object.value(QStringLiteral("modified")).toString().toLongLong();
            id.hash = object.value(QStringLiteral("hash")).toString().toLatin1();
            files->append(id);
        }
    }
    if (marks) {
        marks->clear();
        for (const QJsonValue& value : root.value(QStringLiteral("marks")).toArray()) {
            const QJsonObject object = value.toObject();
            KeptMark mark;
            // Without a row the mark gets -1, which sends locate straight to its search by time
            // and content.
            mark.row = object.value(QStringLiteral("row")).toInt(-1);
            mark.timeCode = object.value(QStringLiteral("time")).toString().toULongLong();
            mark.fromCamera = object.value(QStringLiteral("camera")).toBool(true);
            mark.message = object.value(QStringLiteral("message")).toString();
            // One line, whatever the file holds.
            mark.note = object.value(QStringLiteral("note")).toString().simplified();
            marks->append(mark);
        }
    }
    return true;
}

bool MarkStore::save(const QVector<FileId>& files, const QVector<KeptMark>& marks,
                     QString& error) const
{
    QStringList paths;
    for (const FileId& file : files)
        paths << file.path;
    const QString path = fileFor(paths);
    // The records' messages and the notes are the user's own.
    if (!marks.isEmpty() && !QFileInfo::exists(dir) && QDir().mkpath(dir))
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No marks means no file: the old one is removed, or load would bring back marks that have
    // been taken off. Having none to remove is a success.
    if (marks.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            error = QStringLiteral("%1: cannot remove the file").arg(path);
            return false;
        }
        return true;
    }
    return writeMarks(path, files, marks, error);
}

// The marks are filled in whenever the JSON file can be read, also for Broken and Changed, so the
// caller decides from the result what to do with them. Broken means that one of the files given
// has no hash; Changed means that some path, size, time or hash differs.
MarkStore::Found MarkStore::load(const QVector<FileId>& files, QVector<KeptMark>* marks) const
{
    QStringList paths;
    for (const FileId& file : files)
        paths << file.path;
    QVector<FileId> kept;
    if (!readMarks(fileFor(paths), &kept, marks))
        return Found::None;
    for (const FileId& file : files) {
        if (file.hash.isEmpty())
            return Found::Broken;
    }
    const auto byPath = [](const FileId& a, const FileId& b) { return a.path < b.path; };
    // Both lists are sorted by path before they are compared, as fileFor finds the same JSON file
    // for any order of the log files.
    QVector<FileId> now = files;
    std::sort(now.begin(), now.end(), byPath);
    std::sort(kept.begin(), kept.end(), byPath);
    return now == kept ? Found::Kept : Found::Changed;
}
