#include "instance/single_instance.hpp"

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "core/text_win32.hpp"
#include "core/unique_handle_win32.hpp"
#include "core/user_sid_win32.hpp"

namespace mb::instance {
namespace {

using Clock = std::chrono::steady_clock;
using host::UniqueHandle;

// How long one connection may take to send its frame, and how many may wait
// at once: one wait watches at most 64 handles, two of which are the stop
// event and the pipe waiting for the next client.
constexpr auto kConnectionDeadline = std::chrono::seconds(5);
constexpr std::size_t kMaxOpenConnections = MAXIMUM_WAIT_OBJECTS - 2;
constexpr DWORD kPipeBufferBytes = 4096;

struct Names {
  std::wstring mutex;  // Local\…: the user's session
  std::wstring pipe;   // \\.\pipe\…: one namespace for the machine, hence the session in it
};

host::Result<Names> names_for(const std::string& identifier, const host::TokenIdentity& me) {
  const std::wstring sid = me.user_text();
  if (sid.empty()) return host::Error{"cannot read this user's SID: " + host::last_error_text()};
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
    return host::Error{"cannot read this session: " + host::last_error_text()};
  }
  const std::wstring base = host::wide_text(identifier) + L"-" + sid;
  return Names{L"Local\\" + base + L"-instance",
               L"\\\\.\\pipe\\" + base + L"-" + std::to_wstring(session) + L"-instance"};
}

// Whether the kernel object behind `handle` belongs to this user.
bool owned_by(HANDLE handle, const host::TokenIdentity& me) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (GetSecurityInfo(handle, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &raw) !=
      ERROR_SUCCESS) {
    return false;
  }
  const host::LocalMemory<void> descriptor(raw);
  return me.is_us(owner);
}

DWORD millis_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, 60'000));
}

// One end of an overlapped pipe and the operation running on it. Going away
// cancels what is pending and waits for it, so the OVERLAPPED is never freed
// under the I/O that uses it.
class PipeIo {
 public:
  explicit PipeIo(UniqueHandle pipe) : pipe_(std::move(pipe)), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    overlapped_.hEvent = event_.get();
  }
  ~PipeIo() { cancel(); }
  PipeIo(const PipeIo&) = delete;
  PipeIo& operator=(const PipeIo&) = delete;

  bool usable() const { return pipe_.valid() && event_.valid(); }
  HANDLE pipe() const { return pipe_.get(); }
  HANDLE event() const { return event_.get(); }
  bool pending() const { return pending_; }

  // Each starts one operation; false when it failed at once.
  bool start_connect() {
    reset();
    if (ConnectNamedPipe(pipe_.get(), &overlapped_)) return started();
    switch (GetLastError()) {
      case ERROR_IO_PENDING: return started();
      case ERROR_PIPE_CONNECTED:  // the client came between creation and this call
        SetEvent(event_.get());
        done_ = true;
        return true;
      default: return false;
    }
  }
  bool start_read() {
    reset();
    if (ReadFile(pipe_.get(), buffer_, sizeof buffer_, nullptr, &overlapped_) || GetLastError() == ERROR_IO_PENDING) {
      return started();
    }
    return false;
  }
  bool start_write(std::string_view bytes) {
    reset();
    if (WriteFile(pipe_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped_) ||
        GetLastError() == ERROR_IO_PENDING) {
      return started();
    }
    return false;
  }

  // The finished operation's byte count; nullopt while it runs. Sets
  // `failed` when it ended in an error.
  std::optional<DWORD> finished(bool& failed) {
    failed = false;
    if (done_) {
      done_ = false;
      return 0;
    }
    if (!pending_) {
      failed = true;
      return 0;
    }
    DWORD moved = 0;
    if (GetOverlappedResult(pipe_.get(), &overlapped_, &moved, FALSE)) {
      pending_ = false;
      return moved;
    }
    if (GetLastError() == ERROR_IO_INCOMPLETE) return std::nullopt;
    pending_ = false;
    failed = true;
    return 0;
  }
  std::string_view received(DWORD bytes) const { return {buffer_, bytes}; }

  void cancel() {
    if (!pending_) return;
    CancelIoEx(pipe_.get(), &overlapped_);
    DWORD moved = 0;
    GetOverlappedResult(pipe_.get(), &overlapped_, &moved, TRUE);
    pending_ = false;
  }

 private:
  bool started() {
    pending_ = true;
    return true;
  }
  void reset() {
    const HANDLE event = overlapped_.hEvent;
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event;
    ResetEvent(event);
    done_ = false;
  }

  UniqueHandle pipe_;
  UniqueHandle event_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  bool done_ = false;
  char buffer_[kPipeBufferBytes];
};

}  // namespace

