#pragma once

#include <QSettings>
#include <memory>

// The one per-user settings store of the viewer. On Windows it is the registry
// key HKEY_CURRENT_USER\Software\LogViewer; elsewhere the native per-user store
// of the organisation "LogViewer" (~/.config/LogViewer.conf on Linux), which is
// what that key maps to. Tests redirect it with QSettings::setPath.
std::unique_ptr<QSettings> openAppSettings();
