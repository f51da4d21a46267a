/*
 * Checks how the class server's address is read from the UI's settings JSON. A missing or empty
 * address is a success that holds no value, a usable one comes back as a bare origin, and
 * malformed input is an error with a message. The last test puts the embedded asset table through
 * the same kind of reading.
 */
#include "cloud/class_server.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "assets/asset_table.hpp"
#include "assets/embedded.hpp"

using mb::cloud::class_server_from_settings;

TEST(ClassServer, ReadsTheOriginTheUiWasBuiltFor) {
  struct Case {
    const char* json;
    std::optional<std::string> origin;
  };
  // The outer result says whether the settings could be read, the inner optional whether they name
  // a server. The fourth row loses its capitals, the https default port 443 and the final slash,
  // while the third keeps its port 8443.
  const Case cases[] = {
      {R"({"classServerUrl":""})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"classServerUrl":"https://study.example.lan:8443"})", "https://study.example.lan:8443"},
      {R"({"classServerUrl":"https://Study.Example.lan:443/"})", "https://study.example.lan"},
      {R"({"classServerUrl":"http://127.0.0.1:5317"})", "http://127.0.0.1:5317"},
  };
  for (const auto& c : cases) {
    const auto got = class_server_from_settings(c.json);
    ASSERT_TRUE(got) << c.json << ": " << got.error();
    EXPECT_EQ(got.value(), c.origin) << c.json;
  }
}

TEST(ClassServer, RefusesWhatIsNotAnOrigin) {
  const char* refused[] = {
      "",
      "not json",
      "[]",
      R"({"classServerUrl":5317})",
      R"({"classServerUrl":"https://study.example.lan/app"})",
      R"({"classServerUrl":"https://study.example.lan?x=1"})",
      R"({"classServerUrl":"https://user@study.example.lan"})",
      R"({"classServerUrl":"ftp://study.example.lan"})",
      R"({"classServerUrl":"study.example.lan"})",
      R"({"classServerUrl":"https://"})",
  };
  for (const char* json : refused) {
    const auto got = class_server_from_settings(json);
    EXPECT_FALSE(got) << json;
    if (!got) {
      EXPECT_FALSE(got.error().empty());
    }
  }
}

// The UI build always writes its settings file, and the host can read it.
TEST(ClassServer, TheCompiledInUiCarriesReadableSettings) {
  const mb::assets::AssetTable table(mb::assets::embedded_assets());
  // Tells an absent settings file apart from one that cannot be read.
  ASSERT_TRUE(table.find(mb::cloud::kHostSettingsAsset).has_value());
  const auto got = mb::cloud::class_server_of(table);
  EXPECT_TRUE(got) << got.error();
}
