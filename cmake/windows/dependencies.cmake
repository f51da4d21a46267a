# The libraries of the Windows build, under the same target names the Linux
# build gets from find_package, so that the folders below link them alike.
# SQLite and brotli are compiled from Debian's source packages
# (scripts/windows/fetch-sources.sh); zlib is Debian's mingw build; Boost
# (Asio and Beast), nlohmann/json and GoogleTest are Debian's headers and
# sources. The platform's own CNG provides the cryptography.
set(MB_THIRD_PARTY_DIR ${PROJECT_SOURCE_DIR}/build/third_party CACHE PATH
    "Where scripts/windows/fetch-sources.sh put SQLite and brotli")
if(NOT EXISTS ${MB_THIRD_PARTY_DIR}/sqlite/sqlite3.c OR NOT EXISTS ${MB_THIRD_PARTY_DIR}/brotli/c)
  message(FATAL_ERROR "The Windows build compiles SQLite and brotli from source, but ${MB_THIRD_PARTY_DIR} "
                      "does not hold them yet. Run scripts/windows/fetch-sources.sh first.")
endif()

# Headers that are the same on every platform, taken from this machine
# without putting all of /usr/include (glibc's headers) on the path.
set(MB_HEADER_ONLY_DIR ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${MB_HEADER_ONLY_DIR})
foreach(dir boost nlohmann)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing (scripts/install-deps.sh installs it)")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${MB_HEADER_ONLY_DIR}/${dir} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${MB_HEADER_ONLY_DIR})

# Asio on Windows: Winsock 2 with its extensions, Windows 10 as the floor.
add_library(Boost::boost INTERFACE IMPORTED GLOBAL)
target_include_directories(Boost::boost SYSTEM INTERFACE ${MB_HEADER_ONLY_DIR})
target_compile_definitions(Boost::boost INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX
                           BOOST_ASIO_NO_DEPRECATED)
target_link_libraries(Boost::boost INTERFACE ws2_32 mswsock)

find_package(Threads REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)  # into the .exe, no zlib1.dll beside it
find_package(ZLIB REQUIRED)

# SQLite; its warnings are its own business.
add_library(mb_sqlite STATIC ${MB_THIRD_PARTY_DIR}/sqlite/sqlite3.c)
target_include_directories(mb_sqlite SYSTEM PUBLIC ${MB_THIRD_PARTY_DIR}/sqlite)
# Debian's own build options where the server could notice them (secure delete, the
# limit on bound variables); extension loading stays out.
target_compile_definitions(mb_sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_SECURE_DELETE
                           SQLITE_MAX_VARIABLE_NUMBER=250000 SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(mb_sqlite PRIVATE -w -O2)
add_library(SQLite::SQLite3 ALIAS mb_sqlite)

# brotli: the encoder (localcloud's static files) and decoder (the host's asset table).
file(GLOB MB_BROTLI_SOURCES ${MB_THIRD_PARTY_DIR}/brotli/c/common/*.c ${MB_THIRD_PARTY_DIR}/brotli/c/enc/*.c
     ${MB_THIRD_PARTY_DIR}/brotli/c/dec/*.c)
add_library(mb_brotli_windows STATIC ${MB_BROTLI_SOURCES})
target_include_directories(mb_brotli_windows SYSTEM PUBLIC ${MB_THIRD_PARTY_DIR}/brotli/c/include)
target_compile_options(mb_brotli_windows PRIVATE -w -O2)
add_library(mb_brotli ALIAS mb_brotli_windows)

# GoogleTest from Debian's source package, built for Windows.
if(MB_BUILD_TESTS)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest's own build names them GTest::gtest and so on already.
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
  include(GoogleTest)
  # Test cases are listed when ctest runs (under Wine), not at build time, so
  # building needs no Wine.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/resources.cmake)

# The WebView2 SDK from NuGet (scripts/windows/fetch-webview2.sh): its C
# header, with a small header where mingw-w64 spells a system header
# differently, and the loader DLL that ships beside the host. The interface
# ids come from the header itself; the SDK's MSVC import libraries are not used.
if(MB_BUILD_HOST)
  set(MB_WEBVIEW2_DIR ${MB_THIRD_PARTY_DIR}/webview2)
  if(NOT EXISTS ${MB_WEBVIEW2_DIR}/include/WebView2.h OR NOT EXISTS ${MB_WEBVIEW2_DIR}/x64/WebView2Loader.dll)
    message(FATAL_ERROR "The host's Windows build needs the WebView2 SDK in ${MB_WEBVIEW2_DIR}. "
                        "Run scripts/windows/fetch-webview2.sh first.")
  endif()
  add_library(WebView2::sdk INTERFACE IMPORTED GLOBAL)
  target_include_directories(WebView2::sdk SYSTEM INTERFACE ${MB_WEBVIEW2_DIR}/include
                             ${PROJECT_SOURCE_DIR}/host/src/platform/win32/compat)
  set(MB_WEBVIEW2_LOADER ${MB_WEBVIEW2_DIR}/x64/WebView2Loader.dll CACHE INTERNAL "")
endif()
