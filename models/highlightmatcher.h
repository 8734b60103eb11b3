#pragma once

#include "highlightrule.h"
#include "keywordmatcher.h"
#include "logmessage.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QVector>

// What the highlighters make of one record.
struct HighlightMarks
{
    // One stretch of matched text and the colours of the rule that found it.
    struct Mark
    {
        int start = 0;
        int length = 0;
        int rule = -1;  // the rule's place in the list
        QColor foreground;
        QColor background;
    };

    // The first enabled row rule that matches, or -1, and its colours
    // (either may be invalid: left as it is).
    int rowRule = -1;
    QColor rowForeground;
    QColor rowBackground;
    // The matches of the text-only rules in the message and in the source
    // file, by rule order and then from left to right; where two overlap,
    // the earlier rule's colours stand on top.
    QVector<Mark> messageMarks;
    QVector<Mark> sourceFileMarks;

    bool isEmpty() const
    {
        return rowRule < 0 && messageMarks.isEmpty() && sourceFileMarks.isEmpty();
    }
};

// Applies the user's highlighters to the records being painted and keeps the
// result of each row until the rules or the record in the row change.
//
// The work is bounded, so that no rule can hold the GUI thread: an
// expression gives up on a text after stepLimit backtracking steps, and a
// rule whose expression gave up, or that took more than ruleBudgetMs of one
// paint, is stopped (it matches nothing until the rules are set again) and
// announced by ruleStopped. Past passBudgetMs of one paint, further rows get
// no marks (marksOf returns null, nothing is kept for them) until the next
// paint, which goes on with them. Time is the thread's processor time where
// the system tells it, so that a busy machine taking the processor away
// in the middle of a rule does not count against the rule.
//
// GUI thread only.
class HighlightMatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int stepLimit = 100000;
    static constexpr int ruleBudgetMs = 30;
    static constexpr int passBudgetMs = 60;
    // Rows kept at most; past them all are forgotten at once.
    static constexpr int cacheLimit = 16384;

    explicit HighlightMatcher(QObject* parent = nullptr);
    ~HighlightMatcher() override;

    void setRules(const QVector<HighlightRule>& rules);
    const QVector<HighlightRule>& rules() const { return ruleList; }
    // Whether any rule is enabled and not stopped: without one there is
    // nothing to paint and marksOf need not be asked.
    bool isActive() const { return activeCount > 0; }

    // A paint begins: a fresh time budget.
    void startPass();
    // The marks of the record shown in row `row` of the log model; null when
    // this paint's budget is spent. The pointer holds until the next call.
    const HighlightMarks* marksOf(int row, const LogMessage& record);
    // The marks of one record, kept nowhere; bounded as a paint of its own.
    HighlightMarks marksFor(const LogMessage& record);
    // Forgets the marks kept (they are worked out again as rows are painted).
    void clearCache();
    int cachedRows() const { return cache.size(); }

    bool isStopped(int rule) const;

signals:
    // A rule was stopped; reason is the text to show the user.
    void ruleStopped(int rule, const QString& name, const QString& reason);
    // The rules were replaced (and the marks kept were forgotten).
    void rulesChanged();

private:
    struct Compiled
    {
        KeywordMatcher matcher;
        // Whether the rule's time is taken: expressions only, as plain text
        // is found in linear time.
        bool timed = false;
        bool active = false;
        QString stopped;
        // Time measured around the rule in this paint (by the clock on
        // the wall, which is cheap to read).
        qint64 passNs = 0;
    };
    struct Entry
    {
        LogMessage record;
        HighlightMarks marks;
    };

    // False when the budget ran out before the record was done.
    bool evaluate(const LogMessage& record, HighlightMarks* marks);
    bool evaluateRules(const LogMessage& record, HighlightMarks* marks, qint64 wallAtStart);
    void stop(int rule, const QString& reason);

    QVector<HighlightRule> ruleList;
    QVector<Compiled> compiled;
    int activeCount = 0;
    int stops = 0;
    bool anyLineTarget = false;
    QHash<int, Entry> cache;
    // Processor time of this paint's rows so far, and the wall-clock time
    // measured around its timed rules: the ratio of the two takes out what
    // other programs had of the processor meanwhile.
    qint64 passCpuNs = 0;
    qint64 passWallNs = 0;
    QElapsedTimer clock;
    HighlightMarks scratch;
};
