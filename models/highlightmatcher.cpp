#include "highlightmatcher.h"

#include <algorithm>

#ifdef Q_OS_UNIX
#include <time.h>
#endif

namespace {

bool sameRecord(const LogMessage& a, const LogMessage& b)
{
    // The strings of a record kept here are shared with the model's, so
    // comparing them costs a pointer comparison while the record is the same.
    return a.timeCode == b.timeCode && a.threadId == b.threadId && a.type == b.type &&
           a.fromCamera == b.fromCamera && a.lineNumber == b.lineNumber &&
           a.message == b.message && a.sourceFile == b.sourceFile;
}

const qint64 nsPerMs = 1000000;

// The calling thread's processor time, or -1 where the system does not tell it.
qint64 threadCpuNs()
{
#if defined(Q_OS_UNIX) && defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
    return -1;
}

}  // namespace

HighlightMatcher::HighlightMatcher(QObject* parent) : QObject(parent)
{
    clock.start();
}

HighlightMatcher::~HighlightMatcher() = default;

void HighlightMatcher::setRules(const QVector<HighlightRule>& rules)
{
    ruleList = rules;
    compiled.clear();
    compiled.reserve(rules.size());
    activeCount = 0;
    anyLineTarget = false;
    for (const HighlightRule& rule : rules) {
        Compiled c;
        c.matcher = KeywordMatcher(rule.pattern, rule.flags, stepLimit);
        c.timed = rule.flags & (LogMatchWholeWord | LogMatchRegExp);
        // An empty pattern would mark everything: the rules dialog refuses
        // it, and a rule that does not compile matches nothing anyway.
        c.active = rule.enabled && !rule.pattern.isEmpty() && c.matcher.isValid();
        if (c.active) {
            ++activeCount;
            anyLineTarget = anyLineTarget || rule.target == HighlightRule::Target::Line;
        }
        compiled.append(std::move(c));
    }
    cache.clear();
    startPass();
    emit rulesChanged();
}

void HighlightMatcher::startPass()
{
    passCpuNs = 0;
    passWallNs = 0;
    for (Compiled& c : compiled)
        c.passNs = 0;
}

void HighlightMatcher::clearCache()
{
    cache.clear();
}

bool HighlightMatcher::isStopped(int rule) const
{
    return rule >= 0 && rule < compiled.size() && !compiled.at(rule).stopped.isEmpty();
}

void HighlightMatcher::stop(int rule, const QString& reason)
{
    Compiled& c = compiled[rule];
    if (!c.active)
        return;
    c.active = false;
    c.stopped = reason;
    --activeCount;
    ++stops;
    // Rows kept so far may hold the stopped rule's marks: the next paint
    // works them out without it.
    cache.clear();
    emit ruleStopped(rule, ruleList.at(rule).name, reason);
}

const HighlightMarks* HighlightMatcher::marksOf(int row, const LogMessage& record)
{
    auto it = cache.find(row);
    if (it != cache.end() && sameRecord(it->record, record))
        return &it->marks;
    scratch = HighlightMarks();
    const int stopsBefore = stops;
    if (!evaluate(record, &scratch))
        return nullptr;
    // A rule stopped on this record for its time: the marks without it.
    if (stops != stopsBefore) {
        scratch = HighlightMarks();
        if (!evaluate(record, &scratch))
            return nullptr;
    }
    if (cache.size() >= cacheLimit)
        cache.clear();
    Entry& entry = cache[row];
    entry.record = record;
    entry.marks = scratch;
    return &entry.marks;
}

HighlightMarks HighlightMatcher::marksFor(const LogMessage& record)
{
    HighlightMarks marks;
    startPass();
    evaluate(record, &marks);
    return marks;
}

bool HighlightMatcher::evaluate(const LogMessage& record, HighlightMarks* marks)
{
    const qint64 cpuAtStart = threadCpuNs();
    const qint64 wallAtStart = clock.nsecsElapsed();
    const bool complete = evaluateRules(record, marks, wallAtStart);
    // The processor time of the record, or the time on the wall where the
    // system does not tell it.
    const qint64 cpuAtEnd = cpuAtStart >= 0 ? threadCpuNs() : -1;
    passCpuNs += cpuAtEnd >= 0 ? cpuAtEnd - cpuAtStart : clock.nsecsElapsed() - wallAtStart;
    // A rule whose share of this paint's processor time passed its budget.
    const double share =
        passWallNs > 0 ? std::min(1.0, double(passCpuNs) / double(passWallNs)) : 1.0;
    for (int i = 0; i < compiled.size(); ++i) {
        const Compiled& c = compiled.at(i);
        if (c.active && c.timed && double(c.passNs) * share > double(ruleBudgetMs * nsPerMs)) {
            stop(i, tr("高亮规则“%1”已停用：它在一次绘制中匹配用时超过%2毫秒，会使窗口停止响应")
                        .arg(ruleList.at(i).name)
                        .arg(ruleBudgetMs));
        }
    }
    return complete;
}

bool HighlightMatcher::evaluateRules(const LogMessage& record, HighlightMarks* marks, qint64 wallAtStart)
{
    QString line;
    bool lineMade = false;
    QVector<KeywordMatcher::Span> spans;
    using Outcome = KeywordMatcher::Outcome;
    for (int i = 0; i < compiled.size(); ++i) {
        Compiled& c = compiled[i];
        if (!c.active)
            continue;
        const HighlightRule& rule = ruleList.at(i);
        const bool rowRule = rule.scope == HighlightRule::Scope::Row;
        // The first row rule that matches has the row.
        if (rowRule && marks->rowRule >= 0)
            continue;
        if (!rule.admits(record))
            continue;
        // The time on the wall since the record began is at least the
        // processor time it took.
        if (passCpuNs + (clock.nsecsElapsed() - wallAtStart) > passBudgetMs * nsPerMs)
            return false;

        const QString* text = &record.message;
        if (rule.target == HighlightRule::Target::SourceFile) {
            text = &record.sourceFile;
        } else if (rule.target == HighlightRule::Target::Line) {
            if (!lineMade) {
                line = HighlightRule::lineText(record);
                lineMade = true;
            }
            text = &line;
        }

        const qint64 started = c.timed ? clock.nsecsElapsed() : 0;
        spans.clear();
        const Outcome outcome = rowRule ? c.matcher.find(*text) : c.matcher.findAll(*text, &spans);
        if (c.timed) {
            const qint64 spent = clock.nsecsElapsed() - started;
            c.passNs += spent;
            passWallNs += spent;
        }
        if (outcome == Outcome::GaveUp) {
            stop(i, tr("高亮规则“%1”已停用：它的正则表达式在一条记录上回溯超过%2步，会使窗口停止响应")
                        .arg(rule.name)
                        .arg(stepLimit));
            // What it found before giving up is not the whole of it.
            continue;
        }
        if (outcome != Outcome::Match)
            continue;
        if (rowRule) {
            marks->rowRule = i;
            marks->rowForeground = rule.foreground;
            marks->rowBackground = rule.background;
            continue;
        }
        QVector<HighlightMarks::Mark>& into = rule.target == HighlightRule::Target::SourceFile
                                                  ? marks->sourceFileMarks
                                                  : marks->messageMarks;
        // In the line form the message stands at the end.
        const int offset =
            rule.target == HighlightRule::Target::Line ? line.size() - record.message.size() : 0;
        for (const KeywordMatcher::Span& span : spans) {
            const int start = std::max(span.start, offset);
            const int end = span.start + span.length;
            if (end <= start)
                continue;
            into.append({start - offset, end - start, i, rule.foreground, rule.background});
        }
    }
    return true;
}
