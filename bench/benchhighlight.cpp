#include "benchcontext.h"
#include "highlightmatcher.h"
#include "logdelegate.h"
#include "loggenerator.h"
#include "logmodel.h"
#include "logtableview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>

#include <algorithm>
#include <cstdio>

namespace {

HighlightRule makeRule(const char* pattern, bool regExp, HighlightRule::Scope scope,
                       const char* background, HighlightRule::Target target = HighlightRule::Target::Message)
{
    HighlightRule rule;
    rule.name = QString::fromUtf8(pattern);
    rule.pattern = rule.name;
    rule.flags = regExp ? LogMatchFlags(LogMatchRegExp) : LogMatchFlags();
    rule.scope = scope;
    rule.target = target;
    rule.background = QColor(QLatin1String(background));
    return rule;
}

// Twenty rules as an engineer might keep them, ten of them expressions, on
// the words of the generated messages: most rows meet one rule or more.
QVector<HighlightRule> twentyRules()
{
    using S = HighlightRule::Scope;
    QVector<HighlightRule> rules = {
        makeRule("failed", false, S::Row, "#ffb0b0"),
        makeRule("timed out", false, S::Row, "#ffd0a0"),
        makeRule("board:CXP-2", false, S::Match, "#a0d0ff"),
        makeRule("trigger", false, S::Match, "#d0ffd0"),
        makeRule("DMA channel", false, S::Row, "#e0e0ff"),
        makeRule("retrying", false, S::Match, "#ffff90"),
        makeRule("采集失败", false, S::Match, "#ff90ff"),
        makeRule("gige", false, S::Row, "#f0f0d0", HighlightRule::Target::SourceFile),
        makeRule("busy", false, S::Row, "#d0f0f0"),
        makeRule("reset", false, S::Match, "#c0ffc0"),
        makeRule("id=\\d{5}\\b", true, S::Match, "#e0ffe0"),
        makeRule("size=\\d+", true, S::Match, "#ffe0e0"),
        makeRule("0x[0-9a-f]{8}", true, S::Match, "#e0e0e0"),
        makeRule("board:(CXP|GigE)[-_]\\d+", true, S::Row, "#d0e0ff"),
        makeRule("\\bstop\\b.*\\bfailed", true, S::Row, "#ff8080"),
        makeRule("^(open|close) camera", true, S::Row, "#c0c0ff"),
        makeRule("wait for (frame|event)", true, S::Match, "#ffc0ff"),
        makeRule("not supported$", true, S::Row, "#f0c0a0"),
        makeRule("set (gain|exposure) id=\\d+", true, S::Row, "#a0f0c0"),
        makeRule("\\d+ done", true, S::Match, "#c0f0f0"),
    };
    return rules;
}

// A table of a page of 40 rows over model, in the middle of its rows.
void showPage(LogTableView& view, QAbstractItemModel* model)
{
    view.setModel(model);
    view.resize(1400, 40 * view.verticalHeader()->defaultSectionSize() +
                          view.horizontalHeader()->height() + 4);
    view.show();
    QCoreApplication::processEvents();
    view.scrollTo(model->index(model->rowCount() / 2, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
}

}  // namespace

// The user's highlighters: painting a page of the full table with twenty
// rules, the marks worked out anew at every paint (as when the page is new)
// and kept from the paint before; and the paint of a page whose rule
// backtracks without end.
void benchHighlight(BenchContext& ctx)
{
    BenchTable& table = ctx.table;
    const int n = std::min(ctx.records, LogModel::maxRecords);
    LogGenerator camera(53, true);
    LogGenerator board(54, false);
    logModel()->clear();
    logModel()->waitForRetiredRecords();
    for (int i = 0; i < n; i += 1000) {
        QVector<LogMessage> batch = camera.batch(std::min(500, (n - i + 1) / 2));
        batch += board.batch(std::min(1000, n - i) - batch.size());
        std::sort(batch.begin(), batch.end(),
                  [](const LogMessage& a, const LogMessage& b) { return a.timeCode < b.timeCode; });
        logModel()->addLogMessages(batch);
    }

    HighlightMatcher rules;
    LogDelegate delegate;
    LogTableView view;
    view.setItemDelegate(&delegate);
    showPage(view, logModel());
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&view, &image] { view.viewport()->render(&image); };

    // The three kinds of paint take turns, so that a change in the load of
    // the machine falls on all of them alike.
    rules.setRules(twentyRules());
    std::vector<double> bare, fresh, kept;
    for (int i = 0; i < 41; ++i) {
        QElapsedTimer timer;
        delegate.setHighlighter(nullptr);
        timer.start();
        paint();
        bare.push_back(msSince(timer));
        delegate.setHighlighter(&rules);
        rules.clearCache();
        timer.start();
        paint();
        fresh.push_back(msSince(timer));
        timer.start();
        paint();
        kept.push_back(msSince(timer));
    }
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const int plain = table.add(
        QStringLiteral("paint a page of 40 rows, %1 records, no highlight rules (median)").arg(n),
        median(bare), QStringLiteral("ms"));
    table.add(QStringLiteral("  with 20 rules (10 expressions), marks worked out at every paint"),
              median(fresh), QStringLiteral("ms"), plain, QStringLiteral("<= 1.3x"));
    table.add(QStringLiteral("  with 20 rules (10 expressions), marks kept from the paint before"),
              median(kept), QStringLiteral("ms"), plain, QStringLiteral("<= 1.3x"));

    // Proof that the timed paints did the work: a paint after forgetting the
    // marks works out every row of the page again and paints them.
    delegate.setHighlighter(nullptr);
    paint();
    const QImage withoutRules = image.copy();
    delegate.setHighlighter(&rules);
    rules.clearCache();
    paint();
    int marked = 0;
    const int top = view.rowAt(0);
    for (int row = top; row < top + 40; ++row) {
        const HighlightMarks* marks = rules.marksOf(row, logModel()->messages().at(row));
        marked += marks && !marks->isEmpty();
    }
    std::printf("   %d of the page's 40 rows have marks; a paint works out %d rows; the page %s\n",
                marked, rules.cachedRows(),
                image == withoutRules ? "looks as without rules (fault)" : "shows the marks");
    delegate.setHighlighter(nullptr);

    // A page of messages of 10,000 a's and one other letter: "(a+)+$" would
    // try every way of splitting the a's on each of them.
    LogModel runaway;
    QVector<LogMessage> records = camera.batch(400);
    for (LogMessage& record : records)
        record.message = QString(10000, QLatin1Char('a')) + QLatin1Char('!');
    runaway.addLogMessages(records);
    QVector<HighlightRule> withRunaway = twentyRules();
    withRunaway.insert(0, makeRule("(a+)+$", true, HighlightRule::Scope::Match, "#ff0000"));
    withRunaway[0].name = QStringLiteral("runaway");
    HighlightMatcher guarded;
    QString stoppedName;
    QObject::connect(&guarded, &HighlightMatcher::ruleStopped,
                     [&](int, const QString& name, const QString&) { stoppedName = name; });
    LogDelegate guardedDelegate;
    LogTableView runawayView;
    runawayView.setItemDelegate(&guardedDelegate);
    showPage(runawayView, &runaway);
    // Painting a cell of 10,000 letters costs the view itself several
    // milliseconds; without the message column the paint is the rules' work
    // (they look at the message all the same).
    runawayView.setColumnHidden(LogModel::MessageColumn, true);
    QImage runawayImage(runawayView.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const auto worstOf5 = [&] {
        double worst = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            runawayView.viewport()->render(&runawayImage);
            worst = std::max(worst, msSince(timer));
        }
        return worst;
    };
    const double bareWorst = worstOf5();
    const int bareRow = table.add(
        QStringLiteral("paint a page of 10,000-letter messages (column hidden), no rules, worst of 5"), bareWorst,
        QStringLiteral("ms"));
    guardedDelegate.setHighlighter(&guarded);
    guarded.setRules(withRunaway);
    const double guardedMs = worstOf5();
    table.add(QStringLiteral("  with \"(a+)+$\" among 21 rules, worst of 5"), guardedMs, QStringLiteral("ms"),
              bareRow, QStringLiteral("< 100 ms"));
    std::printf("   stopped: %s\n", stoppedName.isEmpty() ? "none" : qPrintable(stoppedName));
    logModel()->clear();
}
