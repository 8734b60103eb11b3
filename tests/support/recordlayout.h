#pragma once

#include "logmessage.h"

#include <QString>
#include <QVector>

class QAbstractItemModel;

// Records written as a short layout: each name is "c" (ZelkC) or "b"
// (ZelkBoard), then "i", "w" or "e" for the type, then anything, e.g. "cw3".
// The name is also the message. Names are separated by spaces and get rising
// time codes, later than those of every earlier call.
QVector<LogMessage> recordsFromLayout(const QString& layout);

// count info records of one library named "ci0", "ci1", … or "bi0", ….
QVector<LogMessage> manyRecords(bool camera, int count);

// The message column of every row of the model, in row order, separated by spaces.
QString shownMessages(const QAbstractItemModel* model);
