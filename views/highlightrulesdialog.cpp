/*
 * Edits a working copy of a list of highlight rules: the list widget holds one item for each rule
 * in the same order, and the form beside it shows the current one. A user's change runs through
 * takeFields(), which writes the form into the copy and redraws the item; a change of row runs
 * through showRule(), which goes the other way. The flag filling is up while code sets widgets, so
 * their signals are not taken for edits. stopped holds row numbers into the copy and has to follow
 * each removal and move. Rules with a problem block both the OK button and the export.
 */
#include "highlightrulesdialog.h"

#include "highlightruleset.h"
#include "loglibrary.h"
#include "patterncheck.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A colour chosen here, fully opaque, or one from a file.
const QColor defaultBackground(QStringLiteral("#ffe08a"));
// Both defaults are what the swatch buttons show for a rule without that colour, so ticking the
// colour's box at once gives the rule a visible one.
const QColor defaultForeground(QStringLiteral("#a00000"));

}  // namespace

// Plain pointers to widgets that are parented to the dialog or to widget_rule, so Qt deletes them
// with their parent and this struct deletes nothing.
struct HighlightRulesDialog::Ui
{
    // Row i stands for working[i]; code that reorders one has to rebuild or move the other.
    QListWidget* listWidget_rules = nullptr;
    QPushButton* pushButton_add = nullptr;
    QPushButton* pushButton_remove = nullptr;
    QPushButton* pushButton_up = nullptr;
    QPushButton* pushButton_down = nullptr;
    QPushButton* pushButton_import = nullptr;
    QPushButton* pushButton_export = nullptr;
    // Parent of the whole form, so that disabling it greys out all the fields at once when no rule
    // is current.
    QWidget* widget_rule = nullptr;
    QLineEdit* lineEdit_name = nullptr;
    QLineEdit* lineEdit_pattern = nullptr;
    QCheckBox* checkBox_caseSense = nullptr;
    QCheckBox* checkBox_matchWholeWord = nullptr;
    QCheckBox* checkBox_withRegExp = nullptr;
    QLabel* label_patternError = nullptr;
    QComboBox* comboBox_target = nullptr;
    QComboBox* comboBox_library = nullptr;
    QCheckBox* checkBox_info = nullptr;
    QCheckBox* checkBox_warning = nullptr;
    QCheckBox* checkBox_error = nullptr;
    QComboBox* comboBox_scope = nullptr;
    QCheckBox* checkBox_foreground = nullptr;
    QPushButton* pushButton_foreground = nullptr;
    QCheckBox* checkBox_background = nullptr;
    QPushButton* pushButton_background = nullptr;
    QLabel* label_stopped = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    // The object name is not decoration: connectSlotsByName() finds the slots named on_<object
    // name>_<signal> by it, so a widget renamed here loses its slot without a compile error.
    template <typename T>
    static T* make(QWidget* parent, const char* name)
    {
        auto* widget = new T(parent);
        widget->setObjectName(QLatin1String(name));
        return widget;
    }

    static QPushButton* button(QWidget* parent, const char* name, const QString& text)
    {
        auto* b = make<QPushButton>(parent, name);
        b->setText(text);
        // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter in
        // a line edit could press one of them instead of OK.
        b->setAutoDefault(false);
        return b;
    }

