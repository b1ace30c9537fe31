// qbupdate: brings an installed copy of the product from release 1.00 to 1.01. Run from the
// folder of the update package; it takes no command-line options.
#include "gtk_dialogs.h"
#include "update_procedure.h"

int main(int argc, char** argv) {
    qbupdate::InstallGtkDialogs();
    return qbupdate::RunUpdate(qbupdate::UpdateSettings::Defaults(argc > 0 ? argv[0] : nullptr));
}
