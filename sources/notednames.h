#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <vector>

// Board names noted once each: by a thread of the parallel pass for the
// blocks it parses, and by the feed for the names a load has handed over.
// A handful are compared one by one; past that they are found in an
// open-addressed table by their qHash, which the parse works out once for
// both, so that a log naming thousands of boards costs a look-up per
// record, not a copy of its name.
class NotedNames
{
public:
    // Notes `name`, whose qHash is `hash`, if it was not noted yet, and
    // returns the copy noted (valid until the next add() or clear()); null
    // for a name noted before.
    const QString* add(QStringView name, uint hash);
    void clear();

private:
    struct Slot
    {
        uint hash = 0;
        QString name;  // null: free
    };

    const QString& put(uint hash, QString&& name);
    // Twice the table (at first 64), the names moved over.
    void grow();

    static constexpr int maxFew = 16;
    QVarLengthArray<QString, maxFew> few;
    std::vector<Slot> table;  // a power of two of them, at most half used
    size_t used = 0;
};
