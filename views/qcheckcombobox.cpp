/*
 * Keeps the ticks of a combo box in the check state role of its items, so the list itself holds
 * the choice and the edit field is only rewritten from it. Pressing an item flips its state and
 * then brings row 0 in line. While the pointer is over the list, the event filter holds the popup
 * open and mutes the box's signals; hiding the popup lifts both and refreshes the field.
 */
#include "qcheckcombobox.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>

QCheckComboBox::QCheckComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    lineEdit()->setPlaceholderText(tr("未勾选"));
    view()->installEventFilter(this);
    // The popup window around the list: it also closes without hidePopup
    // (Escape, a click elsewhere).
    popupFrame = view()->parentWidget();
    popupFrame->installEventFilter(this);
    connect(view(), &QAbstractItemView::pressed, this, &QCheckComboBox::onViewPress);
}

QCheckComboBox::~QCheckComboBox() = default;

void QCheckComboBox::addCheckItem(const QVariant& value)
{
    const QString text = value.toString();
    if (text.isEmpty())
        return;
    if (count() == 0) {
        addItem(QStringLiteral("ALL"));
        setCheckState(0, Qt::Checked);
    }
    addItem(text);
    setCheckState(count() - 1, Qt::Checked);
}

QVariantList QCheckComboBox::checkedItems() const
{
    QVariantList items;
    // Row 0 sums up the others and is no choice itself, so the loops over items start at 1.
    for (int row = 1; row < count(); ++row) {
        if (hasCheckBox(row) && checkState(row) == Qt::Checked)
            items << itemData(row, Qt::DisplayRole);
    }
    return items;
}

QVariantList QCheckComboBox::allItems() const
{
    QVariantList items;
    for (int row = 1; row < count(); ++row)
        items << itemData(row, Qt::DisplayRole);
    return items;
}

int QCheckComboBox::checkItemCount() const
{
    int n = 0;
    for (int row = 1; row < count(); ++row) {
        if (hasCheckBox(row))
            ++n;
    }
    return n;
}

void QCheckComboBox::setCheckedItems(const QStringList& values)
{
    // Missing values are appended before the ticking starts, so the loop below settles their state
    // together with that of the old items.
    for (const QString& value : values) {
        if (findText(value, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 1)
            addCheckItem(value);
    }
    int ticked = 0;
    for (int row = 1; row < count(); ++row) {
        if (!hasCheckBox(row))
            continue;
        const bool tick = values.isEmpty() || values.contains(itemText(row));
        setCheckState(row, tick ? Qt::Checked : Qt::Unchecked);
        ticked += tick;
    }
    // With three check items, none ticked leaves "ALL" unticked, three tick it, and one or two
    // make it partial.
    if (count() > 0)
        setCheckState(0, ticked == 0 ? Qt::Unchecked
                                     : ticked == checkItemCount() ? Qt::Checked
                                                                  : Qt::PartiallyChecked);
    updateText();
}

void QCheckComboBox::updateText()
{
    QStringList texts;
    for (const QVariant& item : checkedItems())
        texts << item.toString();
    setEditText(texts.join(QLatin1Char(',')));
}

bool QCheckComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == popupFrame) {
        // However the popup closed, the pointer is no longer over the list,
        // and the field shows what is ticked.
        if (event->type() == QEvent::Hide) {
            // The list may get no Leave event when the popup vanishes under the pointer. Undoing
            // here what Enter set keeps the popup closable and the box's signals alive.
            hideAllowed = true;
            blockSignals(false);
            updateText();
        }
        return QComboBox::eventFilter(watched, event);
    }
    if (watched != view())
        return QComboBox::eventFilter(watched, event);
    // While the pointer is over the list, a click that selects an item would
    // close the popup and announce a new current item; it should only tick.
    if (event->type() == QEvent::Enter) {
        hideAllowed = false;
        // This silences the combo box only. The view is an object of its own and still emits
        // pressed, which onViewPress needs for ticking.
        blockSignals(true);
    } else if (event->type() == QEvent::Leave) {
        hideAllowed = true;
        blockSignals(false);
    }
    return QComboBox::eventFilter(watched, event);
}

void QCheckComboBox::hidePopup()
{
    if (hideAllowed)
        QComboBox::hidePopup();
    // Selecting an item put its text ("ALL" too) into the field.
    updateText();
}

void QCheckComboBox::onViewPress(QModelIndex index)
{
    const int pressed = index.row();
    if (!hasCheckBox(pressed))
        return;
    // A partially ticked "ALL" becomes ticked.
    const int state = checkState(pressed) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    setCheckState(pressed, state);

    if (pressed == 0) {
        for (int row = 1; row < count(); ++row) {
            if (hasCheckBox(row))
                setCheckState(row, state);
        }
        return;
    }
    // One item that differs from the new state is enough to make "ALL" partial. Unticking one of
    // three ticked items does that; unticking the last ticked one finds no difference and unticks
    // "ALL" as well.
    for (int row = 1; row < count(); ++row) {
        if (hasCheckBox(row) && checkState(row) != state) {
            setCheckState(0, Qt::PartiallyChecked);
            return;
        }
    }
    setCheckState(0, state);
}

bool QCheckComboBox::hasCheckBox(int row) const
{
    // An item without a check box has no value in this role, while an unticked one holds a valid
    // 0. checkState reads both as 0, so callers have to ask here first.
    return row >= 0 && itemData(row, Qt::CheckStateRole).isValid();
}

int QCheckComboBox::checkState(int row) const
{
    return itemData(row, Qt::CheckStateRole).toInt();
}

void QCheckComboBox::setCheckState(int row, int state)
{
    setItemData(row, state, Qt::CheckStateRole);
}
