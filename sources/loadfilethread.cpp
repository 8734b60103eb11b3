#include "loadfilethread.h"

#include "batchfeed.h"
#include "blockfile.h"
#include "filepass.h"
#include "lineends.h"
#include "linedecoder.h"
#include "logfilelines.h"
#include "logmodel.h"
#include "sourcefilelists.h"
#include "timemerge.h"
#include "unpackedbytes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>
#include <vector>

// How long loads take and why a file could not be read; off unless enabled
// with QT_LOGGING_RULES="zelk.load.debug=true". The window tells the user.
Q_LOGGING_CATEGORY(lcLoad, "zelk.load", QtWarningMsg)

LoadFileThread::LoadFileThread(QObject* parent)
    : QThread(parent)
{
    // The program-wide model lives on the thread that made it: make sure
    // that is this one (the GUI thread), not the worker's first use of it.
    recordLimit = logModel()->recordLimit();
}

LoadFileThread::~LoadFileThread()
{
    requestInterruption();
    wait();
}

LoadFileThread::Library LoadFileThread::detectLibrary(const BlockFile& file,
                                                      const QStringList& cameraSourceFiles,
                                                      const QStringList& boardSourceFiles)
{
    LogFileLines lines(file);
    for (int read = 0; read < detectionLines; ++read) {
        LineDecoder::Outcome outcome = LineDecoder::Empty;
        LogMessage msg;
        int length = 0;
        if (!lines.next(&outcome, &msg, &length))
            break;
        if (outcome != LineDecoder::Accepted)
            continue;
        if (cameraSourceFiles.contains(msg.sourceFile, Qt::CaseSensitive))
            return Library::Camera;
        if (boardSourceFiles.contains(msg.sourceFile, Qt::CaseSensitive))
            return Library::Board;
    }
    return Library::None;
}

std::unique_ptr<BlockFile> LoadFileThread::openFile(const QString& name)
{
    auto opened = std::make_unique<BlockFile>();
    opened->setEncoding(encoding);
    opened->setLocaleCodec(localeCodec);
    const auto member = unpacked.find(name);
    if (member != unpacked.end()) {
        // Its bytes go with the file, freed when it is. A member is not
        // followed: nothing appends to it.
        opened->openUnpacked(std::move(member.value()));
        unpacked.erase(member);
        return opened;
    }
    if (opened->open(name)) {
        if (forFollowing)
            opened->limitTo(FollowedFile::wholeLinesEnd(*opened));
        return opened;
    }
    failure = opened->errorString();
    failedFile = name;
    qCDebug(lcLoad).noquote() << QStringLiteral("cannot read %1: %2").arg(name, failure);
    return nullptr;
}

QStringList LoadFileThread::unpackArchives(const QStringList& names)
{
    const SourceFileLists lists;
    QStringList expanded;
    for (const QString& name : names) {
        if (!ArchiveReader::handles(name)) {
            expanded.append(name);
            continue;
        }
        ArchiveReader reader(archiveLimits);
        // Unpacking a large file takes a while: the bar counts it, then the load.
        reader.setProgress([this](int percent) { emit progressChanged(percent); });
        // A member in which no library is detected goes no further than its first lines.
        reader.setMemberCheck(detectionLines, [this, &lists](const std::shared_ptr<const UnpackedBytes>& start) {
            BlockFile file;
            file.setEncoding(encoding);
            file.setLocaleCodec(localeCodec);
            file.openUnpacked(start);
            return detectLibrary(file, lists.camera(), lists.board()) != Library::None;
        });
        if (!reader.readFile(name, [this] { return isInterruptionRequested(); })) {
            failure = reader.errorString();
            failedFile = name;
            qCDebug(lcLoad).noquote() << QStringLiteral("cannot read %1: %2").arg(name, failure);
            return QStringList();
        }
        notes += reader.notes();
        for (const QString& path : reader.leftOut())
            unrecognised.append(ArchiveReader::memberName(name, path));
        for (const ArchiveReader::Member& member : reader.members()) {
            const QString memberName = ArchiveReader::memberName(name, member.path);
            unpacked.insert(memberName, member.bytes);
            expanded.append(memberName);
        }
    }
    return expanded;
}

void LoadFileThread::run()
{
    FilePass::yieldToGuiThread();
    const QStringList names = unpackArchives(QStringList(fileName) + mergedFileNames);
    if (names.size() != 1 || isInterruptionRequested()) {
        if (names.size() > 1 && !isInterruptionRequested())
            loadMerged(names);
        unpacked.clear();
        waitForDelivery();
        return;
    }
    const SourceFileLists lists;
    // A file that cannot be read yields no library and so no records.
    file = openFile(names.constFirst());
    if (file) {
        usedCodec = file->codec();
        fileOpened();
        detected = detectLibrary(*file, lists.camera(), lists.board());
        // Reading alone, this goes on while the records that the open
        // command cleared are being freed.
        bool overLimit = false;
        if (detected != Library::None && FilePass::mayHoldMore(file->size(), recordLimit)) {
            if (file->needsTextStream()) {
                overLimit = passThrough(*file).linesUpTo(recordLimit) > recordLimit;
            } else {
                lineEnds = std::make_unique<LineEnds>(*file, *this);
                overLimit = lineEnds->count() && lineEnds->lines() > recordLimit;
            }
            overLimit = overLimit && !isInterruptionRequested();
        }
        // The parse would take its memory against those frees, lock by lock.
        logModel()->waitForRetiredRecords();
        if (detected != Library::None && !isInterruptionRequested()) {
            loadFile(detected == Library::Camera, overLimit);
            noteFollowStart(fileName, *file, detected == Library::Camera);
        }
    }
    lineEnds.reset();
    file.reset();
    waitForDelivery();
}

