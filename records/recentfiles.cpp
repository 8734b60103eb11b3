/*
 * Keeps a list of file paths in the settings store and holds no copy of it between calls. add()
 * and remove() share one path: files() reads and filters what is stored, removeEntry() takes out
 * the entry in question, and store() writes the whole list back.
 */
#include "recentfiles.h"

#include "appsettings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString recentFilesKey = QStringLiteral("RecentFiles");

// Windows file names ignore letter case; elsewhere two spellings are two files.
constexpr Qt::CaseSensitivity pathCase =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

bool sameEntry(const QString& a, const QString& b)
{
    return a.compare(b, pathCase) == 0;
}

void removeEntry(QStringList& files, const QString& entry)
{
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&entry](const QString& file) { return sameEntry(file, entry); }),
                files.end());
}

}  // namespace

QString RecentFiles::entryFor(const QString& fileName)
{
    if (fileName.isEmpty())
        return QString();
    // Relative names resolve against the current directory; the cleaning works on the text alone,
    // so a deleted file still matches its entry.
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

QStringList RecentFiles::files()
{
    const QStringList stored = openAppSettings()->value(recentFilesKey).toStringList();
    QStringList files;
    for (const QString& file : stored) {
        if (files.size() == limit)
            break;
        const bool repeated =
            std::any_of(files.cbegin(), files.cend(),
                        [&file](const QString& kept) { return sameEntry(kept, file); });
        if (!file.isEmpty() && !repeated)
            files.append(file);
    }
    return files;
}

void RecentFiles::add(const QString& fileName)
{
    const QString entry = entryFor(fileName);
    if (entry.isEmpty())
        return;
    QStringList list = files();
    removeEntry(list, entry);
    list.prepend(entry);
    // files() gives at most limit entries, so at most one is surplus here: with 10 kept and a new
    // file, the oldest goes.
    while (list.size() > limit)
        list.removeLast();
    store(list);
}

void RecentFiles::remove(const QString& fileName)
{
    QStringList list = files();
    // An empty name gives an empty entry, which matches nothing, as files() leaves empty ones out.
    removeEntry(list, entryFor(fileName));
    store(list);
}

void RecentFiles::clear()
{
    openAppSettings()->remove(recentFilesKey);
}

void RecentFiles::store(const QStringList& files)
{
    const auto settings = openAppSettings();
    if (files.isEmpty())
        settings->remove(recentFilesKey);
    else
        settings->setValue(recentFilesKey, files);
}
