// Command-line options of sign-in and what the factory assembles from them.
#include "support.hpp"

#include "../result_check.hpp"

#include "auth/password.hpp"

#include <filesystem>

namespace lc::auth {
namespace {

TEST(AuthFlags, AreTakenOutOfTheArgumentsAndApplied) {
  std::vector<std::string> args = {"--port", "0", "--oauth-client", "id1:sec1", "--memory",
                                   "--oauth-origin", "http://127.0.0.1:5173", "--open-access"};
  AuthOptions options;
  EXPECT_TRUE(lc::test::succeeded(takeAuthFlags(args, options)));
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
    const auto taken = takeAuthFlags(c.args, o);
    EXPECT_FALSE(taken.ok()) << c.args[0];
    EXPECT_NE(taken.error().find(c.error), std::string::npos) << c.args[0] << ": " << taken.error();
  }
}

TEST(AuthFlags, AccountPasswordsOnlyWhereTheBuildHasThem) {
  std::vector<std::string> args = {"--memory", "--account-passwords"};
  AuthOptions options;
  const auto taken = takeAuthFlags(args, options);
  EXPECT_EQ(args, std::vector<std::string>{"--memory"});
  const std::string help = authFlagsHelp();
#ifdef _WIN32
  // Passwords are the Linux class server's: the Windows build has no scrypt.
  EXPECT_FALSE(accountPasswordsAvailable());
  EXPECT_NE(taken.error().find("password accounts are available on the Linux class server"), std::string::npos)
      << taken.error();
  EXPECT_FALSE(options.accountPasswords);
  EXPECT_EQ(help.find("--account-passwords"), std::string::npos) << help;
  EXPECT_EQ(hashPassword("a long enough password"), "");
#else
  EXPECT_TRUE(accountPasswordsAvailable());
  EXPECT_TRUE(lc::test::succeeded(taken));
  EXPECT_TRUE(options.accountPasswords);
  EXPECT_NE(help.find("--account-passwords"), std::string::npos) << help;
#endif
  EXPECT_NE(help.find("--open-access"), std::string::npos) << help;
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
  {
    testing::Harness harness(dir.string());
    // The signing key is made when the first token is signed, not at start.
    EXPECT_FALSE(std::filesystem::exists(dir / "auth-signing-key.pem"));
    harness.googleIdToken();
  }  // closed: Windows removes no open file
  for (const char* name : {"auth.db", "auth-signing-key.pem"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
#ifndef _WIN32  // mode 0600; on Windows an owner-only ACL, which these bits do not show
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(dir / name).permissions() & (perms::group_all | perms::others_all), perms::none)
        << name;
#endif
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lc::auth