void LoadFileThread::handOver(QVector<LogMessage>&& batch, QStringList&& boardNames)
{
    // The names' lower-case forms and hash codes are worked out here, off
    // the GUI thread, which then only looks them up and files them.
    QVector<BoardColors::Name> prepared;
    prepared.reserve(boardNames.size());
    for (const QString& name : qAsConst(boardNames))
        prepared.append(BoardColors::prepare(name));
    boardNames = QStringList();
    delivery.hand(std::move(batch), std::move(prepared), handedNamesSince, queuedBatches, *this);
}

void LoadFileThread::waitForDelivery()
{
    delivery.waitUntilDelivered(*this);
}

FilePass LoadFileThread::passThrough(const BlockFile& source)
{
    FilePass pass(source, *this, &peakAhead);
    pass.blockSize = blockSize;
    pass.blocksAhead = blocksAhead;
    return pass;
}

void LoadFileThread::noteFollowStart(const QString& name, const BlockFile& source, bool fromCamera)
{
    // Nothing appends to a member unpacked from a compressed file or archive.
    if (!forFollowing || isInterruptionRequested() || source.isUnpacked())
        return;
    if (source.needsTextStream()) {
        notFollowable.append(name);
        return;
    }
    // A handle of its own on the file read, whatever the path names later.
    std::unique_ptr<QIODevice> opened = source.openDevice();
    if (auto* file = qobject_cast<QFile*>(opened.get())) {
        opened.release();
        starts.append({name, source.size(), source.lineCodec(), source.maxLineBytes(), fromCamera,
                       std::shared_ptr<QFile>(file)});
    }
}

BatchFeed LoadFileThread::modelFeed(qint64 size)
{
    return BatchFeed(
        size, batchSize,
        [this](QVector<LogMessage>&& batch, QStringList&& boards, quint64 since) {
            handedNamesSince = since;
            handOver(std::move(batch), std::move(boards));
        },
        [this](int pos) { emit progressChanged(pos); });
}

void LoadFileThread::loadFile(bool fromCamera, bool overLimit)
{
    QElapsedTimer timer;
    timer.start();
    const FilePass pass = passThrough(*file);
    BatchFeed feed = modelFeed(file->size());
    if (overLimit && lineEnds) {
        // Read from its end: what is left out is never parsed.
        skipped = pass.loadLast(feed, fromCamera, *lineEnds, recordLimit, QThread::idealThreadCount());
    } else {
        skipped = overLimit ? std::max<qint64>(0, pass.countRecords() - recordLimit) : 0;
        if (file->needsTextStream())
            pass.loadLines(feed, fromCamera, skipped);
        else
            pass.loadBlocks(feed, fromCamera, skipped, QThread::idealThreadCount());
    }
    const qint64 now = file->currentSize();
    shrank = file->cutShort() || (now >= 0 && now < file->size());
    qCDebug(lcLoad).noquote() << QStringLiteral("loaded %1 in %2 ms").arg(fileName).arg(timer.elapsed());
}

void LoadFileThread::loadMerged(const QStringList& names)
{
    QElapsedTimer timer;
    timer.start();
    const SourceFileLists lists;
    struct Part
    {
        std::unique_ptr<BlockFile> file;
        bool fromCamera = true;
        QString name;
    };
    std::vector<Part> parts;
    qint64 totalSize = 0;
    for (const QString& name : names) {
        // One file that cannot be read would leave a timeline with a gap
        // nobody sees: nothing is loaded.
        std::unique_ptr<BlockFile> part = openFile(name);
        if (!part)
            return;
        if (!usedCodec)
            usedCodec = part->codec();
        const Library library = detectLibrary(*part, lists.camera(), lists.board());
        if (library == Library::None) {
            unrecognised.append(name);
            continue;
        }
        if (detected == Library::None)
            detected = library;
        totalSize += part->size();
        parts.push_back({std::move(part), library == Library::Camera, name});
    }
    if (parts.empty() || isInterruptionRequested())
        return;

    // The record limit holds for the files together: the records left out
    // are the first of the merged timeline.
    qint64 lines = 0;
    for (size_t p = 0; p < parts.size() && lines <= recordLimit; ++p)
        lines += passThrough(*parts[p].file).linesUpTo(recordLimit);
    qint64 skip = 0;
    if (lines > recordLimit && !isInterruptionRequested()) {
        qint64 records = 0;
        for (const Part& part : parts)
            records += passThrough(*part.file).countRecords();
        skip = std::max<qint64>(0, records - recordLimit);
    }
    skipped = skip;
    logModel()->waitForRetiredRecords();
    if (isInterruptionRequested())
        return;

    std::vector<TimeMerge::Part> merged;
    for (const Part& part : parts)
        merged.push_back({part.file.get(), part.fromCamera});
    BatchFeed feed = modelFeed(totalSize);
    TimeMerge(*this, blockSize, blocksAhead, &peakAhead).run(merged, skip, feed);
    for (const Part& part : parts) {
        const qint64 now = part.file->currentSize();
        shrank = shrank || part.file->cutShort() || (now >= 0 && now < part.file->size());
        noteFollowStart(part.name, *part.file, part.fromCamera);
    }
    qCDebug(lcLoad).noquote()
        << QStringLiteral("loaded %1 in %2 ms").arg(names.join(QStringLiteral(", "))).arg(timer.elapsed());
}
