/*
 * Each registration path opens a ZstdLibrary, prints its version on standard output and installs a
 * ZstdImpl over it as the thread's ZstdApi instance.
 */
#include "core/squeeze_bridge_plugin.h"

#include "core/zstd_impl.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace mivor::core {

namespace {

void install(std::shared_ptr<const ZstdLibrary> library) {
    // The version is read here because the library pointer is moved into ZstdImpl on the next
    // line.
    const std::string line = "ZSTD_versionString: " + library->version() + "\n";
    auto api = std::make_unique<ZstdImpl>(std::move(library));
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    ZstdApi::setInstance(std::move(api));
}

}  // namespace

void SqueezeBridgePlugin::registerWith() { install(ZstdLibrary::forThisThread()); }

void SqueezeBridgePlugin::registerWith(const ZstdLibraryLocator& locator) {
    install(ZstdLibrary::open(locator));
}

}  // namespace mivor::core
