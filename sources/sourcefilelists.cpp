#include "sourcefilelists.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The resource lives in a static library: nothing would pull its object file
// into an executable unless this code refers to it.
static void initSourceFilesResource()
{
    Q_INIT_RESOURCE(sourcefiles);
}

namespace {

QStringList stringsOf(const QJsonValue& value)
{
    QStringList list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& entry : array) {
        if (entry.isString())
            list.append(entry.toString());
    }
    return list;
}

}  // namespace

SourceFileLists::SourceFileLists()
{
    initSourceFilesResource();
    QFile file(QStringLiteral(":/sources/sourcefiles.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("source-file lists: %s", qPrintable(file.errorString()));
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        qWarning("source-file lists: %s", qPrintable(error.errorString()));
        return;
    }
    const QJsonObject root = doc.object();
    cameraFiles = stringsOf(root.value(QStringLiteral("camera")));
    boardFiles = stringsOf(root.value(QStringLiteral("board")));
}
