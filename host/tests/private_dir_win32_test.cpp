// The private folders' security descriptors on Windows, read back with
// GetNamedSecurityInfoW. Wine keeps no access list on files (it reports a
// made-up one that lets everyone read), so under Wine these are skipped and
// only Windows itself can show them.
#include "core/private_dir.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/unique_handle_win32.hpp"
#include "core/user_sid_win32.hpp"
#include "support/platform.hpp"

namespace {

namespace fs = std::filesystem;
using mb::host::ensure_private_dir;

// Wine's ntdll exports wine_get_version and the one in Windows does not, so looking up the name is
// enough; it is never called.
bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// One access entry reduced to what the tests compare. There are only two kinds of holder, because
// read_back() fails the test on anyone else.
struct Entry {
  bool allowed;
  bool system;  // else this user
  ACCESS_MASK mask;
  BYTE flags;
};

struct ReadBack {
  bool owned_by_us = false;
  bool is_protected = false;
  std::vector<Entry> entries;
};

// Reads the owner and the access list of a path. On failure it records a test failure and returns
// an empty result, so callers need no check of their own.
ReadBack read_back(const fs::path& path, const mb::host::TokenIdentity& me) {
  ReadBack out;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &raw) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot read " << path.string();
    return out;
  }
  // Owner and dacl point into this one block, so it has to stay alive until the loop below is
  // done.
  const mb::host::LocalMemory<void> descriptor(raw);
  out.owned_by_us = me.is_us(owner);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(raw, &control, &revision);
  out.is_protected = (control & SE_DACL_PROTECTED) != 0;
  // A null list means that access is not restricted at all. It gives no entries here, so the tests
  // that count entries or expect some will fail on it.
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    GetAce(dacl, i, &ace);
    const auto* header = static_cast<ACE_HEADER*>(ace);
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);  // same layout as a deny entry
    // The SID is stored inside the entry itself, starting at SidStart, so its address serves as
    // the pointer.
    auto* sid = reinterpret_cast<PSID>(&allowed->SidStart);
    const bool system = IsWellKnownSid(sid, WinLocalSystemSid) != FALSE;
    if (!system && !EqualSid(sid, me.user())) {
      ADD_FAILURE() << path.string() << " names someone other than this user and the system";
    }
    out.entries.push_back({header->AceType == ACCESS_ALLOWED_ACE_TYPE, system, allowed->Mask, header->AceFlags});
  }
  return out;
}

// Replaces the access list and cuts off inheritance from the parent. A failed assertion leaves
// only this helper, not the calling test, though the test is still marked as failed.
void set_dacl(const fs::path& path, const std::wstring& sddl) {
  auto descriptor = mb::host::SecurityDescriptor::from_sddl(sddl);
  ASSERT_TRUE(descriptor.has_value());
  ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  descriptor->dacl(), nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
}

class PrivateDirWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, but TearDown still runs.
    if (under_wine()) {
      GTEST_SKIP() << "Wine keeps no access list on files (it reports a made-up one that lets everyone read); "
                      "only Windows can show the private folders' security descriptors";
    }
    root_ = fs::temp_directory_path() / ("mb-private-win32-" + std::to_string(mb::test::current_process_id()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    auto me = mb::host::TokenIdentity::of_this_process();
    ASSERT_TRUE(me.has_value());
    // The identity is known only once SetUp has run, hence the optional. The assertion above ends
    // SetUp before an empty one could be used.
    me_.emplace(std::move(*me));
  }
  void TearDown() override {
    // After a skip root_ is still empty, and on Windows a file may be in use. With an error code
    // neither can throw out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
  std::optional<mb::host::TokenIdentity> me_;
};

// The first flag hands an entry down to files and the second to subfolders; both are needed to
// cover everything created inside.
constexpr BYTE kHandedDown = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

TEST_F(PrivateDirWin32Test, ANewFolderLetsOnlyThisUserAndTheSystemIn) {
  const fs::path dir = root_ / "Mossbright" / "data";
  ASSERT_TRUE(ensure_private_dir(dir).ok());
  const ReadBack got = read_back(dir, *me_);
  EXPECT_TRUE(got.owned_by_us);
  EXPECT_TRUE(got.is_protected) << "nothing handed down from the parent";
  // An assertion and not an expectation, because the entries are indexed below.
  ASSERT_EQ(got.entries.size(), 2u);
  for (const Entry& e : got.entries) {
    EXPECT_TRUE(e.allowed);
    // Masking first asks that all bits of full access are present and ignores others that may be
    // set.
    EXPECT_EQ(e.mask & FILE_ALL_ACCESS, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
    EXPECT_EQ(e.flags & kHandedDown, kHandedDown) << "handed down to what is created inside";
  }
  // With exactly two entries, differing flags mean that one is for the system and the other for
  // this user.
  EXPECT_NE(got.entries[0].system, got.entries[1].system) << "one for the user, one for the system";
}

TEST_F(PrivateDirWin32Test, WhatIsCreatedInsideTakesOnlyTheFoldersList) {
  const fs::path dir = root_ / "profile";
  ASSERT_TRUE(ensure_private_dir(dir).ok());
  fs::create_directories(dir / "storage");
  std::ofstream(dir / "storage" / "cookies") << "x";
  for (const auto& p : {dir / "storage", dir / "storage" / "cookies"}) {
    const ReadBack got = read_back(p, *me_);
    // An unprotected list with two entries, each marked as inherited, shows that the folder's own
    // pair was passed on and nothing was added. The file lies two levels down, so this also covers
    // passing through a subfolder.
    EXPECT_FALSE(got.is_protected) << p.string();
    EXPECT_EQ(got.entries.size(), 2u) << p.string();
    for (const Entry& e : got.entries) EXPECT_NE(e.flags & INHERITED_ACE, 0) << p.string();
  }
}

TEST_F(PrivateDirWin32Test, WhatWasLeftOpenToOthersIsTightened) {
  const fs::path dir = root_ / "cloud";
  fs::create_directories(dir / "old");
  std::ofstream(dir / "firestore.sqlite3") << "x";
  std::ofstream(dir / "own.key") << "x";
  const std::wstring user = me_->user_text();
  // Readable by everyone, as another program might have left them.
  for (const auto& p : {dir, dir / "old", dir / "firestore.sqlite3"}) {
    // D:P is a protected list. The first entry gives this user full access and the second lets
    // everyone (WD) read; OICI hands both down to files and subfolders.
    set_dacl(p, L"D:P(A;OICI;FA;;;" + user + L")(A;OICI;FR;;;WD)");
  }
  // A file that keeps a list of its own that lets only this user in (as
  // the local cloud writes its keys) needs no change.
  set_dacl(dir / "own.key", L"D:P(A;;FA;;;" + user + L")");

  ASSERT_TRUE(ensure_private_dir(dir).ok());
  EXPECT_TRUE(read_back(dir, *me_).is_protected);
  for (const auto& p : {dir / "old", dir / "firestore.sqlite3"}) {
    const ReadBack got = read_back(p, *me_);  // fails the test on an entry for anyone else
    // The open list was protected, so finding it unprotected shows that it gave way to what the
    // folder hands down.
    EXPECT_FALSE(got.is_protected) << p.string();
    EXPECT_FALSE(got.entries.empty()) << p.string();
  }
  const ReadBack own = read_back(dir / "own.key", *me_);
  EXPECT_TRUE(own.is_protected);
  // Still the single entry written above. Had the list been replaced by the folder's, it would be
  // unprotected and hold inherited entries.
  EXPECT_EQ(own.entries.size(), 1u);
}

}  // namespace
