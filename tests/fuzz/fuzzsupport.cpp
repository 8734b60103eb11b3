/*
 * Gives fuzz targets a repeatable process setting, compares and prints log records, and turns a
 * difference into an abort. After fuzzSetUp(), a target can take settings from its input through
 * FuzzInput. When a check fails, it passes text built with describe() or escaped() to mismatch(),
 * which never returns.
 */
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QTextCodec>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

void fuzzSetUp()
{
    // tzset() takes up the TZ value just stored, so the order of these two lines matters.
    qputenv("TZ", "UTC");
    tzset();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
    // QCoreApplication keeps using argc and argv for its whole life, so they are static like the
    // object itself.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    registerLogMessageTypes();
}

bool sameRecord(const LogMessage& a, const LogMessage& b)
{
    return a.fromCamera == b.fromCamera && a.type == b.type && a.lineNumber == b.lineNumber &&
           a.threadId == b.threadId && a.timeCode == b.timeCode && a.sourceFile == b.sourceFile &&
           a.message == b.message;
}

QString describe(const LogMessage& m)
{
    return QStringLiteral("type %1 thread %2 time %3 file \"%4\" line %5 camera %6 message \"%7\"")
        .arg(m.type)
        .arg(m.threadId)
        .arg(m.timeCode)
        .arg(QString::fromLatin1(escaped(m.sourceFile)))
        .arg(m.lineNumber)
        .arg(m.fromCamera)
        .arg(QString::fromLatin1(escaped(m.message)));
}

QByteArray escaped(const QByteArray& bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        // Quotes and backslashes are escaped too, which keeps the report unambiguous: a quote
        // becomes \x22, a newline \x0a.
        if (u >= 0x20 && u < 0x7f && c != '\\' && c != '"')
            out += c;
        else
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    return out;
}

QByteArray escaped(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x20 && u < 0x7f && u != '\\' && u != '"')
            out += char(u);
        else
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
    }
    return out;
}

void mismatch(const char* what, const QString& details)
{
    std::fprintf(stderr, "\n=== MISMATCH: %s\n%s\n", what, details.toUtf8().constData());
    // abort() need not flush stdio buffers, so the report is pushed out first.
    std::fflush(stderr);
    std::abort();
}

uint8_t FuzzInput::byte()
{
    if (size == 0)
        return 0;
    --size;
    return *data++;
}

QByteArray FuzzInput::rest() const
{
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}
