// qbupdate: brings an installed copy of the product from release 1.00 to 1.01. Run from the
// folder of the update package; it takes no command-line options.
#include "gtk_dialogs.h"
#include "messages.h"
#include "update_procedure.h"

#include <cstdio>

int main(int argc, char** argv) {
    qbupdate::UpdateSettings settings =
        qbupdate::UpdateSettings::Defaults(argc > 0 ? argv[0] : nullptr);
    // Without a display there is no desktop to open the read-me in; the user is told where it is.
    if (!qbupdate::InstallGtkDialogs())
        settings.openDocument = [](const std::string& path) {
            std::fprintf(stderr, "%s\n",
                         qbupdate::FormatMessage(qbupdate::kMsgReadReadme, path).c_str());
        };
    return qbupdate::RunUpdate(settings);
}
