/*
 * Reads the check states of three actions as a name list or a bit mask, and writes the model's
 * counts into their texts. The type code is the index into the actions and the counts, so the
 * codes must run from 0 to 2.
 */
#include "typetoggles.h"

#include "logmessage.h"
#include "logmodel.h"

#include <QAction>

TypeToggles::TypeToggles(QObject* parent, LogModel* model, QAction* info, QAction* warning,
                         QAction* error)
    : QObject(parent), model(model), toggles{info, warning, error}
{
}

QStringList TypeToggles::checkedNames() const
{
    QStringList names;
    for (int type = InfoType; type <= ErrorType; ++type) {
        if (toggles[type]->isChecked())
            names << typeNames.at(type);
    }
    return names;
}

unsigned TypeToggles::checkedMask() const
{
    unsigned mask = 0;
    // Codes 0 and 2 checked give 1 | 4 = 5.
    for (int type = InfoType; type <= ErrorType; ++type) {
        if (toggles[type]->isChecked())
            mask |= 1u << type;
    }
    return mask;
}

void TypeToggles::showCounts()
{
    qint64 counts[3] = {};
    model->typeCounts(counts[InfoType], counts[WarningType], counts[ErrorType]);
    for (int type = InfoType; type <= ErrorType; ++type)
        toggles[type]->setText(QStringLiteral("%1(%2)").arg(typeNames.at(type)).arg(counts[type]));
}
