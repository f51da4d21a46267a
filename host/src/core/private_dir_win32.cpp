#include "core/private_dir.hpp"

#include <windows.h>
#include <aclapi.h>

#include <optional>
#include <string>

#include "core/text_win32.hpp"
#include "core/unique_handle_win32.hpp"
#include "core/user_sid_win32.hpp"
#include "shared/path_text.hpp"

namespace mb::host {
namespace {

// The folder's access list: protected from what its parent hands down; full
// control for this user and for the system (which can read anything anyway
// and whose own services, such as backup and profile clean-up, expect to
// reach a user's files), handed down to every file and folder below.
std::optional<SecurityDescriptor> private_folder_descriptor(const TokenIdentity& me) {
  const std::wstring user = me.user_text();
  if (user.empty()) return std::nullopt;
  return SecurityDescriptor::from_sddl(L"D:P(A;OICI;FA;;;" + user + L")(A;OICI;FA;;;SY)");
}

bool is_system(PSID sid) { return IsWellKnownSid(sid, WinLocalSystemSid) != FALSE; }

// Whether everything `acl` allows goes to this user or the system. A null
// list lets everyone in; kinds of entries other than plain allow and deny
// are not ours and count against it.
bool allows_only_us(PACL acl, const TokenIdentity& me) {
  if (acl == nullptr) return false;
  ACL_SIZE_INFORMATION info{};
  if (!GetAclInformation(acl, &info, sizeof info, AclSizeInformation)) return false;
  for (DWORD i = 0; i < info.AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(acl, i, &raw)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    auto* sid = reinterpret_cast<PSID>(&static_cast<ACCESS_ALLOWED_ACE*>(raw)->SidStart);
    if (!EqualSid(sid, me.user()) && !is_system(sid)) return false;
  }
  return true;
}

// Whether the folder already carries the private list: protected, nobody
// else allowed, and this user's full control handed down.
bool folder_is_private(PSECURITY_DESCRIPTOR descriptor, PACL acl, const TokenIdentity& me) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) return false;
  if ((control & SE_DACL_PROTECTED) == 0 || !allows_only_us(acl, me)) return false;
  ACL_SIZE_INFORMATION info{};
  if (!GetAclInformation(acl, &info, sizeof info, AclSizeInformation)) return false;
  constexpr BYTE kHandedDown = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  for (DWORD i = 0; i < info.AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(acl, i, &raw) || static_cast<ACE_HEADER*>(raw)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
    if ((ace->Header.AceFlags & kHandedDown) == kHandedDown && (ace->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS &&
        EqualSid(const_cast<DWORD*>(&ace->SidStart), me.user())) {
      return true;
    }
  }
  return false;
}

struct Security {
  LocalMemory<void> descriptor;  // owns owner and dacl
  PSID owner = nullptr;
  PACL dacl = nullptr;
};

std::optional<Security> read_security(const std::wstring& path, DWORD& error) {
  Security s;
  PSECURITY_DESCRIPTOR raw = nullptr;
  error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &s.owner, nullptr, &s.dacl, nullptr, &raw);
  if (error != ERROR_SUCCESS) return std::nullopt;
  s.descriptor.reset(raw);
  return s;
}

// An entry below the folder keeps only what the folder hands down: its own
// list is emptied and no longer protected.
void take_only_what_is_handed_down(const std::wstring& path) {
  ACL empty{};
  if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return;
  (void)SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &empty, nullptr);
}

bool is_reparse_point(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

}  // namespace

Status ensure_private_dir(const std::filesystem::path& dir) {
  const auto me = TokenIdentity::of_this_process();
  if (!me) return Error{"cannot tell which user this is: " + last_error_text()};
  auto wanted = private_folder_descriptor(*me);
  if (!wanted) return Error{"cannot make the access list for " + utf8_from_path(dir) + ": " + last_error_text()};

  std::error_code ec;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (ec) return Error{"cannot create " + utf8_from_path(dir.parent_path()) + ": " + ec.message()};
  const std::wstring path = dir.wstring();
  if (!CreateDirectoryW(path.c_str(), wanted->attributes()) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return Error{"cannot create " + utf8_from_path(dir) + ": " + last_error_text()};
  }

  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Error{"cannot read " + utf8_from_path(dir) + ": " + last_error_text()};
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || is_reparse_point(attributes)) {
    return Error{utf8_from_path(dir) + " is not a folder"};
  }
  DWORD error = 0;
  const auto current = read_security(path, error);
  if (!current) return Error{"cannot read " + utf8_from_path(dir) + ": " + error_text(error)};
  if (!me->is_us(current->owner)) return Error{utf8_from_path(dir) + " belongs to another user"};
  if (!folder_is_private(current->descriptor.get(), current->dacl, *me)) {
    // Setting a handed-down list also passes it on to what is below.
    error = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  wanted->dacl(), nullptr);
    if (error != ERROR_SUCCESS) return Error{"cannot protect " + utf8_from_path(dir) + ": " + error_text(error)};
  }

  // Entries an earlier version or another program left open to others.
  // Best effort: an entry that vanishes or cannot be changed does not stop
  // the start.
  for (auto it = std::filesystem::recursive_directory_iterator(
           dir, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::wstring entry = it->path().wstring();
    const DWORD entry_attributes = GetFileAttributesW(entry.c_str());
    if (entry_attributes == INVALID_FILE_ATTRIBUTES) continue;
    if (is_reparse_point(entry_attributes)) {
      it.disable_recursion_pending();  // a junction leads elsewhere
      continue;
    }
    const auto security = read_security(entry, error);
    if (!security || !me->is_us(security->owner) || allows_only_us(security->dacl, *me)) continue;
    take_only_what_is_handed_down(entry);
  }
  return ok_status();
}

void keep_new_files_private() {}

}  // namespace mb::host
