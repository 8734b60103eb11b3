#pragma once

#include "linedecoder.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

class BlockFile;
class QFile;
class QTextCodec;
class RecordSink;

// One log file read on as it grows, from where its load ended: each round
// reads the lines appended since the last one. A last line without its line
// end waits for it. A file cut below what was read, or a path that names
// another file now (rotation), is read again from its start; a file whose
// path stays gone for a while is given up. Used on one thread only.
class FollowedFile
{
public:
    // Where a load left a file, for the follower to go on from.
    struct Start
    {
        QString name;
        // The load read the bytes before this offset: whole lines only.
        qint64 offset = 0;
        // The encoding the lines are decoded in (LineDecoder::setCodec):
        // null for UTF-8.
        QTextCodec* lineCodec = nullptr;
        int maxLineBytes = LineDecoder::maxLineBytes;
        bool fromCamera = true;
        // The file the load read, open on a handle of its own: lines written
        // to it after a rotation are still read from it.
        std::shared_ptr<QFile> device;
    };

    // What a round found besides the appended lines.
    enum class Change
    {
        None,
        Truncated, // the file was cut and is read from its start
        Replaced,  // the path names a new file, read from its start
        Vanished,  // the path has been gone for vanishGraceMs: no longer followed
    };

    // A path missing for this long is taken as gone, not as in the middle of
    // a rotation (renamed, then created again).
    static constexpr int vanishGraceMs = 1000;

    explicit FollowedFile(const Start& start);
    ~FollowedFile();
    FollowedFile(const FollowedFile&) = delete;
    FollowedFile& operator=(const FollowedFile&) = delete;

    QString name() const { return path; }
    // Reads the whole lines appended since the last round into sink (each
    // record with the file's fromCamera and its board name), then looks
    // whether the path still names the same file. Does not finish the sink.
    Change readAppended(RecordSink& sink);
    // The path is missing, but not yet for vanishGraceMs.
    bool isMissing() const { return missingSince >= 0; }
    // Where the next round goes on reading.
    qint64 offset() const { return readTo; }

    // For a load that a follower takes on: the end of the last line end of
    // `file` within its size, so that a last line still being written waits
    // for the follower. Only for files read in blocks (not needsTextStream).
    static qint64 wholeLinesEnd(const BlockFile& file);

private:
    // Reads and parses the lines between readTo and the device's end.
    void readLines(RecordSink& sink);
    // Back to the start of the device's text, behind a byte-order mark.
    void restart();

    QString path;
    std::shared_ptr<QFile> device;
    QTextCodec* const lineCodec;
    const int maxLineBytes;
    const bool fromCamera;
    LineDecoder decoder;
    QByteArray buffer;
    qint64 readTo = 0;
    // A line longer than maxLineBytes is being passed over up to its line end.
    bool skippingLongLine = false;
    // Milliseconds since the epoch when the path was first found missing; -1: it is there.
    qint64 missingSince = -1;
};
