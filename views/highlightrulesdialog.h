#pragma once

#include "highlightrule.h"

#include <QDialog>
#include <QVector>

#include <memory>

class QColor;
class QListWidgetItem;
class QPushButton;

// The user's highlighters as an ordered list to edit: add, remove, move up
// and down, switch on and off, and the fields of the chosen rule. Patterns
// are checked as the search checks them; a rule whose pattern does not
// compile, or is empty, keeps the dialog open with the reason. The rules
// can be written to and read from a JSON file ("导入…" adds the file's rules
// after the list's).
class HighlightRulesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HighlightRulesDialog(QWidget* parent = nullptr);
    ~HighlightRulesDialog() override;

    void setRules(const QVector<HighlightRule>& rules);
    // The rules as edited.
    QVector<HighlightRule> rules() const { return working; }
    // Names of the rules stopped for being too slow, shown with their entry.
    void setStoppedRules(const QVector<int>& rules);

    // What is wrong with a rule, or an empty text: the check of OK.
    static QString problemOf(const HighlightRule& rule);

public slots:
    void accept() override;

private slots:
    void on_listWidget_rules_currentRowChanged(int row);
    void on_listWidget_rules_itemChanged(QListWidgetItem* item);
    void on_pushButton_add_clicked();
    void on_pushButton_remove_clicked();
    void on_pushButton_up_clicked();
    void on_pushButton_down_clicked();
    void on_pushButton_import_clicked();
    void on_pushButton_export_clicked();
    void on_pushButton_foreground_clicked();
    void on_pushButton_background_clicked();

private:
    struct Ui;

    // The fields of the current rule into the list of rules.
    void takeFields();
    // The rule at row into the fields.
    void showRule(int row);
    void refreshItem(int row);
    void refreshList();
    void updatePatternProblem();
    void updateButtons();
    // Shows the first rule with a problem and the problem in an error box;
    // true when there was one.
    bool refuseProblems();
    void pickColor(QColor* color, QPushButton* button);
    static void paintSwatch(QPushButton* button, const QColor& color);

    std::unique_ptr<Ui> ui;
    QVector<HighlightRule> working;
    QVector<int> stopped;
    // Set while the fields are being filled, so that their signals change nothing.
    bool filling = false;
};
