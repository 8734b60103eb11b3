/*
 * Holds the name tables that parsing and formatting share, and makes the record types known to
 * Qt's meta-type system at run time.
 */
#include "logmessage.h"

// Order is the type code: parseLine stores the matching index, so "error" gives 2, which must
// equal ErrorType.
const QStringList typeNames = {QStringLiteral("info"), QStringLiteral("warning"),
                               QStringLiteral("error")};

// The Chinese source texts; the model's header shows their translation.
const QStringList columnNames = {QString::fromUtf8(QT_TRANSLATE_NOOP("LogModel", "类型")),
                                 QString::fromUtf8(QT_TRANSLATE_NOOP("LogModel", "线程号")),
                                 QString::fromUtf8(QT_TRANSLATE_NOOP("LogModel", "时间")),
                                 QString::fromUtf8(QT_TRANSLATE_NOOP("LogModel", "消息")),
                                 QString::fromUtf8(QT_TRANSLATE_NOOP("LogModel", "源文件")),
                                 QString::fromUtf8(QT_TRANSLATE_NOOP("LogModel", "行号"))};

void registerLogMessageTypes()
{
    qRegisterMetaType<LogMessage>("LogMessage");
    // Queued connections look argument types up by name, so the vector needs its own entry besides
    // LogMessage.
    qRegisterMetaType<QVector<LogMessage>>("QVector<LogMessage>");
}
