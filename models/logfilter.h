#pragma once

#include "logmatch.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// Criteria of a LogFilterModel. Every field has a value that restricts
// nothing, so a default LogFilter admits every record.
struct LogFilter
{
    qint32 source = -1;         // 1: only ZelkC records, 0: only ZelkBoard records, -1: both
    LogMatchFlags flags = {};   // options of keyWord
    quint64 beginTime = 0;      // inclusive; the time range counts only when both ends are set
    quint64 endTime = 0;        // inclusive
    QStringList types;          // admitted type names ("info", "warning", "error")
    QString keyWord;            // the message must contain it
    LogMatchFlags excludeFlags = {};  // options of excludeWord
    QString excludeWord;        // the message must not contain it
    QList<int> threadIds;       // admitted thread numbers
    QStringList devices;        // admitted board names
    // Records shown around each admitted one: this many before and after it
    // in the log, 0 to maxContext.
    int context = 0;
    static constexpr int maxContext = 50;
};

Q_DECLARE_METATYPE(LogFilter)
