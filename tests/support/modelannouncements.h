#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QAbstractItemModel;

// Records what a model announces, one entry per signal, in order:
// "inserted 1-4", "removed 0-2", "reset", "layout", plus any further signals
// named with note(). Compare the whole list: a count of signals misses a
// wrong range.
class ModelAnnouncements : public QObject
{
public:
    explicit ModelAnnouncements(QAbstractItemModel* model, QObject* parent = nullptr);

    // Also records `name` whenever sender emits signal (a signal without
    // arguments, or whose arguments do not matter).
    template <typename Sender, typename Signal>
    void note(Sender* sender, Signal signal, const QString& name)
    {
        connect(sender, signal, this, [this, name] { log << name; });
    }

    // Returns the entries so far and starts a new list.
    QStringList take();

    QStringList log;
};