    static QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text)
    {
        auto* box = make<QCheckBox>(parent, name);
        box->setText(text);
        return box;
    }

    // Builds the widgets and layouts, then connects the slots by name. The order of the entries in
    // the combo boxes is part of the data: showRule() and takeFields() cast between an entry's
    // index and the enum value.
    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("HighlightRulesDialog"));
        dialog->setWindowTitle(HighlightRulesDialog::tr("高亮规则"));
        dialog->resize(720, 460);
        auto* outer = new QVBoxLayout(dialog);
        auto* columns = new QHBoxLayout;
        outer->addLayout(columns);

        auto* left = new QVBoxLayout;
        // Stretch 2 here against 3 for the form: the list gets about two fifths of the width.
        columns->addLayout(left, 2);
        listWidget_rules = make<QListWidget>(dialog, "listWidget_rules");
        left->addWidget(listWidget_rules);
        auto* listButtons = new QHBoxLayout;
        left->addLayout(listButtons);
        pushButton_add = button(dialog, "pushButton_add", HighlightRulesDialog::tr("添加"));
        pushButton_remove = button(dialog, "pushButton_remove", HighlightRulesDialog::tr("删除"));
        pushButton_up = button(dialog, "pushButton_up", HighlightRulesDialog::tr("上移"));
        pushButton_down = button(dialog, "pushButton_down", HighlightRulesDialog::tr("下移"));
        for (QPushButton* b : {pushButton_add, pushButton_remove, pushButton_up, pushButton_down})
            listButtons->addWidget(b);
        auto* fileButtons = new QHBoxLayout;
        left->addLayout(fileButtons);
        pushButton_import = button(dialog, "pushButton_import", HighlightRulesDialog::tr("导入…"));
        pushButton_export = button(dialog, "pushButton_export", HighlightRulesDialog::tr("导出…"));
        fileButtons->addWidget(pushButton_import);
        fileButtons->addWidget(pushButton_export);
        fileButtons->addStretch();

        widget_rule = make<QWidget>(dialog, "widget_rule");
        columns->addWidget(widget_rule, 3);
        auto* form = new QFormLayout(widget_rule);
        lineEdit_name = make<QLineEdit>(widget_rule, "lineEdit_name");
        form->addRow(HighlightRulesDialog::tr("名称："), lineEdit_name);
        lineEdit_pattern = make<QLineEdit>(widget_rule, "lineEdit_pattern");
        form->addRow(HighlightRulesDialog::tr("模式："), lineEdit_pattern);
        auto* options = new QHBoxLayout;
        checkBox_caseSense = checkBox(widget_rule, "checkBox_caseSense", HighlightRulesDialog::tr("区分大小写"));
        checkBox_matchWholeWord =
            checkBox(widget_rule, "checkBox_matchWholeWord", HighlightRulesDialog::tr("全词匹配"));
        checkBox_withRegExp =
            checkBox(widget_rule, "checkBox_withRegExp", HighlightRulesDialog::tr("使用正则表达式"));
        for (QCheckBox* box : {checkBox_caseSense, checkBox_matchWholeWord, checkBox_withRegExp})
            options->addWidget(box);
        form->addRow(QString(), options);
        label_patternError = make<QLabel>(widget_rule, "label_patternError");
        label_patternError->setWordWrap(true);
        label_patternError->setStyleSheet(QStringLiteral("color: #c00000"));
        form->addRow(QString(), label_patternError);
        comboBox_target = make<QComboBox>(widget_rule, "comboBox_target");
        // Entry order has to match HighlightRule::Target.
        comboBox_target->addItems({HighlightRulesDialog::tr("消息"), HighlightRulesDialog::tr("源文件"),
                                   HighlightRulesDialog::tr("整行")});
        form->addRow(HighlightRulesDialog::tr("查找范围："), comboBox_target);
        comboBox_library = make<QComboBox>(widget_rule, "comboBox_library");
        // Entry order has to match HighlightRule::Library.
        comboBox_library->addItems({HighlightRulesDialog::tr("全部"), LogLibrary::nameOf(true),
                                    LogLibrary::nameOf(false)});
        form->addRow(HighlightRulesDialog::tr("库："), comboBox_library);
        auto* types = new QHBoxLayout;
        // The three type boxes stand for typeNames 0, 1 and 2; showRule() and takeFields() rely on
        // the same numbering.
        checkBox_info = checkBox(widget_rule, "checkBox_info", typeNames.at(0));
        checkBox_warning = checkBox(widget_rule, "checkBox_warning", typeNames.at(1));
        checkBox_error = checkBox(widget_rule, "checkBox_error", typeNames.at(2));
        for (QCheckBox* box : {checkBox_info, checkBox_warning, checkBox_error})
            types->addWidget(box);
        types->addStretch();
        form->addRow(HighlightRulesDialog::tr("类型（不选为全部）："), types);
        comboBox_scope = make<QComboBox>(widget_rule, "comboBox_scope");
        // Entry order has to match HighlightRule::Scope.
        comboBox_scope->addItems({HighlightRulesDialog::tr("整行"), HighlightRulesDialog::tr("仅匹配文字")});
        form->addRow(HighlightRulesDialog::tr("着色："), comboBox_scope);
        auto* foreground = new QHBoxLayout;
        checkBox_foreground = checkBox(widget_rule, "checkBox_foreground", HighlightRulesDialog::tr("文字颜色"));
        pushButton_foreground = button(widget_rule, "pushButton_foreground", QString());
        foreground->addWidget(checkBox_foreground);
        foreground->addWidget(pushButton_foreground);
        foreground->addStretch();
        form->addRow(QString(), foreground);
        auto* background = new QHBoxLayout;
        checkBox_background = checkBox(widget_rule, "checkBox_background", HighlightRulesDialog::tr("背景颜色"));
        pushButton_background = button(widget_rule, "pushButton_background", QString());
        background->addWidget(checkBox_background);
        background->addWidget(pushButton_background);
        background->addStretch();
        form->addRow(QString(), background);
        label_stopped = make<QLabel>(widget_rule, "label_stopped");
        label_stopped->setWordWrap(true);
        form->addRow(QString(), label_stopped);

        buttonBox = make<QDialogButtonBox>(dialog, "buttonBox");
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        outer->addWidget(buttonBox);
        // accept() is virtual, so the pointer to QDialog's member still reaches the override that
        // checks the patterns first.
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

        // Comes last because it searches the dialog's existing children; a widget created after it
        // would get no slot by name.
        QMetaObject::connectSlotsByName(dialog);
    }
};

