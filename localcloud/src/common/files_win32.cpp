/*
 * Implements the file operations with Win32 calls. Both creating functions go through
 * create_exclusive, which builds an access list for the current user and refuses to continue
 * without one. Handles and LocalAlloc memory are held by small owners, so early returns release
 * them. Error codes become UTF-8 text through text_of, and they are saved first wherever another
 * system call could replace them.
 */
#include "common/files.hpp"
#include "shared/path_text.hpp"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace lc::files {

namespace {

// Closes a file handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  // The source is left invalid, so only one of the two objects closes the handle.
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&&) = delete;
  // Checks both values because Win32 is not uniform: CreateFileW reports failure with
  // INVALID_HANDLE_VALUE, while other calls use null.
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// For buffers that the system allocates and the caller must release with LocalFree.
struct LocalFreeDeleter {
  void operator()(void* p) const { LocalFree(p); }
};

std::string text_of(DWORD code) {
  wchar_t* message = nullptr;
  // With ALLOCATE_BUFFER the system stores a new buffer's address in `message`, hence the cast of
  // a pointer to a pointer. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments
  // are passed.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // Takes ownership before the early return below, so the buffer is freed on both paths.
  std::unique_ptr<void, LocalFreeDeleter> owned(message);
  if (n == 0) return "error " + std::to_string(code);
  std::wstring wide(message, n);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) wide.pop_back();
  // The first call only measures and the second converts. The length is passed explicitly, so no
  // terminator is counted or written.
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// A security descriptor whose protected DACL lets only the current user in:
// the Windows form of mode 0600 (there is no group to share with).
class OwnerOnly {
 public:
  // A constructor has no result to return, so each failed step just leaves descriptor_ empty, and
  // attributes() then gives null.
  OwnerOnly() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return;
    Handle token(raw);
    DWORD size = 0;
    // Called without a buffer just to learn the size, so its failure is expected; a size still at
    // zero is caught below.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return;
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) return;
    std::unique_ptr<void, LocalFreeDeleter> sid_text(sid);
    // "D:P" starts an access list that takes no entries from the parent folder; its one entry
    // allows (A) full file access (FA) to this user's SID.
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) return;
    // The descriptor was allocated by the system, so it is kept here for LocalFree.
    descriptor_.reset(descriptor);
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor;
    attributes_.bInheritHandle = FALSE;
  }
  // Null when the descriptor could not be made: callers refuse to create
  // the file rather than create it readable by others.
  SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  std::unique_ptr<void, LocalFreeDeleter> descriptor_;
  // Points at the memory descriptor_ owns, so the OwnerOnly object must outlive the call that uses
  // these attributes.
  SECURITY_ATTRIBUTES attributes_{};
};

Result<Handle> create_exclusive(const std::filesystem::path& path) {
  OwnerOnly owner_only;
  if (!owner_only.attributes())
    return fail("cannot create " + mb::utf8_from_path(path) + ": the owner-only access list could not be made (" +
                last_error() + ")");
  // CREATE_NEW fails if the name exists. Share mode 0 keeps others from opening the file until
  // this handle closes, so nobody reads it half written.
  Handle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, owner_only.attributes(), CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail("cannot create " + mb::utf8_from_path(path) + ": " + last_error());
  return file;
}

}  // namespace

std::string last_error() { return text_of(GetLastError()); }

unsigned long process_id() { return GetCurrentProcessId(); }

// The access argument is ignored because both kinds are owner-only on Windows.
Result<Done> create_new(const std::filesystem::path& path, Access) {
  if (auto created = create_exclusive(path); !created) return fail(created.error());
  return Done{};
}

Result<Done> write_new(const std::filesystem::path& path, std::string_view bytes, Access) {
  auto created = create_exclusive(path);
  if (!created) return fail(created.error());
  // Moves the handle out of the result, since Handle cannot be copied; it closes when the function
  // returns.
  const Handle file = *std::move(created);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile counts in 32 bits, so data goes out in pieces of at most 1 MiB: 2.5 MiB takes at
    // least three calls. The loop advances by what was really written.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    // Success with zero bytes written is treated as failure, as the loop would otherwise make no
    // progress.
    if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0)
      return fail("cannot write " + mb::utf8_from_path(path) + ": " + last_error());
    done += written;
  }
  if (!FlushFileBuffers(file.get())) return fail("cannot sync " + mb::utf8_from_path(path) + ": " + last_error());
  return Done{};
}

Result<std::optional<std::string>> read_private(const std::filesystem::path& path, std::size_t max_bytes) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is then refused.
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    // Read at once, before building the message can change it. A missing folder counts as a
    // missing file, so both give an empty optional.
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::optional<std::string>();
    return fail("cannot open " + mb::utf8_from_path(path) + ": " + text_of(code));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info))
    return fail("cannot read " + mb::utf8_from_path(path) + ": " + last_error());
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    return fail(mb::utf8_from_path(path) + " is not a file");
  // Windows reports the size as two 32-bit halves; a high half of 1 and a low half of 0 mean 4
  // GiB.
  const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > max_bytes) return fail(mb::utf8_from_path(path) + " is larger than " + std::to_string(max_bytes) + " bytes");
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr))
      return fail("cannot read " + mb::utf8_from_path(path) + ": " + last_error());
    // End of file before the reported size; the resize below then cuts the unread zero bytes.
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return std::optional<std::string>(std::move(bytes));
}

Result<Done> sync_file(const std::filesystem::path& path) {
  // Flushing needs write access; nothing is written.
  Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail("cannot open " + mb::utf8_from_path(path) + ": " + last_error());
  if (!FlushFileBuffers(file.get())) return fail("cannot sync " + mb::utf8_from_path(path) + ": " + last_error());
  return Done{};
}

// NTFS journals names itself, and the renames below ask for write-through.
Result<Done> sync_folder(const std::filesystem::path&) { return Done{}; }

Result<Done> rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Write-through makes the call return only once the move has reached the disk.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail("cannot rename " + mb::utf8_from_path(from) + " to " + mb::utf8_from_path(to) + ": " + last_error());
  return Done{};
}

Result<Published> publish_new(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    // Saved because DeleteFileW may replace the last error. `from` is deleted whether the name was
    // taken or the move failed otherwise, so after this call callers must not expect it to exist.
    const DWORD code = GetLastError();
    DeleteFileW(from.c_str());
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return Published::name_taken;
    return fail("cannot create " + mb::utf8_from_path(to) + ": " + text_of(code));
  }
  return Published::renamed;
}

}  // namespace lc::files
