#pragma once

#include "logmessage.h"

// Base of the record producers (file loader, UDP receivers): gives them the
// line reader as their own operation. Holds no state; safe on any thread.
class LogProvider
{
public:
    // Reads one line of the log line form into msg. Returns false and leaves msg
    // untouched when the line has neither the long nor the short form.
    // Never touches msg->fromCamera.
    bool parseLine(const QString& line, LogMessage* msg) const;
};

// One line of the log line form, ending in "\r\n"; reads back to the same fields.
QString formatLogLine(const LogMessage& msg);

// The board name a message carries ("board:" name), or an empty string.
QString boardNameOf(const QString& message);
// The same without a copy: the name's first character in message and its
// *length, or -1 where boardNameOf gives an empty string.
int boardNameAt(const QString& message, int* length);
// The same for a message of plain ASCII, given as its bytes (the positions
// are those of its characters): no string needs to exist yet.
int boardNameAtAscii(const char* message, int size, int* length);