// ---- the first instance ----------------------------------------------------

struct InstanceServer::Impl {
  Impl(Names n, host::SecurityDescriptor d, HandOverHandler handler)
      : names(std::move(n)), descriptor(std::move(d)), on_hand_over(std::move(handler)),
        stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Impl() {
    SetEvent(stop.get());
    if (thread.joinable()) thread.join();
  }

  // What the server's thread found: first (true), another instance runs
  // (false), or why it could not tell.
  using Taken = host::Result<bool>;
  void run(const host::TokenIdentity& me);
  std::unique_ptr<PipeIo> new_pipe(bool first);
  void serve(std::unique_ptr<PipeIo> waiting);

  Names names;
  host::SecurityDescriptor descriptor;  // the user's alone, for the mutex and the pipe
  HandOverHandler on_hand_over;
  UniqueHandle stop;
  std::promise<Taken> taken;
  std::thread thread;
};

InstanceServer::InstanceServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceServer::~InstanceServer() = default;

std::unique_ptr<PipeIo> InstanceServer::Impl::new_pipe(bool first) {
  // The first instance of the pipe refuses to join a pipe someone else made
  // under this name.
  const DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  UniqueHandle pipe(CreateNamedPipeW(names.pipe.c_str(), open_mode,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                     PIPE_UNLIMITED_INSTANCES, kPipeBufferBytes, kPipeBufferBytes, 0,
                                     descriptor.attributes()));
  if (!pipe) return nullptr;
  auto io = std::make_unique<PipeIo>(std::move(pipe));
  if (!io->usable() || !io->start_connect()) return nullptr;
  return io;
}

// The mutex is taken and held on this thread: a Windows mutex belongs to a
// thread and may be taken again by the same one, so holding it here (not on
// the caller's thread) keeps a second acquire in this very process from
// passing as first. It is released when serving ends, and abandoned (free
// for the next start) should the process die.
void InstanceServer::Impl::run(const host::TokenIdentity& me) {
  UniqueHandle mutex(CreateMutexW(descriptor.attributes(), FALSE, names.mutex.c_str()));
  if (!mutex) {
    const DWORD error = GetLastError();
    taken.set_value(host::Error{error == ERROR_ACCESS_DENIED ? "the instance lock belongs to another user"
                                                             : "cannot make the instance lock: " + host::error_text(error)});
    return;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS && !owned_by(mutex.get(), me)) {
    taken.set_value(host::Error{"the instance lock belongs to another user"});
    return;
  }
  const DWORD waited = WaitForSingleObject(mutex.get(), 0);
  if (waited == WAIT_TIMEOUT) {
    taken.set_value(false);
    return;
  }
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    taken.set_value(host::Error{"cannot take the instance lock: " + host::last_error_text()});
    return;
  }
  struct Release {
    HANDLE mutex;
    ~Release() { ReleaseMutex(mutex); }
  } release{mutex.get()};

  auto waiting = new_pipe(/*first=*/true);
  if (!waiting) {
    const DWORD error = GetLastError();
    taken.set_value(host::Error{error == ERROR_ACCESS_DENIED
                                    ? "the instance pipe is held by another program"
                                    : "cannot make the instance pipe: " + host::error_text(error)});
    return;
  }
  taken.set_value(true);
  serve(std::move(waiting));
}

