/*
 * Compares a name with a short list at first; the seventeenth distinct name moves the list into a
 * hash table, which then serves until clear().
 */
#include "notednames.h"

#include <QHash>

#include <algorithm>
#include <utility>

const QString* NotedNames::add(QStringView name, uint hash)
{
    if (table.empty()) {
        for (const QString& known : few) {
            if (known == name)
                return nullptr;
        }
        if (few.size() < maxFew) {
            few.append(name.toString());
            return &few.last();
        }
        grow();
        // The list keeps no hashes, so they are worked out here; the hash given to add() must
        // equal qHash of the name.
        for (QString& known : few)
            put(qHash(known), std::move(known));
        few.clear();
    }
    const size_t mask = table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = table[i];
        // Names are never removed singly, so a free slot proves this one absent.
        if (slot.name.isNull())
            break;
        if (slot.hash == hash && slot.name == name)
            return nullptr;
    }
    // With 32 of 64 used, 66 > 64 doubles the table first: probing needs a free slot to end.
    if (2 * (used + 1) > table.size())
        grow();
    return &put(hash, name.toString());
}

void NotedNames::clear()
{
    few.clear();
    table.clear();
    used = 0;
}

const QString& NotedNames::put(uint hash, QString&& name)
{
    const size_t mask = table.size() - 1;
    size_t i = hash & mask;
    while (!table[i].name.isNull())
        i = (i + 1) & mask;
    table[i] = {hash, std::move(name)};
    ++used;
    return table[i].name;
}

void NotedNames::grow()
{
    std::vector<Slot> old(std::max<size_t>(64, 2 * table.size()));
    old.swap(table);
    used = 0;
    for (Slot& slot : old) {
        if (!slot.name.isNull())
            put(slot.hash, std::move(slot.name));
    }
}
