#pragma once

#include "logmessage.h"

#include <QByteArray>

#include <memory>

class QTextCodec;
class QTextEncoder;

// Writes records in the log line form straight into a byte buffer, in an 8-bit
// encoding: the bytes of formatLogLine(msg) converted by the codec, without the
// line ever being built as a string. ASCII text is narrowed in place; only text
// beyond ASCII goes through the codec. Keeps encoder state, so each thread
// needs its own object.
class LogLineWriter
{
public:
    // codec: the target encoding; the system's locale encoding when null.
    explicit LogLineWriter(QTextCodec* codec = nullptr);
    ~LogLineWriter();
    LogLineWriter(const LogLineWriter&) = delete;
    LogLineWriter& operator=(const LogLineWriter&) = delete;

    // Appends the line of msg, "\r\n" included, to out.
    void append(const LogMessage& msg, QByteArray& out);

private:
    char* putText(QByteArray& out, char* p, const QString& text, int boundAfter);

    QTextCodec* codec;
    std::unique_ptr<QTextEncoder> encoder;
    // Whether the codec writes every ASCII character as its own byte; if not,
    // every line goes the slow way.
    bool asciiIdentity = false;
    // "[" + type name padded to 8 + "]|" for every type code, converted.
    QByteArray typeHeads[256];
    int longestTypeHead = 0;
};
