#pragma once
// The About box's contents.
#include <chrono>
#include <cstdint>

#include "core/app.h"
#include "menu/about_metadata.h"

namespace tarnwick_desktop_lib {

inline constexpr const char* kWebsiteLabel = "Visit Our Website";

// The calendar year of the UTC date at that instant; 1970 for any instant before 1970.
int32_t utc_year_of(std::chrono::system_clock::time_point now);
int32_t current_utc_year();

// The maker's web site root, without a trailing "/".
std::string maker_website();

// Name, version, authors, comments, copyright ("© {year} {company}"), website
// and its label; short version, license, credits and icon stay empty.
webshell::AboutMetadata build_about_metadata(const webshell::App& app, int32_t year);
webshell::AboutMetadata build_about_metadata(const webshell::App& app);

}  // namespace tarnwick_desktop_lib
