#pragma once

#include "logmatch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaType>
#include <QList>
#include <QString>
#include <QStringList>

class QJsonObject;

// The choices of the filter dialog kept under a name, as a small JSON file.
// The time range is kept as chosen: no range, a span before the latest
// record (worked out again whenever the preset is applied), or fixed times.
// Reading is all or nothing: a file that is not a preset of this version
// with every field of the right type and a keyword that compiles is refused
// whole, with the reason.
class FilterPreset
{
    Q_DECLARE_TR_FUNCTIONS(FilterPreset)

public:
    // The filter dialog's range choices, in the order of its list.
    enum class TimeRange {
        Any,
        LastHour,
        Last12Hours,
        Last24Hours,
        Last7Days,
        Custom,
    };
    // A keyword with its options.
    struct Word
    {
        QString text;
        LogMatchFlags flags;
        bool operator==(const Word& other) const
        {
            return text == other.text && flags == other.flags;
        }
    };

    static constexpr int version = 1;
    // The extension of a preset file, with its dot.
    static QString suffix() { return QStringLiteral(".json"); }

    TimeRange timeRange = TimeRange::Any;
    // With TimeRange::Custom only: local times, to the millisecond.
    QDateTime begin;
    QDateTime end;
    // The ticked types by name ("info", "warning", "error").
    QStringList types;
    Word keyWord;
    Word excludeWord;
    // Records shown around each admitted one (0 to LogFilter::maxContext).
    int context = 0;
    // The ticked thread numbers and boards; empty: all of them.
    QList<int> threadIds;
    QStringList devices;

    bool operator==(const FilterPreset& other) const;

    QByteArray toJson() const;
    // Fills preset from the text of a preset file; on false preset is
    // untouched and errorStr says why the text was refused.
    static bool fromJson(const QByteArray& json, FilterPreset* preset, QString& errorStr);

    // The folder of the user's presets (made on demand by save).
    static QString folder();
    // The preset files there (absolute paths), in the order of their names.
    static QStringList files();
    // The file of the named preset in the folder: the name with every
    // character a file name may not hold replaced, so it cannot leave the folder.
    static QString fileOf(const QString& name);
    // The name a file name stands for (the base name, without the suffix).
    static QString nameOf(const QString& fileName);

    // Reads a preset file; on false errorStr names the file and the reason.
    static bool load(const QString& fileName, FilterPreset* preset, QString& errorStr);
    // Writes the preset into the file whole (or not at all), making its folder.
    bool save(const QString& fileName, QString& errorStr) const;

private:
    static bool readWord(const QJsonObject& object, const QString& key, Word* word,
                         QString& errorStr);
};

Q_DECLARE_METATYPE(FilterPreset)
