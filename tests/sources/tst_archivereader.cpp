/*
 * Checks that logs inside archives are unpacked in memory and loaded like plain files.
 * ArchivePacker or the zip tool makes an archive from generated log texts, ArchiveReader turns it
 * into members plus notes on what was damaged, encrypted or over a limit, and LoadFileThread puts
 * the recognised members into the shared log model. The texts come from fixed seeds and are built
 * once, so the unpacked bytes can be compared with the very bytes that were packed. The archives
 * themselves lie in a temporary folder that lasts for the whole run.
 */
#include "archivepacker.h"
#include "archivereader.h"
#include "loadfilethread.h"
#include "loggenerator.h"
#include "logmodel.h"
#include "logprovider.h"
#include "sourcefilelists.h"
#include "testhelpers.h"
#include "unpackedbytes.h"

#include <QtTest>

#include <atomic>

// Lets the limits be a column of test data, which is stored by meta type.
Q_DECLARE_METATYPE(ArchiveReader::Limits)

namespace {

// `count` records of one library in the line form the libraries write
// (CRLF), times rising from `start` seconds past the generator's first.
QByteArray logText(bool fromCamera, int count, quint32 seed)
{
    LogGenerator generator(seed, fromCamera);
    const SourceFileLists lists;
    // The written line has no field for the library; the source-file names come from the list of
    // the library asked for.
    generator.setSourceFiles(fromCamera ? lists.camera() : lists.board());
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += formatLogLine(generator.next()).toUtf8();
    return text;
}

QByteArray bytesOf(const UnpackedBytes& bytes)
{
    QByteArray out(int(bytes.size()), Qt::Uninitialized);
    // The buffer starts uninitialised, so it is cut to the number of bytes read() says it
    // delivered.
    out.truncate(int(bytes.read(0, out.data(), bytes.size())));
    return out;
}

// Made once the application runs: the source-file lists are a resource of it.
const QByteArray& cameraLog()
{
    // Built on the first call and then shared. The two other logs use seeds of their own.
    static const QByteArray text = logText(true, 400, 11);
    return text;
}
// Longer than the blocks in which libarchive unpacks a stream.
const QByteArray& longCameraLog()
{
    static const QByteArray text = logText(true, 4000, 13);
    return text;
}
const QByteArray& boardLog()
{
    static const QByteArray text = logText(false, 300, 12);
    return text;
}

// A zip of camera.txt, encrypted (passphrase "secret"), and grabber.txt, not:
// libarchive encrypts a whole archive or nothing, the zip tool one member.
QByteArray zipWithOneEncrypted()
{
    // Returns an empty array when a file cannot be written or the tool fails or is absent; the
    // callers check for that before they use the bytes.
    QTemporaryDir work;
    for (const auto& member : {qMakePair(QStringLiteral("camera.txt"), cameraLog()),
                               qMakePair(QStringLiteral("grabber.txt"), boardLog())}) {
        // The file closes at the end of the loop body, so its bytes have reached the disk before
        // zip reads them.
        QFile file(work.filePath(member.first));
        if (!file.open(QIODevice::WriteOnly) || file.write(member.second) != member.second.size())
            return QByteArray();
    }
    const auto zip = [&work](const QStringList& arguments) {
        QProcess tool;
        // Running inside the folder makes the archive store bare names, without the path of the
        // temporary folder.
        tool.setWorkingDirectory(work.path());
        tool.start(QStringLiteral("zip"), QStringList(QStringLiteral("-q")) + arguments);
        // The exit code means something only after a normal exit, so all three conditions are
        // needed, in this order.
        return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    };
    // Two runs: the first makes the archive with an encrypted camera.txt, the second adds
    // grabber.txt without a passphrase and leaves the first member as it is. The encrypted member
    // comes first, so a reader has to get past it.
    if (!zip({QStringLiteral("-P"), QStringLiteral("secret"), QStringLiteral("logs.zip"), QStringLiteral("camera.txt")}) ||
        !zip({QStringLiteral("logs.zip"), QStringLiteral("grabber.txt")}))
        return QByteArray();
    QFile zipped(work.filePath(QStringLiteral("logs.zip")));
    return zipped.open(QIODevice::ReadOnly) ? zipped.readAll() : QByteArray();
}

// "path=fate" of each note, "fate" alone for a note on the archive as a whole.
QString noteSummary(const QVector<ArchiveReader::Note>& notes, const QString& archiveName)
{
    // Indexed by the number of the fate, so the words must stand in the order of
    // ArchiveReader::Fate, with one for each value.
    static const char* const fates[] = {"whole", "damaged", "encrypted", "too large", "too compressed"};
    QStringList parts;
    for (const ArchiveReader::Note& note : notes) {
        // A member's note is named by the archive's name, one separator and the path, so the path
        // starts one past the archive's name. For a note on the archive itself that is beyond the
        // end, and mid() gives an empty string.
        QString path = note.name.mid(archiveName.size() + 1);
        parts.append((path.isEmpty() ? QString() : path + QLatin1Char('=')) +
                     QLatin1String(fates[int(note.fate)]));
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace

class TestArchiveReader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void unpacksEveryForm_data();
    void unpacksEveryForm();
    void badArchives_data();
    void badArchives();
    void nothingIsWrittenToDisk();
    void membersLeftOutAfterTheirStart();
    void unpackedBytesAcrossPieces();
    void loaderOpensMembers_data();
    void loaderOpensMembers();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir dir;
};

void TestArchiveReader::init()
{
    // The loader test counts all rows of the model, so records from an earlier data row would be
    // taken for its own.
    logModel()->clear();
}

// Puts an archive into the test's folder, replacing one of the same name, and returns its path.
// The file closes on return, so the reader finds it complete.
QString TestArchiveReader::write(const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A helper with a return value cannot use QVERIFY, which returns nothing, so a failure here
    // ends the run.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestArchiveReader::unpacksEveryForm_data()
{
    QTest::addColumn<QString>("kind");
    // One row for each kind the packer can make, so a kind added there is tested without a change
    // here.
    for (const QString& kind : ArchivePacker::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestArchiveReader::unpacksEveryForm()
{
    QFETCH(QString, kind);
    // Kinds such as "gz" pack a single stream and have no list of members, while "tar.gz" does.
    // Only the latter sort can take the second member.
    const bool lone = !kind.contains(QLatin1String("tar")) && kind != QLatin1String("zip") &&
                      kind != QLatin1String("7z");
    QVector<ArchivePacker::Member> members{{QStringLiteral("logs/camera.txt"), cameraLog()}};
    if (!lone)
        members.append({QStringLiteral("grabber.txt"), boardLog()});
    QString error;
    const QByteArray packed = ArchivePacker::pack(kind, members, &error);
    QVERIFY2(!packed.isEmpty(), qPrintable(error));
    const QString name = write(QStringLiteral("log.") + kind, packed);
    QVERIFY(ArchiveReader::handles(name));

    ArchiveReader reader;
    QVERIFY2(reader.readFile(name), qPrintable(reader.errorString()));
    QCOMPARE(noteSummary(reader.notes(), name), QString());
    QCOMPARE(int(reader.members().size()), members.size());
    // Also checks the order: members come back as they were packed, byte for byte with their CRLF.
    for (int i = 0; i < members.size(); ++i) {
        // A lone stream has no path of its own: it is the file.
        QCOMPARE(reader.members()[size_t(i)].path, lone ? QString() : members.at(i).path);
        QCOMPARE(bytesOf(*reader.members()[size_t(i)].bytes), members.at(i).bytes);
    }
}

void TestArchiveReader::badArchives_data()
{
    // packed: the archive's bytes; kept: "path:bytes" of the members read,
    // the bytes as a prefix of the member's content (whole lines); notes:
    // noteSummary; error: readFile's reason, empty when it reads.
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<ArchiveReader::Limits>("limits");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("notes");
    // True when readFile itself returns false and gives a reason. Damage after some content, an
    // encrypted member or a limit leaves it false and shows up as a note.
    QTest::addColumn<bool>("fails");

    const ArchiveReader::Limits defaults;
    const QByteArray gz = ArchivePacker::pack(QStringLiteral("gz"), {{QString(), cameraLog()}});
    const QByteArray longGz = ArchivePacker::pack(QStringLiteral("gz"), {{QString(), longCameraLog()}});
    const QByteArray xz = ArchivePacker::pack(QStringLiteral("xz"), {{QString(), longCameraLog()}});
    // The short board log goes first and the much longer camera log second, so a cut at three
    // quarters falls into the second member.
    const QByteArray zip = ArchivePacker::pack(
        QStringLiteral("zip"), {{QStringLiteral("grabber.txt"), boardLog()}, {QStringLiteral("camera.txt"), longCameraLog()}});
    const QByteArray tgz = ArchivePacker::pack(
        QStringLiteral("tar.gz"), {{QStringLiteral("grabber.txt"), boardLog()}, {QStringLiteral("camera.txt"), longCameraLog()}});

    // An entry of ":prefix" has nothing before the colon, because a lone stream has no path.
    QTest::newRow("truncated .gz") << "gz" << longGz.left(longGz.size() / 2) << defaults
                                   << QStringList{":prefix"} << "damaged" << false;
    // libarchive drops the block it was unpacking: nothing came before it.
    QTest::newRow("truncated in the first block") << "gz" << gz.left(gz.size() / 2) << defaults
                                                  << QStringList() << "" << true;
    QTest::newRow("truncated .xz") << "xz" << xz.left(xz.size() / 2) << defaults
                                   << QStringList{":prefix"} << "damaged" << false;
    // Five bytes are half of the fixed ten-byte header of a gzip file.
    QTest::newRow(".gz cut in its header") << "gz" << gz.left(5) << defaults << QStringList()
                                            << "" << true;
    // The first member whole, the second cut short.
    QTest::newRow("truncated .zip") << "zip" << zip.left(zip.size() * 3 / 4) << defaults
                                    << QStringList{"grabber.txt:whole", "camera.txt:prefix"}
                                    << "camera.txt=damaged" << false;
    QTest::newRow("truncated .tar.gz") << "tar.gz" << tgz.left(tgz.size() * 3 / 4) << defaults
                                       << QStringList{"grabber.txt:whole", "camera.txt:prefix"}
                                       << "camera.txt=damaged" << false;
    QTest::newRow("encrypted member skipped, the next one read")
        << "zip" << zipWithOneEncrypted() << defaults << QStringList{"grabber.txt:whole"}
        << "camera.txt=encrypted" << false;
    // The third value of a member asks for encryption. With nothing readable the archive still
    // counts as read: no members, one note for each.
    QTest::newRow("every member encrypted")
        << "zip"
        << ArchivePacker::pack(QStringLiteral("zip"),
                               {{QStringLiteral("camera.txt"), cameraLog(), true},
                                {QStringLiteral("grabber.txt"), boardLog(), true}})
        << defaults << QStringList() << "camera.txt=encrypted grabber.txt=encrypted" << false;

    // One byte less than the short camera log, which therefore just fails to fit.
    ArchiveReader::Limits small = defaults;
    small.maxUnpacked = cameraLog().size() - 1;
    QTest::newRow("lone stream over the size limit")
        << "gz" << gz << small << QStringList() << "too large" << false;
    QTest::newRow("member over the size limit, the next one read")
        << "tar.gz" << tgz << small << QStringList{"grabber.txt:whole"} << "camera.txt=too large" << false;
    ArchiveReader::Limits ratio = defaults;
    ratio.maxRatio = 20;
    ratio.ratioFrom = 4096;
    // 400000 equal bytes pack into far fewer than 20000, so the ratio goes well over 20. The real
    // log in the row after next must stay under the same limit.
    const QByteArray bomb = ArchivePacker::pack(QStringLiteral("gz"), {{QString(), QByteArray(400000, 'a')}});
    QTest::newRow("packed far tighter than a log") << "gz" << bomb << ratio << QStringList()
                                                   << "too compressed" << false;
    QTest::newRow("a log under the same ratio limit") << "gz" << gz << ratio << QStringList{":whole"}
                                                      << "" << false;

    // The name says gzip but the content is plain text, and that is a failure, not a log read as
    // it stands.
    QTest::newRow("not compressed at all") << "gz" << cameraLog() << defaults << QStringList() << ""
                                           << true;
    QTest::newRow("empty file") << "zip" << QByteArray() << defaults << QStringList() << "" << false;
}

void TestArchiveReader::badArchives()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, packed);
    QFETCH(ArchiveReader::Limits, limits);
    QFETCH(QStringList, kept);
    QFETCH(QString, notes);
    QFETCH(bool, fails);
    // Empty bytes mean that packing failed, except in the one row that tests an empty file.
    QVERIFY(!packed.isEmpty() || QByteArray(QTest::currentDataTag()) == "empty file");
    const QString name = write(QStringLiteral("bad.") + suffix, packed);

    ArchiveReader reader(limits);
    QCOMPARE(reader.readFile(name), !fails);
    QCOMPARE(reader.errorString().isEmpty(), !fails);
    QCOMPARE(noteSummary(reader.notes(), name), notes);
    QCOMPARE(int(reader.members().size()), kept.size());
    for (int i = 0; i < kept.size(); ++i) {
        const ArchiveReader::Member& member = reader.members()[size_t(i)];
        // The part before the first colon is the member's path, empty for a lone stream.
        const QString path = kept.at(i).section(QLatin1Char(':'), 0, 0);
        QCOMPARE(member.path, path);
        // The expected text depends on the row's name: those starting with "truncated" were packed
        // from the long camera log. The one made from the short log keeps no member and never gets
        // here. A renamed row can therefore end up compared with the wrong text.
        const QByteArray content = path == QLatin1String("grabber.txt") ? boardLog()
                                   : QByteArray(QTest::currentDataTag()).startsWith("truncated")
                                       ? longCameraLog()
                                       : cameraLog();
        const QByteArray bytes = bytesOf(*member.bytes);
        if (kept.at(i).endsWith(QLatin1String(":whole"))) {
            QCOMPARE(bytes, content);
            continue;
        }
        // What came before the break, up to its last whole line, and its
        // size in the note that tells where the read stopped.
        QVERIFY(!bytes.isEmpty());
        // Strictly shorter, or the archive was not cut inside this member and the row tests
        // nothing.
        QVERIFY(bytes.size() < content.size());
        QVERIFY(content.startsWith(bytes));
        QVERIFY(bytes.endsWith("\r\n"));
        // Damage must be reported along with the kept part, or a shortened log would look
        // complete.
        const auto note = std::find_if(reader.notes().cbegin(), reader.notes().cend(),
                                       [&](const ArchiveReader::Note& n) {
                                           return n.fate == ArchiveReader::Fate::Damaged;
                                       });
        QVERIFY(note != reader.notes().cend());
        QCOMPARE(note->keptBytes, qint64(bytes.size()));
        QVERIFY(!note->reason.isEmpty());
    }
}

void TestArchiveReader::nothingIsWrittenToDisk()
{
    // Paths that would land outside the folder, or anywhere, if unpacked to disk.
    const QStringList paths{QStringLiteral("../escaped.txt"), QStringLiteral("/tmp/zelk-absolute-member.txt"),
                            QStringLiteral("inner/../../up.txt")};
    QVector<ArchivePacker::Member> members;
    for (const QString& path : paths)
        members.append({path, cameraLog()});
    // A folder inside the test's folder: "../escaped.txt" and "inner/../../up.txt", taken from
    // here, would both land in the outer one, where the listings before and after are compared.
    QTemporaryDir inner(dir.filePath(QStringLiteral("inner-XXXXXX")));
    const QString name = inner.filePath(QStringLiteral("hostile.tar"));
    QFile out(name);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(ArchivePacker::pack(QStringLiteral("tar"), members));
    out.close();
    // A file left by an earlier run would make the last check fail with no fault of this one.
    QFile::remove(QStringLiteral("/tmp/zelk-absolute-member.txt"));
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    ArchiveReader reader;
    QVERIFY(reader.readFile(name));
    QStringList read;
    for (const ArchiveReader::Member& member : reader.members())
        read.append(member.path);
    // The paths come back exactly as packed; they serve as names and are not cleaned up.
    QCOMPARE(read, paths);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(QDir(inner.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList(QStringLiteral("hostile.tar")));
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/zelk-absolute-member.txt")));
}

void TestArchiveReader::membersLeftOutAfterTheirStart()
{
    // A member of many lines that the check refuses is read no further than
    // the lines asked for (give or take the block they came in); a short
    // one is checked whole; those it keeps are unpacked to their end.
    QByteArray core;
    // The numbers 0 to 199999, one a line, make 1288890 bytes.
    for (int i = 0; i < 200000; ++i)
        core += QByteArray::number(i) + '\n';
    const QString name = write(
        QStringLiteral("report.tar.gz"),
        ArchivePacker::pack(QStringLiteral("tar.gz"), {{QStringLiteral("core"), core},
                                                      {QStringLiteral("camera.txt"), cameraLog()},
                                                      {QStringLiteral("note.md"), "see core\n"}}));
    ArchiveReader reader;
    QVector<qint64> seen;
    // Called with the start of a member once about 100 lines of it are there, or all of a shorter
    // one. True keeps the member; log lines begin with "[" and the other two members do not.
    reader.setMemberCheck(100, [&seen](const std::shared_ptr<const UnpackedBytes>& start) {
        seen.append(start->size());
        const QByteArray head = bytesOf(*start).left(1);
        return head == "[";
    });
    QVERIFY(reader.readFile(name));
    QCOMPARE(reader.leftOut(), (QStringList{QStringLiteral("core"), QStringLiteral("note.md")}));
    QCOMPARE(int(reader.members().size()), 1);
    QCOMPARE(bytesOf(*reader.members()[0].bytes), cameraLog());
    // One call for each member, in archive order, so the sizes below belong to core, camera.txt
    // and note.md.
    QCOMPARE(seen.size(), 3);
    // A hundred lines of core are 290 bytes, but whole blocks are unpacked, so the bound is a
    // loose quarter of the member, 322222 bytes.
    QVERIFY2(seen.at(0) < core.size() / 4, qPrintable(QString::number(seen.at(0))));
    // Of the log's 400 lines the check saw only the start, yet all of it was kept above.
    QVERIFY(seen.at(1) < cameraLog().size());
    // "see core" and its line end: nine bytes, the whole member.
    QCOMPARE(seen.at(2), qint64(9));
}

void TestArchiveReader::unpackedBytesAcrossPieces()
{
    // Reads and the last line end across the edges of the pieces it keeps.
    const qint64 piece = UnpackedBytes::pieceSize;
    // The first line fills bytes 0 to piece - 4. "abc" takes the last three of the first piece,
    // and its line end is the first byte of the second, at offset piece.
    UnpackedBytes bytes;
    QByteArray line(int(piece - 5), 'x');
    line += "\r\n";
    bytes.append(line.constData(), line.size());
    bytes.append("abc\n", 4);  // across the first edge
    bytes.append(nullptr, piece);  // a hole of zeros, past the next edge
    bytes.append("tail", 4);
    QCOMPARE(bytes.size(), 2 * piece + 5);
    // The offset just after the last line end; the zeros and "tail" have none.
    QCOMPARE(bytes.lastLineEnd(), piece + 1);
    char data[8] = {};
    QCOMPARE(bytes.read(piece - 5, data, 6), qint64(6));
    QCOMPARE(QByteArray(data, 6), QByteArray("\r\nabc\n"));
    // Eight bytes are asked for and five are left: the last zero and "tail". The count tells how
    // many are valid.
    QCOMPARE(bytes.read(2 * piece, data, 8), qint64(5));
    // The length is given because the text begins with a zero byte, which would otherwise end it
    // at once.
    QCOMPARE(QByteArray(data, 5), QByteArray("\0tail", 5));
    bytes.truncate(bytes.lastLineEnd());
    QCOMPARE(bytes.size(), piece + 1);
    // After the cut only "c" and the line end remain from here; the dropped bytes must not be read
    // again.
    QCOMPARE(bytes.read(piece - 1, data, 8), qint64(2));
    QCOMPARE(QByteArray(data, 2), QByteArray("c\n"));
}

void TestArchiveReader::loaderOpensMembers_data()
{
    // Records: "camera N board M" in the model; unrecognised and notes as the report names them.
    QTest::addColumn<QString>("kind");
    // Keywords for contents made in the test, not paths; "encrypted" stands for the whole zip with
    // one encrypted member.
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QString>("records");
    QTest::addColumn<QStringList>("unrecognised");
    QTest::addColumn<int>("notes");

    QTest::newRow("one log in a .gz opens as that log")
        << "gz" << QStringList{"camera"} << "camera 400 board 0" << QStringList() << 0;
    QTest::newRow("one log in a .zip")
        << "zip" << QStringList{"camera"} << "camera 400 board 0" << QStringList() << 0;
    QTest::newRow("two logs in a .zip: one timeline, the rest named")
        << "zip" << QStringList{"camera", "board", "readme"} << "camera 400 board 300"
        << QStringList{"readme.md"} << 0;
    // Read through a text stream over the unpacked bytes.
    QTest::newRow("a UTF-16 log")
        << "tar.xz" << QStringList{"camera-utf16"} << "camera 400 board 0" << QStringList() << 0;
    QTest::newRow("two logs in a .7z")
        << "7z" << QStringList{"board", "camera"} << "camera 400 board 300" << QStringList() << 0;
    QTest::newRow("an encrypted log beside a plain one")
        << "zip" << QStringList{"encrypted"} << "camera 0 board 300" << QStringList() << 1;
}

void TestArchiveReader::loaderOpensMembers()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, members);
    QFETCH(QString, records);
    QFETCH(QStringList, unrecognised);
    QFETCH(int, notes);

    QVector<ArchivePacker::Member> packed;
    for (const QString& member : members) {
        if (member == QLatin1String("camera")) {
            packed.append({QStringLiteral("camera.txt"), cameraLog()});
        } else if (member == QLatin1String("camera-utf16")) {
            const QString text = QString::fromUtf8(cameraLog());
            // The two bytes in front are the little-endian byte order mark, and utf16() gives the
            // machine's own order, so the two fit on a little-endian machine. The length is passed
            // because ASCII text in UTF-16 is full of zero bytes.
            packed.append({QStringLiteral("camera.txt"),
                           QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)});
        } else if (member == QLatin1String("board")) {
            packed.append({QStringLiteral("grabber.txt"), boardLog()});
        } else {
            packed.append({QStringLiteral("readme.md"), "Logs of the run of 28 November.\n"});
        }
    }
    const QByteArray bytes = members == QStringList(QStringLiteral("encrypted"))
                                 ? zipWithOneEncrypted()
                                 : ArchivePacker::pack(kind, packed);
    QVERIFY(!bytes.isEmpty());
    const QString name = write(QStringLiteral("logs.") + kind, bytes);

    LoadFileThread loader;
    // The unpacking counts to 100 on the bar; the load after it, which
    // counts characters against bytes, stays below.
    std::atomic<bool> unpackedAll{false};
    // Runs directly in the thread that emits the signal, hence the atomic. A queued call would
    // wait for the event loop of this thread. Once 100 has been seen the flag stays set, whatever
    // positions follow.
    connect(&loader, &LoadFileThread::progressChanged, &loader,
            [&unpackedAll](int pos) { unpackedAll = unpackedAll || pos == 100; }, Qt::DirectConnection);
    loader.fileName = name;
    QVERIFY(runToEnd(loader, 60000));

    const LoadFileThread::Report report = loader.report();
    QCOMPARE(report.failure, QString());
    QVERIFY(unpackedAll);
    // The report names the archive as the opened file, not its members.
    QCOMPARE(report.fileNames, QStringList(name));
    QStringList expectedUnrecognised;
    for (const QString& member : unrecognised)
        expectedUnrecognised.append(ArchiveReader::memberName(name, member));
    QCOMPARE(report.unrecognisedFiles, expectedUnrecognised);
    QCOMPARE(report.archiveNotes.size(), notes);

    // Each library's records as its log holds them, in its order, merged by time.
    QByteArray cameraLines;
    QByteArray boardLines;
    int cameraCount = 0;
    quint64 lastTime = 0;
    for (const LogMessage& msg : logModel()->messages()) {
        // Equal times are allowed; a step back would mean the members were put one after the other
        // instead of merged.
        QVERIFY(msg.timeCode >= lastTime);
        lastTime = msg.timeCode;
        // The flag counts as 1, so this adds up the camera records; the board's are the remaining
        // rows.
        cameraCount += msg.fromCamera;
        (msg.fromCamera ? cameraLines : boardLines) += formatLogLine(msg).toUtf8();
    }
    QCOMPARE(QStringLiteral("camera %1 board %2").arg(cameraCount).arg(logModel()->rowCount() - cameraCount),
             records);
    // Writing the records out again must give the log's own bytes, in UTF-8 even for the member
    // packed as UTF-16. Without camera records there is nothing to compare.
    if (cameraCount > 0)
        QCOMPARE(cameraLines, cameraLog());
    if (records.endsWith(QLatin1String("board 300")))
        QCOMPARE(boardLines, boardLog());
}

QTEST_MAIN(TestArchiveReader)
#include "tst_archivereader.moc"