// One thread, one wait over the pipe waiting for a client and every open
// connection: each connection reads at its own pace until its frame is
// complete, has its own short deadline, and never holds up another one.
void InstanceServer::Impl::serve(std::unique_ptr<PipeIo> waiting) {
  struct Connection {
    std::unique_ptr<PipeIo> io;
    Clock::time_point deadline;
    std::string in;   // bytes of the frame read so far
    std::string out;  // the acknowledgement still to send
  };
  std::vector<Connection> open;

  for (;;) {
    std::vector<HANDLE> events{stop.get()};
    if (waiting) events.push_back(waiting->event());
    auto wake = Clock::now() + std::chrono::seconds(waiting ? 60 : 1);  // without a waiting pipe: try again soon
    for (const auto& c : open) {
      events.push_back(c.io->event());
      wake = std::min(wake, c.deadline);
    }
    const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, millis_until(wake));
    if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) return;

    // Every connection whose operation finished takes its next step.
    const auto now = Clock::now();
    std::vector<Connection> still_open;
    for (auto& c : open) {
      bool failed = false;
      const auto moved = c.io->finished(failed);
      bool done = failed;
      if (moved && !failed) {
        if (c.out.empty()) {
          if (*moved == 0) {
            done = true;  // the client closed its end
          } else {
            c.in.append(c.io->received(*moved));
            if (auto answer = answer_hand_over(c.in, on_hand_over)) {
              c.out = std::move(*answer);
              done = c.out.empty() || !c.io->start_write(c.out);
            } else {
              done = !c.io->start_read();
            }
          }
        } else {
          c.out.erase(0, *moved);
          // Sent whole: closing keeps what the client has still to read.
          done = c.out.empty() || !c.io->start_write(c.out);
        }
      }
      if (!done && now < c.deadline) still_open.push_back(std::move(c));
    }
    open = std::move(still_open);

    // A client on the waiting pipe: it becomes a connection, and a fresh
    // pipe waits for the next one.
    bool failed = false;
    if (waiting && waiting->finished(failed)) {
      if (!failed && waiting->start_read()) {
        if (open.size() >= kMaxOpenConnections) open.erase(open.begin());
        open.push_back({std::move(waiting), Clock::now() + kConnectionDeadline, {}, {}});
      }
      waiting.reset();
    }
    if (!waiting) waiting = new_pipe(/*first=*/false);
  }
}

host::Result<std::unique_ptr<InstanceServer>> InstanceServer::take(const std::string& identifier,
                                                                   HandOverHandler on_hand_over) {
  auto me = host::TokenIdentity::of_this_process();
  if (!me) return host::Error{"cannot tell which user this is: " + host::last_error_text()};
  auto names = names_for(identifier, *me);
  if (!names) return host::Error{names.error()};
  auto descriptor = host::owner_only_descriptor(*me);
  if (!descriptor) return host::Error{"cannot make the instance's access list: " + host::last_error_text()};
  auto impl = std::make_unique<Impl>(std::move(names).value(), std::move(*descriptor), std::move(on_hand_over));
  if (!impl->stop) return host::Error{"cannot make an event: " + host::last_error_text()};

  auto taken = impl->taken.get_future();
  impl->thread = std::thread([impl = impl.get(), identity = std::move(*me)] { impl->run(identity); });
  auto outcome = taken.get();
  if (!outcome || !outcome.value()) {
    impl->thread.join();
    if (!outcome) return host::Error{outcome.error()};
    return std::unique_ptr<InstanceServer>();
  }
  return std::unique_ptr<InstanceServer>(new InstanceServer(std::move(impl)));
}

