/*
 * Presents the marks of a LogModel as a read-only table without a copy of its own: the row count
 * and the cells are looked up in the model's marks and messages at each call. A table row leads
 * through recordRow to a row of the log model, where data reads the record. Signals of RecordMarks
 * tell the attached views when to read again.
 */
#include "marklistmodel.h"

#include "logmodel.h"
#include "recordmarks.h"
#include "timecode.h"

#include <QTextDocument>

MarkListModel::MarkListModel(LogModel* model, QObject* parent)
    : QAbstractTableModel(parent), logs(model)
{
    RecordMarks* marks = logs->marks();
    // The number of rows may have changed, so the whole table is reset. That also drops the views'
    // selection, which the dataChanged for moved marks leaves alone.
    connect(marks, &RecordMarks::marksChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // The same records in the same order, at other rows of the log model;
    // only the out-of-order merges change their order.
    connect(marks, &RecordMarks::marksMoved, this, [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    });
}

int MarkListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : logs->marks()->count();
}

int MarkListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Table row n is the n-th mark. A row outside the marks, such as the -1 of an invalid index, and a
// mark past the last record both give -1, for which data returns an empty value.
int MarkListModel::recordRow(int row) const
{
    const auto& marks = logs->marks()->marks();
    if (row < 0 || row >= int(marks.size()))
        return -1;
    const int record = marks[size_t(row)].row;
    return record < logs->rowCount() ? record : -1;
}

QVariant MarkListModel::data(const QModelIndex& index, int role) const
{
    const int record = recordRow(index.row());
    if (record < 0)
        return QVariant();
    // The cell's own display text serves as its tooltip, so a long message can be read in full; an
    // empty cell has none.
    if (role == Qt::ToolTipRole) {
        // As plain text, wrapped: messages and notes may hold markup.
        const QString text = data(index, Qt::DisplayRole).toString();
        return text.isEmpty() ? QVariant() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    const LogMessage& msg = logs->messages().at(record);
    switch (index.column()) {
    case TimeColumn:
        return timeCodeToText(msg.timeCode);
    case LibraryColumn:
        return msg.fromCamera ? QStringLiteral("ZelkC") : QStringLiteral("ZelkBoard");
    case TypeColumn:
        // A type without a name is shown as its number.
        return typeNames.value(msg.type, QString::number(msg.type));
    case NoteColumn:
        // recordRow has already checked this row against the list of marks.
        return logs->marks()->marks()[size_t(index.row())].note;
    case MessageColumn:
        return msg.message;
    default:
        return QVariant();
    }
}

QVariant MarkListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case TimeColumn:
        return tr("时间");
    case LibraryColumn:
        return tr("库");
    case TypeColumn:
        return tr("类型");
    case NoteColumn:
        return tr("备注");
    case MessageColumn:
        return tr("消息");
    default:
        return QVariant();
    }
}
