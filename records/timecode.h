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

// Microseconds from 2000-01-01 00:00:00 to the moment of a code for which
// isValidTimeCode holds; meaningless for other codes. Arithmetic only: it is
// worked out for every painted cell of the time-span columns.
qint64 timeCodeToMicroseconds(quint64 code);
// A signed span of time: "+0.000123" under a minute, "-1:02.500000" under an
// hour, "+1:02:03.000004" beyond (the hours are not folded into days).
QString timeSpanText(qint64 microseconds);
// timeSpanText of the time of `to` less the time of `from`; empty when either
// is no valid time code, as the span between them would mean nothing.
QString timeCodeSpanText(quint64 from, quint64 to);
