#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The folder of the session journals: per session one file per library,
// "<stem>-Camera.txt" and "<stem>-Grabber.txt", and further parts
// "<stem>.<n>-Camera.txt" when a session's files were split; the stem is the
// local time the session began, "yyyyMMdd-hhmmss", with "_<k>" added when two
// sessions began in the same second. A running session holds "<stem>.lock";
// a clean end removes it, so a lock file that no running viewer holds marks
// a session that ended without one.
//
// The archives written when the log model clears at its limit count against
// the same size: given their folder, the size bound covers both folders, and
// an archive ("<yyyyMMdd-hhmmss.zzzzzz>[_<n>]-Camera.txt" / "-Grabber.txt",
// named by the time of its first record) goes whole like a session, in the
// order of the times the names give.
class JournalFolder
{
public:
    struct Session
    {
        QString stem;
        QStringList files;  // parts in order, camera before grabber in a part
        qint64 bytes = 0;
        bool locked = false;  // has a lock file: running, or ended unclean and not yet found
    };
    // A session that ended without a clean close.
    struct Unclean
    {
        QString stem;
        QStringList files;
        qint64 records = 0;
    };

    explicit JournalFolder(const QString& path, const QString& archivePath = QString());
    QString path() const { return folder; }
    QString archivePath() const { return archives; }

    // Creates the folder if need be and makes it private to the user.
    bool ensure(QString& error) const;

    // Splits a journal file name; false for any other name.
    static bool parseName(const QString& fileName, QString* stem, int* part, bool* camera);
    static QString fileName(const QString& stem, int part, bool camera);
    static QString lockName(const QString& stem);
    // Splits an archive file name; false for any other name.
    static bool parseArchiveName(const QString& fileName, QString* stem);

    // Every session in the folder, oldest first.
    QVector<Session> sessions() const;
    // Every archive in the archive folder, oldest first; never locked.
    QVector<Session> archiveSets() const;
    // What the size bound covers: the sessions and the archives.
    qint64 totalBytes() const;

    // Sessions other than `ownStem` that ended without a clean close and
    // hold records. Each is found once: its lock file is removed here.
    QVector<Unclean> claimUnclean(const QString& ownStem) const;

    // Deletes whole sessions and archives, oldest first, until both folders
    // together hold at most maxBytes; never the session `keepStem`, a session
    // with a lock file, nor a session or archive holding one of `keepFiles`.
    // Returns the bytes they hold afterwards.
    qint64 prune(qint64 maxBytes, const QString& keepStem,
                 const QStringList& keepFiles = QStringList()) const;

    // Records in journal files: every line of a journal is one record.
    static qint64 countRecords(const QStringList& files);

private:
    QString folder;
    QString archives;
};
