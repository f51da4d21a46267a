# Sign-in (OAuth pages, Firebase Auth endpoints, token verifier) and the
# product's access rules. Included from localcloud/CMakeLists.txt.

get_filename_component(LC_AUTH_ROOT "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)

# The rules language (parser, evaluator) and the product's rules file,
# compiled in so the server enforces what `firebase deploy` publishes.
set(LC_RULES_FILE ${LC_AUTH_ROOT}/../firebase/firestore.rules)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LC_RULES_FILE})
file(READ ${LC_RULES_FILE} lc_rules_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," MB_RULES_BYTES "${lc_rules_hex}")
configure_file(${LC_AUTH_ROOT}/src/rules/product_rules_text.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/product_rules_text.cpp @ONLY)
add_library(lc_rules STATIC
  ${LC_AUTH_ROOT}/src/rules/lexer.cpp
  ${LC_AUTH_ROOT}/src/rules/parser.cpp
  ${LC_AUTH_ROOT}/src/rules/value.cpp
  ${LC_AUTH_ROOT}/src/rules/regex.cpp
  ${LC_AUTH_ROOT}/src/rules/evaluator.cpp
  ${LC_AUTH_ROOT}/src/rules/rules_policy.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/product_rules_text.cpp)
target_include_directories(lc_rules PUBLIC ${LC_AUTH_ROOT}/src)
target_link_libraries(lc_rules PUBLIC lc_firestore nlohmann_json::nlohmann_json)

add_library(lc_auth STATIC
  ${LC_AUTH_ROOT}/src/auth/account_store.cpp
  ${LC_AUTH_ROOT}/src/auth/chooser_page.cpp
  ${LC_AUTH_ROOT}/src/auth/code_store.cpp
  ${LC_AUTH_ROOT}/src/auth/crypto.cpp
  ${LC_AUTH_ROOT}/src/auth/form.cpp
  ${LC_AUTH_ROOT}/src/auth/http_util.cpp
  ${LC_AUTH_ROOT}/src/auth/identity_handler.cpp
  ${LC_AUTH_ROOT}/src/auth/jwt.cpp
  ${LC_AUTH_ROOT}/src/auth/oauth_clients.cpp
  ${LC_AUTH_ROOT}/src/auth/oauth_handler.cpp
  ${LC_AUTH_ROOT}/src/auth/pkce.cpp
  ${LC_AUTH_ROOT}/src/auth/rsa_key_der.cpp
  ${LC_AUTH_ROOT}/src/auth/services.cpp
  ${LC_AUTH_ROOT}/src/auth/tokens.cpp)
target_link_libraries(lc_auth PUBLIC lc_http lc_rules SQLite::SQLite3 nlohmann_json::nlohmann_json)
# The signing key is the platform's (CNG on Windows, OpenSSL on Linux), its
# file OpenSSL's PEM on both. Password accounts (scrypt) are the Linux class
# server's; the Windows build has none and refuses --account-passwords.
if(WIN32)
  target_sources(lc_auth PRIVATE ${LC_AUTH_ROOT}/src/auth/crypto_win32.cpp ${LC_AUTH_ROOT}/src/auth/password_none.cpp)
  target_link_libraries(lc_auth PUBLIC bcrypt)
else()
  target_sources(lc_auth PRIVATE ${LC_AUTH_ROOT}/src/auth/crypto_openssl.cpp
                 ${LC_AUTH_ROOT}/src/auth/password_openssl.cpp)
  target_link_libraries(lc_auth PUBLIC OpenSSL::Crypto)
endif()

if(MB_BUILD_TESTS)
  add_executable(lc_auth_tests
    ${LC_AUTH_ROOT}/tests/auth/crypto_test.cpp
    ${LC_AUTH_ROOT}/tests/auth/oauth_test.cpp
    ${LC_AUTH_ROOT}/tests/auth/identity_test.cpp
    ${LC_AUTH_ROOT}/tests/auth/robustness_test.cpp
    ${LC_AUTH_ROOT}/tests/auth/rsa_key_der_test.cpp
    ${LC_AUTH_ROOT}/tests/auth/services_test.cpp
    ${LC_AUTH_ROOT}/tests/auth/signing_key_test.cpp)
  if(NOT WIN32)
    # The key file codec held to OpenSSL's library.
    target_sources(lc_auth_tests PRIVATE ${LC_AUTH_ROOT}/tests/auth/rsa_key_der_openssl_test.cpp)
  endif()
  target_link_libraries(lc_auth_tests PRIVATE lc_auth GTest::gtest GTest::gtest_main)
  gtest_discover_tests(lc_auth_tests DISCOVERY_TIMEOUT 60)

  add_executable(lc_auth_fuzz_replay ${LC_AUTH_ROOT}/tests/auth/fuzz_auth.cpp)
  target_link_libraries(lc_auth_fuzz_replay PRIVATE lc_auth mb_fuzz_replay)
  add_test(NAME lc_auth_fuzz_corpus_replay
    COMMAND lc_auth_fuzz_replay ${LC_AUTH_ROOT}/tests/auth/fuzz_corpus)

  add_executable(lc_rsa_key_der_fuzz_replay ${LC_AUTH_ROOT}/tests/auth/fuzz_rsa_key_der.cpp)
  target_link_libraries(lc_rsa_key_der_fuzz_replay PRIVATE lc_auth mb_fuzz_replay)
  add_test(NAME lc_auth_rsa_key_der_fuzz_corpus_replay
    COMMAND lc_rsa_key_der_fuzz_replay ${LC_AUTH_ROOT}/tests/auth/rsa_key_der_corpus)

  add_executable(lc_rules_tests ${LC_AUTH_ROOT}/tests/rules/product_rules_test.cpp
    ${LC_AUTH_ROOT}/tests/rules/language_test.cpp ${LC_AUTH_ROOT}/tests/rules/indexes_test.cpp)
  target_link_libraries(lc_rules_tests PRIVATE lc_rules GTest::gtest GTest::gtest_main)
  gtest_discover_tests(lc_rules_tests DISCOVERY_TIMEOUT 60)

  add_executable(lc_rules_fuzz_replay ${LC_AUTH_ROOT}/tests/rules/fuzz_rules.cpp)
  target_link_libraries(lc_rules_fuzz_replay PRIVATE lc_rules mb_fuzz_replay)
  add_test(NAME lc_rules_fuzz_corpus_replay
    COMMAND lc_rules_fuzz_replay ${LC_AUTH_ROOT}/tests/rules/fuzz_corpus)
endif()

# The server executable gets sign-in when it is part of this build.
if(TARGET localcloud)
  target_link_libraries(localcloud PRIVATE lc_auth)
  if(MB_BUILD_TESTS)
    # A rules file it cannot enforce whole stops the start, naming the place.
    add_test(NAME localcloud_refuses_unsupported_rules
             COMMAND localcloud --memory --port 0 --rules ${LC_AUTH_ROOT}/tests/rules/fixtures/unsupported.rules)
    set_tests_properties(localcloud_refuses_unsupported_rules PROPERTIES TIMEOUT 30
      PASS_REGULAR_EXPRESSION "access rules are refused: [^\n]*unsupported\.rules: line 4, column 37: the method 'split' is not supported")
  endif()
  if(WIN32 AND MB_BUILD_TESTS)
    # Password accounts are the Linux class server's: asked for, the start stops and says so.
    add_test(NAME localcloud_refuses_account_passwords_on_windows
             COMMAND localcloud --memory --port 0 --account-passwords)
    set_tests_properties(localcloud_refuses_account_passwords_on_windows PROPERTIES TIMEOUT 30
      PASS_REGULAR_EXPRESSION "--account-passwords: password accounts are available on the Linux class server")
  endif()
endif()

# A libFuzzer target over every sign-in parser, run briefly by CTest.
if(MB_BUILD_FUZZERS)
  set(LC_AUTH_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined)
  target_compile_options(lc_auth PRIVATE ${LC_AUTH_FUZZ_FLAGS})
  target_compile_options(lc_rules PRIVATE ${LC_AUTH_FUZZ_FLAGS})
  mb_add_fuzzer(lc_auth_fuzz TEST lc_auth_fuzz SOURCE ${LC_AUTH_ROOT}/tests/auth/fuzz_auth.cpp
                CORPUS ${LC_AUTH_ROOT}/tests/auth/fuzz_corpus DICT ${LC_AUTH_ROOT}/tests/auth/fuzz_auth.dict
                SECONDS 8 MAX_LEN 4096 LIBS lc_auth)
  # The rules language: lexer, parser and the name check, seeded with rules files.
  mb_add_fuzzer(lc_rules_fuzz TEST lc_rules_fuzz SOURCE ${LC_AUTH_ROOT}/tests/rules/fuzz_rules.cpp
                CORPUS ${LC_AUTH_ROOT}/tests/rules/fuzz_corpus DICT ${LC_AUTH_ROOT}/tests/rules/fuzz_rules.dict
                SECONDS 5 MAX_LEN 16384 LIBS lc_rules)
  # The signing key file codec (PEM, PKCS#8, PKCS#1).
  mb_add_fuzzer(lc_rsa_key_der_fuzz TEST lc_rsa_key_der_fuzz SOURCE ${LC_AUTH_ROOT}/tests/auth/fuzz_rsa_key_der.cpp
                CORPUS ${LC_AUTH_ROOT}/tests/auth/rsa_key_der_corpus
                DICT ${LC_AUTH_ROOT}/tests/auth/fuzz_rsa_key_der.dict SECONDS 5 MAX_LEN 4096 LIBS lc_auth)
endif()
