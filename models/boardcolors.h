#pragma once

#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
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
// already known (the indexes are split into many small tables, so that no
// growth rehashes all of them at once), the order of the keys is worked out
// only when asked for, and a clear leaves destroying what it held to a
// thread of its own. A loader works out a new name's lower-case form and
// hash codes on its own thread (prepare), so that the model's thread only
// looks it up and files it.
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

    // A name with its lower-case form and the hash codes of both; any thread.
    struct Name
    {
        QString key;
        QString folded;
        uint keyHash = 0;
        uint foldedHash = 0;
    };
    static Name prepare(const QString& name);

    // Draws the colour of a name not seen before: three qrand() numbers r1,
    // r2, r3 give red 150 + r3 % 75, green 150 + r2 % 75, blue 150 + r1 % 75.
    // An empty name, or one already known, changes nothing.
    void note(const QString& name);
    // The same for a name from prepare().
    void note(const Name& name);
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
        QString folded;    // key with each UTF-16 unit lower-cased; shares key's data when equal
        QColor color;
        int nextSameFold;  // the next key of the same lower-case form, or -1
    };
    using Entries = std::deque<Entry>;
    // One of the small tables: open addressing over a text's hash code and
    // its entry number, at most half full. What it indexes (the key or the
    // lower-case form) is the caller's choice of `text` in its look-ups.
    class Shard
    {
    public:
        // The entry whose text (Entry::*field) equals text, or -1.
        int find(QStringView text, uint hash, const Entries& entries, QString Entry::*field) const;
        // Files entry under hash; the caller made sure it is not there yet.
        void insert(uint hash, int entry);

    private:
        struct Slot
        {
            uint hash;
            int entry;  // -1: free
        };
        void grow();
        std::vector<Slot> cells;  // a power of two of them, or none
        int used = 0;
    };
    using Shards = std::array<Shard, shardCount>;
    struct State
    {
        Entries entries;            // in the order the names were seen
        Shards byKey;               // key -> entry
        Shards byFolded;            // lower-case form -> its first entry
        QVector<int> keyLengths;    // the lengths the keys come in, ascending
        // Entry numbers in key order, of the entries seen up to the last
        // time the order was asked for; later ones are merged in then.
        mutable std::vector<int> order;
        mutable QMap<QString, QColor> ordered;
        mutable int orderedSize = -1;  // entries that `ordered` holds; -1: not built
    };

    static uint hashOf(QStringView text);
    static int shardOf(uint hash);
    void add(const Name& name);
    void sortKeys() const;

    std::unique_ptr<State> state;
    mutable std::mutex retiringLock;
    std::shared_future<void> retiring;  // under retiringLock
};
