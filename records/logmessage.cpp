#include "logmessage.h"

const QStringList typeNames = {QStringLiteral("info"), QStringLiteral("warning"),
                               QStringLiteral("error")};

const QStringList columnNames = {
    QString::fromUtf8("类型"), QString::fromUtf8("线程号"), QString::fromUtf8("时间"),
    QString::fromUtf8("消息"), QString::fromUtf8("源文件"), QString::fromUtf8("行号")};

void registerLogMessageTypes()
{
    qRegisterMetaType<LogMessage>("LogMessage");
    qRegisterMetaType<QVector<LogMessage>>("QVector<LogMessage>");
}
