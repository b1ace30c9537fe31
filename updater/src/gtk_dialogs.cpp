#include "gtk_dialogs.h"

#include "platform/shell.h"
#include "platform/sinks.h"

#include <gtk/gtk.h>

namespace qbupdate {
namespace {

GtkMessageType messageType(qb::MessageIcon icon) {
    switch (icon) {
    case qb::MessageIcon::Information:
        return GTK_MESSAGE_INFO;
    case qb::MessageIcon::Exclamation:
        return GTK_MESSAGE_WARNING;
    case qb::MessageIcon::Error:
        return GTK_MESSAGE_ERROR;
    case qb::MessageIcon::Question:
        return GTK_MESSAGE_QUESTION;
    case qb::MessageIcon::None:
        break;
    }
    return GTK_MESSAGE_OTHER;
}

void showDialog(const qb::MessageBoxRequest& request) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, messageType(request.icon),
                                               GTK_BUTTONS_OK, "%s", request.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.caption.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending())
        gtk_main_iteration();
}

} // namespace

bool InstallGtkDialogs() {
    if (!gtk_init_check(nullptr, nullptr))
        return false;
    qb::SetMessageBoxSink(showDialog);
    qb::SetBeepSink([](unsigned) {
        if (GdkDisplay* display = gdk_display_get_default())
            gdk_display_beep(display);
    });
    return true;
}

} // namespace qbupdate
