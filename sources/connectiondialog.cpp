/*
 * Builds the connection dialog by hand and keeps its two check boxes in step with two log
 * receivers. A box's change runs its slot, which hands the matching receiver, box and port to
 * changeConnection(). That connects or disconnects, then writes the receivers' actual states back
 * into the boxes, so a box can run its slot again until both agree. The stored choice is read once
 * at construction and written once at destruction. The listen ports are shared by the whole
 * process.
 */
#include "connectiondialog.h"

#include "appsettings.h"
#include "loglibrary.h"
#include "socketflow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

namespace {

const char* const localAddress = "127.0.0.1";

// GUI thread only, like the dialogs that read them.
quint16 zelkcListenPort = ConnectionDialog::zelkcPort;
quint16 zelkboardListenPort = ConnectionDialog::zelkboardPort;

void setFormSizePolicy(QWidget* widget)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    // The policy replaces the widget's own, so its height-for-width flag has to be carried over or
    // it would be lost.
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

}  // namespace

struct ConnectionDialog::Ui
{
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QCheckBox* checkBox_zelkc = nullptr;
    QLabel* label_zelkcInfo = nullptr;
    QCheckBox* checkBox_zelkboard = nullptr;
    QLabel* label_zelkboardInfo = nullptr;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("ConnectionDialog"));
        dialog->resize(327, 92);
        gridLayout = new QGridLayout(dialog);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));

        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        setFormSizePolicy(label);
        // Spans the four columns that row 1 fills with a box and a state label for each library.
        gridLayout->addWidget(label, 0, 0, 1, 4);

        checkBox_zelkc = new QCheckBox(dialog);
        checkBox_zelkc->setObjectName(QStringLiteral("checkBox_zelkc"));
        setFormSizePolicy(checkBox_zelkc);
        checkBox_zelkc->setChecked(true);
        gridLayout->addWidget(checkBox_zelkc, 1, 0, 1, 1);

        label_zelkcInfo = new QLabel(dialog);
        label_zelkcInfo->setObjectName(QStringLiteral("label_zelkcInfo"));
        setFormSizePolicy(label_zelkcInfo);
        gridLayout->addWidget(label_zelkcInfo, 1, 1, 1, 1);

        checkBox_zelkboard = new QCheckBox(dialog);
        checkBox_zelkboard->setObjectName(QStringLiteral("checkBox_zelkboard"));
        setFormSizePolicy(checkBox_zelkboard);
        checkBox_zelkboard->setChecked(true);
        gridLayout->addWidget(checkBox_zelkboard, 1, 2, 1, 1);

        label_zelkboardInfo = new QLabel(dialog);
        label_zelkboardInfo->setObjectName(QStringLiteral("label_zelkboardInfo"));
        setFormSizePolicy(label_zelkboardInfo);
        gridLayout->addWidget(label_zelkboardInfo, 1, 3, 1, 1);

        retranslateUi(dialog);
        // Matches slots to children by object name, so the names set above must fit
        // on_<name>_<signal>. It comes after setChecked(true), which would otherwise run the slots
        // while both receivers are still null.
        QMetaObject::connectSlotsByName(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(ConnectionDialog::tr("连接设置"));
        label->setText(ConnectionDialog::tr("选择要获取的日志："));
        checkBox_zelkc->setText(LogLibrary::nameOf(true));
        label_zelkcInfo->setText(ConnectionDialog::tr("未连接"));
        checkBox_zelkboard->setText(LogLibrary::nameOf(false));
        label_zelkboardInfo->setText(ConnectionDialog::tr("未连接"));
    }
};

ConnectionDialog::ConnectionDialog(QWidget* parent, bool reconnect)
    : QDialog(parent), ui(new Ui)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // cameraFlow serves the zelkc box and boardFlow the zelkboard box. Both must exist before
    // loadSettings(), which connects through them. No connect guard can be set yet, so remembered
    // connections are made without asking.
    cameraFlow = new SocketFlow(this, true);
    boardFlow = new SocketFlow(this, false);
    if (reconnect)
        loadSettings();
    else
        keepStoredChoice = true;
}

ConnectionDialog::~ConnectionDialog()
{
    // Runs first, while the receivers still hold the states to be stored. Deleting ui frees only
    // the struct; the widgets are children of the dialog.
    saveSettings();
    delete ui;
}

void ConnectionDialog::setListenPorts(quint16 zelkc, quint16 zelkboard)
{
    zelkcListenPort = zelkc;
    zelkboardListenPort = zelkboard;
}

quint16 ConnectionDialog::cameraPort() const
{
    // Asks the receiver, not zelkcListenPort, which may be 0 or may have changed since the bind.
    return cameraFlow->boundPort();
}

quint16 ConnectionDialog::boardPort() const
{
    return boardFlow->boundPort();
}

bool ConnectionDialog::isConnected() const
{
    return cameraFlow->isConnected() || boardFlow->isConnected();
}

