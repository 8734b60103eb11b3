/*
 * Builds the window title from live libraries first, then from open files, whose names are used
 * only when no library is connected.
 */
#include "windowtitle.h"

#include "loglibrary.h"

#include <QFileInfo>

QString WindowTitle::of(bool cameraConnected, bool boardConnected, const QStringList& files)
{
    const QString application = QStringLiteral("ZelkLogViewer");
    QStringList live;
    if (cameraConnected)
        live << LogLibrary::nameOf(true);
    if (boardConnected)
        live << LogLibrary::nameOf(false);
    QString where;
    if (!live.isEmpty())
        where = tr("%1 实时日志").arg(live.join(QStringLiteral(" + ")));
    else if (!files.isEmpty()) {
        QStringList names;
        for (const QString& file : files)
            names.append(QFileInfo(file).fileName());
        where = names.join(QStringLiteral(" + "));
    }
    // Both values go in with one arg() call, so a "%2" inside a file name isn't replaced.
    return where.isEmpty() ? application : tr("%1 — %2").arg(where, application);
}
