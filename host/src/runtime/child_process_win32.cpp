/*
 * Starts a child with its standard handles redirected and a job object tied to its life. start
 * prepares the job, the pipes and the list of inheritable handles, creates the process suspended,
 * puts it in the job and only then lets it run. The handles move into an Impl: reading drains the
 * error pipe, and stop closes the input pipe as a request to end before it resorts to termination.
 * A failed step returns an error, and the owning handles close what was opened.
 */
#include "runtime/child_process.hpp"

#include <windows.h>

#include <algorithm>
#include <mutex>

#include "core/text_win32.hpp"
#include "core/unique_handle_win32.hpp"
#include "shared/path_text.hpp"

namespace mb::runtime {
namespace {

using host::UniqueHandle;

// One argument as CommandLineToArgvW (and the C runtime) reads it back:
// quoted when it holds blanks or quotes, backslashes doubled only where
// they precede a quote.
std::wstring quoted(const std::wstring& argument) {
  // An empty argument still gets quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  for (auto it = argument.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != argument.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == argument.end()) {
      // The closing quote follows these, so they are doubled to keep it from being read as
      // escaped.
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      // Doubled for the backslashes themselves, plus one for the quote: a single backslash before
      // a quote turns into three.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(*it);
  }
  out.push_back(L'"');
  return out;
}

// The program's path is quoted without escaping, since a Windows file name cannot hold a quote.
std::wstring command_line(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
  std::wstring line = L"\"" + executable.wstring() + L"\"";
  for (const auto& a : arguments) line += L" " + quoted(host::wide_text(a));
  return line;
}

// The list of handles the child may inherit, and nothing else: without it
// every inheritable handle of the host (another child's pipe, say) would
// pass to the child.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    // This first call is expected to fail; it only reports how many bytes the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    list_ = list;
    // The list keeps a pointer to handles_ and not a copy, so this object has to live until
    // CreateProcessW has returned. On failure list_ goes back to null, which is how get() tells
    // the caller.
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~InheritedHandles() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// A pipe whose `child_end` the child inherits; the other end stays ours.
struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
};

// CreatePipe makes both ends inheritable, so the flag is taken off the end that stays here. A
// child holding the write end of its own standard input would never see that input end.
host::Result<Pipe> make_pipe(bool child_reads) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inheritable, 0)) return host::Error{"cannot make a pipe: " + host::last_error_text()};
  Pipe pipe{UniqueHandle(read), UniqueHandle(write)};
  const HANDLE ours = child_reads ? pipe.write.get() : pipe.read.get();
  if (!SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0)) {
    return host::Error{"cannot make a pipe: " + host::last_error_text()};
  }
  return pipe;
}

}  // namespace

struct ChildProcess::Impl {
  UniqueHandle process;
  UniqueHandle job;           // kill-on-close: the child ends when this closes
  UniqueHandle error_output;  // read end of the child's standard error
  UniqueHandle input;         // write end of its standard input; closing it asks it to stop
  ProcessId pid = -1;
  // Taken by stop() alone, so two callers cannot both close the input and terminate.
  std::mutex mutex;
};

