#pragma once

#include "highlightrule.h"

#include <QColor>
#include <QObject>
#include <QVector>

class HighlightMatcher;
class HighlightRulesDialog;
class LogDelegate;
class LogTableView;
class QAction;
class QMainWindow;
class RecordDetails;

// The user's highlighters in the window: the command "高亮规则…" with its
// dialog, the quick highlight of a selected text ("高亮所选文字", "清除快速高亮")
// from the tables and the details, the rules kept in the settings, and the
// status message that names a rule stopped for holding up the painting.
// The tables and the details are handed in as they are made.
class HighlightControl : public QObject
{
    Q_OBJECT

public:
    // The action and the dialog are children of window; the status goes to it.
    explicit HighlightControl(QMainWindow* window);
    ~HighlightControl() override;

    // The rules in force, read from the settings at start.
    HighlightMatcher* matcher() const { return rules; }
    QVector<HighlightRule> currentRules() const;
    // Replaces the rules, keeps them in the settings and repaints the tables.
    void setRules(const QVector<HighlightRule>& list);

    QAction* rulesAction() const { return openRules; }

    // The search's delegate paints the rules too.
    void attachDelegate(LogDelegate* delegate);
    // A delegate that paints the rules alone, for tables without the search's.
    LogDelegate* plainDelegate() const { return plain; }
    // The quick-highlight entries of a table or of the details.
    void attachTable(LogTableView* view);
    void attachDetails(RecordDetails* details);

    // Adds a rule that marks text (in the source file for that column, else
    // in the message) with the next colour of quickColors().
    void addQuickHighlight(const QString& text, int column = -1);
    // Removes the rules the quick highlight added.
    void clearQuickHighlights();

    // Background and text colour pairs that read well on white and on the
    // light board colours.
    static QVector<QPair<QColor, QColor>> quickColors();

private:
    void openDialog();
    void onRuleStopped(int rule, const QString& name, const QString& reason);
    void repaintTables();

    QMainWindow* const window;
    HighlightMatcher* rules = nullptr;
    LogDelegate* plain = nullptr;
    QAction* openRules = nullptr;
    HighlightRulesDialog* dialog = nullptr;
    QVector<int> stoppedRules;
};
