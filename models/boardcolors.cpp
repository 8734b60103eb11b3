#include "boardcolors.h"

#include <QRandomGenerator>
#include <QRegExp>
#include <QVarLengthArray>

#include <algorithm>
#include <bitset>

namespace {

// Positions just behind each "board:" (and one white-space character after it)
// in a message, where a board key may start.
QVarLengthArray<int, 4> boardKeyStarts(const QString& message)
{
    QVarLengthArray<int, 4> starts;
    const QChar* s = message.constData();
    const int len = message.size();
    for (int colon = 5; colon < len; ++colon) {
        if (s[colon].unicode() != ':')
            continue;
        static const char word[] = "board";
        bool found = true;
        for (int i = 0; i < 5 && found; ++i)
            found = s[colon - 5 + i].toLower().unicode() == ushort(word[i]);
        if (!found)
            continue;
        int start = colon + 1;
        if (start < len && s[start].isSpace())
            ++start;
        starts.append(start);
    }
    return starts;
}

// A character whose case forms are no plain pair: a dotted or dotless i,
// the long s, the Kelvin sign, a title-case letter, a letter whose full
// mapping takes two characters, half of a surrogate pair. The background's
// case-insensitive expression search narrows its candidates by the
// pattern's text in lower case and by case folding; with such characters
// that narrowing drops matches that its own character rule accepts, so only
// the expression itself tells. Letters in plain pairs and characters
// without case read the same either way.
bool irregularCaseOf(QChar c)
{
    if (c.unicode() < 0x80)
        return false;
    if (c.isSurrogate())
        return true;
    const QChar lower = c.toLower();
    const QChar upper = c.toUpper();
    const QChar folded = c.toCaseFolded();
    // The full mappings first: the dotted capital I is its own simple lower
    // case, but lower-cases to two characters in a string.
    const QString text(c);
    if (text.toLower() != QString(lower) || text.toUpper() != QString(upper))
        return true;
    if (lower == c && upper == c && folded == c)
        return false;
    if (c != lower && c != upper)
        return true;
    return lower.toUpper() != upper || upper.toLower() != lower || folded != lower;
}

// Asked for every character of a row's message on every paint: one table
// for all of them, made on first use.
bool irregularCase(QChar c)
{
    static const std::bitset<0x10000> table = [] {
        std::bitset<0x10000> bits;
        for (uint u = 0x80; u < 0x10000; ++u)
            bits[u] = irregularCaseOf(QChar(ushort(u)));
        return bits;
    }();
    return table[c.unicode()];
}

bool hasIrregularCase(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), irregularCase);
}

// The background rule itself: the expression "board:\s?<key>" of each key in
// key order, searched case-insensitively.
bool expressionFinds(const QString& key, const QString& message)
{
    QRegExp rx(QStringLiteral("board:\\s?%1").arg(key), Qt::CaseInsensitive);
    return rx.indexIn(message) >= 0;
}

}  // namespace

BoardColors::BoardColors() : state(new State) {}

BoardColors::~BoardColors()
{
    waitForRetired();
}

uint BoardColors::hashOf(QStringView text)
{
    // One seed for the process, drawn at random so that no file can choose
    // names that all land on a few cells; loaders hash with it on their own
    // threads.
    static const uint seed = QRandomGenerator::system()->generate();
    return qHash(text, seed);
}

int BoardColors::shardOf(uint hash)
{
    // The top six bits of a mix of all of them; a shard's cells are chosen
    // by the low bits.
    static_assert(shardCount == 64, "six bits choose the shard");
    return int((hash * 0x9e3779b1u) >> 26);
}

int BoardColors::Shard::find(QStringView text, uint hash, const Entries& entries,
                             QString Entry::*field) const
{
    if (cells.empty())
        return -1;
    const size_t mask = cells.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = cells[at];
        if (slot.entry < 0)
            return -1;
        if (slot.hash == hash && QStringView(entries[size_t(slot.entry)].*field) == text)
            return slot.entry;
    }
}

void BoardColors::Shard::insert(uint hash, int entry)
{
    if (2 * (used + 1) > int(cells.size()))
        grow();
    const size_t mask = cells.size() - 1;
    size_t at = hash & mask;
    while (cells[at].entry >= 0)
        at = (at + 1) & mask;
    cells[at] = {hash, entry};
    ++used;
}

void BoardColors::Shard::grow()
{
    // Only this shard's cells move: a 64th of the names.
    std::vector<Slot> old(std::max<size_t>(8, 2 * cells.size()), Slot{0, -1});
    old.swap(cells);
    const size_t mask = cells.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry < 0)
            continue;
        size_t at = slot.hash & mask;
        while (cells[at].entry >= 0)
            at = (at + 1) & mask;
        cells[at] = slot;
    }
}

BoardColors::Name BoardColors::prepare(const QString& name)
{
    Name prepared;
    prepared.key = name;
    prepared.keyHash = hashOf(name);
    // Lower-cased unit by unit, as the background's search compares them;
    // a name without upper-case units shares its data with the key.
    const QChar* s = name.constData();
    const int len = name.size();
    int first = 0;
    while (first < len && s[first].toLower() == s[first])
        ++first;
    if (first == len) {
        prepared.folded = name;
        prepared.foldedHash = prepared.keyHash;
        return prepared;
    }
    prepared.folded = name;
    QChar* out = prepared.folded.data();
    for (int i = first; i < len; ++i)
        out[i] = out[i].toLower();
    prepared.foldedHash = hashOf(prepared.folded);
    return prepared;
}

bool BoardColors::contains(const QString& name) const
{
    const uint hash = hashOf(name);
    return state->byKey[size_t(shardOf(hash))].find(name, hash, state->entries, &Entry::key) >= 0;
}

