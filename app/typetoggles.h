#pragma once

#include <QObject>
#include <QStringList>

class LogModel;
class QAction;

// The type actions of the tool bar (info, warning, error): which types the
// central tables show, and the count of each type in the whole model.
class TypeToggles : public QObject
{
    Q_OBJECT

public:
    // The three actions, in the order of the type codes.
    TypeToggles(QObject* parent, LogModel* model, QAction* info, QAction* warning, QAction* error);

    // The names of the checked types (typeNames), in type order.
    QStringList checkedNames() const;
    // The checked types as a mask, a bit per type code.
    unsigned checkedMask() const;
    // "info(%1)", "warning(%1)", "error(%1)" with the model's counts.
    void showCounts();

private:
    LogModel* const model;
    QAction* toggles[3];
};
