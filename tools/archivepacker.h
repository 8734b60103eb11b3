#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Packs members into a compressed file or an archive in memory with
// libarchive's writer: the fixtures of the tests, the fuzzer and the benchmark.
class ArchivePacker
{
public:
    struct Member
    {
        QString path;
        QByteArray bytes;
        // Zip only: encrypted with the traditional zip cipher, passphrase
        // "secret". Either every member is encrypted or none.
        bool encrypted = false;
    };

    // "gz", "xz", "zst", "bz2" (one member, as a lone compressed stream),
    // "zip", "7z", "tar", "tar.gz", "tar.xz", "tar.zst".
    static QStringList kinds();
    // The packed bytes; empty, with the reason in *error, if libarchive
    // refused (a lone stream of other than one member, say).
    static QByteArray pack(const QString& kind, const QVector<Member>& members, QString* error = nullptr);
};
