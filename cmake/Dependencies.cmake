include_guard(GLOBAL)
# Every outside library is reached through one dep:: target defined here, so a
# subsystem's CMakeLists names what it uses and nothing else needs to know how
# Debian packages it.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

function(_tralvo_pkg name module)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${module})
  add_library(dep::${name} ALIAS PkgConfig::${name})
endfunction()

find_package(Boost 1.81 REQUIRED COMPONENTS json)
add_library(dep::boost_json INTERFACE IMPORTED)
target_link_libraries(dep::boost_json INTERFACE Boost::json)

find_package(glm REQUIRED)
add_library(dep::glm INTERFACE IMPORTED)
target_link_libraries(dep::glm INTERFACE glm::glm)
target_compile_definitions(dep::glm INTERFACE GLM_FORCE_RADIANS GLM_ENABLE_EXPERIMENTAL)

find_package(CURL REQUIRED)
add_library(dep::curl INTERFACE IMPORTED)
target_link_libraries(dep::curl INTERFACE CURL::libcurl)

find_package(SQLite3 REQUIRED)
add_library(dep::sqlite INTERFACE IMPORTED)
target_link_libraries(dep::sqlite INTERFACE SQLite::SQLite3)

find_package(Freetype REQUIRED)
add_library(dep::freetype INTERFACE IMPORTED)
target_link_libraries(dep::freetype INTERFACE Freetype::Freetype)

find_package(OpenSSL REQUIRED)
add_library(dep::openssl INTERFACE IMPORTED)
target_link_libraries(dep::openssl INTERFACE OpenSSL::SSL OpenSSL::Crypto)

_tralvo_pkg(sdl2 sdl2)
_tralvo_pkg(egl egl)
_tralvo_pkg(gles glesv2)
_tralvo_pkg(bullet bullet)
_tralvo_pkg(turbojpeg libturbojpeg)
_tralvo_pkg(spng spng)
_tralvo_pkg(sodium libsodium)

# Mesh simplification (levels of detail); the Debian package ships a CMake config, no .pc file.
find_package(meshoptimizer REQUIRED)
add_library(dep::meshoptimizer INTERFACE IMPORTED)
target_link_libraries(dep::meshoptimizer INTERFACE meshoptimizer::meshoptimizer)

# Header-only pieces.
add_library(dep::fast_float INTERFACE IMPORTED)
add_library(dep::stb INTERFACE IMPORTED)
target_include_directories(dep::stb INTERFACE /usr/include/stb)

# cpp-httplib: Debian ships it compiled (libcpp-httplib) with its feature macros
# (OpenSSL, zlib, brotli) in its pkg-config file; the header must see the same ones.
pkg_check_modules(httplib REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(dep::httplib INTERFACE IMPORTED)
target_link_libraries(dep::httplib INTERFACE PkgConfig::httplib dep::openssl Threads::Threads)

if(TRALVO_TESTS OR TRALVO_BENCH)
  find_package(GTest REQUIRED)
  add_library(dep::gtest_main INTERFACE IMPORTED)
  target_link_libraries(dep::gtest_main INTERFACE GTest::gtest_main GTest::gmock)
  include(GoogleTest)
endif()
if(TRALVO_BENCH)
  find_package(benchmark REQUIRED)
  add_library(dep::benchmark INTERFACE IMPORTED)
  target_link_libraries(dep::benchmark INTERFACE benchmark::benchmark)
  find_package(nlohmann_json QUIET)
  add_library(dep::nlohmann INTERFACE IMPORTED)
  if(nlohmann_json_FOUND)
    target_link_libraries(dep::nlohmann INTERFACE nlohmann_json::nlohmann_json)
  endif()
  find_package(tinyobjloader QUIET)
  add_library(dep::tinyobjloader INTERFACE IMPORTED)
  if(tinyobjloader_FOUND)
    target_link_libraries(dep::tinyobjloader INTERFACE tinyobjloader::tinyobjloader)
  endif()
endif()
