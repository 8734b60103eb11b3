#pragma once

#include <QAbstractTableModel>

class LogModel;

// The marks of the log model as a table, one row per mark in the order of
// the records (time order): time, library, type, note and message. Follows
// the marks as they are put on, taken off, given notes and moved.
class MarkListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { TimeColumn, LibraryColumn, TypeColumn, NoteColumn, MessageColumn, ColumnCount };

    MarkListModel(LogModel* model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The log model's row of the record marked in row, -1 for none.
    int recordRow(int row) const;

private:
    LogModel* const logs;
};
