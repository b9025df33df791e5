/*
 * Checks the rules that decide which paths a reset may delete, working on path text alone without
 * touching the disk. A directory must pass the identifier check before listed names are joined to
 * it, and each name must be a single plain component. Refusals carry a text that shows the
 * rejected path or the quoted name.
 */
#include "local_data/reset_paths.h"

#include <gtest/gtest.h>

namespace tarnwick_desktop_lib::local_data {
namespace {

struct DirectoryCase {
    std::string path;
    bool accepted;
};

TEST(CheckAppDirectory, OnlyAnAbsolutePathEndingInTheIdentifierIsAccepted) {
    // Besides near misses of the name, the list holds paths whose last component is not the
    // identifier although it appears in them: a trailing slash leaves an empty last component, and
    // "/.." leads back to the parent directory.
    const DirectoryCase cases[] = {
        {"/home/u/.config/com.tarnwick.app", true},
        {"/com.tarnwick.app", true},
        {"/home/u/.config/Com.Tarnwick.App", false},
        {"/home/u/.config/com.tarnwick.app.old", false},
        {"/home/u/.config/com.tarnwick.ap", false},
        {"/home/u/.config/com.tarnwick.app ", false},
        {"/home/u/.config/com.tarnwick.app/", false},
        {"/home/u/.config/com.tarnwick.app/..", false},
        {"/home/u/.config/com.tarnwick.app/.", false},
        {"/home/u/.config", false},
        {"home/u/.config/com.tarnwick.app", false},
        {"com.tarnwick.app", false},
        {"", false},
        {"/", false},
        {"/home/u/com.tarnwick.app\xff", false},
    };
    for (const auto& c : cases) {
        auto checked = check_app_directory(c.path, "com.tarnwick.app");
        EXPECT_EQ(checked.has_value(), c.accepted) << c.path;
        // The error is read only when there is one; a path accepted by mistake is already reported
        // by the expectation above.
        if (!c.accepted && !checked) {
            EXPECT_EQ(checked.error().message, "Refusing to reset: " + c.path + " is not Tarnwick's data directory.");
        }
    }
}

TEST(BuildResetPaths, ListsTheNamedFilesInOrderWithTheLockFilesApart) {
    // The different roots /c and /d show which directory each entry was built from. Vectors
    // compare in order, so a reordered list fails too.
    auto built = build_reset_paths("/c/com.tarnwick.app", "/d/com.tarnwick.app", "com.tarnwick.app");
    ASSERT_TRUE(built) << built.error().message;
    const std::vector<std::filesystem::path> data = {
        "/c/com.tarnwick.app/connections.db",     "/c/com.tarnwick.app/connections.db-journal",
        "/c/com.tarnwick.app/connections.db-wal", "/c/com.tarnwick.app/connections.db-shm",
        "/c/com.tarnwick.app/app_settings.json",  "/c/com.tarnwick.app/.encryption_key",
        "/c/com.tarnwick.app/pyc_cache",          "/d/com.tarnwick.app/mongosh"};
    EXPECT_EQ(built->data_paths, data);
    // Kept as a separate list because the lock must outlast the other data until the later steps
    // have succeeded.
    const std::vector<std::filesystem::path> lock = {"/d/com.tarnwick.app/master_password.hash",
                                                     "/d/com.tarnwick.app/master_password.hash.tmp"};
    EXPECT_EQ(built->lock_paths, lock);
}

TEST(BuildResetPaths, ChecksTheDataDirectoryToo) {
    // The first directory is valid, so the refusal can only come from the second.
    auto built = build_reset_paths("/c/com.tarnwick.app", "/d/Tarnwick", "com.tarnwick.app");
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message, "Refusing to reset: /d/Tarnwick is not Tarnwick's data directory.");
}

TEST(CollectResetPaths, RefusesAnyNameThatIsNotOnePlainComponent) {
    // Joined to a directory, an empty name or "." would mean the directory itself, ".." its
    // parent, and "/etc" would replace it entirely. The explicit length 3 keeps the zero byte in
    // the view; without it the name would end after "a" and be acceptable.
    const std::pair<std::string_view, std::string> cases[] = {
        {"", "\"\""},
        {".", "\".\""},
        {"..", "\"..\""},
        {"a/b", "\"a/b\""},
        {"/etc", "\"/etc\""},
        {std::string_view("a\0b", 3), "\"a\\0b\""},
    };
    for (const auto& [name, quoted] : cases) {
        std::vector<std::filesystem::path> list;
        // The good name comes first, so the list stays empty only if a later refusal also keeps
        // out the names before it.
        const std::string_view names[] = {"fine", name};
        auto collected = collect_reset_paths(list, "/d/com.tarnwick.app", names);
        ASSERT_FALSE(collected) << quoted;
        EXPECT_EQ(collected.error().message, "Refusing to reset: unsafe path name " + quoted + ".");
        EXPECT_TRUE(list.empty()) << "nothing is appended when one name is refused";
    }
}

TEST(QuotedName, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(quoted_name("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u{1}\"");
    EXPECT_EQ(quoted_name("plain.name"), "\"plain.name\"");
}

}  // namespace
}  // namespace tarnwick_desktop_lib::local_data
