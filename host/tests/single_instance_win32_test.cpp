// Who may reach the single instance on Windows: its pipe belongs to this
// user, and its access list lets no one else in.
#include "instance/single_instance.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>

#include "core/text_win32.hpp"
#include "core/unique_handle_win32.hpp"
#include "core/user_sid_win32.hpp"
#include "support/platform.hpp"
#include "support/program.hpp"

namespace {

using mb::instance::HandOver;
using mb::instance::SingleInstance;

TEST(SingleInstanceWin32, ThePipeIsTheUsersAlone) {
  const std::string id = "com.mossbright.test-" + std::to_string(mb::test::current_process_id()) + "-pipe";
  auto first = SingleInstance::acquire(id, {{"a"}, "/"}, [](const HandOver&) {});
  ASSERT_TRUE(first.ok()) << first.error();
  auto address = SingleInstance::channel_address(id);
  ASSERT_TRUE(address.ok()) << address.error();
  EXPECT_TRUE(address.value().starts_with("\\\\.\\pipe\\" + id + "-S-1-")) << address.value();

  const mb::host::UniqueHandle pipe(CreateFileW(mb::host::wide_text(address.value()).c_str(), READ_CONTROL, 0,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(pipe.valid()) << mb::host::last_error_text();
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  ASSERT_EQ(GetSecurityInfo(pipe.get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &raw),
            static_cast<DWORD>(ERROR_SUCCESS));
  const mb::host::LocalMemory<void> descriptor(raw);
  const auto me = mb::host::TokenIdentity::of_this_process();
  ASSERT_TRUE(me.has_value());
  EXPECT_TRUE(EqualSid(owner, me->user()));

  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(raw, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "nothing handed down from elsewhere";
  ASSERT_NE(dacl, nullptr) << "a null access list would let everyone in";
  ASSERT_EQ(dacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  ASSERT_EQ(static_cast<ACE_HEADER*>(ace)->AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_TRUE(EqualSid(reinterpret_cast<PSID>(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart), me->user()));
}

TEST(SingleInstanceWin32, AMutexAbandonedByAKilledFirstIsTakenByTheNext) {
  // While another process holds a handle to the mutex (a later launch in
  // the middle of its hand-over, here the test), killing the first leaves
  // the mutex abandoned rather than gone; the next start must still win it.
  const std::string id = "com.mossbright.test-" + std::to_string(mb::test::current_process_id()) + "-abandoned";
  mb::test::Program killed(MB_INSTANCE_PROBE, {id});
  ASSERT_EQ(killed.next_line(), "first");
  const auto me = mb::host::TokenIdentity::of_this_process();
  ASSERT_TRUE(me.has_value());
  const std::wstring name = L"Local\\" + mb::host::wide_text(id) + L"-" + me->user_text() + L"-instance";
  const mb::host::UniqueHandle held(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
  ASSERT_TRUE(held.valid()) << "the mutex is named after the identifier and the user's SID";
  ASSERT_TRUE(mb::test::kill_hard(killed.id()));
  EXPECT_EQ(killed.lines_until_end(), std::vector<std::string>{});

  mb::test::Program next(MB_INSTANCE_PROBE, {id});
  EXPECT_EQ(next.next_line(), "first");
}

}  // namespace