void BoardColors::note(const QString& name)
{
    if (name.isEmpty())
        return;
    // A name already known (the common case for live records) costs one
    // look-up; only a new one is folded.
    const uint hash = hashOf(name);
    if (state->byKey[size_t(shardOf(hash))].find(name, hash, state->entries, &Entry::key) >= 0)
        return;
    add(prepare(name));
}

void BoardColors::note(const Name& name)
{
    if (name.key.isEmpty())
        return;
    if (state->byKey[size_t(shardOf(name.keyHash))].find(name.key, name.keyHash, state->entries,
                                                         &Entry::key) >= 0)
        return;
    add(name);
}

void BoardColors::add(const Name& name)
{
    const int index = int(state->entries.size());
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const int r1 = qrand();
    const int r2 = qrand();
    const int r3 = qrand();
    QT_WARNING_POP
    state->entries.push_back({name.key, name.folded,
                              QColor(150 + r3 % 75, 150 + r2 % 75, 150 + r1 % 75, 255), -1});
    state->byKey[size_t(shardOf(name.keyHash))].insert(name.keyHash, index);
    Shard& forms = state->byFolded[size_t(shardOf(name.foldedHash))];
    const int first = forms.find(name.folded, name.foldedHash, state->entries, &Entry::folded);
    if (first < 0) {
        forms.insert(name.foldedHash, index);
    } else {
        // Several keys share a lower-case form: chained behind the first.
        int last = first;
        while (state->entries[size_t(last)].nextSameFold >= 0)
            last = state->entries[size_t(last)].nextSameFold;
        state->entries[size_t(last)].nextSameFold = index;
    }
    QVector<int>& lengths = state->keyLengths;
    const int length = name.key.size();
    const auto at = std::lower_bound(lengths.begin(), lengths.end(), length);
    if (at == lengths.end() || *at != length)
        lengths.insert(at, length);
}

QColor BoardColors::colorOf(const QString& message) const
{
    const QVector<int>& keyLengths = state->keyLengths;
    if (keyLengths.isEmpty())
        return QColor();
    if (hasIrregularCase(message)) {
        sortKeys();
        for (const int index : state->order) {
            const Entry& entry = state->entries[size_t(index)];
            if (expressionFinds(entry.key, message))
                return entry.color;
        }
        return QColor();
    }
    const auto starts = boardKeyStarts(message);
    if (starts.isEmpty())
        return QColor();
    // The first key in key order that stands at any of the starts: the
    // candidates are the text's prefixes there, one per key length, so the
    // search does not grow with the number of boards.
    const QChar* s = message.constData();
    const int len = message.size();
    const Entry* first = nullptr;
    QString folded;
    for (const int start : starts) {
        const int room = std::min(len - start, keyLengths.constLast());
        folded.resize(room);
        for (int i = 0; i < room; ++i)
            folded[i] = s[start + i].toLower();
        for (const int keyLen : keyLengths) {
            if (keyLen > room)
                break;
            const QStringView prefix(folded.constData(), keyLen);
            const uint hash = hashOf(prefix);
            for (int index = state->byFolded[size_t(shardOf(hash))].find(prefix, hash, state->entries,
                                                                        &Entry::folded);
                 index >= 0;) {
                const Entry& entry = state->entries[size_t(index)];
                index = entry.nextSameFold;
                if (first && !(entry.key < first->key))
                    continue;
                if (hasIrregularCase(entry.key) && !expressionFinds(entry.key, message))
                    continue;
                first = &entry;
            }
        }
    }
    return first ? first->color : QColor();
}

void BoardColors::sortKeys() const
{
    // The keys seen since the last call are sorted among themselves and
    // merged into the order of the others.
    std::vector<int>& order = state->order;
    const size_t sorted = order.size();
    if (sorted == state->entries.size())
        return;
    const auto byKey = [this](int a, int b) {
        return state->entries[size_t(a)].key < state->entries[size_t(b)].key;
    };
    for (size_t i = sorted; i < state->entries.size(); ++i)
        order.push_back(int(i));
    std::sort(order.begin() + std::ptrdiff_t(sorted), order.end(), byKey);
    std::inplace_merge(order.begin(), order.begin() + std::ptrdiff_t(sorted), order.end(), byKey);
}

QStringList BoardColors::names() const
{
    sortKeys();
    QStringList keys;
    keys.reserve(int(state->order.size()));
    for (const int index : state->order)
        keys.append(state->entries[size_t(index)].key);
    return keys;
}

const QMap<QString, QColor>& BoardColors::map() const
{
    if (state->orderedSize != size()) {
        sortKeys();
        state->ordered.clear();
        // In key order: each insertion goes at the end.
        for (const int index : state->order) {
            const Entry& entry = state->entries[size_t(index)];
            state->ordered.insert(state->ordered.cend(), entry.key, entry.color);
        }
        state->orderedSize = size();
    }
    return state->ordered;
}

void BoardColors::clear()
{
    if (state->entries.empty())
        return;
    std::unique_ptr<State> old(new State);
    old.swap(state);
    if (int(old->entries.size()) < backgroundClearFrom)
        return;
    // Some hundred thousand strings and table nodes take a thread tens of
    // milliseconds to free: the GUI thread goes on with the fresh tables.
    waitForRetired();
    std::lock_guard<std::mutex> locker(retiringLock);
    retiring = std::async(std::launch::async, [gone = std::move(old)]() mutable { gone.reset(); })
                   .share();
}

void BoardColors::waitForRetired() const
{
    std::shared_future<void> pending;
    {
        std::lock_guard<std::mutex> locker(retiringLock);
        pending = retiring;
    }
    if (pending.valid())
        pending.wait();
}
