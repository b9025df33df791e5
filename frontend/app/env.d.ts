// Set by the build: true only in the export of a native test build.
declare const __TARNWICK_TEST_HOOKS__: boolean;
// The cloud service this export was built for (one origin, no trailing "/"),
// its cookie parent domain and the bot-check site key; empty means none.
declare const __TARNWICK_CLOUD_ORIGIN__: string;
declare const __TARNWICK_COOKIE_DOMAIN__: string;
declare const __TARNWICK_BOT_CHECK_SITE_KEY__: string;