HighlightRulesDialog::HighlightRulesDialog(QWidget* parent) : QDialog(parent), ui(new Ui)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Shared by all the form's fields. Without the test of filling, showRule() would trigger it
    // halfway and write a mix of the old and the new rule into the working copy.
    const auto changed = [this] {
        if (!filling)
            takeFields();
    };
    // textEdited fires for the user's typing only, not for setText(); the signals of the check
    // boxes and combo boxes below also fire when code sets them, hence the flag.
    for (QLineEdit* edit : {ui->lineEdit_name, ui->lineEdit_pattern})
        connect(edit, &QLineEdit::textEdited, this, changed);
    for (QCheckBox* box : {ui->checkBox_caseSense, ui->checkBox_matchWholeWord, ui->checkBox_withRegExp,
                           ui->checkBox_info, ui->checkBox_warning, ui->checkBox_error,
                           ui->checkBox_foreground, ui->checkBox_background})
        connect(box, &QCheckBox::toggled, this, changed);
    for (QComboBox* box : {ui->comboBox_target, ui->comboBox_library, ui->comboBox_scope})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, changed);
    // With no rules yet this leaves the form blank and disabled and the row buttons off.
    refreshList();
}

HighlightRulesDialog::~HighlightRulesDialog() = default;

// Replaces the working copy. The stopped rows are dropped since they numbered the old list, so
// setStoppedRules() has to be called after this, not before.
void HighlightRulesDialog::setRules(const QVector<HighlightRule>& rules)
{
    working = rules;
    stopped.clear();
    refreshList();
}

// rules holds row numbers into the list last given to setRules(), not rules themselves; they mark
// the items and bring up the note in the form.
void HighlightRulesDialog::setStoppedRules(const QVector<int>& rules)
{
    stopped = rules;
    refreshList();
}

// An empty string means the rule is fine; callers test for that. The empty pattern is caught
// first, with its own message, before the pattern and its options go to PatternCheck.
QString HighlightRulesDialog::problemOf(const HighlightRule& rule)
{
    if (rule.pattern.isEmpty())
        return tr("模式不能为空");
    return PatternCheck::problem(rule.pattern, rule.flags);
}

// Rebuilds all items from the working copy and keeps the current row number as far as it still
// exists. Callers that want another row selected set it afterwards.
void HighlightRulesDialog::refreshList()
{
    // Read before clear(), which leaves the list without a current row.
    const int row = ui->listWidget_rules->currentRow();
    // Setting an item's flags or text reports it as changed while it has no tick yet; unguarded,
    // on_listWidget_rules_itemChanged() would then switch the rule off in the working copy.
    filling = true;
    ui->listWidget_rules->clear();
    for (int i = 0; i < working.size(); ++i) {
        // Given the list as parent, the item appends itself and belongs to the list, so
        // refreshItem(i) can find it by its row.
        auto* item = new QListWidgetItem(ui->listWidget_rules);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        Q_UNUSED(item)
        refreshItem(i);
    }
    filling = false;
    // With the last of three rules removed, row 2 becomes 1; with no row before, -1 becomes 0; an
    // empty list gives -1.
    const int current = working.isEmpty() ? -1 : qBound(0, row, working.size() - 1);
    ui->listWidget_rules->setCurrentRow(current);
    // Called directly because setCurrentRow() sends no signal when the row stays the same: after
    // the last rule is removed it is -1 before and after, and the form still has to be emptied.
    showRule(current);
}

