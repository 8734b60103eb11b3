#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class UnpackedBytes;

// Reads a compressed log (.gz, .xz, .zst, .bz2) or an archive of logs (.zip,
// .7z, .tar and its compressed forms) through libarchive, each regular member
// unpacked into memory: nothing of it, neither its bytes nor its path, is
// ever written to disk. What the archive says is not trusted: a damaged or
// truncated stream keeps what came before the damage, cut back to its last
// whole line; an encrypted member is skipped; a member that would unpack to
// more than the limits allow is refused as likely hostile.
class ArchiveReader
{
public:
    // Every bound is a parameter, so that a test reaches it with a few bytes.
    struct Limits
    {
        // No member unpacks to more bytes than this.
        qint64 maxUnpacked = qint64(4) << 30;
        // Nor, once ratioFrom bytes are unpacked, to more than maxRatio
        // times the bytes read from the file so far (for a lone compressed
        // stream: its packed size; an archive's members are judged together,
        // as the members of a solid archive share their packed bytes).
        qint64 maxRatio = 200;
        qint64 ratioFrom = qint64(1) << 20;
    };

    // What became of a member.
    enum class Fate {
        Whole,
        // The stream broke inside it: the bytes before the break are kept.
        Damaged,
        // Encrypted: skipped.
        Encrypted,
        // Refused as likely hostile: larger than maxUnpacked, or unpacked far
        // beyond maxRatio times its packed size.
        TooLarge,
        TooCompressed,
    };

    // A member that did not come out whole, for the user.
    struct Note
    {
        QString name;  // as memberName() gives it
        Fate fate = Fate::Whole;
        // Damaged: the bytes kept (the member's unpacked bytes up to its
        // last whole line before the break).
        qint64 keptBytes = 0;
        // Damaged: the library's reason.
        QString reason;
        // Damaged: the archive broke after a member, not inside one; name
        // is the archive's and keptBytes what its members before gave.
        bool betweenMembers = false;
    };

    struct Member
    {
        // The path inside the archive; empty for a lone compressed stream.
        QString path;
        std::shared_ptr<const UnpackedBytes> bytes;
    };

    ArchiveReader();
    explicit ArchiveReader(const Limits& limits);
    ~ArchiveReader();

    // Whether the loader reads `fileName` through this class: by its suffix.
    static bool handles(const QString& fileName);
    // The name patterns of those suffixes ("*.gz", ...), for a file dialog.
    static QStringList namePatterns();
    // How a member is named to the user: the archive's own name for a lone
    // compressed stream, else the archive's name, "/" and the member's path.
    static QString memberName(const QString& archiveName, const QString& path);

    // Before a read: told the percentage of the file's bytes read so far,
    // whenever it changes.
    void setProgress(std::function<void(int percent)> report) { progress = std::move(report); }
    // Before a read: asked once of each member with its start, the first
    // `lines` lines at least (or all of it when shorter, or the first
    // checkBytes when its lines are that long); false leaves the member out
    // unread from there on: a core dump beside the logs is never unpacked whole.
    using MemberCheck = std::function<bool(const std::shared_ptr<const UnpackedBytes>& start)>;
    void setMemberCheck(int lines, MemberCheck check)
    {
        checkLines = lines;
        memberCheck = std::move(check);
    }
    static constexpr qint64 checkBytes = qint64(16) << 20;

    // Reads every member; false (and errorString) when the file is no
    // compressed file or archive that can be read at all. `stop` is asked
    // between pieces: true ends the read with what it has.
    bool readFile(const QString& fileName, const std::function<bool()>& stop = {});
    // The same over bytes in memory, which must stay while this reads,
    // named `name` in the notes.
    bool readMemory(const char* data, size_t size, const QString& name, const std::function<bool()>& stop = {});

    // After a read: the members unpacked (whole or up to their damage).
    const std::vector<Member>& members() const { return unpacked; }
    // After a read: the members that did not come out whole, and where an
    // archive broke between members, a note named after the archive alone.
    const QVector<Note>& notes() const { return told; }
    // After a read: the paths of the members the check left out.
    const QStringList& leftOut() const { return refused; }
    QString errorString() const { return error; }

private:
    struct Handle;
    // Opens a handle on the file or the bytes; false with the reason in error.
    using Opener = std::function<bool(Handle&)>;
    bool read(const Opener& open, const QString& displayName, const std::function<bool()>& stop);
    // False, the reason in error, when not even a first member can be read.
    bool readAll(Handle& archive, const QString& displayName, const std::function<bool()>& stop);

    Limits limits;
    std::function<void(int)> progress;
    MemberCheck memberCheck;
    int checkLines = 0;
    QStringList refused;
    qint64 packedSize = 0;
    int lastPercent = -1;
    std::vector<Member> unpacked;
    QVector<Note> told;
    QString error;
};
