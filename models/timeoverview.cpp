/*
 * Converts digit-packed time codes to microseconds and counts records in equal buckets over their
 * span. Added records are passed over twice: the first pass finds their earliest and latest time
 * so that cover can size the buckets, the second raises the counts through count, which removal
 * shares with a delta of -1. Bucket starts are kept as multiples of the step, which lets regroup
 * merge counts without the records. Going to a finer step needs the records again, so it runs
 * through rebuild. cover, count and regroup emit nothing and leave changed() to their callers.
 */
#include "timeoverview.h"

#include "logmodel.h"
#include "timecode.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

constexpr qint64 ms = 1000;
constexpr qint64 second = 1000 * ms;
constexpr qint64 minute = 60 * second;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;
constexpr quint64 minuteDivisor = 100000000; // the digits below the minutes: ss and zzzzzz

// Every step a multiple of the one before it, so merging buckets is exact.
const qint64 ladder[] = {
    1 * ms,      2 * ms,      10 * ms,     20 * ms,      100 * ms,      200 * ms,
    1 * second,  2 * second,  10 * second, 20 * second,  1 * minute,    2 * minute,
    10 * minute, 20 * minute, 1 * hour,    2 * hour,     6 * hour,      12 * hour,
    1 * day,     2 * day,     10 * day,    20 * day,     100 * day,     200 * day,
    1000 * day,  2000 * day,  10000 * day, 100000 * day, 1000000 * day,
};

qint64 daysSince2000(qint64 y, qint64 m, qint64 d)
{
    // Days from the civil date, counted in 400-year eras that start in March.
    y -= m <= 2 ? 1 : 0;
    // The year now starts in March, so a leap day falls at its end. For 2000-01-01, y is 1999: era
    // 4, yoe 399, doy 306, doe 146037, and 4 * 146097 + 146037 - 730425 gives 0.
    const qint64 era = y / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 730425; // 730425: days from 0000-03-01 to 2000-01-01
}

// Time codes of one minute share everything but the last eight digits, and
// records come in time order: one date computation per minute of records.
// A code that is no real date (isValidTimeCode) gives -1.
class Clock
{
public:
    qint64 operator()(quint64 code)
    {
        const quint64 key = code / minuteDivisor;
        if (key != minuteKey) {
            minuteKey = key;
            minuteStart = isValidTimeCode(key * minuteDivisor)
                              ? TimeOverview::microsOf(key * minuteDivisor)
                              : -1;
        }
        const quint64 rest = code - key * minuteDivisor;
        // Seconds of 60 and more show up as a rest above 59999999; microsOf would clamp them, but
        // here the record counts as undated.
        if (minuteStart < 0 || rest > 59999999)
            return -1;
        return minuteStart + qint64(rest);
    }

private:
    // No code divided by minuteDivisor reaches this value, so the first call computes its minute.
    quint64 minuteKey = ~quint64(0);
    qint64 minuteStart = 0;
};

}  // namespace

TimeOverview::TimeOverview(QObject* parent) : QObject(parent) {}

qint64 TimeOverview::microsOf(quint64 timeCode)
{
    // Fields are peeled off from the right: 240301123045000000 leaves rest 45000000, then minute
    // 30, hour 12, day 1, month 3 and year 2024.
    const qint64 rest = qint64(std::min<quint64>(timeCode % minuteDivisor, 59999999));
    quint64 code = timeCode / minuteDivisor;
    const qint64 mi = std::min<qint64>(qint64(code % 100), 59);
    code /= 100;
    const qint64 h = std::min<qint64>(qint64(code % 100), 23);
    code /= 100;
    const qint64 d = std::clamp<qint64>(qint64(code % 100), 1, 31);
    code /= 100;
    const qint64 m = std::clamp<qint64>(qint64(code % 100), 1, 12);
    const qint64 y = 2000 + qint64(code / 100);
    return daysSince2000(y, m, d) * day + h * hour + mi * minute + rest;
}

QDateTime TimeOverview::dateTimeOf(qint64 micros)
{
    const qint64 days = micros / day;
    const qint64 rest = micros - days * day;
    return QDateTime(QDate(2000, 1, 1).addDays(days),
                     QTime::fromMSecsSinceStartOfDay(int(rest / ms)));
}

qint64 TimeOverview::stepFor(qint64 firstMicros, qint64 lastMicros, int maxCount)
{
    for (const qint64 step : ladder) {
        // Counts the step-aligned buckets touched, not the span divided by the step: 1.9 s to 2.1
        // s at a step of 1 s touches two, 2 - 1 + 1.
        if (lastMicros / step - firstMicros / step + 1 <= maxCount)
            return step;
    }
    return ladder[std::size(ladder) - 1];
}

