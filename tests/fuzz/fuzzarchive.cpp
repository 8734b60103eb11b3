#include "archivepacker.h"
#include "archivereader.h"
#include "fuzzsupport.h"
#include "unpackedbytes.h"

// The archive reader on bytes nobody vouches for, two ways.
//
// Input: a first byte; an even one gives the rest to the reader as a
// compressed file or archive, which must neither crash nor break its own
// bounds: no member over the size limit, and a damaged member cut back to
// its last whole line, as its note says. An odd one packs the rest as one or
// two members in the form the next byte picks, cuts the packed bytes where
// the byte after says (255: not at all), and reads them back; the reference
// is what was packed: the members whole when nothing was cut, and every
// member a prefix of its own content, in order, when it was.

namespace {

const QString inMemory = QStringLiteral("input");

ArchiveReader::Limits fuzzLimits()
{
    ArchiveReader::Limits limits;
    limits.maxUnpacked = 1 << 20;
    limits.maxRatio = 200;
    limits.ratioFrom = 64 << 10;
    return limits;
}

QByteArray bytesOf(const UnpackedBytes& bytes)
{
    QByteArray out(int(bytes.size()), Qt::Uninitialized);
    out.truncate(int(bytes.read(0, out.data(), bytes.size())));
    return out;
}

void checkBounds(const ArchiveReader& reader, const ArchiveReader::Limits& limits)
{
    for (const ArchiveReader::Member& member : reader.members()) {
        if (member.bytes->size() > limits.maxUnpacked)
            mismatch("member over the size limit", QString::number(member.bytes->size()));
    }
    for (const ArchiveReader::Note& note : reader.notes()) {
        if (note.fate != ArchiveReader::Fate::Damaged || note.betweenMembers)
            continue;
        // Names may repeat within an archive: one member of the name must
        // be the one told of, cut at a line end. A member of which no line
        // came out whole (0 bytes kept) is not kept at all.
        bool matches = false;
        for (const ArchiveReader::Member& member : reader.members()) {
            if (ArchiveReader::memberName(inMemory, member.path) != note.name)
                continue;
            const QByteArray bytes = bytesOf(*member.bytes);
            matches = matches || (bytes.size() == note.keptBytes && bytes.endsWith('\n'));
        }
        if (note.keptBytes > 0 && !matches)
            mismatch("damaged member not kept, or not cut at its last line as told",
                     QStringLiteral("%1: told %2 bytes").arg(note.name).arg(note.keptBytes));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.byte();
    const ArchiveReader::Limits limits = fuzzLimits();
    ArchiveReader reader(limits);
    if (mode % 2 == 0) {
        const QByteArray rest = input.rest();
        reader.readMemory(rest.constData(), size_t(rest.size()), inMemory);
        checkBounds(reader, limits);
        return 0;
    }

    const QStringList kinds = ArchivePacker::kinds();
    const QString kind = kinds.at(input.byte() % kinds.size());
    const uint8_t cutAt = input.byte();
    const QByteArray content = input.rest();
    const bool lone = !kind.contains(QLatin1String("tar")) && kind != QLatin1String("zip") &&
                      kind != QLatin1String("7z");
    QVector<ArchivePacker::Member> members;
    if (lone) {
        members.append({QString(), content});
    } else {
        // No empty member: a format may keep one as something other than
        // a file (7z: a folder), and it holds no records anyway.
        const int half = content.size() / 2;
        if (half > 0)
            members.append({QStringLiteral("a.txt"), content.left(half)});
        if (content.size() > half)
            members.append({QStringLiteral("b/c.txt"), content.mid(half)});
    }
    QString error;
    QByteArray packed = ArchivePacker::pack(kind, members, &error);
    if (packed.isEmpty())
        mismatch("cannot pack", kind + QStringLiteral(": ") + error);
    const bool cut = cutAt != 255;
    if (cut)
        packed.truncate(int(qint64(packed.size()) * cutAt / 255));

    const bool read = reader.readMemory(packed.constData(), size_t(packed.size()), inMemory);
    checkBounds(reader, limits);
    const auto report = [&](const QString& what) {
        return QStringLiteral("%1, %2 bytes packed%3: %4\ncontent \"%5\"")
            .arg(kind)
            .arg(packed.size())
            .arg(cut ? QStringLiteral(" (cut)") : QString())
            .arg(what, QString::fromLatin1(escaped(content.left(200))));
    };
    if (!cut) {
        // A lone stream of nothing may read as no member at all.
        if (!read)
            mismatch("packed bytes not read", report(reader.errorString()));
        if (!reader.notes().isEmpty())
            mismatch("whole archive read with notes", report(reader.notes().constFirst().name));
        if (reader.members().size() != size_t(members.size()) && !(lone && content.isEmpty()))
            mismatch("whole archive read with other members",
                     report(QString::number(reader.members().size())));
    }
    for (size_t i = 0; i < reader.members().size(); ++i) {
        if (i >= size_t(members.size()))
            mismatch("more members than packed", report(QString::number(reader.members().size())));
        const ArchivePacker::Member& expected = members.at(int(i));
        const ArchiveReader::Member& member = reader.members()[i];
        const QByteArray bytes = bytesOf(*member.bytes);
        if (member.path != expected.path)
            mismatch("member path differs", report(member.path));
        if (cut ? !expected.bytes.startsWith(bytes) : bytes != expected.bytes)
            mismatch(cut ? "member is no prefix of what was packed" : "member differs from what was packed",
                     report(QString::fromLatin1(escaped(bytes.left(200)))));
    }
    return 0;
}
