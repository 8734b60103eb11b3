/*
 * Turns a model's change signals into text entries in one list, which take() empties between the
 * steps of a test. Listening begins in the constructor, so earlier changes leave no entry.
 */
#include "modelannouncements.h"

#include <QAbstractItemModel>

ModelAnnouncements::ModelAnnouncements(QAbstractItemModel* model, QObject* parent)
    : QObject(parent)
{
    // Both ends of the range are inclusive: four rows inserted at row 1 are logged as "inserted
    // 1-4".
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                log << QStringLiteral("inserted %1-%2").arg(first).arg(last);
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                log << QStringLiteral("removed %1-%2").arg(first).arg(last);
            });
    connect(model, &QAbstractItemModel::modelReset, this,
            [this] { log << QStringLiteral("reset"); });
    connect(model, &QAbstractItemModel::layoutChanged, this,
            [this] { log << QStringLiteral("layout"); });
}

QStringList ModelAnnouncements::take()
{
    QStringList taken;
    taken.swap(log);
    return taken;
}