void TimeOverview::setModel(const LogModel* newModel)
{
    if (model)
        disconnect(model, nullptr, this, nullptr);
    model = newModel;
    if (!model) {
        clear();
        return;
    }
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int firstRow, int lastRow) {
                onRowsInserted(firstRow, lastRow);
            });
    // Subtracting needs the records themselves, so it must happen before the model drops them.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int firstRow, int lastRow) {
                onRowsAboutToBeRemoved(firstRow, lastRow);
            });
    connect(model, &QAbstractItemModel::modelReset, this, [this]() { rebuild(model->messages()); });
    connect(model, &LogModel::logCleared, this, [this]() {
        if (!buckets.isEmpty())
            clear();
    });
    rebuild(model->messages());
}

void TimeOverview::setMaxBuckets(int count)
{
    count = std::max(count, 1);
    if (count == bucketLimit)
        return;
    bucketLimit = count;
    if (buckets.isEmpty())
        return;
    const qint64 wanted = stepFor(minMicros, maxMicros, bucketLimit);
    if (wanted > width) {
        regroup(wanted);
        emit changed();
    } else if (wanted < width && model) {
        // Finer buckets cannot be split out of coarser ones.
        rebuild(model->messages());
    }
}

void TimeOverview::clear()
{
    buckets.clear();
    first = 0;
    width = 0;
    minMicros = 0;
    maxMicros = 0;
    invalidTimes = 0;
    emit changed();
}

void TimeOverview::rebuild(const QVector<LogMessage>& records)
{
    // Emptied by hand rather than by clear(), so that changed() is emitted once. minMicros and
    // maxMicros may keep old values, as cover overwrites them when there are no buckets.
    buckets.clear();
    first = 0;
    width = 0;
    invalidTimes = 0;
    if (records.isEmpty()) {
        clear();
        return;
    }
    addRecords(records.constData(), records.constData() + records.size());
}

void TimeOverview::addRecords(const LogMessage* begin, const LogMessage* end)
{
    if (begin == end)
        return;
    Clock clock;
    qint64 lo = std::numeric_limits<qint64>::max();
    // Dated records give at least 0, so -1 left standing means that none was found and the buckets
    // stay as they are.
    qint64 hi = -1;
    for (const LogMessage* msg = begin; msg != end; ++msg) {
        const qint64 micros = clock(msg->timeCode);
        if (micros < 0)
            continue;
        lo = std::min(lo, micros);
        hi = std::max(hi, micros);
    }
    if (hi >= 0)
        cover(lo, hi);
    count(begin, end, 1);
    emit changed();
}

void TimeOverview::removeRecords(const LogMessage* begin, const LogMessage* end)
{
    if (begin == end || (buckets.isEmpty() && invalidTimes == 0))
        return;
    count(begin, end, -1);
    emit changed();
}

void TimeOverview::count(const LogMessage* begin, const LogMessage* end, int delta)
{
    Clock clock;
    int index = 0;
    // The bounds of the current bucket are kept, so a run of records within it needs no division.
    // Without buckets width is 0, and the loop stops short of indexing.
    qint64 lo = bucketBegin(0);
    qint64 hi = lo + width;
    Bucket* data = buckets.data();
    for (const LogMessage* msg = begin; msg != end; ++msg) {
        // The type indexes counts directly, so a code of typeCount or more must not get past here.
        if (msg->type >= typeCount)
            continue;
        const qint64 micros = clock(msg->timeCode);
        if (micros < 0) {
            if (delta > 0)
                ++invalidTimes;
            else if (invalidTimes > 0)
                --invalidTimes;
            continue;
        }
        if (buckets.isEmpty())
            continue;
        if (micros < lo || micros >= hi) {
            index = bucketOf(micros);
            lo = bucketBegin(index);
            hi = lo + width;
        }
        quint32& n = data[index].counts[msg->fromCamera ? 0 : 1][msg->type];
        // Counts are unsigned: taking 1 from 0 would wrap to 4294967295, hence the floor.
        if (delta > 0)
            ++n;
        else if (n > 0)
            --n;
    }
}

int TimeOverview::bucketOf(qint64 micros) const
{
    // width is 0 without buckets, so this has to come before the division.
    if (buckets.isEmpty())
        return -1;
    if (micros < first)
        return 0;
    return int(std::min<qint64>((micros - first) / width, buckets.size() - 1));
}

