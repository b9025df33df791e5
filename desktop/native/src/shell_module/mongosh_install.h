#pragma once
// The mongosh install: this platform's archive from the list, streamed into
// `mongosh_download.tmp` with progress events, checked against its SHA-256
// before anything is unpacked, unpacked by its file ending, made executable,
// and answered with the installation's status.
#include <string_view>

#include "core/app.h"
#include "core/error.h"
#include "shell_module/binary_status.h"

namespace tarnwick_desktop_lib::shell_module {

inline constexpr const char* kProgressEvent = "mongosh-download-progress";
inline constexpr const char* kDownloadTempName = "mongosh_download.tmp";

// Installs from the archive list `urls_document` (MONGOSH_URLS_JSON in the product).
webshell::Result<BinaryStatus> install_mongosh(webshell::App& app, std::string_view urls_document);

// {"progress": downloaded/total*100 (0 when total is 0), "total_size", "downloaded"}
webshell::Json progress_payload(uint64_t downloaded, uint64_t total_size);

}  // namespace tarnwick_desktop_lib::shell_module
