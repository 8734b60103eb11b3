#pragma once

#include <QStringList>

// The log files opened last, newest first and at most `limit`, kept in the
// settings store under "RecentFiles" so that every run of the viewer shares
// them. Entries are absolute paths; a file opened again moves to the front.
class RecentFiles
{
public:
    static constexpr int limit = 10;

    // The stored list, read anew each time: another running viewer may have
    // changed it. Empty, repeated and surplus entries are left out.
    static QStringList files();
    static void add(const QString& fileName);
    static void remove(const QString& fileName);
    static void clear();

    // The form in which the list holds fileName: absolute and cleaned.
    static QString entryFor(const QString& fileName);

private:
    static void store(const QStringList& files);
};
