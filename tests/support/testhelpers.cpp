#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

QString writeLogFile(const QString& path, const QStringList& lines)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QTextStream out(&file);
    for (const QString& line : lines)
        out << line << "\r\n";
    return QFileInfo(path).absoluteFilePath();
}
