#include "updates/update_state.h"

namespace tarnwick_desktop_lib::updates {

namespace {
webshell::Json optional_text(const std::optional<std::string>& text) {
    return text ? webshell::Json(*text) : webshell::Json(nullptr);
}
}  // namespace

webshell::Json to_json(const UpdateInfo& info) {
    webshell::Json json = webshell::Json::object();
    json["currentVersion"] = info.current_version;
    json["version"] = info.version;
    json["notes"] = optional_text(info.notes);
    json["pubDate"] = optional_text(info.pub_date);
    json["mandatory"] = info.mandatory;
    json["canSelfInstall"] = info.can_self_install;
    return json;
}

}  // namespace tarnwick_desktop_lib::updates