// Redraws one item from its rule: name (or the pattern if unnamed), stopped mark, tick and swatch.
// It only reads the working copy.
void HighlightRulesDialog::refreshItem(int row)
{
    QListWidgetItem* item = ui->listWidget_rules->item(row);
    if (!item)
        return;
    const HighlightRule& rule = working.at(row);
    // refreshList() calls this with the flag already up; putting back the earlier value, not
    // false, keeps its guard up for the items that follow.
    const bool wasFilling = filling;
    filling = true;
    QString text = rule.name.isEmpty() ? rule.pattern : rule.name;
    if (stopped.contains(row))
        text += tr("（已停用：过慢）");
    item->setText(text);
    item->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
    // A swatch of the rule's colours as its icon.
    QPixmap swatch(24, 16);
    swatch.fill(rule.background.isValid() ? rule.background : QColor(Qt::white));
    QPainter painter(&swatch);
    painter.setPen(rule.foreground.isValid() ? rule.foreground : QColor(Qt::black));
    painter.drawText(swatch.rect(), Qt::AlignCenter, QStringLiteral("Ab"));
    painter.setPen(Qt::gray);
    // An outline one pixel wide reaches one pixel beyond the rectangle's width and height; shrunk
    // to 23 by 15 it just fits the 24 by 16 pixmap.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    // Ends the painting before the pixmap is copied into the icon.
    painter.end();
    item->setIcon(QIcon(swatch));
    filling = wasFilling;
}

// Loads the rule of the row into the form; a row out of range, such as -1, shows a default rule in
// a disabled form. It ends with filling down, so it must not be called from inside another guarded
// stretch.
void HighlightRulesDialog::showRule(int row)
{
    filling = true;
    const bool has = row >= 0 && row < working.size();
    ui->widget_rule->setEnabled(has);
    const HighlightRule rule = has ? working.at(row) : HighlightRule();
    ui->lineEdit_name->setText(rule.name);
    ui->lineEdit_pattern->setText(rule.pattern);
    ui->checkBox_caseSense->setChecked(rule.flags & LogMatchCaseSensitive);
    ui->checkBox_matchWholeWord->setChecked(rule.flags & LogMatchWholeWord);
    ui->checkBox_withRegExp->setChecked(rule.flags & LogMatchRegExp);
    ui->comboBox_target->setCurrentIndex(int(rule.target));
    ui->comboBox_library->setCurrentIndex(int(rule.library));
    ui->checkBox_info->setChecked(rule.types.contains(typeNames.at(0)));
    ui->checkBox_warning->setChecked(rule.types.contains(typeNames.at(1)));
    ui->checkBox_error->setChecked(rule.types.contains(typeNames.at(2)));
    ui->comboBox_scope->setCurrentIndex(int(rule.scope));
    ui->checkBox_foreground->setChecked(rule.foreground.isValid());
    ui->checkBox_background->setChecked(rule.background.isValid());
    // The button always gets a colour, the rule's or the default; whether the rule has one is told
    // by the check box alone.
    paintSwatch(ui->pushButton_foreground, rule.foreground.isValid() ? rule.foreground : defaultForeground);
    paintSwatch(ui->pushButton_background, rule.background.isValid() ? rule.background : defaultBackground);
    ui->label_stopped->setText(stopped.contains(row)
                                   ? tr("此规则匹配过慢或回溯过多，已停用；修改后按“确定”可重新启用。")
                                   : QString());
    filling = false;
    updatePatternProblem();
    updateButtons();
}

