#pragma once

#include "loglibrary.h"

#include <QDialog>

#include <functional>

class JournalWriter;
class QCheckBox;
class QLabel;
class SocketFlow;

// Chooses which libraries' live logs are received. Owns one receiver per
// library, connects or disconnects it as soon as its check box changes, and
// remembers across runs which libraries were connected.
class ConnectionDialog : public QDialog
{
    Q_OBJECT

public:
    // Where the libraries send their records, on 127.0.0.1.
    static constexpr quint16 zelkcPort = LogLibrary::of(true).port;
    static constexpr quint16 zelkboardPort = LogLibrary::of(false).port;

    // The ports the receivers bind from the next connection on, for every
    // dialog of the process: the libraries' fixed ports unless set here; 0
    // lets the system pick a free port. Tests listen so, where a viewer that
    // runs beside them can neither take their records nor fail their binds.
    static void setListenPorts(quint16 zelkc, quint16 zelkboard);

    // reconnect false: this run starts without the remembered connections
    // (the viewer was started with a file), and the choice in the settings
    // stays as it is unless the user connects a library during the run.
    explicit ConnectionDialog(QWidget* parent = nullptr, bool reconnect = true);
    ~ConnectionDialog() override;

    // Whether either library is connected.
    bool isConnected() const;
    bool isCameraConnected() const;
    bool isBoardConnected() const;
    // The port each receiver is bound to; 0 while its library is not connected.
    quint16 cameraPort() const;
    quint16 boardPort() const;
    // Shows both receivers' states in the labels and check boxes.
    void updateStatus(bool zelkcConnected, bool zelkboardConnected);
    // Where both receivers keep every record they accept, as received; null
    // for nowhere. The journal must outlive the receivers or be replaced first.
    void setJournal(JournalWriter* journal);
    // Disconnects both libraries, as unchecking both boxes does.
    void disconnectAll();
    // Asked before the user's check connects a library (a connection empties
    // the log model): false leaves the library unconnected.
    void setConnectGuard(std::function<bool()> guard) { connectGuard = std::move(guard); }

signals:
    // After each successful connection of either receiver.
    void socketConnect();
    // After every connect or disconnect attempt, with both receivers' states.
    void connectionChanged(bool zelkcConnected, bool zelkboardConnected);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_checkBox_zelkc_stateChanged(int arg1);
    void on_checkBox_zelkboard_stateChanged(int arg1);

private:
    struct Ui;

    void loadSettings();
    void saveSettings();
    // One library's check-box slot; both slots differ only in the library.
    void changeConnection(SocketFlow* flow, QCheckBox* box, quint16 port,
                          const QString& failureText, int state);
    void showStatus(QCheckBox* box, QLabel* info, bool connected);

    Ui* ui = nullptr;
    SocketFlow* cameraFlow = nullptr;
    SocketFlow* boardFlow = nullptr;
    bool keepStoredChoice = false;
    std::function<bool()> connectGuard;
};
