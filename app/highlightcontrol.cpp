#include "highlightcontrol.h"

#include "appsettings.h"
#include "highlightmatcher.h"
#include "highlightruleset.h"
#include "highlightrulesdialog.h"
#include "logdelegate.h"
#include "logmodel.h"
#include "logtableview.h"
#include "recorddetails.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMainWindow>
#include <QStatusBar>

HighlightControl::HighlightControl(QMainWindow* window) : QObject(window), window(window)
{
    rules = new HighlightMatcher(this);
    plain = new LogDelegate(this);
    plain->setHighlighter(rules);

    openRules = new QAction(tr("高亮规则…"), window);
    openRules->setObjectName(QStringLiteral("action_highlightRules"));
    openRules->setToolTip(tr("用自己的规则为日志着色：整行或只为匹配的文字"));
    connect(openRules, &QAction::triggered, this, &HighlightControl::openDialog);

    // Announced while a table paints: the message waits until it is done.
    connect(rules, &HighlightMatcher::ruleStopped, this, &HighlightControl::onRuleStopped,
            Qt::QueuedConnection);

    QString problem;
    const HighlightRuleSet kept = HighlightRuleSet::fromSettings(*openAppSettings(), &problem);
    rules->setRules(kept.rules);
    if (!problem.isEmpty())
        window->statusBar()->showMessage(tr("保存的高亮规则无法读取，已忽略：%1").arg(problem));
}

HighlightControl::~HighlightControl() = default;

QVector<HighlightRule> HighlightControl::currentRules() const
{
    return rules->rules();
}

void HighlightControl::setRules(const QVector<HighlightRule>& list)
{
    stoppedRules.clear();
    rules->setRules(list);
    HighlightRuleSet set;
    set.rules = list;
    set.toSettings(*openAppSettings());
    repaintTables();
}

void HighlightControl::attachDelegate(LogDelegate* delegate)
{
    delegate->setHighlighter(rules);
}

void HighlightControl::attachTable(LogTableView* view)
{
    connect(view, &LogTableView::quickHighlightRequested, this, &HighlightControl::addQuickHighlight);
    connect(view, &LogTableView::clearQuickHighlightsRequested, this,
            &HighlightControl::clearQuickHighlights);
}

void HighlightControl::attachDetails(RecordDetails* details)
{
    details->setHighlighter(rules);
    connect(details, &RecordDetails::quickHighlightRequested, this,
            [this](const QString& text) { addQuickHighlight(text); });
    connect(details, &RecordDetails::clearQuickHighlightsRequested, this,
            &HighlightControl::clearQuickHighlights);
}

QVector<QPair<QColor, QColor>> HighlightControl::quickColors()
{
    // Far more saturated than any board colour (each channel 150 to 224),
    // so that a mark stands out on those and on white; the text colour keeps
    // the marked text legible (a contrast of 4.5 or more).
    static const QVector<QPair<QColor, QColor>> colors = {
        {QColor(QStringLiteral("#ffb000")), QColor(Qt::black)},
        {QColor(QStringLiteral("#1d5fd6")), QColor(Qt::white)},
        {QColor(QStringLiteral("#c9184a")), QColor(Qt::white)},
        {QColor(QStringLiteral("#0b7a20")), QColor(Qt::white)},
        {QColor(QStringLiteral("#8338ec")), QColor(Qt::white)},
        {QColor(QStringLiteral("#00b4d8")), QColor(Qt::black)},
    };
    return colors;
}

void HighlightControl::addQuickHighlight(const QString& text, int column)
{
    if (text.trimmed().isEmpty())
        return;
    // The message and the source file are marked where the text stands in
    // them. Any other cell (type, thread, time, line, library) has no text of
    // its own to mark: its rows are coloured, found by the cell's text as a
    // whole word of the line form, so that a thread number picks that thread.
    HighlightRule::Target target = HighlightRule::Target::Message;
    HighlightRule::Scope scope = HighlightRule::Scope::Match;
    LogMatchFlags flags = LogMatchCaseSensitive;
    if (column == LogModel::SourceFileColumn) {
        target = HighlightRule::Target::SourceFile;
    } else if (column >= 0 && column != LogModel::MessageColumn) {
        target = HighlightRule::Target::Line;
        scope = HighlightRule::Scope::Row;
        flags |= LogMatchWholeWord;
    }
    QVector<HighlightRule> list = rules->rules();
    int quickCount = 0;
    for (const HighlightRule& rule : qAsConst(list)) {
        if (!rule.quick)
            continue;
        // The same text marked already.
        if (rule.pattern == text && rule.target == target && rule.flags == flags)
            return;
        ++quickCount;
    }
    const auto colors = quickColors();
    HighlightRule rule;
    rule.name = tr("快速高亮：%1").arg(text.left(40));
    rule.pattern = text;
    rule.flags = flags;
    rule.target = target;
    rule.scope = scope;
    rule.background = colors.at(quickCount % colors.size()).first;
    rule.foreground = colors.at(quickCount % colors.size()).second;
    rule.quick = true;
    list.append(rule);
    setRules(list);
}

void HighlightControl::clearQuickHighlights()
{
    QVector<HighlightRule> list = rules->rules();
    const auto quick = [](const HighlightRule& rule) { return rule.quick; };
    list.erase(std::remove_if(list.begin(), list.end(), quick), list.end());
    if (list.size() != rules->rules().size())
        setRules(list);
}

void HighlightControl::openDialog()
{
    if (!dialog)
        dialog = new HighlightRulesDialog(window);
    dialog->setRules(rules->rules());
    dialog->setStoppedRules(stoppedRules);
    if (dialog->exec() == QDialog::Accepted)
        setRules(dialog->rules());
}

void HighlightControl::onRuleStopped(int rule, const QString& name, const QString& reason)
{
    Q_UNUSED(name)
    if (!stoppedRules.contains(rule))
        stoppedRules.append(rule);
    window->statusBar()->showMessage(reason);
}

void HighlightControl::repaintTables()
{
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>())
        view->viewport()->update();
}
