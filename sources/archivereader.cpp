#include "archivereader.h"

#include "unpackedbytes.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <utility>

namespace {

// Longest first, so that ".tar.gz" is told before ".gz".
const char* const suffixList[] = {".tar.gz", ".tar.xz", ".tar.zst", ".tgz", ".gz", ".xz", ".zst",
                                  ".bz2",    ".zip",    ".7z",      ".tar"};

// Bytes asked of the file at a time.
constexpr size_t readBlock = size_t(1) << 20;

QString entryPath(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    // A name in the encoding of the system that made the archive.
    if (const char* local = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(local);
    return QString();
}

}  // namespace

struct ArchiveReader::Handle
{
    archive* a = archive_read_new();
    Handle()
    {
        archive_read_support_filter_all(a);
        // The archive forms a log travels in, and a lone compressed stream
        // ("raw"). No other format is tried: a text that happens to look like
        // one of the many others would be read as that.
        archive_read_support_format_zip(a);
        archive_read_support_format_7zip(a);
        archive_read_support_format_tar(a);
        archive_read_support_format_gnutar(a);
        archive_read_support_format_empty(a);
        archive_read_support_format_raw(a);
    }
    ~Handle() { archive_read_free(a); }
    QString errorText() const
    {
        const char* text = archive_error_string(a);
        return text ? QString::fromLocal8Bit(text) : QStringLiteral("unreadable data");
    }
};

ArchiveReader::ArchiveReader() = default;

ArchiveReader::ArchiveReader(const Limits& limits) : limits(limits) {}

ArchiveReader::~ArchiveReader() = default;

bool ArchiveReader::handles(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    for (const char* suffix : suffixList) {
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QStringList ArchiveReader::namePatterns()
{
    QStringList patterns;
    for (const char* suffix : suffixList) {
        const QString pattern = QLatin1Char('*') + QLatin1String(suffix);
        // "*.tar.gz" is one of "*.gz".
        if (!QLatin1String(suffix).startsWith(QLatin1String(".tar.")))
            patterns.append(pattern);
    }
    return patterns;
}

QString ArchiveReader::memberName(const QString& archiveName, const QString& path)
{
    return path.isEmpty() ? archiveName : archiveName + QLatin1Char('/') + path;
}

bool ArchiveReader::readFile(const QString& fileName, const std::function<bool()>& stop)
{
    unpacked.clear();
    told.clear();
    refused.clear();
    error.clear();
    if (!QFileInfo(fileName).isFile()) {
        error = QStringLiteral("not a regular file");
        return false;
    }
    packedSize = QFileInfo(fileName).size();
    const auto open = [&fileName](Handle& archive) {
#ifdef Q_OS_WIN
        return archive_read_open_filename_w(
                   archive.a, reinterpret_cast<const wchar_t*>(fileName.utf16()), readBlock) == ARCHIVE_OK;
#else
        return archive_read_open_filename(archive.a, QFile::encodeName(fileName).constData(), readBlock) ==
               ARCHIVE_OK;
#endif
    };
    return read(open, fileName, stop);
}

bool ArchiveReader::readMemory(const char* data, size_t size, const QString& name, const std::function<bool()>& stop)
{
    unpacked.clear();
    told.clear();
    refused.clear();
    error.clear();
    packedSize = qint64(size);
    const auto open = [data, size](Handle& archive) {
        return archive_read_open_memory(archive.a, data, size) == ARCHIVE_OK;
    };
    return read(open, name, stop);
}

bool ArchiveReader::read(const Opener& open, const QString& displayName, const std::function<bool()>& stop)
{
    Handle archive;
    if (!open(archive)) {
        error = archive.errorText();
        return false;
    }
    // libarchive unpacks a stream in blocks of some 64 KiB and drops the
    // block in which it breaks: a stream broken in its first block cannot be
    // read at all.
    return readAll(archive, displayName, stop);
}

bool ArchiveReader::readAll(Handle& archive, const QString& displayName, const std::function<bool()>& stop)
{
    archive_entry* entry = nullptr;
    // The bytes unpacked so far, of every member read, for the ratio.
    qint64 unpackedTotal = 0;
    for (bool first = true;; first = false) {
        const int header = archive_read_next_header(archive.a, &entry);
        if (header == ARCHIVE_EOF)
            break;
        if (header < ARCHIVE_WARN) {
            if (first) {
                error = archive.errorText();
                return false;
            }
            // The members before the break are kept; the rest is gone.
            told.append({displayName, Fate::Damaged, unpackedTotal, archive.errorText(), true});
            break;
        }
        const bool lone = archive_format(archive.a) == ARCHIVE_FORMAT_RAW;
        // A "lone stream" that nothing unpacked is no compressed file at all.
        if (first && lone && archive_filter_count(archive.a) <= 1) {
            error = QStringLiteral("not a compressed file or archive");
            return false;
        }
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const QString path = lone ? QString() : entryPath(entry);
        const QString name = memberName(displayName, path);
        if (archive_entry_is_data_encrypted(entry)) {
            told.append({name, Fate::Encrypted, 0, QString()});
            continue;
        }
        // A size the archive states is refused before a byte is unpacked.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.maxUnpacked) {
            told.append({name, Fate::TooLarge, 0, QString()});
            continue;
        }

        auto bytes = std::make_shared<UnpackedBytes>();
        // Line feeds so far, until the member is checked.
        qint64 feeds = 0;
        bool checked = !memberCheck;
        bool keep = true;
        Fate fate = Fate::Whole;
        QString reason;
        // The stream itself broke, not just this member's data (a method
        // libarchive lacks, say): nothing after it can be read.
        bool broken = false;
        for (;;) {
            if (stop && stop())
                return true;
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int got = archive_read_data_block(archive.a, &block, &size, &offset);
            if (got == ARCHIVE_EOF)
                break;
            if (got < ARCHIVE_WARN) {
                fate = archive_entry_is_encrypted(entry) ? Fate::Encrypted : Fate::Damaged;
                reason = archive.errorText();
                broken = got == ARCHIVE_FATAL;
                break;
            }
            // A sparse member's holes read as zeros.
            const qint64 hole = qMax<qint64>(0, qint64(offset) - bytes->size());
            const qint64 end = bytes->size() + hole + qint64(size);
            if (end > limits.maxUnpacked) {
                fate = Fate::TooLarge;
                break;
            }
            if (unpackedTotal + end > limits.ratioFrom &&
                unpackedTotal + end > limits.maxRatio * qMax<qint64>(1, archive_filter_bytes(archive.a, -1))) {
                fate = Fate::TooCompressed;
                break;
            }
            bytes->append(nullptr, hole);
            bytes->append(static_cast<const char*>(block), qint64(size));
            if (!checked) {
                const char* const begin = static_cast<const char*>(block);
                feeds += std::count(begin, begin + size, '\n');
                if (feeds >= checkLines || bytes->size() >= checkBytes) {
                    checked = true;
                    keep = memberCheck(bytes);
                    if (!keep)
                        break;
                }
            }
            if (progress && packedSize > 0) {
                const int percent = int(qMin<qint64>(100, archive_filter_bytes(archive.a, -1) * 100 / packedSize));
                if (percent != lastPercent)
                    progress(lastPercent = percent);
            }
        }
        if (fate == Fate::TooLarge || fate == Fate::TooCompressed || fate == Fate::Encrypted) {
            told.append({name, fate, 0, QString()});
            // A lone stream has nothing after; an archive's next member may be sound.
            if (lone || fate != Fate::Encrypted)
                unpackedTotal += bytes->size();
            if (lone)
                break;
            continue;
        }
        if (fate == Fate::Damaged) {
            // A line the break cut short is no record.
            bytes->truncate(bytes->lastLineEnd());
            told.append({name, fate, bytes->size(), reason});
        }
        unpackedTotal += bytes->size();
        if (!checked && (fate == Fate::Whole || bytes->size() > 0))
            keep = memberCheck(bytes);
        if (!keep)
            refused.append(path);
        else if (fate == Fate::Whole || bytes->size() > 0)
            unpacked.push_back({path, std::move(bytes)});
        if (broken)
            break;
    }
    // An archive's directory may stand at its end, read before the members.
    if (progress && lastPercent != 100)
        progress(lastPercent = 100);
    return true;
}
