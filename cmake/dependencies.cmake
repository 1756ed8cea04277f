# Third-party packages, all from Debian 12. Their headers are SYSTEM includes
# so that their warnings do not fail our -Werror builds.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(Protobuf REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-16)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

# Standalone Asio is header-only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(mivor_asio INTERFACE)
target_include_directories(mivor_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(mivor_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(mivor_asio INTERFACE Threads::Threads)

# zstd is opened by name at run time: the program takes its header for the
# types and never links the library.
add_library(mivor_zstd_headers INTERFACE)
target_include_directories(mivor_zstd_headers SYSTEM INTERFACE ${ZSTD_INCLUDE_DIRS})

if(MIVOR_WITH_UI)
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Concurrent Test)
    find_package(QCoro6 REQUIRED COMPONENTS Core)
    find_package(Qt6Keychain REQUIRED)
    pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv)
endif()

if(MIVOR_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
    # The local fake of the service. Debian builds it as a library with TLS,
    # zlib and brotli support; the pkg-config flags carry those defines.
    pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    # The interface tests read where the X server shows a window through
    # Qt's own connection to it.
    if(MIVOR_WITH_UI)
        pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
    endif()
endif()
if(MIVOR_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
