/*
 * Implements the file operations with POSIX calls, turning each failure into a message with the
 * path and the errno text. New files are created exclusively with their final mode, and existing
 * ones are inspected through the descriptor that is then read. To put a file in place, callers
 * either replace the target by rename or claim a free name by hard link.
 */
#include "common/files.hpp"
#include "common/unique_fd_posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lc::files {

namespace {

// The process umask can still clear bits from these modes.
mode_t mode_of(Access access) { return access == Access::owner_only ? 0600 : 0644; }

Result<Done> sync_named(const std::filesystem::path& path, int flags) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (fd.get() < 0) return fail("cannot open " + path.string() + ": " + last_error());
  if (::fsync(fd.get()) != 0) return fail("cannot sync " + path.string() + ": " + last_error());
  return Done{};
}

}  // namespace

// Reads errno, so call it before anything else that may change it.
std::string last_error() { return std::strerror(errno); }

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

Result<Done> create_new(const std::filesystem::path& path, Access access) {
  // O_EXCL makes the call fail if the name exists, even as a dangling link. The mode applies from
  // creation, so there is no moment with wider access.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_of(access)));
  if (fd.get() < 0) return fail("cannot create " + path.string() + ": " + last_error());
  return Done{};
}

Result<Done> write_new(const std::filesystem::path& path, std::string_view bytes, Access access) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_of(access)));
  if (fd.get() < 0) return fail("cannot create " + path.string() + ": " + last_error());
  std::size_t done = 0;
  // write may accept only part of the data, so the loop resumes at `done`. An interrupted call is
  // retried; a zero result is an error, or the loop might never end.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write " + path.string() + ": " + last_error());
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fail("cannot sync " + path.string() + ": " + last_error());
  return Done{};
}

Result<std::optional<std::string>> read_private(const std::filesystem::path& path, std::size_t max_bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    // Absence is a normal outcome, reported as an empty optional; other open errors are failures.
    if (errno == ENOENT) return std::optional<std::string>();
    return fail("cannot open " + path.string() + ": " + last_error());
  }
  struct stat st {};
  // Checks the open descriptor, not the path, so swapping the name meanwhile cannot change which
  // file is judged.
  if (::fstat(fd.get(), &st) != 0) return fail("cannot read " + path.string() + ": " + last_error());
  if (!S_ISREG(st.st_mode)) return fail(path.string() + " is not a file");
  // Drops the group and other bits and keeps the owner's: 0644 becomes 0600.
  if ((st.st_mode & 077) != 0) ::fchmod(fd.get(), st.st_mode & 0700);
  std::string bytes;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read " + path.string() + ": " + last_error());
    if (n == 0) break;
    // Tested before appending, so `bytes` never grows past the limit; a file of exactly max_bytes
    // is accepted.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes)
      return fail(path.string() + " is larger than " + std::to_string(max_bytes) + " bytes");
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(bytes));
}

Result<Done> sync_file(const std::filesystem::path& path) { return sync_named(path, O_RDONLY); }

Result<Done> sync_folder(const std::filesystem::path& dir) {
  // A bare file name has an empty parent path, which stands for the current folder.
  return sync_named(dir.empty() ? std::filesystem::path(".") : dir, O_RDONLY | O_DIRECTORY);
}

Result<Done> rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The switch is atomic: another process opening `to` finds the old file or the new one. Both
  // paths must be on the same filesystem.
  if (::rename(from.c_str(), to.c_str()) != 0)
    return fail("cannot rename " + from.string() + " to " + to.string() + ": " + last_error());
  return Done{};
}

Result<Published> publish_new(const std::filesystem::path& from, const std::filesystem::path& to) {
  // A hard link fails when the name is taken, so a file another process
  // published meanwhile is never replaced.
  if (::link(from.c_str(), to.c_str()) != 0) {
    // Saved because unlink may overwrite errno. `from` is removed on this path as well, so callers
    // must not use it again.
    const int err = errno;
    ::unlink(from.c_str());
    if (err == EEXIST) return Published::name_taken;
    return fail("cannot create " + to.string() + ": " + std::strerror(err));
  }
  ::unlink(from.c_str());
  return Published::renamed;
}

}  // namespace lc::files
