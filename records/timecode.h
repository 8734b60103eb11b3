#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

// A time code is the 18 digits of a record's time stamp (yy/MM/dd hh:mm:ss.zzzzzz)
// read as one unsigned number, so numeric order is time order.

// Every decimal digit of the text, in order; other characters are skipped.
// Wraps on overflow.
quint64 timeCodeFromText(QStringView text);
quint64 timeCodeFromDateTime(const QDateTime& dt);
QString timeCodeToText(quint64 code);
// Invalid when the code is no valid date-time (code 0, for instance).
QDateTime timeCodeToDateTime(quint64 code);
