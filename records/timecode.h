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
// Whether the code is a real moment of the years 2000 to 2099: month 1 to 12,
// a day the month has, hours 0 to 23, minutes and seconds 0 to 59. Codes of
// more than 18 digits (a wrapped time field) are not.
bool isValidTimeCode(quint64 code);