void TimeOverview::cover(qint64 lo, qint64 hi)
{
    if (buckets.isEmpty()) {
        minMicros = lo;
        maxMicros = hi;
        // With a limit of 600, 1.5 s to 61.5 s needs 601 buckets at 100 ms, so 200 ms is taken:
        // first becomes 1.4 s and 307 - 7 + 1 gives 301 buckets.
        width = stepFor(lo, hi, bucketLimit);
        first = lo / width * width;
        buckets.resize(int(hi / width - lo / width + 1));
        return;
    }
    minMicros = std::min(minMicros, lo);
    maxMicros = std::max(maxMicros, hi);
    // Coarsening comes before growing, so that a far-off time does not first create a huge number
    // of buckets at the old step.
    const qint64 wanted = stepFor(minMicros, maxMicros, bucketLimit);
    if (wanted > width)
        regroup(wanted);

    const qint64 newFirst = minMicros / width * width;
    if (newFirst < first) {
        buckets.insert(0, int((first - newFirst) / width), Bucket());
        first = newFirst;
    }
    const int needed = int(maxMicros / width - first / width + 1);
    if (needed > buckets.size())
        buckets.resize(needed);
}

void TimeOverview::regroup(qint64 newStep)
{
    // newStep is a multiple of width: each old bucket lies in one new bucket.
    const qint64 newFirst = minMicros / newStep * newStep;
    const qint64 lastOld = first + qint64(buckets.size() - 1) * width;
    QVector<Bucket> merged(int(std::max(lastOld, maxMicros) / newStep - newFirst / newStep + 1));
    for (int i = 0; i < buckets.size(); ++i) {
        // With width 100 ms, newStep 200 ms and minMicros 350 ms, first is 300 ms and newFirst 200
        // ms: old bucket 0 goes to 0, and old buckets 1 and 2 go to 1.
        Bucket& target = merged[int((first + qint64(i) * width - newFirst) / newStep)];
        const Bucket& source = buckets.at(i);
        for (int s = 0; s < sourceCount; ++s) {
            for (int t = 0; t < typeCount; ++t)
                target.counts[s][t] += source.counts[s][t];
        }
    }
    buckets.swap(merged);
    first = newFirst;
    width = newStep;
}

qint64 TimeOverview::total(int source) const
{
    qint64 sum = 0;
    for (const Bucket& b : buckets) {
        for (int s = 0; s < sourceCount; ++s) {
            // Rows and source run opposite ways: source 1 keeps row 0, source 0 keeps row 1, and a
            // negative source keeps both.
            if (source >= 0 && (s == 0) != (source == 1))
                continue;
            for (int t = 0; t < typeCount; ++t)
                sum += b.counts[s][t];
        }
    }
    return sum;
}

int TimeOverview::firstRecordIn(const QVector<LogMessage>& records, int firstBucket, int lastBucket,
                                int source, unsigned typeMask) const
{
    if (buckets.isEmpty() || firstBucket > lastBucket || firstBucket >= buckets.size() ||
        lastBucket < 0)
        return -1;
    firstBucket = std::max(firstBucket, 0);
    lastBucket = std::min(lastBucket, buckets.size() - 1);
    // The first and last bucket take in what lies beyond them, as counting does.
    const qint64 lo =
        firstBucket == 0 ? std::numeric_limits<qint64>::min() : bucketBegin(firstBucket);
    const qint64 hi = lastBucket == buckets.size() - 1 ? std::numeric_limits<qint64>::max()
                                                       : bucketBegin(lastBucket + 1);
    // The search needs a time for each record it probes, so it uses microsOf, which pulls bad
    // fields into range, and not Clock with its -1.
    const auto start = std::lower_bound(
        records.cbegin(), records.cend(), lo,
        [](const LogMessage& msg, qint64 time) { return microsOf(msg.timeCode) < time; });
    Clock clock;
    for (auto it = start; it != records.cend(); ++it) {
        const qint64 micros = clock(it->timeCode);
        if (micros < 0)
            continue;
        if (micros >= hi)
            break;
        if (source >= 0 && it->fromCamera != (source == 1))
            continue;
        // Shifting 1u by 32 or more is undefined, so such types are refused before the mask is
        // tested.
        if (typeMask != 0 && (it->type >= 32 || !(typeMask & (1u << it->type))))
            continue;
        return int(it - records.cbegin());
    }
    return -1;
}

void TimeOverview::onRowsInserted(int firstRow, int lastRow)
{
    const LogMessage* data = model->messages().constData();
    addRecords(data + firstRow, data + lastRow + 1);
}

void TimeOverview::onRowsAboutToBeRemoved(int firstRow, int lastRow)
{
    const QVector<LogMessage>& records = model->messages();
    if (firstRow == 0 && lastRow == records.size() - 1) {
        // Everything goes (a clear, or a batch older than every record):
        // whatever follows is counted afresh.
        clear();
        return;
    }
    removeRecords(records.constData() + firstRow, records.constData() + lastRow + 1);
}
