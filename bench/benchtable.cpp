/*
 * Formats benchmark figures as aligned columns on stdout and stores their values, so that a later
 * row can be divided by an earlier one.
 */
#include "benchtable.h"

#include <cstdio>

void BenchTable::printHeader() const
{
    std::printf("%-62s %14s %-6s %10s  %s\n", "figure", "value", "unit", "ratio", "compared with / target");
    std::printf("%s\n", QByteArray(120, '-').constData());
    std::fflush(stdout);
}

int BenchTable::add(const QString& name, double value, const QString& unit, int compareTo,
                    const QString& target)
{
    rows.append({name, value, unit});
    QString ratio;
    QString note;
    // The new row is already stored, so size() - 1 keeps it from being compared with itself. A
    // negative index or a zero value leaves the ratio blank; index 2 is noted as "row 3", the
    // number printed before that row.
    if (compareTo >= 0 && compareTo < rows.size() - 1 && rows.at(compareTo).value != 0) {
        ratio = QString::number(value / rows.at(compareTo).value, 'f', 2) + QLatin1Char('x');
        note = QStringLiteral("row %1").arg(compareTo + 1);
    }
    if (!target.isEmpty())
        note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("target ") + target;
    std::printf("%2d %-59s %14.2f %-6s %10s  %s\n", rows.size(), name.toUtf8().constData(), value,
                unit.toUtf8().constData(), ratio.toUtf8().constData(), note.toUtf8().constData());
    std::fflush(stdout);
    return rows.size() - 1;
}
