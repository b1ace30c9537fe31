/*
 * Shows the updater's message boxes as modal GTK dialogs and its beeps as the display bell. It
 * does this by installing both as the platform sinks, and only once GTK has opened a display.
 */
#include "gtk_dialogs.h"

#include "platform/shell.h"
#include "platform/sinks.h"

#include <gtk/gtk.h>

namespace qbupdate {
namespace {

// None maps to no name, so showDialog packs no image for it.
const char* iconName(qb::MessageIcon icon) {
    switch (icon) {
    case qb::MessageIcon::Information:
        return "dialog-information";
    case qb::MessageIcon::Exclamation:
        return "dialog-warning";
    case qb::MessageIcon::Error:
        return "dialog-error";
    case qb::MessageIcon::Question:
        return "dialog-question";
    case qb::MessageIcon::None:
        break;
    }
    return nullptr;
}

// A modal box with the caption as title, the icon beside the text, and one OK button that
// Return and Escape both answer.
void showDialog(const qb::MessageBoxRequest& request) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        request.caption.c_str(), nullptr, GTK_DIALOG_MODAL, "OK", GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    if (const char* icon = iconName(request.icon))
        gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG),
                           FALSE, FALSE, 0);
    GtkWidget* label = gtk_label_new(request.text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row);
    gtk_widget_show_all(dialog);

    // gtk_dialog_run blocks in its own loop until a response arrives. No other main loop runs, so
    // pending events are drained after destroy to take the window off the screen before returning.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending())
        gtk_main_iteration();
}

} // namespace

bool InstallGtkDialogs() {
    // The sinks are replaced only after GTK has initialised, so without a display the earlier
    // sinks stay.
    if (!gtk_init_check(nullptr, nullptr))
        return false;
    qb::SetMessageBoxSink(showDialog);
    // The beep's kind is ignored, and nothing sounds when there is no default display.
    qb::SetBeepSink([](unsigned) {
        if (GdkDisplay* display = gdk_display_get_default())
            gdk_display_beep(display);
    });
    return true;
}

} // namespace qbupdate
