/*
 * Makes a folder private in two stages: the folder itself is created, checked and set to 0700, and
 * any failure there is returned; then everything below it is walked and tightened, with failures
 * ignored. The checks come before the first chmod, so a link or another user's folder is left
 * unchanged.
 */
#include "core/private_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mb::host {
namespace {

constexpr mode_t kGroupAndOther = S_IRWXG | S_IRWXO;

std::string errno_text(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// Folders become 0700; files keep only their owner's read and write bits.
void tighten(const std::filesystem::path& path, const struct stat& st) {
  // A file at 0755 becomes 0600 and one at 0444 becomes 0400: bits are taken away from files,
  // never added.
  const mode_t wanted = S_ISDIR(st.st_mode) ? S_IRWXU : static_cast<mode_t>(st.st_mode & (S_IRUSR | S_IWUSR));
  // 07777 also covers the set-id and sticky bits, so those are cleared too.
  if ((st.st_mode & 07777) != wanted) ::chmod(path.c_str(), wanted);
}

}  // namespace

Status ensure_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (ec) return Error{"cannot create " + dir.parent_path().string() + ": " + ec.message()};
  // EEXIST says only that the name is taken, perhaps by a file or a link; the lstat below finds
  // out which.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Error{errno_text("cannot create", dir)};

  struct stat st {};
  // lstat describes a link itself rather than its target, so a link to a folder fails the S_ISDIR
  // test.
  if (::lstat(dir.c_str(), &st) != 0) return Error{errno_text("cannot read", dir)};
  if (!S_ISDIR(st.st_mode)) return Error{dir.string() + " is not a folder"};
  if (st.st_uid != ::geteuid()) return Error{dir.string() + " belongs to another user"};
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return Error{errno_text("cannot protect", dir)};

  // What an earlier version or another umask left readable. Best effort:
  // an entry that vanishes or cannot be changed does not stop the start.
  for (auto it = std::filesystem::recursive_directory_iterator(
           dir, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct stat entry {};
    if (::lstat(it->path().c_str(), &entry) != 0 || entry.st_uid != ::geteuid()) continue;
    // Links, sockets and other special entries are passed over; chmod would follow a link to its
    // target.
    if (S_ISDIR(entry.st_mode) || S_ISREG(entry.st_mode)) tighten(it->path(), entry);
  }
  return ok_status();
}

void keep_new_files_private() { ::umask(kGroupAndOther); }

}  // namespace mb::host
