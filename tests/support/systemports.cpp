// Linked into the test programs of the main window: every receiver they open
// listens on a port the system picks, never on the libraries' fixed ports, so
// a viewer running on the same machine neither fails their connections nor
// takes their records. Tests ask the connection dialog for the bound port.

#include "connectiondialog.h"

#include <QCoreApplication>

namespace {

void listenOnSystemPorts()
{
    ConnectionDialog::setListenPorts(0, 0);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(listenOnSystemPorts)
