#include "lib/embedded_assets.h"

#include "lib/embedded_frontend_table.h"

#ifdef TARNWICK_TEST_BUILD
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "assets/table_builder.h"
#include "core/console.h"
#endif

namespace tarnwick_desktop_lib {
namespace {

#ifdef TARNWICK_TEST_BUILD
// End-to-end tests serve pages of their own: a table built at start-up, by the
// generator's code, from the directory named by TARNWICK_TEST_ASSET_DIR. Every
// window of the end-to-end suites builds one, so it is compressed for speed.
class TestAssetDirectory final : public webshell::AssetProvider {
public:
    explicit TestAssetDirectory(std::unique_ptr<webshell::assets::BuiltAssetTable> built) : built_(std::move(built)) {}
    std::optional<std::vector<uint8_t>> get_embedded_asset(std::string_view path) const override {
        return built_->table().get_embedded_asset(path);
    }
    std::span<const webshell::AssetEntry> iter_embedded_assets() const override {
        return built_->table().iter_embedded_assets();
    }
    webshell::CspHashSequence csp_hashes_for_page(std::string_view page_path) const override {
        return built_->table().csp_hashes_for_page(page_path);
    }

private:
    std::unique_ptr<webshell::assets::BuiltAssetTable> built_;
};

std::shared_ptr<const webshell::AssetProvider> test_asset_directory() {
    const char* dir = std::getenv("TARNWICK_TEST_ASSET_DIR");
    if (dir == nullptr || *dir == '\0') {
        return nullptr;
    }
    auto built = webshell::assets::BuiltAssetTable::from_export(dir, webshell::assets::Compression::Fast);
    if (!built) {
        webshell::print_error_line("TARNWICK_TEST_ASSET_DIR: " + built.error().message);
        std::fflush(stderr);
        ::_exit(101);
    }
    return std::make_shared<TestAssetDirectory>(std::move(*built));
}
#endif

}  // namespace

std::shared_ptr<const webshell::AssetProvider> embedded_assets() {
#ifdef TARNWICK_TEST_BUILD
    if (auto from_test = test_asset_directory()) {
        return from_test;
    }
#endif
    return std::make_shared<const webshell::assets::EmbeddedAssetTable>(embedded_frontend_table());
}

}  // namespace tarnwick_desktop_lib
