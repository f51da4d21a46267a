// Who this process runs as, and security descriptors that let only that
// user in: the Windows form of a 0600 file or 0700 folder.
#pragma once

#include <windows.h>
#include <sddl.h>

#include <optional>
#include <string>
#include <vector>

#include "core/unique_handle_win32.hpp"

namespace mb::host {

// The user and the default owner of this process's token. The owner is the
// user itself, or the Administrators group in an elevated process; objects
// the process creates belong to it.
class TokenIdentity {
 public:
  // Move-only: the SIDs point into the buffers, which a move keeps.
  TokenIdentity(TokenIdentity&&) noexcept = default;
  TokenIdentity& operator=(TokenIdentity&&) noexcept = default;
  TokenIdentity(const TokenIdentity&) = delete;
  TokenIdentity& operator=(const TokenIdentity&) = delete;

  static std::optional<TokenIdentity> of_this_process() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
    const UniqueHandle token(raw);
    TokenIdentity identity;
    if (!read(token.get(), TokenUser, identity.user_) || !read(token.get(), TokenOwner, identity.owner_)) {
      return std::nullopt;
    }
    return identity;
  }

  PSID user() const { return reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid; }
  PSID default_owner() const { return reinterpret_cast<const TOKEN_OWNER*>(owner_.data())->Owner; }
  // Whether `sid` is this user, or the owner its objects get.
  bool is_us(PSID sid) const {
    return sid != nullptr && IsValidSid(sid) && (EqualSid(sid, user()) || EqualSid(sid, default_owner()));
  }
  // "S-1-5-21-…": the user's SID as text, for names and SDDL.
  std::wstring user_text() const {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(user(), &text)) return {};
    const LocalMemory<wchar_t> owned(text);
    return text;
  }

 private:
  TokenIdentity() = default;
  static bool read(HANDLE token, TOKEN_INFORMATION_CLASS what, std::vector<unsigned char>& out) {
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    if (size == 0) return false;
    out.resize(size);
    return GetTokenInformation(token, what, out.data(), size, &size) != 0;
  }

  std::vector<unsigned char> user_;
  std::vector<unsigned char> owner_;
};

// A security descriptor made from SDDL text, with SECURITY_ATTRIBUTES that
// point at it (not inheritable by child processes).
class SecurityDescriptor {
 public:
  static std::optional<SecurityDescriptor> from_sddl(const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &raw, nullptr)) {
      return std::nullopt;
    }
    return SecurityDescriptor(raw);
  }

  PSECURITY_DESCRIPTOR get() const { return descriptor_.get(); }
  SECURITY_ATTRIBUTES* attributes() {
    attributes_ = {sizeof(SECURITY_ATTRIBUTES), descriptor_.get(), FALSE};
    return &attributes_;
  }
  // The descriptor's DACL (owned by it).
  PACL dacl() const {
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor_.get(), &present, &acl, &defaulted) || !present) return nullptr;
    return acl;
  }

 private:
  explicit SecurityDescriptor(PSECURITY_DESCRIPTOR raw) : descriptor_(raw) {}
  LocalMemory<void> descriptor_;
  SECURITY_ATTRIBUTES attributes_{};
};

// Owned by this user, with a protected DACL that gives this user (and no
// one else) every right: for the single instance's mutex and pipe.
inline std::optional<SecurityDescriptor> owner_only_descriptor(const TokenIdentity& me) {
  const std::wstring user = me.user_text();
  if (user.empty()) return std::nullopt;
  return SecurityDescriptor::from_sddl(L"O:" + user + L"D:P(A;;GA;;;" + user + L")");
}

}  // namespace mb::host
