/*
 * Shows the desktop's file chooser for a page and answers the call with what the user picked.
 * handle_command turns the JSON options into a native dialog and returns as soon as it is shown.
 * The pending call lives on the heap in a DialogCall until on_response takes it back, records the
 * picked paths in the shared policy and resolves the call. The policy comes from initialize, which
 * therefore has to run before the first command.
 */
#include "facilities/dialog_facility.h"

#include "gtk/gtk_window.h"

namespace webshell {
namespace {

// Everything on_response needs once handle_command has returned. It holds its own reference to the
// policy.
struct DialogCall {
    Invoke call;
    bool save = false;
    bool multiple = false;
    bool directory = false;
    std::shared_ptr<PathAccessPolicy> policy;
};

// A missing key and a value of the wrong type both count as an empty string, so a malformed option
// never fails the call.
std::string text_option(const Json& options, const char* key) {
    auto found = options.find(key);
    return found != options.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool bool_option(const Json& options, const char* key) {
    auto found = options.find(key);
    return found != options.end() && found->is_boolean() && found->get<bool>();
}

// filters: [{"name": "Certificates", "extensions": ["pem", "crt"]}]
void add_filters(GtkFileChooser* chooser, const Json& options) {
    auto filters = options.find("filters");
    if (filters == options.end() || !filters->is_array()) {
        return;
    }
    for (const auto& spec : *filters) {
        if (!spec.is_object()) {
            continue;
        }
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, text_option(spec, "name").c_str());
        if (auto extensions = spec.find("extensions"); extensions != spec.end() && extensions->is_array()) {
            for (const auto& extension : *extensions) {
                if (extension.is_string()) {
                    std::string pattern = "*." + extension.get<std::string>();
                    // A plain "*" has to match every name. The usual form would give "*.*", which
                    // misses names without a dot such as README.
                    if (extension.get<std::string>() == "*") {
                        pattern = "*";
                    }
                    gtk_file_filter_add_pattern(filter, pattern.c_str());
                }
            }
        }
        gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter
    }
}

void picked(DialogCall& dialog, const std::string& path) {
    if (dialog.policy) {
        dialog.policy->add_picked(path, dialog.directory);
    }
}

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
    // Takes back the ownership that handle_command released to the signal, so the handler must run
    // only once per dialog.
    std::unique_ptr<DialogCall> dialog(static_cast<DialogCall*>(data));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    if (response != GTK_RESPONSE_ACCEPT) {
        // Closing or cancelling the dialog is a normal outcome: the page gets null, not an error.
        dialog->call.responder.resolve(nullptr);
    } else if (dialog->multiple && !dialog->save) {
        // With "multiple" the answer is an array even for one file: picking /a/b.txt gives
        // ["/a/b.txt"].
        Json paths = Json::array();
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        for (GSList* item = files; item != nullptr; item = item->next) {
            std::string path = static_cast<char*>(item->data);
            // The path is recorded before the call is resolved, so the page can use it as soon as
            // it has the answer.
            picked(*dialog, path);
            paths.push_back(path);
        }
        g_slist_free_full(files, g_free);
        dialog->call.responder.resolve(paths);
    } else {
        char* file = gtk_file_chooser_get_filename(chooser);
        // GTK returns null when the choice has no local file name; the page sees that as a
        // cancelled dialog.
        if (file == nullptr) {
            dialog->call.responder.resolve(nullptr);
        } else {
            std::string path = file;
            g_free(file);
            picked(*dialog, path);
            dialog->call.responder.resolve(path);
        }
    }
    // Drops the reference received when the dialog was created. It comes last because chooser is
    // the same object.
    g_object_unref(native);
}

}  // namespace

Status DialogFacility::initialize(ShellApp& app) {
    app_ = &app;
    policy_ = policy_source_ ? policy_source_(app) : nullptr;
    return ok();
}

bool DialogFacility::handle_command(std::string_view command, Invoke& call) {
    if (command != "open" && command != "save") {
        return false;
    }
    Json options = Json::object();
    if (call.args.is_object() && call.args.contains("options") && call.args["options"].is_object()) {
        options = call.args["options"];
    }
    auto dialog = std::make_unique<DialogCall>();
    dialog->save = command == "save";
    dialog->multiple = bool_option(options, "multiple");
    // Saving wins over "directory": a save call with directory set to true still gets the save
    // dialog.
    dialog->directory = !dialog->save && bool_option(options, "directory");
    dialog->policy = policy_;

    GtkWindow* parent = nullptr;
    // An unknown label or an already closed window gives null here, and the dialog then opens
    // without a parent.
    if (auto window = std::dynamic_pointer_cast<GtkShellWindow>(app_->get_window(call.window_label))) {
        parent = window->gtk_window();
    }
    GtkFileChooserAction action = dialog->save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : dialog->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = text_option(options, "title");
    GtkFileChooserNative* native = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent,
                                                               action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, dialog->multiple && !dialog->save);
    add_filters(chooser, options);
    std::string default_path = text_option(options, "defaultPath");
    if (dialog->save) {
        gtk_file_chooser_set_create_folders(chooser, TRUE);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // A suggestion of /home/u/report.txt opens /home/u with report.txt filled in. For the
        // relative docs/report.txt only the name report.txt is used.
        if (!default_path.empty()) {
            std::filesystem::path suggested(default_path);
            if (suggested.has_parent_path() && suggested.is_absolute()) {
                gtk_file_chooser_set_current_folder(chooser, suggested.parent_path().c_str());
            }
            gtk_file_chooser_set_current_name(chooser, suggested.filename().c_str());
        }
    } else if (!default_path.empty()) {
        // When opening, the whole default path is taken as the folder to start in; nothing is
        // split off as a file name.
        gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    }
    // The call is moved only now because its arguments and window label are read above. After the
    // release below, dialog is null and must not be used here again.
    dialog->call = std::move(call);
    g_signal_connect(native, "response", G_CALLBACK(on_response), dialog.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    return true;
}

}  // namespace webshell