host::Result<ChildProcess> ChildProcess::start(const std::filesystem::path& executable,
                                               const std::vector<std::string>& arguments) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(executable, ec)) {
    return host::Error{mb::utf8_from_path(executable) + " is not executable"};
  }

  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return host::Error{"cannot make a job object: " + host::last_error_text()};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Windows ends the processes in the job when its last handle closes, which also happens when
  // this process dies.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    return host::Error{"cannot set up the job object: " + host::last_error_text()};
  }

  auto error_pipe = make_pipe(/*child_reads=*/false);
  if (!error_pipe) return host::Error{error_pipe.error()};
  auto input_pipe = make_pipe(/*child_reads=*/true);
  if (!input_pipe) return host::Error{input_pipe.error()};
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle null_output(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                       OPEN_EXISTING, 0, nullptr));
  if (!null_output) return host::Error{"cannot open NUL: " + host::last_error_text()};

  // Handles in this list must themselves be inheritable, and CreateProcessW must still be told to
  // inherit; the list then narrows what passes. It has to name the three handles set in startup
  // below.
  const InheritedHandles inherited({input_pipe.value().read.get(), null_output.get(), error_pipe.value().write.get()});
  if (inherited.get() == nullptr) return host::Error{"cannot list the child's handles: " + host::last_error_text()};
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input_pipe.value().read.get();
  startup.StartupInfo.hStdOutput = null_output.get();
  startup.StartupInfo.hStdError = error_pipe.value().write.get();
  startup.lpAttributeList = inherited.get();

  // A named, writable string, because CreateProcessW may change the command line in place.
  std::wstring line = command_line(executable, arguments);
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so nothing it starts escapes it.
  if (!CreateProcessW(executable.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                      nullptr, nullptr, &startup.StartupInfo, &info)) {
    return host::Error{"cannot start " + mb::utf8_from_path(executable) + ": " + host::last_error_text()};
  }
  UniqueHandle process(info.hProcess);
  const UniqueHandle thread(info.hThread);
  if (!AssignProcessToJobObject(job.get(), process.get())) {
    // Read before TerminateProcess, which can overwrite the last error.
    const std::string why = host::last_error_text();
    // The process is still suspended and outside the job, so closing the job would not end it.
    TerminateProcess(process.get(), 1);
    return host::Error{"cannot keep " + mb::utf8_from_path(executable) + " in a job: " + why};
  }
  ResumeThread(thread.get());

  // From here the Impl owns the process, the job and this side of both pipes.
  auto impl = std::make_unique<Impl>();
  impl->process = std::move(process);
  impl->job = std::move(job);
  impl->error_output = std::move(error_pipe.value().read);
  impl->input = std::move(input_pipe.value().write);
  impl->pid = info.dwProcessId;
  // The child's ends of the pipes close here, so only the child holds them.
  return ChildProcess(std::move(impl));
}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;
// The old child is stopped before its Impl is replaced, so this can block for the default grace
// period.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    impl_ = std::move(other.impl_);
  }
  return *this;
}
ChildProcess::~ChildProcess() { stop(); }

ProcessId ChildProcess::id() const { return impl_ ? impl_->pid : -1; }

// A zero timeout makes this a poll: WAIT_TIMEOUT means the process has not ended. It takes no
// lock, which lets stop() call it while holding the mutex.
bool ChildProcess::running() const {
  return impl_ && WaitForSingleObject(impl_->process.get(), 0) == WAIT_TIMEOUT;
}

std::size_t ChildProcess::read_error_output(char* buffer, std::size_t size) {
  if (!impl_) return 0;
  // ReadFile takes a 32-bit count, so a larger size must be cut before the cast; a request for 3
  // MiB reads at most 1 MiB per call.
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(impl_->error_output.get(), buffer, wanted, &got, nullptr)) return 0;  // broken pipe: it ended
    if (got > 0) return got;  // a zero-byte write is not the end
  }
}

// A child that ends within the grace period is left to exit by itself. The default of two seconds
// becomes a wait of 2000 milliseconds, which returns early if the child ends sooner.
void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (!impl_) return;
  std::lock_guard lock(impl_->mutex);
  if (!running()) return;
  // Windows has no SIGTERM for a child without a console: the end of its
  // standard input is its cue to stop.
  impl_->input.reset();
  if (WaitForSingleObject(impl_->process.get(), static_cast<DWORD>(grace.count())) == WAIT_TIMEOUT) {
    TerminateProcess(impl_->process.get(), 1);
    // TerminateProcess returns before the process is gone, so this wait keeps the promise that the
    // child has ended.
    WaitForSingleObject(impl_->process.get(), INFINITE);
  }
}

std::optional<std::filesystem::path> executable_dir() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    // A path that does not fit fills the buffer and returns its full size, so only a smaller
    // length is a complete path.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer).parent_path();
    }
    // The buffer doubles from 260 through 520 and 1040 up to 33280, which is past the longest path
    // Windows allows; if even that is full, the search ends.
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::string executable_name(std::string_view stem) { return std::string(stem) + ".exe"; }

}  // namespace mb::runtime
