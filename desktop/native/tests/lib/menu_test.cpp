/*
 * Tests the application menu from its structure to what a choice does. build_app_menu's result is
 * flattened into text lines and compared as a whole, and the standard entries are checked one kind
 * at a time. The MenuEvent fixture then sends ids through dispatch_menu_event to the registered
 * handler and records the pages opened and the events emitted. Update checks report from threads
 * of their own, so those tests have to keep delivering events while they wait. The last suite
 * covers turning shortcut text into GTK's form.
 */
#include "lib/menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "lib/about.h"
#include "menu/accelerator.h"
#include "menu/menu_events.h"
#include "test_world.h"

namespace tarnwick_desktop_lib {
namespace {

using webshell::MenuEntry;
using webshell::StandardEntry;

// One line a visible entry, as this desktop draws the menu: "App: Settings... [<Primary>comma]";
// a standard entry's brackets hold the keys that choose it.
std::vector<std::string> shown_entries(const webshell::MenuBar& menu) {
    // Submenu titles start at the margin and entries are indented by two spaces, so one flat list
    // still shows which submenu an entry belongs to.
    std::vector<std::string> lines;
    for (const auto& submenu : menu.submenus) {
        lines.push_back(submenu.text + ":");
        for (const auto& entry : submenu.entries) {
            if (entry.kind == MenuEntry::Kind::Custom) {
                // A custom entry shows its text and id: the text is what the user reads, the id is
                // what the event handler matches.
                std::string line = "  " + entry.text + " #" + entry.id;
                if (entry.accelerator) {
                    line += " [" + *webshell::gtk_accelerator_from_text(*entry.accelerator) + "]";
                }
                lines.push_back(line);
            } else if (webshell::is_shown_on_this_desktop(entry.standard)) {
                // Standard entries have no text of their own here, so the id stands in for it.
                // Hidden ones add no line, which is why callers check the entry counts separately.
                std::string line = "  " + webshell::standard_entry_id(entry.standard);
                if (auto keys = webshell::standard_entry_shortcut(entry.standard)) {
                    line += " [" + *keys + "]";
                }
                lines.push_back(line);
            }
        }
    }
    return lines;
}

TEST(AppMenu, SubmenusEntriesAndTheirShortcuts) {
    testing::TestWorld world;
    auto menu = build_app_menu(build_about_metadata(*world.make_app(), 2025));
    EXPECT_THAT(
        shown_entries(menu),
        ::testing::ElementsAre(
            "App:", "  webshell-standard-about", "  Check for Updates... #check_for_updates",
            "  webshell-standard-separator", "  Settings... #settings [<Primary>comma]", "  webshell-standard-separator",
            "  webshell-standard-quit [<Primary>q]", "Edit:", "  webshell-standard-undo", "  webshell-standard-redo",
            "  webshell-standard-separator", "  webshell-standard-cut", "  webshell-standard-copy",
            "  webshell-standard-paste", "  webshell-standard-select-all", "Window:", "  webshell-standard-minimize",
            "  webshell-standard-maximize", "  webshell-standard-separator",
            "  webshell-standard-close-window [<Primary><Shift>w]", "Help:", "  About Us #about_us", "  Contact Us #contact_us",
            "  webshell-standard-separator", "  Help Center #help"));
    // Hide has no counterpart on this desktop: it is still part of the menu, only not shown.
    ASSERT_EQ(menu.submenus[0].entries.size(), 7u);
    // App holds seven entries but shows six: Hide sits at index 5, between the second separator
    // and Quit, and adds no line above.
    EXPECT_EQ(menu.submenus[0].entries[5].standard, StandardEntry::Hide);
    EXPECT_EQ(menu.submenus[0].entries[6].standard, StandardEntry::Quit);
    EXPECT_EQ(menu.submenus[1].entries.size(), 7u);
    EXPECT_EQ(menu.submenus[2].entries.size(), 4u);
    ASSERT_TRUE(menu.submenus[0].entries[0].about);
    EXPECT_EQ(menu.submenus[0].entries[0].about->copyright, "\u00a9 2025 Tarnwick Labs");
}

TEST(StandardEntries, EachKindHasItsOwnIdAndOnlyQuitAndCloseTakeKeys) {
    // The editing keys stay the page's: a shortcut on them would stop them reaching an input.
    const std::map<StandardEntry, std::optional<std::string>> shortcuts = {
        {StandardEntry::About, std::nullopt},       {StandardEntry::Separator, std::nullopt},
        {StandardEntry::Hide, std::nullopt},        {StandardEntry::Quit, "<Primary>q"},
        {StandardEntry::Undo, std::nullopt},        {StandardEntry::Redo, std::nullopt},
        {StandardEntry::Cut, std::nullopt},         {StandardEntry::Copy, std::nullopt},
        {StandardEntry::Paste, std::nullopt},       {StandardEntry::SelectAll, std::nullopt},
        {StandardEntry::Minimize, std::nullopt},    {StandardEntry::Maximize, std::nullopt},
        {StandardEntry::CloseWindow, "<Primary><Shift>w"},
    };
    // Collects the ids already seen; insert reports false for a repeat, so two kinds sharing an id
    // fail the test.
    std::set<std::string> ids;
    // The kinds come from the table above, so a new StandardEntry value is covered only once it
    // gets a row there.
    for (const auto& [kind, keys] : shortcuts) {
        std::string id = webshell::standard_entry_id(kind);
        // The prefix keeps standard ids apart from the custom ones such as "settings", which go
        // through the same dispatch.
        EXPECT_TRUE(id.starts_with("webshell-standard-")) << id;
        EXPECT_TRUE(ids.insert(id).second) << id;
        EXPECT_EQ(webshell::standard_entry_shortcut(kind), keys) << id;
        EXPECT_EQ(webshell::is_shown_on_this_desktop(kind), kind != StandardEntry::Hide) << id;
    }
}

TEST(AppMenu, InstallingNeedsTheShell) {
    testing::TestWorld world;
    auto app = world.make_app();
    // The app from the test world can't take a menu, and that must come back as a failed result.
    // The other tests therefore look at the built menu or dispatch ids directly.
    EXPECT_FALSE(install_app_menu(app, build_about_metadata(*app)));
}

// What a choice caused, in order of arrival: event names, with the payload added for
// "open-settings", and the URLs handed to the opener.
struct Recorded {
    std::vector<std::string> events;
    std::vector<std::string> opened;
};

// Gives each test a fresh app with a recording page opener, listeners for the events a choice can
// cause, and the real handler. Nothing is drawn; choose stands in for a click.
class MenuEvent : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = world_.make_app();
        // Takes the place of a real browser launch. It records the URL first and then fails, so
        // each page test also covers the failure path.
        app_->state().manage<PageOpener>(std::make_shared<PageOpener>(PageOpener{[this](const std::string& url) {
            recorded_.opened.push_back(url);
            return webshell::fail("no browser on this desktop");  // a failure is dropped silently
        }}));
        app_->events().listen("open-settings", [this](const webshell::Json& payload) {
            // The payload is kept in the record so that a test can tell null from other data.
            recorded_.events.push_back("open-settings " + payload.dump());
        });
        for (const char* name : {"update-check-started", "update-error", "update-not-available"}) {
            // name is captured by value because the loop variable is gone by the time the listener
            // runs.
            app_->events().listen(name, [this, name](const webshell::Json&) { recorded_.events.push_back(name); });
        }
        register_menu_event_handler(app_);
    }
    // Delivers pending events straight after the dispatch, so a test can check recorded_ as soon
    // as this returns. Results from a background thread may come later and need further
    // deliveries.
    void choose(const std::string& id) {
        webshell::dispatch_menu_event(*app_, id);
        world_.deliver_events();
    }

