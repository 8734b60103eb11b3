#pragma once

#include <QStringList>

// The source-file names each device library writes into the file part of its
// log lines, exactly as written (interface folder and backslash included).
// They come from the compiled-in resource :/sources/sourcefiles.json, so the
// viewer, logtool and the benchmark agree on them.
class SourceFileLists
{
public:
    // Reads the resource; both lists stay empty if it is missing or malformed.
    SourceFileLists();

    const QStringList& camera() const { return cameraFiles; }
    const QStringList& board() const { return boardFiles; }
    const QStringList& of(bool fromCamera) const { return fromCamera ? cameraFiles : boardFiles; }

private:
    QStringList cameraFiles;
    QStringList boardFiles;
};
