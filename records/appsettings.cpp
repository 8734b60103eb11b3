/*
 * Opens the viewer's settings through Qt, handing the caller sole ownership of a new QSettings
 * object on each call.
 */
#include "appsettings.h"

std::unique_ptr<QSettings> openAppSettings()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\LogViewer"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("LogViewer"));
#endif
}