    testing::TestWorld world_;
    webshell::AppHandle app_;
    Recorded recorded_;
};

TEST_F(MenuEvent, PagesOpenOnTheMakersSite) {
    choose("help");
    choose("about_us");
    choose("contact_us");
    // ElementsAre also checks order and count, so a page opened twice fails.
    EXPECT_THAT(recorded_.opened,
                ::testing::ElementsAre("https://tarnwick.invalid/support", "https://tarnwick.invalid/about",
                                       "https://tarnwick.invalid/contact"));
    EXPECT_TRUE(recorded_.events.empty());
}

TEST_F(MenuEvent, SettingsAsksThePageToOpenItsSettings) {
    choose("settings");
    EXPECT_THAT(recorded_.events, ::testing::ElementsAre("open-settings null"));
    // Leaves time for a stray second event, from a background thread for instance, before checking
    // that there is still just one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    world_.deliver_events();
    EXPECT_EQ(recorded_.events.size(), 1u);
}

TEST_F(MenuEvent, EveryUpdateCheckChoiceAnnouncesItsStartAndRunsItsOwnCheck) {
    for (int i = 0; i < 3; ++i) {
        // The three choices come without waiting for a result, so their checks may overlap.
        choose("check_for_updates");
    }
    // Each choice's check runs on a thread of its own and fails here (no
    // server is reachable), reporting its own "update-error" after the start.
    for (int waited = 0; waited < 300 && recorded_.events.size() < 6; ++waited) {
        // Polls every 100 ms for at most 300 rounds, about 30 seconds, and stops early once the
        // three starts and three errors are in.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        world_.deliver_events();
    }
    // The full list is printed on failure, since a count alone would not show which event is
    // absent or extra.
    ASSERT_EQ(recorded_.events.size(), 6u) << ::testing::PrintToString(recorded_.events);
    EXPECT_EQ(std::count(recorded_.events.begin(), recorded_.events.end(), "update-check-started"), 3);
    EXPECT_EQ(std::count(recorded_.events.begin(), recorded_.events.end(), "update-error"), 3);
    // No outcome ever comes before the start of a check that produced it.
    int open_checks = 0;
    for (const auto& name : recorded_.events) {
        // A running count of checks started but not finished. Start, start, error, start, error,
        // error gives 1, 2, 1, 2, 1, 0 and passes; an error in first place gives -1 and fails.
        // Overlapping checks are fine, as the events don't say which check they belong to.
        open_checks += name == "update-check-started" ? 1 : -1;
        EXPECT_GE(open_checks, 0) << ::testing::PrintToString(recorded_.events);
    }
}

