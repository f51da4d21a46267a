#include "access_check.hpp"

#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <vector>

namespace lc::test {

namespace {

struct LocalFreeDeleter {
  void operator()(void* p) const { LocalFree(p); }
};

std::vector<unsigned char> current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::unique_ptr<void, decltype(&CloseHandle)> owned(token, &CloseHandle);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  std::vector<unsigned char> out(GetLengthSid(sid));
  CopySid(static_cast<DWORD>(out.size()), out.data(), sid);
  return out;
}

}  // namespace

std::optional<bool> owner_only(const std::filesystem::path& path, std::string& why) {
  // Wine keeps no access lists on files: it answers with one made up from
  // the Unix mode bits, whatever was set.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
    why = "Wine makes up file access lists from Unix modes; only Windows shows the one set";
    return std::nullopt;
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    why = "cannot read the security descriptor of " + path.string();
    return std::nullopt;
  }
  std::unique_ptr<void, LocalFreeDeleter> owned(descriptor);
  if (!dacl) return false;  // no access list: everyone may open it
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const std::vector<unsigned char> me = current_user_sid();
  if (me.empty()) {
    why = "cannot read the current user";
    return std::nullopt;
  }
  // Protected from inheriting, and every entry allows only the current user.
  if (!(control & SE_DACL_PROTECTED) || dacl->AceCount == 0) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (!EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), const_cast<unsigned char*>(me.data()))) return false;
  }
  return true;
}

}  // namespace lc::test
