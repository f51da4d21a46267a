// Command-line options of sign-in and what the factory assembles from them.
#include "support.hpp"

#include <filesystem>
#include <sys/stat.h>

namespace lc::auth {
namespace {

TEST(AuthFlags, AreTakenOutOfTheArgumentsAndApplied) {
  std::vector<std::string> args = {"--port", "0", "--oauth-client", "id1:sec1", "--memory",
                                   "--oauth-origin", "http://127.0.0.1:5173", "--open-access"};
  AuthOptions options;
  EXPECT_EQ(takeAuthFlags(args, options), "");
  EXPECT_EQ(args, (std::vector<std::string>{"--port", "0", "--memory"}));
  EXPECT_EQ(options.desktopClientId, "id1");
  EXPECT_EQ(options.desktopClientSecret, "sec1");
  EXPECT_EQ(options.browserOrigins.back(), "http://127.0.0.1:5173");
  EXPECT_TRUE(options.openAccess);

  struct Case {
    std::vector<std::string> args;
    const char* error;
  } bad[] = {
      {{"--oauth-client", "no-secret"}, "ID:SECRET"},
      {{"--oauth-client"}, "needs a value"},
      {{"--oauth-origin", "http://127.0.0.1:5173/path"}, "origin"},
      {{"--oauth-issuer", ""}, "non-empty"},
  };
  for (auto& c : bad) {
    AuthOptions o;
    EXPECT_NE(takeAuthFlags(c.args, o).find(c.error), std::string::npos) << c.args[0];
  }
}

TEST(AuthServices, EnforceTheProductRulesUnlessOpenAccessIsAsked) {
  security::Principal alice{"alice", "", ""};
  nlohmann::json fields = {{"x", {{"stringValue", "y"}}}};
  security::AccessRequest write{security::Op::Create, "anything/at-all", nullptr, &fields};
  AuthOptions options;
  auto strict = makeAuthServices(options);
  ASSERT_TRUE(strict) << strict.error();
  EXPECT_FALSE(strict->policy->allows(&alice, write));
  options.openAccess = true;
  auto open = makeAuthServices(options);
  ASSERT_TRUE(open) << open.error();
  EXPECT_TRUE(open->policy->allows(&alice, write));
}

TEST(AuthServices, KeepTheirFilesPrivate) {
  auto dir = std::filesystem::temp_directory_path() / ("lc-files-" + random_token(6));
  std::filesystem::create_directories(dir);
  testing::Harness harness(dir.string());
  // The signing key is made when the first token is signed, not at start.
  EXPECT_FALSE(std::filesystem::exists(dir / "auth-signing-key.pem"));
  harness.googleIdToken();
  for (const char* name : {"auth.db", "auth-signing-key.pem"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 077, 0u) << name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lc::auth
