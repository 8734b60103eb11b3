#include "referenceforms.h"

#include "timecode.h"

#include <QRegExp>

namespace ReferenceForms {

bool parseLine(const QString& line, LogMessage* msg)
{
    QRegExp longForm(QStringLiteral("\\[(.+)\\]\\|(.+)\\|\\{(.+)\\}<(.+):(\\d+)>(.+)"));
    QRegExp shortForm(QStringLiteral("\\[(.+)\\]\\|(.+)\\|\\{(.+)\\}(.+)"));
    bool isLong = true;
    QRegExp* rx = &longForm;
    if (longForm.indexIn(line, 0) < 0) {
        isLong = false;
        rx = &shortForm;
        if (shortForm.indexIn(line, 0) < 0)
            return false;
    }
    const QString type = rx->cap(1).trimmed();
    for (int i = 0; i < typeNames.size(); ++i) {
        if (type == typeNames.at(i)) {
            msg->type = quint8(i);
            break;
        }
    }
    msg->threadId = rx->cap(2).toInt();
    msg->timeCode = timeCodeFromText(rx->cap(3));
    if (isLong) {
        msg->sourceFile = rx->cap(4);
        msg->lineNumber = rx->cap(5).toShort();
        msg->message = rx->cap(6).trimmed();
    } else {
        msg->message = rx->cap(4).trimmed();
    }
    return true;
}

QString boardNameOf(const QString& message)
{
    QRegExp rx(QStringLiteral("board:\\s?([\\w\\-]+)"), Qt::CaseInsensitive);
    if (rx.indexIn(message) < 0)
        return QString();
    QString name = rx.cap(1);
    if (!name.isEmpty() && !name.at(name.size() - 1).isDigit())
        name.chop(1);
    return name;
}

QColor boardColorOf(const QMap<QString, QColor>& boardColors, const QString& message)
{
    for (auto it = boardColors.cbegin(); it != boardColors.cend(); ++it) {
        QRegExp rx(QStringLiteral("board:\\s?%1").arg(it.key()), Qt::CaseInsensitive);
        if (rx.indexIn(message) >= 0)
            return it.value();
    }
    return QColor();
}

}  // namespace ReferenceForms
