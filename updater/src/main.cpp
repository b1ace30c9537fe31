// qbupdate: brings an installed copy of the product from release 1.00 to 1.01. Run from the
// folder of the update package; it takes no command-line options.
#include "gtk_dialogs.h"
#include "update_procedure.h"

int main() {
    qbupdate::InstallGtkDialogs();
    return qbupdate::RunUpdate(qbupdate::UpdateSettings::Defaults());
}
