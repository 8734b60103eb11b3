#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

// One log record of either device library. Kept small: the model holds up to
// 1.8 million of them, and repeated source-file names share one string.
struct LogMessage
{
    bool fromCamera = true;  // true: ZelkC (camera), false: ZelkBoard (frame grabber)
    quint8 type = 0;         // index into typeNames
    qint16 lineNumber = -1;  // -1: the line had no file part
    qint32 threadId = -1;
    quint64 timeCode = 0;
    QString sourceFile;
    QString message;
};

Q_DECLARE_TYPEINFO(LogMessage, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(LogMessage)
Q_DECLARE_METATYPE(QVector<LogMessage>)

// The type codes of LogMessage::type.
enum LogType : quint8 { InfoType = 0, WarningType = 1, ErrorType = 2 };

// "info", "warning", "error", indexed by LogMessage::type.
extern const QStringList typeNames;
// Headers of the six visible table columns.
extern const QStringList columnNames;

// Registers the record types for queued connections; safe to call repeatedly.
void registerLogMessageTypes();
