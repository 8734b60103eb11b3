#pragma once

#include <QColor>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

// One light colour per board name, drawn when the name is first seen, and the
// background a message's row gets from them: the colour of the first key, in
// key order, whose expression "board:\s?<key>" the message holds, searched
// case-insensitively.
//
// Used on one thread, the model's (the GUI thread). A log may name a hundred
// thousand boards: taking note of a name costs the same whatever the number
// already known (the indexes are split into many small hash tables, so that
// no growth rehashes all of them at once), the order of the keys is worked
// out only when asked for, and a clear leaves destroying what it held to a
// thread of its own.
class BoardColors
{
public:
    // A clear of this many names or more destroys them on a thread of its own.
    static constexpr int backgroundClearFrom = 4096;

    BoardColors();
    // Waits for the names of the last clear to be destroyed.
    ~BoardColors();
    BoardColors(const BoardColors&) = delete;
    BoardColors& operator=(const BoardColors&) = delete;

    // Draws the colour of a name not seen before: three qrand() numbers r1,
    // r2, r3 give red 150 + r3 % 75, green 150 + r2 % 75, blue 150 + r1 % 75.
    // An empty name, or one already known, changes nothing.
    void note(const QString& name);
    bool contains(const QString& name) const;
    int size() const { return int(state->entries.size()); }
    bool isEmpty() const { return state->entries.empty(); }

    // The background of an info row with this message, or an invalid colour.
    QColor colorOf(const QString& message) const;

    // The keys in ascending order (case-sensitive, by UTF-16 code units).
    QStringList names() const;
    // Keys and colours in key order.
    const QMap<QString, QColor>& map() const;

    // Forgets every name at once.
    void clear();
    // Until the names of the last clear are destroyed.
    void waitForRetired() const;

private:
    static constexpr int shardCount = 64;
    struct Entry
    {
        QString key;
        QColor color;
        int nextSameFold;  // the next key of the same lower-case form, or -1
    };
    using Shards = std::array<QHash<QString, int>, shardCount>;
    struct State
    {
        std::deque<Entry> entries;  // in the order the names were seen
        Shards byKey;               // key -> entry
        Shards byFolded;            // lower-case form -> its first entry
        QVector<int> keyLengths;    // the lengths the keys come in, ascending
        // Entry numbers in key order, of the entries seen up to the last
        // time the order was asked for; later ones are merged in then.
        mutable std::vector<int> order;
        mutable QMap<QString, QColor> ordered;
        mutable int orderedSize = -1;  // entries that `ordered` holds; -1: not built
    };

    static int shardOf(const QString& text);
    static int find(const Shards& shards, const QString& text);
    void sortKeys() const;

    std::unique_ptr<State> state;
    mutable std::mutex retiringLock;
    std::shared_future<void> retiring;  // under retiringLock
};