// Rebuilds the current rule from the form, except its enabled flag, which belongs to the tick in
// the list. refreshItem() then redraws just this item, so the selection and the cursor in the
// field stay put.
void HighlightRulesDialog::takeFields()
{
    const int row = ui->listWidget_rules->currentRow();
    if (row < 0 || row >= working.size())
        return;
    HighlightRule& rule = working[row];
    rule.name = ui->lineEdit_name->text();
    rule.pattern = ui->lineEdit_pattern->text();
    rule.flags = {};
    if (ui->checkBox_caseSense->isChecked())
        rule.flags |= LogMatchCaseSensitive;
    if (ui->checkBox_matchWholeWord->isChecked())
        rule.flags |= LogMatchWholeWord;
    if (ui->checkBox_withRegExp->isChecked())
        rule.flags |= LogMatchRegExp;
    rule.target = HighlightRule::Target(ui->comboBox_target->currentIndex());
    rule.library = HighlightRule::Library(ui->comboBox_library->currentIndex());
    // Collected anew in the order of typeNames, whatever order the boxes were ticked in; with none
    // ticked the list stays empty, which the form labels as all types.
    rule.types.clear();
    const QCheckBox* typeBoxes[] = {ui->checkBox_info, ui->checkBox_warning, ui->checkBox_error};
    for (int type = 0; type < 3; ++type) {
        if (typeBoxes[type]->isChecked())
            rule.types << typeNames.at(type);
    }
    rule.scope = HighlightRule::Scope(ui->comboBox_scope->currentIndex());
    // A colour switched on takes the swatch's; switched off, it is left as it is.
    rule.foreground = ui->checkBox_foreground->isChecked()
                          ? ui->pushButton_foreground->property("color").value<QColor>()
                          : QColor();
    rule.background = ui->checkBox_background->isChecked()
                          ? ui->pushButton_background->property("color").value<QColor>()
                          : QColor();
    refreshItem(row);
    updatePatternProblem();
}

void HighlightRulesDialog::updatePatternProblem()
{
    const int row = ui->listWidget_rules->currentRow();
    const bool has = row >= 0 && row < working.size();
    ui->label_patternError->setText(has ? problemOf(working.at(row)) : QString());
}

// Depends on the row and the number of rules only, so edits of fields need not call it. Of three
// rules, row 0 cannot go up and row 2 cannot go down.
void HighlightRulesDialog::updateButtons()
{
    const int row = ui->listWidget_rules->currentRow();
    const bool has = row >= 0 && row < working.size();
    ui->pushButton_remove->setEnabled(has);
    ui->pushButton_up->setEnabled(has && row > 0);
    ui->pushButton_down->setEnabled(has && row + 1 < working.size());
}

void HighlightRulesDialog::paintSwatch(QPushButton* button, const QColor& color)
{
    // The property is the real store of the colour; the icon only shows it. takeFields() and
    // pickColor() read it back from here.
    button->setProperty("color", color);
    QPixmap swatch(32, 14);
    swatch.fill(color);
    button->setIcon(QIcon(swatch));
    button->setToolTip(color.name());
}

void HighlightRulesDialog::pickColor(QColor* color, QPushButton* button)
{
    const QColor chosen =
        QColorDialog::getColor(button->property("color").value<QColor>(), this, tr("选择颜色"));
    // A cancelled dialog returns an invalid colour; *color is then left untouched, which is how
    // the callers tell that nothing was chosen.
    if (!chosen.isValid())
        return;
    *color = chosen;
    paintSwatch(button, chosen);
}

void HighlightRulesDialog::on_listWidget_rules_currentRowChanged(int row)
{
    if (!filling)
        showRule(row);
}

void HighlightRulesDialog::on_listWidget_rules_itemChanged(QListWidgetItem* item)
{
    if (filling)
        return;
    // The row comes from the item, not from the current row: a tick can be changed on an item that
    // is not selected.
    const int row = ui->listWidget_rules->row(item);
    if (row >= 0 && row < working.size())
        working[row].enabled = item->checkState() == Qt::Checked;
}

void HighlightRulesDialog::on_pushButton_add_clicked()
{
    HighlightRule rule;
    rule.name = tr("新规则");
    rule.background = defaultBackground;
    working.append(rule);
    refreshList();
    // The new rule is last; selecting it brings it into the form. Its pattern is still empty, so
    // accept() refuses until one is typed, hence the focus there.
    ui->listWidget_rules->setCurrentRow(working.size() - 1);
    ui->lineEdit_pattern->setFocus();
}

void HighlightRulesDialog::on_pushButton_remove_clicked()
{
    const int row = ui->listWidget_rules->currentRow();
    if (row < 0 || row >= working.size())
        return;
    working.removeAt(row);
    // Keeps the stopped rows on their rules: with rows 1 and 3 stopped, removing row 1 drops the 1
    // and turns the 3 into 2.
    stopped.removeAll(row);
    for (int& s : stopped) {
        if (s > row)
            --s;
    }
    refreshList();
}

