/*
 * Builds a compressed stream or an archive in memory: the kind's name picks a libarchive format
 * and filter, then the members go through the writer one after another into a byte array. The
 * order of calls is fixed, as libarchive takes format, filter, options and passphrase before the
 * open, and a header before its data. A failed step gives an empty array and a reason.
 */
#include "archivepacker.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace {

// libarchive calls this with each finished block; client is the pointer given to
// archive_write_open, here pack's output array. Returning the whole length reports the block as
// taken.
la_ssize_t appendTo(struct archive*, void* client, const void* buffer, size_t length)
{
    static_cast<QByteArray*>(client)->append(static_cast<const char*>(buffer), int(length));
    return la_ssize_t(length);
}

// The format and filter of a kind.
bool setUp(archive* a, const QString& kind)
{
    // "tar.gz" splits into format "tar" and filter "gz"; "zip" has no second part. A lone "gz" is
    // a filter without a container, which libarchive writes as format "raw".
    const QStringList parts = kind.split(QLatin1Char('.'));
    const QString format = parts.size() == 1 && QStringList{"gz", "xz", "zst", "bz2"}.contains(kind)
                               ? QStringLiteral("raw")
                               : parts.constFirst();
    // value(1) gives an empty string when there is no second part, which below means no filter.
    const QString filter = format == QLatin1String("raw") ? kind : parts.value(1);
    int ok = ARCHIVE_OK;
    if (format == QLatin1String("raw"))
        ok = archive_write_set_format_raw(a);
    else if (format == QLatin1String("zip"))
        ok = archive_write_set_format_zip(a);
    else if (format == QLatin1String("7z"))
        ok = archive_write_set_format_7zip(a);
    else if (format == QLatin1String("tar"))
        ok = archive_write_set_format_pax_restricted(a);
    else
        return false;
    // The filter step reuses ok, so a refused format has to be caught before it.
    if (ok != ARCHIVE_OK)
        return false;
    if (filter == QLatin1String("gz"))
        ok = archive_write_add_filter_gzip(a);
    else if (filter == QLatin1String("xz"))
        ok = archive_write_add_filter_xz(a);
    else if (filter == QLatin1String("zst"))
        ok = archive_write_add_filter_zstd(a);
    else if (filter == QLatin1String("bz2"))
        ok = archive_write_add_filter_bzip2(a);
    else if (!filter.isEmpty())
        return false;
    // No padding after the last block: the file ends where its stream does.
    return ok == ARCHIVE_OK && archive_write_set_bytes_in_last_block(a, 1) == ARCHIVE_OK;
}

}  // namespace

QStringList ArchivePacker::kinds()
{
    return {QStringLiteral("gz"),     QStringLiteral("xz"),     QStringLiteral("zst"),
            QStringLiteral("bz2"),    QStringLiteral("zip"),    QStringLiteral("7z"),
            QStringLiteral("tar"),    QStringLiteral("tar.gz"), QStringLiteral("tar.xz"),
            QStringLiteral("tar.zst")};
}

QByteArray ArchivePacker::pack(const QString& kind, const QVector<Member>& members, QString* error)
{
    std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
    QByteArray out;
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    if (!setUp(a.get(), kind))
        return failed(QStringLiteral("cannot write %1: %2").arg(kind, QString::fromLocal8Bit(archive_error_string(a.get()))));
    // libarchive sets encryption for a whole archive: a zip with some members
    // encrypted comes from the zip tool (see the tests).
    const bool encrypted = std::any_of(members.cbegin(), members.cend(),
                                       [](const Member& member) { return member.encrypted; });
    // One flagged member turns encryption on for the whole zip. Other kinds fail here without the
    // option being tried.
    if (encrypted && (kind != QLatin1String("zip") ||
                      archive_write_set_format_option(a.get(), "zip", "encryption", "zipcrypt") != ARCHIVE_OK))
        return failed(QStringLiteral("cannot encrypt %1: %2").arg(kind, QString::fromLocal8Bit(archive_error_string(a.get()))));
    if (archive_write_set_passphrase(a.get(), "secret") != ARCHIVE_OK ||
        archive_write_open(a.get(), &out, nullptr, appendTo, nullptr) != ARCHIVE_OK)
        return failed(QString::fromLocal8Bit(archive_error_string(a.get())));
    for (const Member& member : members) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), member.path.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        // The size has to be known before the header is written, since a tar header stores it
        // ahead of the data.
        archive_entry_set_size(entry.get(), member.bytes.size());
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        // A short count is a failure as much as a negative one; an empty member passes with 0
        // equal to 0.
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK ||
            archive_write_data(a.get(), member.bytes.constData(), size_t(member.bytes.size())) !=
                la_ssize_t(member.bytes.size()))
            return failed(QString::fromLocal8Bit(archive_error_string(a.get())));
    }
    // Closing writes what comes last, such as a zip's central directory, so the bytes are complete
    // only after it.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        return failed(QString::fromLocal8Bit(archive_error_string(a.get())));
    return out;
}
