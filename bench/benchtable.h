#pragma once

#include <QString>
#include <QVector>

// The benchmark's one table: each row a figure, optionally with its ratio to
// an earlier row of the same run. Rows are printed as they are added.
class BenchTable
{
public:
    // Returns the row's index, to compare later rows with.
    int add(const QString& name, double value, const QString& unit, int compareTo = -1,
            const QString& target = QString());
    void printHeader() const;
    double valueOf(int row) const { return rows.value(row).value; }

private:
    struct Row
    {
        QString name;
        double value;
        QString unit;
    };
    QVector<Row> rows;
};