TEST_F(MenuEvent, OnlyExactIdsMeanAnything) {
    // Near misses of real ids: other case, stray spaces, a missing letter, a hyphen for an
    // underscore and the empty id. The two standard ids are real, but this handler must leave them
    // alone.
    for (const char* id : {"Help", "settings ", " settings", "check_for_update", "SETTINGS", "", "webshell-standard-about",
                           "webshell-standard-copy", "about-us"}) {
        choose(id);
    }
    EXPECT_TRUE(recorded_.events.empty());
    EXPECT_TRUE(recorded_.opened.empty());
}

struct AcceleratorCase {
    const char* text;
    const char* gtk;  // null: refused
};

class Accelerator : public ::testing::TestWithParam<AcceleratorCase> {};

TEST_P(Accelerator, TextToGtkForm) {
    auto parsed = webshell::gtk_accelerator_from_text(GetParam().text);
    // A null expectation means the text must be refused; the parsed value is printed if it was
    // accepted after all.
    if (GetParam().gtk == nullptr) {
        EXPECT_FALSE(parsed) << *parsed;
    } else {
        // Ends the test on a refusal, because the next line reads the value.
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(*parsed, GetParam().gtk);
    }
}

// A plus sign is both separator and key: "CommandOrControl++" means the plus key, while "Ctrl+"
// names no key and is refused. Letters come out in lower case, so "Ctrl+Shift+S" ends in "s" and
// Shift stays a modifier of its own. A key may stand alone, as Escape does, but an unknown
// modifier or key name fails the whole text.
INSTANTIATE_TEST_SUITE_P(Texts, Accelerator,
                         ::testing::Values(AcceleratorCase{"CmdOrCtrl+,", "<Primary>comma"},
                                           AcceleratorCase{"Ctrl+Shift+S", "<Primary><Shift>s"},
                                           AcceleratorCase{"Alt+F4", "<Alt>F4"},
                                           AcceleratorCase{"CommandOrControl++", "<Primary>plus"},
                                           AcceleratorCase{"Ctrl+Plus", "<Primary>plus"},
                                           AcceleratorCase{"Escape", "Escape"},
                                           AcceleratorCase{"Hyper+X", nullptr},
                                           AcceleratorCase{"Ctrl+", nullptr},
                                           AcceleratorCase{"Ctrl+NoSuchKey", nullptr},
                                           AcceleratorCase{"", nullptr}));

}  // namespace
}  // namespace tarnwick_desktop_lib