host::Result<std::string> SingleInstance::channel_address(const std::string& identifier) {
  auto me = host::TokenIdentity::of_this_process();
  if (!me) return host::Error{"cannot tell which user this is: " + host::last_error_text()};
  auto names = names_for(identifier, *me);
  if (!names) return host::Error{names.error()};
  return host::utf8_text(names.value().pipe);
}

// ---- a later launch ----------------------------------------------------------

struct InstanceClient::Impl {
  UniqueHandle pipe;
  UniqueHandle event;

  // Runs one overlapped operation to its end or the deadline; the bytes
  // moved, or nullopt when it failed or took too long (it is cancelled).
  template <class Start>
  std::optional<DWORD> run(Start start, Clock::time_point deadline) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    ResetEvent(event.get());
    if (!start(&overlapped) && GetLastError() != ERROR_IO_PENDING) return std::nullopt;
    DWORD moved = 0;
    if (WaitForSingleObject(event.get(), millis_until(deadline)) != WAIT_OBJECT_0) {
      CancelIoEx(pipe.get(), &overlapped);
      GetOverlappedResult(pipe.get(), &overlapped, &moved, TRUE);
      return std::nullopt;
    }
    if (!GetOverlappedResult(pipe.get(), &overlapped, &moved, TRUE)) return std::nullopt;
    return moved;
  }
};

InstanceClient::InstanceClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceClient::InstanceClient(InstanceClient&&) noexcept = default;
InstanceClient& InstanceClient::operator=(InstanceClient&&) noexcept = default;
InstanceClient::~InstanceClient() = default;

host::Result<InstanceClient> InstanceClient::connect(const std::string& identifier) {
  auto me = host::TokenIdentity::of_this_process();
  if (!me) return host::Error{"cannot tell which user this is: " + host::last_error_text()};
  auto names = names_for(identifier, *me);
  if (!names) return host::Error{names.error()};
  const std::wstring& name = names.value().pipe;
  // Between one client taking the waiting pipe and the server making the
  // next, the pipe is busy: wait a moment for the next one.
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  UniqueHandle pipe;
  for (;;) {
    // Identification only: the pipe's server may learn who we are, never
    // act as us.
    pipe.reset(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe || GetLastError() != ERROR_PIPE_BUSY || Clock::now() >= deadline) break;
    WaitNamedPipeW(name.c_str(), std::max<DWORD>(1, millis_until(deadline)));
  }
  if (!pipe) return host::Error{"cannot open " + host::utf8_text(name) + ": " + host::last_error_text()};
  if (!owned_by(pipe.get(), *me)) return host::Error{"the instance pipe belongs to another user"};
  // Windows lets only the foreground process hand the foreground on: this
  // launch (just started by the student, so in front) lets the running
  // instance bring its window forward when the hand-over arrives.
  ULONG server = 0;
  if (GetNamedPipeServerProcessId(pipe.get(), &server)) AllowSetForegroundWindow(server);
  auto impl = std::make_unique<Impl>();
  impl->pipe = std::move(pipe);
  impl->event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!impl->event) return host::Error{"cannot make an event: " + host::last_error_text()};
  return InstanceClient(std::move(impl));
}

bool InstanceClient::send(std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const auto sent = impl_->run(
        [&](OVERLAPPED* o) {
          return WriteFile(impl_->pipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, o) != FALSE;
        },
        deadline);
    if (!sent || *sent == 0) return false;
    bytes.remove_prefix(*sent);
  }
  return true;
}

host::Result<std::string> InstanceClient::receive(std::size_t size, Clock::time_point deadline) {
  std::string out(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const auto read = impl_->run(
        [&](OVERLAPPED* o) {
          return ReadFile(impl_->pipe.get(), out.data() + got, static_cast<DWORD>(size - got), nullptr, o) != FALSE;
        },
        deadline);
    if (!read) return host::Error{Clock::now() >= deadline ? "no answer in time" : "the connection was closed"};
    if (*read == 0) return host::Error{"the connection was closed"};
    got += *read;
  }
  return out;
}

}  // namespace mb::instance
