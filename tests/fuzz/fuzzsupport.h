#pragma once

#include "logmessage.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What the fuzz targets share: a fixed setting (Qt application object, UTF-8
// as the locale's encoding, UTC) so that a finding replays the same anywhere,
// and the one way a difference is reported: a description on stderr, then
// abort(), which libFuzzer records as a crash with its input.

// Call from LLVMFuzzerInitialize. Drops Qt's debug and info messages (the
// loader writes one per file); warnings still reach stderr.
void fuzzSetUp();

// Every field of a record, fromCamera included.
bool sameRecord(const LogMessage& a, const LogMessage& b);
QString describe(const LogMessage& msg);
// Bytes as C string escapes, for a report.
QByteArray escaped(const QByteArray& bytes);
QByteArray escaped(const QString& text);

[[noreturn]] void mismatch(const char* what, const QString& details);

// Reads the leading bytes of a fuzz input as settings.
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : data(data), size(size) {}
    // The next byte, or 0 once the input is used up.
    uint8_t byte();
    // What is left.
    QByteArray rest() const;

private:
    const uint8_t* data;
    size_t size;
};
