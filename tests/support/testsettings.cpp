/*
 * Redirects per-user storage for the whole process, then seeds the store. Construct the object
 * before anything opens the settings, as QSettings objects that already exist keep their old path.
 */
#include "testsettings.h"

#include "appsettings.h"

#include <QFile>
#include <QSettings>
#include <QTest>

TestSettings::TestSettings()
{
    // The path is kept per format, so both are redirected.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    // The data location too (session journals, archives, presets): a window
    // made by a test keeps its journal there.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    disableStartupConnections();
}

void TestSettings::reset()
{
    clearAll();
    disableStartupConnections();
}

void TestSettings::clearAll()
{
    openAppSettings()->clear();
}

void TestSettings::disableStartupConnections()
{
    const auto settings = openAppSettings();
    settings->setValue(QStringLiteral("ZelkC"), 0);
    settings->setValue(QStringLiteral("ZelkBoard"), 0);
}

namespace {

// A message handler is a plain function that can hold no state, hence the global.
QtMessageHandler previousHandler = nullptr;

void unmatchedSlotHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    // QFAIL records the failure and returns from this handler alone; the test function runs on,
    // and the warning is not passed to the previous handler.
    if (type == QtWarningMsg && msg.contains(QLatin1String("No matching signal")))
        QFAIL(qPrintable(msg));
    if (previousHandler)
        previousHandler(type, context, msg);
}

}  // namespace

void failOnUnmatchedSlots()
{
    previousHandler = qInstallMessageHandler(unmatchedSlotHandler);
}
