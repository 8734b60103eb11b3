#pragma once

#include "logmessage.h"

#include <QDateTime>
#include <QObject>
#include <QVector>

class LogModel;

// Records per time bucket, per library and per type, over the whole span of
// a log model: the counting behind the time overview strip. The buckets are
// consecutive, of one step from a ladder of round steps in which every step
// is a multiple of the one below, so a span that outgrows the strip merges
// neighbouring buckets instead of counting the records again.
//
// Attached to a model it follows every change on the GUI thread: inserted
// rows are added, rows about to be removed are subtracted (the model removes
// a tail and re-inserts it merged with a batch), a clear starts it afresh.
class TimeOverview : public QObject
{
    Q_OBJECT

public:
    // Row 0 counts the camera library's records, row 1 the grabber's.
    static constexpr int sourceCount = 2;
    static constexpr int typeCount = 3;
    struct Bucket
    {
        quint32 counts[sourceCount][typeCount] = {};
    };

    explicit TimeOverview(QObject* parent = nullptr);

    // Follows model from now on and counts its records; null detaches.
    void setModel(const LogModel* model);
    // The most buckets the strip has room for (at least 1). A smaller limit
    // merges buckets; a larger one recounts the model's records when a finer
    // step now fits.
    void setMaxBuckets(int count);
    int maxBuckets() const { return bucketLimit; }

    // Counts records again from nothing. Records whose time is no real date
    // are left out of the buckets and counted by leftOut().
    void rebuild(const QVector<LogMessage>& records);
    void clear();
    // Adds or takes away the records [first, last).
    void addRecords(const LogMessage* first, const LogMessage* last);
    void removeRecords(const LogMessage* first, const LogMessage* last);

    bool isEmpty() const { return buckets.isEmpty(); }
    int bucketCount() const { return buckets.size(); }
    const Bucket& bucket(int index) const { return buckets.at(index); }
    const QVector<Bucket>& allBuckets() const { return buckets; }
    // Start of bucket 0 and the bucket width, in microseconds since
    // 2000-01-01 00:00 (the time codes' own clock, without time zone).
    qint64 origin() const { return first; }
    qint64 step() const { return width; }
    qint64 bucketBegin(int index) const { return first + qint64(index) * width; }
    // The bucket a time falls into, clamped to the buckets; -1 when empty.
    int bucketOf(qint64 micros) const;
    // Records left out because their time is no real date (month 13, hour
    // 25, a wrapped time field): they have no place on the strip.
    qint64 leftOut() const { return invalidTimes; }
    // Records counted, whole span, one library (fromCamera) or both (source -1).
    qint64 total(int source = -1) const;

    // Row in records of the first record of buckets [firstBucket,
    // lastBucket] from library source (1 camera, 0 grabber, -1 either) whose
    // type is in typeMask (bit per type code; 0 means every type), or -1.
    // records must be those counted, in time order.
    int firstRecordIn(const QVector<LogMessage>& records, int firstBucket, int lastBucket,
                      int source, unsigned typeMask) const;

    // A time code (yyMMddhhmmsszzzzzz, years 2000 to 2099) as microseconds
    // since 2000-01-01 00:00. Fields out of their range are pulled into it.
    static qint64 microsOf(quint64 timeCode);
    static QDateTime dateTimeOf(qint64 micros);
    // The round step for a span of micros (last - first) in at most maxCount
    // buckets.
    static qint64 stepFor(qint64 firstMicros, qint64 lastMicros, int maxCount);

signals:
    // Counts, span or step changed; emitted once per change of the model.
    void changed();

private:
    // Coarsens the step and grows the buckets so that [lo, hi] is covered.
    void cover(qint64 lo, qint64 hi);
    void count(const LogMessage* begin, const LogMessage* end, int delta);
    void regroup(qint64 newStep);
    void onRowsInserted(int firstRow, int lastRow);
    void onRowsAboutToBeRemoved(int firstRow, int lastRow);

    const LogModel* model = nullptr;
    QVector<Bucket> buckets;
    // Earliest and latest record counted since the last clear; removals
    // leave them, as the model re-inserts what it removes.
    qint64 minMicros = 0;
    qint64 maxMicros = 0;
    qint64 first = 0;
    qint64 width = 0;
    qint64 invalidTimes = 0;
    int bucketLimit = 600;
};
