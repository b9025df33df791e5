# Values a release build sets for its maker. The defaults are safe placeholders:
# reserved ".invalid" hosts that never resolve, and an empty updater key, which
# turns in-app update installation off with a clear error.
set(TARNWICK_MAKER_NAME "Tarnwick Labs" CACHE STRING "The maker's company name")
set(TARNWICK_DESCRIPTION "Tarnwick, a desktop client for MongoDB" CACHE STRING "The product's long descriptive name")
set(TARNWICK_DOWNLOAD_HOST "download.tarnwick.invalid" CACHE STRING "Host of the update endpoint and package repository")
set(TARNWICK_WEB_HOST "tarnwick.invalid" CACHE STRING "The product's web domain")
set(TARNWICK_SHARED_REPORTS_HOST "reports.tarnwick.invalid" CACHE STRING "The shared-reports web host")
set(TARNWICK_CLOUD_API_HOST "api.tarnwick.invalid" CACHE STRING "The cloud API host")
# The cloud service's origin, as the page and the build record name it: https://host[:port],
# or a local stand-in's http://127.0.0.1:port (the demo build).
set(TARNWICK_CLOUD_ORIGIN "https://${TARNWICK_CLOUD_API_HOST}" CACHE STRING "The cloud service's origin")
set(TARNWICK_CLOUD_COOKIE_DOMAIN "" CACHE STRING "The parent domain of the cloud's access-token cookie (empty: the page's own)")
set(TARNWICK_BOT_CHECK_SITE_KEY "" CACHE STRING "The bot-check site key of the sign-in forms (empty: no bot check)")
if(NOT TARNWICK_CLOUD_ORIGIN MATCHES "^(https://[A-Za-z0-9.-]+(:[0-9]+)?|http://127\\.0\\.0\\.1:[0-9]+)$")
  message(FATAL_ERROR "TARNWICK_CLOUD_ORIGIN must be https://host[:port] or http://127.0.0.1:port, not '${TARNWICK_CLOUD_ORIGIN}'")
endif()
set(TARNWICK_SCRIPT_CDN_HOST "cdn.jsdelivr.net" CACHE STRING "The public script CDN")
set(TARNWICK_BOT_CHECK_HOST "challenges.tarnwick.invalid" CACHE STRING "The bot-check challenge host")
set(TARNWICK_FONT_STYLESHEET_HOST "fonts.googleapis.com" CACHE STRING "The web-font stylesheet host")
set(TARNWICK_FONT_FILE_HOST "fonts.gstatic.com" CACHE STRING "The web-font file host")
set(TARNWICK_UPDATER_PUBKEY "" CACHE STRING "Base64 of the minisign public key file (152 characters); empty disables in-app installs")
