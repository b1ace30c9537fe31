// qbupdate: brings an installed copy of the product from release 1.00 to 1.01. Run from the
// folder of the update package; it takes no command-line options.
#include "form1.h"
#include "gtk_dialogs.h"

int main() {
    qbupdate::InstallGtkDialogs();
    qbupdate::TApplication application;
    qbupdate::TForm1 form(application, qbupdate::UpdateSettings::Defaults());
    return application.Run(form);
}
