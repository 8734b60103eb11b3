#pragma once

#include <QComboBox>
#include <QModelIndex>
#include <QVariantList>

// A combo box whose items carry check boxes, with an "ALL" item on top that
// ticks or unticks every item and shows whether all, some or none are ticked.
// The popup stays open while the pointer is over it, so the user can tick
// several items in a row; Escape or a click elsewhere closes it. The edit
// field then shows the ticked items joined by commas, and says so when none is.
//
// Text typed into the edit field and entered becomes an item without a check
// box. Such an item is no choice of the list: it is never ticked, "ALL" ignores
// it, and it is left out of checkedItems() and checkItemCount().
class QCheckComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit QCheckComboBox(QWidget* parent = nullptr);
    ~QCheckComboBox() override;

    // Appends the value's text as a ticked item, after an "ALL" item when the
    // box is empty. An empty text adds nothing.
    void addCheckItem(const QVariant& value);
    // Display values of the ticked items below "ALL", top to bottom.
    QVariantList checkedItems() const;
    // Display values of every item below "ALL", top to bottom.
    QVariantList allItems() const;
    // Number of items below "ALL" that carry a check box.
    int checkItemCount() const;
    // Ticks exactly the items whose text is among values (all of them when
    // values is empty), appending the values the box lacks as ticked items;
    // "ALL" and the edit field follow.
    void setCheckedItems(const QStringList& values);
    // Shows the ticked items in the edit field, joined by ",".
    void updateText();

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Closes the popup only when the pointer is not over it; either way the
    // field shows the ticked items.
    void hidePopup() override;

protected slots:
    void onViewPress(QModelIndex index);

private:
    bool hasCheckBox(int row) const;
    int checkState(int row) const;
    void setCheckState(int row, int state);

    // Whether the popup may close now: false while the pointer is over it.
    bool hideAllowed = true;
    // The popup window that holds the list.
    QWidget* popupFrame = nullptr;
};
