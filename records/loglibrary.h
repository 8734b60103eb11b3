#pragma once

#include <QString>

// One of the two device libraries whose records the viewer shows, picked by a
// record's fromCamera flag: its name (shown, and the settings key of its
// connection), the loopback UDP port its records arrive on, and the suffix of
// its file when records are written as one file per library.
struct LogLibrary
{
    bool fromCamera;
    const char* name;
    quint16 port;
    const char* fileSuffix;

    static constexpr const LogLibrary& of(bool fromCamera);
    static QString nameOf(bool fromCamera) { return QLatin1String(of(fromCamera).name); }
    static QString fileSuffixOf(bool fromCamera) { return QLatin1String(of(fromCamera).fileSuffix); }
};

// The camera library first, the frame grabber's second.
inline constexpr LogLibrary logLibraries[2] = {
    {true, "ZelkC", 37878, "-Camera.txt"},
    {false, "ZelkBoard", 37877, "-Grabber.txt"},
};

constexpr const LogLibrary& LogLibrary::of(bool fromCamera)
{
    return logLibraries[fromCamera ? 0 : 1];
}