void HighlightRulesDialog::on_pushButton_up_clicked()
{
    const int row = ui->listWidget_rules->currentRow();
    if (row <= 0 || row >= working.size())
        return;
    working.move(row, row - 1);
    // The two rows trade places, so their marks do too: moving row 2 up turns a stopped 2 into 1
    // and a stopped 1 into 2.
    for (int& s : stopped)
        s = s == row ? row - 1 : s == row - 1 ? row : s;
    refreshList();
    // refreshList() kept the old row number, which now holds the neighbour; this follows the moved
    // rule, so repeated clicks carry it further.
    ui->listWidget_rules->setCurrentRow(row - 1);
}

void HighlightRulesDialog::on_pushButton_down_clicked()
{
    const int row = ui->listWidget_rules->currentRow();
    if (row < 0 || row + 1 >= working.size())
        return;
    working.move(row, row + 1);
    for (int& s : stopped)
        s = s == row ? row + 1 : s == row + 1 ? row : s;
    refreshList();
    ui->listWidget_rules->setCurrentRow(row + 1);
}

void HighlightRulesDialog::on_pushButton_foreground_clicked()
{
    QColor color;
    pickColor(&color, ui->pushButton_foreground);
    if (color.isValid())
        ui->checkBox_foreground->setChecked(true);
    // Needed even after setChecked(): a box that was ticked already sends no toggled signal, and
    // the new colour would not reach the rule.
    takeFields();
}

void HighlightRulesDialog::on_pushButton_background_clicked()
{
    QColor color;
    pickColor(&color, ui->pushButton_background);
    if (color.isValid())
        ui->checkBox_background->setChecked(true);
    takeFields();
}

void HighlightRulesDialog::on_pushButton_import_clicked()
{
    const QString source = QFileDialog::getOpenFileName(this, tr("导入高亮规则"), QString(),
                                                        tr("高亮规则 (*.json)"));
    if (source.isEmpty())
        return;
    HighlightRuleSet imported;
    QString errorStr;
    if (!HighlightRuleSet::load(source, &imported, errorStr)) {
        QMessageBox::critical(this, tr("错误"), errorStr, QMessageBox::Ok);
        return;
    }
    // After the user's own, leaving out those the list has already.
    for (const HighlightRule& rule : qAsConst(imported.rules)) {
        // Tests against the growing list, so a rule repeated within the file is added once as
        // well. Appending leaves the earlier row numbers, and with them stopped, valid.
        if (!working.contains(rule))
            working.append(rule);
    }
    refreshList();
}

void HighlightRulesDialog::on_pushButton_export_clicked()
{
    // A file with such a rule would be refused when read.
    if (refuseProblems())
        return;
    QString target = QFileDialog::getSaveFileName(
        this, tr("导出高亮规则"), QDir::home().filePath(tr("高亮规则") + QStringLiteral(".json")),
        tr("高亮规则 (*.json)"));
    if (target.isEmpty())
        return;
    // A name typed as "a" is saved as "a.json", while "a.JSON" stays as it is.
    if (!target.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
        target += QStringLiteral(".json");
    HighlightRuleSet set;
    set.rules = working;
    QString errorStr;
    if (!set.save(target, errorStr))
        QMessageBox::critical(this, tr("错误"), errorStr, QMessageBox::Ok);
}

// Reports the first rule with a problem and returns true, or returns false if there is none. Rules
// that are switched off are checked too.
bool HighlightRulesDialog::refuseProblems()
{
    for (int i = 0; i < working.size(); ++i) {
        const QString problem = problemOf(working.at(i));
        if (problem.isEmpty())
            continue;
        // Selecting the row first puts the rule in the form, ready to be corrected once the
        // message is closed.
        ui->listWidget_rules->setCurrentRow(i);
        const HighlightRule& rule = working.at(i);
        QMessageBox::critical(this, tr("错误"),
                              tr("规则“%1”：%2").arg(rule.name.isEmpty() ? rule.pattern : rule.name, problem),
                              QMessageBox::Ok);
        return true;
    }
    return false;
}

void HighlightRulesDialog::accept()
{
    if (!refuseProblems())
        QDialog::accept();
}