void ConnectionDialog::setJournal(JournalWriter* journal)
{
    cameraFlow->setJournal(journal);
    boardFlow->setJournal(journal);
}

void ConnectionDialog::disconnectAll()
{
    // Calls the slot directly, since unchecking a box that is already unchecked would emit
    // nothing. If the box was checked, updateStatus() unchecks it and the slot runs a second time,
    // so connectionChanged() can come more than once.
    on_checkBox_zelkc_stateChanged(Qt::Unchecked);
    on_checkBox_zelkboard_stateChanged(Qt::Unchecked);
}

bool ConnectionDialog::isCameraConnected() const
{
    return cameraFlow->isConnected();
}

bool ConnectionDialog::isBoardConnected() const
{
    return boardFlow->isConnected();
}

void ConnectionDialog::loadSettings()
{
    const auto settings = openAppSettings();
    // An absent key counts as connected: a first start connects both libraries.
    const auto wanted = [&settings](const QString& key) {
        return !settings->contains(key) || settings->value(key).toInt() == 1;
    };
    // Both choices are read before the first connection, which lets events run. The library's name
    // is the settings key as well as the box text, so a changed name counts as an absent key.
    const bool zelkc = wanted(LogLibrary::nameOf(true));
    const bool zelkboard = wanted(LogLibrary::nameOf(false));
    if (zelkc)
        on_checkBox_zelkc_stateChanged(Qt::Checked);
    if (zelkboard)
        on_checkBox_zelkboard_stateChanged(Qt::Checked);
}

void ConnectionDialog::saveSettings()
{
    if (keepStoredChoice)
        return;
    const auto settings = openAppSettings();
    // Stores what is connected now, not what was asked for: a library whose connection failed is
    // written as 0 and is not tried at the next start.
    settings->setValue(LogLibrary::nameOf(true), cameraFlow->isConnected() ? 1 : 0);
    settings->setValue(LogLibrary::nameOf(false), boardFlow->isConnected() ? 1 : 0);
}

void ConnectionDialog::on_checkBox_zelkc_stateChanged(int arg1)
{
    changeConnection(cameraFlow, ui->checkBox_zelkc, zelkcListenPort, tr("连接到ZelkC失败！"), arg1);
}

void ConnectionDialog::on_checkBox_zelkboard_stateChanged(int arg1)
{
    changeConnection(boardFlow, ui->checkBox_zelkboard, zelkboardListenPort,
                     tr("连接到ZelkBoard失败！"), arg1);
}

void ConnectionDialog::changeConnection(SocketFlow* flow, QCheckBox* box, quint16 port,
                                        const QString& failureText, int state)
{
    if (state != Qt::Checked) {
        // Also reached for a receiver that is not connected, when showStatus() unchecks its box
        // after a refusal or failure.
        flow->disconnectSocket();
    } else if (!flow->isConnected() && connectGuard && !connectGuard()) {
        // Left as it was: the box goes back to unchecked below.
    } else {
        // The wait keeps events flowing; a second click on this box during it
        // would start a nested connection of the same receiver.
        box->setEnabled(false);
        const bool ok = flow->connectSocket(QString::fromLatin1(localAddress), port);
        box->setEnabled(true);
        if (ok) {
            // From here on the destructor stores both libraries' states, even if this one is
            // disconnected again later.
            keepStoredChoice = false;
            emit socketConnect();
        }
        else
            QMessageBox::critical(this, tr("错误"), failureText, QMessageBox::Ok);
    }
    // Every branch ends here with the states asked from the receivers. Example: the user checks a
    // box and the guard returns false; showStatus() unchecks the box, the nested slot call
    // disconnects and emits connectionChanged(), and then this call emits it too. The nesting
    // stops there because setting a state the box already has emits nothing.
    updateStatus(cameraFlow->isConnected(), boardFlow->isConnected());
    emit connectionChanged(cameraFlow->isConnected(), boardFlow->isConnected());
}

void ConnectionDialog::updateStatus(bool zelkcConnected, bool zelkboardConnected)
{
    showStatus(ui->checkBox_zelkc, ui->label_zelkcInfo, zelkcConnected);
    showStatus(ui->checkBox_zelkboard, ui->label_zelkboardInfo, zelkboardConnected);
}

void ConnectionDialog::showStatus(QCheckBox* box, QLabel* info, bool connected)
{
    info->setText(connected ? tr("已连接") : tr("未连接"));
    // A changed state runs the box's slot again: after a failed connection that
    // disconnects the unbound receiver and leaves the box unchecked.
    box->setCheckState(connected ? Qt::Checked : Qt::Unchecked);
    info->setStyleSheet(connected ? QStringLiteral("color: green;") : QStringLiteral("color: gray;"));
}

void ConnectionDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The boxes start out checked, so without reconnect they would show connections that do not
    // exist until this call unchecks them.
    updateStatus(cameraFlow->isConnected(), boardFlow->isConnected());
}
