/*
 * Fills the About box record from the compiled-in product settings and the package version held in
 * the app's context. The one-argument build_about_metadata reads the clock once and passes the
 * year to the two-argument one, which never looks at the clock itself.
 */
#include "lib/about.h"

#include "lib/generated_context.h"
#include "product_settings.h"

namespace tarnwick_desktop_lib {

int32_t utc_year_of(std::chrono::system_clock::time_point now) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    if (seconds < 0) {
        seconds = 0;
    }
    // Days to a proleptic Gregorian date in 400-year eras counted from 0000-03-01.
    int64_t days = seconds / 86400 + 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t day_of_era = days - era * 146097;
    // Takes the leap days out before dividing by 365. For 1 January 1970 days is 719468, era is 4
    // and day_of_era is 135080, so this gives (135080 - 92 + 3 - 0) / 365 = 369; day_of_year is
    // then 306, which raises 1969 to 1970.
    int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t year = year_of_era + era * 400;
    // The computed year starts on 1 March: January and February belong to the next one.
    if (day_of_year >= 306) {
        ++year;
    }
    return static_cast<int32_t>(year);
}

int32_t current_utc_year() { return utc_year_of(std::chrono::system_clock::now()); }

std::string maker_website() { return std::string("https://") + product::kWebHost; }

webshell::AboutMetadata build_about_metadata(const webshell::App& app, int32_t year) {
    const webshell::PackageMetadata& package = app.context().package;
    webshell::AboutMetadata about;
    about.name = kProductName;
    about.version = package.version.to_string();
    about.authors = std::vector<std::string>{product::kMakerName};
    about.comments = product::kDescription;
    about.copyright = "\u00a9 " + std::to_string(year) + " " + product::kMakerName;
    about.website = maker_website();
    about.website_label = kWebsiteLabel;
    return about;
}

webshell::AboutMetadata build_about_metadata(const webshell::App& app) {
    return build_about_metadata(app, current_utc_year());
}

}  // namespace tarnwick_desktop_lib
