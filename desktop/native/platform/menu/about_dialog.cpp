/*
 * Fills a GTK About dialog from the fields that are present and shows it without waiting for an
 * answer. GTK copies the texts it is given, so the metadata may go away once the call returns.
 */
#include "menu/about_dialog.h"

#include <vector>

namespace webshell {

void show_about_dialog(GtkWindow* parent, const AboutMetadata& metadata) {
    GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(gtk_about_dialog_new());
    if (metadata.name) {
        gtk_about_dialog_set_program_name(dialog, metadata.name->c_str());
    }
    if (metadata.version) {
        gtk_about_dialog_set_version(dialog, metadata.version->c_str());
    }
    if (metadata.authors) {
        std::vector<const gchar*> authors;
        for (const auto& author : *metadata.authors) {
            authors.push_back(author.c_str());
        }
        // GTK takes a null-terminated array; without this entry it would read past the end.
        authors.push_back(nullptr);
        gtk_about_dialog_set_authors(dialog, authors.data());
    }
    if (metadata.comments) {
        gtk_about_dialog_set_comments(dialog, metadata.comments->c_str());
    }
    if (metadata.copyright) {
        gtk_about_dialog_set_copyright(dialog, metadata.copyright->c_str());
    }
    if (metadata.license) {
        gtk_about_dialog_set_license(dialog, metadata.license->c_str());
    }
    if (metadata.website) {
        gtk_about_dialog_set_website(dialog, metadata.website->c_str());
    }
    if (metadata.website_label) {
        gtk_about_dialog_set_website_label(dialog, metadata.website_label->c_str());
    }
    if (metadata.credits) {
        // The whole credits text becomes one entry of the section, line breaks included.
        const gchar* people[] = {metadata.credits->c_str(), nullptr};
        gtk_about_dialog_add_credit_section(dialog, "Credits", people);
    }
    if (metadata.icon_name) {
        gtk_about_dialog_set_logo_icon_name(dialog, metadata.icon_name->c_str());
    } else if (GList* icons = gtk_window_get_default_icon_list()) {
        // The application's icon rather than GTK's missing-image placeholder.
        gtk_about_dialog_set_logo(dialog, GDK_PIXBUF(icons->data));
        // Frees just the list; the icons in it still belong to GTK.
        g_list_free(icons);
    }
    if (parent != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    }
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // If the parent closes first, the dialog goes with it; without a parent this has no effect.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // gtk_widget_destroy is itself the handler and gets the dialog as its first argument, so any
    // response closes the dialog.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(GTK_WIDGET(dialog));
}

}  // namespace webshell
