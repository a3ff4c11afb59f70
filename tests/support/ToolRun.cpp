/*
 * Runs the tool, or its image step, as a child process whose working directory is a fresh
 * temporary directory, and collects its exit status and what it printed. Standard output and error
 * go to files under the directory's root, which FinishTool reads back once the child has ended or
 * run past its time limit. StartTool and FinishTool are separate calls so that a caller can act
 * while the child runs; RunTool simply chains them. Windows builds start the child with a quoted
 * wide command line, while other builds fork and exec, optionally under setpriv, strace, an
 * emulator or a wrapper. The file also has helpers that read, write and compare files and that
 * make sample bytes.
 */
#include "support/ToolRun.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pelkaforge::testing {

namespace fs = std::filesystem;

// Draws random names until create_directory reports it made a new one, so two tests running at
// once never share a root.
TempDir::TempDir() {
  std::random_device entropy;
  do {
    root_ = fs::temp_directory_path() /
            ("pelkaforge-test-" + std::to_string(entropy()));
  } while (!fs::create_directory(root_));
  fs::create_directory(work());
  // Open to every user, so that a run as an unprivileged user can work here.
  for (const fs::path& path : {root_, work()}) {
    fs::permissions(path, fs::perms::all);
  }
}

// Full permissions on work() come back first so that remove_all can delete its contents; the
// error_code overloads keep the destructor from throwing.
TempDir::~TempDir() {
  std::error_code ignored;
  fs::permissions(work(), fs::perms::all, ignored);
  fs::remove_all(root_, ignored);
}

// Reads in 64 KiB chunks and stops at at_most or at the end of the file. For example, at_most
// 100000 reads 65536 bytes, then 34464. A missing file gives an empty string, because the first
// read returns nothing.
std::string ReadBytes(const fs::path& path, std::size_t at_most) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  std::array<char, std::size_t{1} << 16> chunk;
  while (bytes.size() < at_most) {
    in.read(chunk.data(), static_cast<std::streamsize>(
                              std::min(chunk.size(), at_most - bytes.size())));
    if (in.gcount() == 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<long>(bytes.size()));
}

::testing::AssertionResult FileHolds(const fs::path& path,
                                     const std::string& expected) {
  // Sizes are compared first, so the three-iterator mismatch below only ever walks strings of
  // equal length. A mismatch message reports the offset of the first differing byte, for example 3
  // when the fourth byte differs.
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) {
    return ::testing::AssertionFailure()
           << path << ": " << error.message() << "; expected "
           << expected.size() << " bytes";
  }
  if (size != expected.size()) {
    return ::testing::AssertionFailure()
           << path << " holds " << size << " bytes, not " << expected.size();
  }
  const std::string found = ReadBytes(path);
  const auto [differs, _] =
      std::mismatch(found.begin(), found.end(), expected.begin());
  if (differs != found.end()) {
    return ::testing::AssertionFailure()
           << path << " differs from byte " << (differs - found.begin());
  }
  return ::testing::AssertionSuccess();
}

// What a run printed, up to a size no correct run comes near.
constexpr std::size_t CaptureLimit = std::size_t{1} << 20;

namespace {

const char* ProgramName(const RunOptions& options) {
  return options.image_step ? PELKAFORGE_IMAGE_STEP_NAME : PELKAFORGE_TOOL_NAME;
}

}  // namespace

// Blocks until the run ends or its time limit passes.
RunResult RunTool(const TempDir& directory,
                  const std::vector<std::string>& arguments,
                  const RunOptions& options) {
  return FinishTool(StartTool(directory, arguments, options));
}

// mt19937 is deterministic, so one seed always gives the same bytes, each taken from the low 8
// bits of one output.
std::string SampleBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

#ifdef _WIN32

// Windows has no emulator, strace or setpriv here, so these all report them as unavailable.
const char* Emulator() { return ""; }

bool CanTrace() { return false; }

bool CanRunAsNobody() { return false; }

namespace {

std::wstring Widen(const std::string& utf8) {
  // utf8.size() wide units are always enough, since each UTF-8 byte yields at most one UTF-16
  // unit. The buffer is then cut to the count converted, which is 0 on failure.
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                  static_cast<int>(utf8.size()), wide.data(),
                                  static_cast<int>(wide.size())));
  return wide;
}

// Quotes one argument so that the C runtime's parser gives it back as it is.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// The programs are built beside the test executables.
fs::path ToolPath(const char* name) {
  std::wstring self(MAX_PATH, L'\0');
  // GetModuleFileNameW returns the length it wrote, and the resize trims the buffer to that
  // length.
  self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
  return fs::path(self).parent_path() / name;
}

HANDLE CreateCapture(const fs::path& path) {
  // Inheritable handles, so the child can receive them; CREATE_ALWAYS empties any capture left by
  // an earlier run.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

StartedRun StartTool(const TempDir& directory,
                     const std::vector<std::string>& arguments,
                     const RunOptions& options) {
  // A process of 0 means not started, and FinishTool then only reads the captures.
  StartedRun run{0, directory.root() / "stdout", directory.root() / "stderr",
                 options.time_limit_seconds};
  std::wstring command_line = Quoted(ToolPath(ProgramName(options)).wstring());
  for (const std::string& argument : arguments) {
    command_line += L" " + Quoted(Widen(argument));
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = CreateCapture(run.out_path);
  startup.hStdError = CreateCapture(run.err_path);
  HANDLE* const standard[] = {&startup.hStdInput, &startup.hStdOutput,
                              &startup.hStdError};
  // closed_streams holds 0, 1 or 2. Marking a closed handle invalid keeps the CloseHandle calls
  // below from closing it a second time.
  for (const int stream : options.closed_streams) {
    if (*standard[stream] != INVALID_HANDLE_VALUE) {
      CloseHandle(*standard[stream]);
    }
    *standard[stream] = INVALID_HANDLE_VALUE;
  }
  PROCESS_INFORMATION process{};
  // Under Wine a start now and then fails while its server is busy with
  // another test's processes: it is tried again a few times before the
  // test fails.
  bool started = false;
  DWORD error = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr,
                             TRUE, 0, nullptr, directory.work().c_str(),
                             &startup, &process) != 0;
    if (!started) error = GetLastError();
  }
  if (started) {
    CloseHandle(process.hThread);
    run.process = reinterpret_cast<std::intptr_t>(process.hProcess);
  } else {
    ADD_FAILURE() << "could not start the tool (error " << error << ")";
  }
  // The parent's copies are closed because the child holds its own inherited handles.
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  return run;
}

RunResult FinishTool(const StartedRun& run) {
  RunResult result;
  const auto process = reinterpret_cast<HANDLE>(run.process);
  if (process != nullptr) {
    // The limit is converted to milliseconds. After a timeout the terminated process is waited
    // for, so its output is complete before the captures are read. status keeps its default.
    if (WaitForSingleObject(process, run.time_limit_seconds * 1000) ==
        WAIT_TIMEOUT) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, INFINITE);
      ADD_FAILURE() << "did not finish in " << run.time_limit_seconds << " s";
    } else {
      DWORD exit_code = 0;
      GetExitCodeProcess(process, &exit_code);
      result.status = static_cast<int>(exit_code);
    }
    CloseHandle(process);
  }
  // The captures are read even after a timeout or a failed start, capped at CaptureLimit.
  result.out = ReadBytes(run.out_path, CaptureLimit);
  result.err = ReadBytes(run.err_path, CaptureLimit);
  return result;
}

#else

// The words placed before the program's path to run it, or none.
const char* Emulator() {
#ifdef PELKAFORGE_EMULATOR
  return PELKAFORGE_EMULATOR;
#else
  return "";
#endif
}

bool CanTrace() {
  // strace must be present, and no emulator may be in use, since the command would then start the
  // emulator instead of the tool.
  return access("/usr/bin/strace", X_OK) == 0 && *Emulator() == '\0';
}

bool CanRunAsNobody() {
  // setpriv can only switch to another user when the process runs as root.
  return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
}

namespace {

// Splits on whitespace; an empty string adds no words.
void AppendWords(const char* words, std::vector<std::string>& command) {
  std::istringstream stream(words);
  for (std::string word; stream >> word;) command.push_back(word);
}

void AppendToolCommand(const RunOptions& options,
                       std::vector<std::string>& command) {
  AppendWords(Emulator(), command);
  const char* wrapper = std::getenv("PELKAFORGE_TOOL_WRAPPER");
  // A wrapper such as valgrind cannot start without its standard streams.
  if (wrapper != nullptr && options.closed_streams.empty()) {
    AppendWords(wrapper, command);
  }
  // PELKAFORGE_TOOL_DIR in the environment overrides the built-in directory.
  const char* folder = std::getenv("PELKAFORGE_TOOL_DIR");
  command.push_back(
      (fs::path(folder != nullptr ? folder : PELKAFORGE_TOOL_DIR) /
       ProgramName(options))
          .string());
}

}  // namespace

StartedRun StartTool(const TempDir& directory,
                     const std::vector<std::string>& arguments,
                     const RunOptions& options) {
  StartedRun run{0, directory.root() / "stdout", directory.root() / "stderr",
                 options.time_limit_seconds};

  // The full command is setpriv's words, then strace's, then the emulator, the wrapper, the
  // program and its arguments.
  std::vector<std::string> command;
  if (options.as_nobody) {
    command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
               "--clear-groups"};
  }
  if (!options.strace.empty()) {
    // strace's own output is discarded, and options.strace adds the caller's strace arguments.
    command.insert(command.end(),
                   {"/usr/bin/strace", "-f", "-o", "/dev/null", "--quiet=all"});
    command.insert(command.end(), options.strace.begin(), options.strace.end());
  }
  AppendToolCommand(options, command);
  command.insert(command.end(), arguments.begin(), arguments.end());
  // argv points into command's strings, which the forked child keeps in its copy of memory until
  // exec.
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  // Flushing before the fork keeps buffered parent output from being written a second time by the
  // child.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out =
        open(run.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err =
        open(run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    // Streams are closed after the redirection, so even 1 or 2 end up really closed.
    for (const int stream : options.closed_streams) close(stream);
    if (options.file_size_limit > 0) {
      // Exceeding the limit must fail the write with EFBIG, not kill.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (const std::string& entry : options.environment) {
      // putenv keeps a pointer to the string rather than a copy, which holds here because exec
      // follows.
      putenv(const_cast<char*>(entry.c_str()));
    }
    // 127 is the status if chdir or exec fails. _exit skips the parent's atexit handlers and
    // copied buffers.
    if (chdir(directory.work().c_str()) == 0) execvp(argv[0], argv.data());
    _exit(127);
  }
  run.process = child;
  return run;
}

RunResult FinishTool(const StartedRun& run) {
  const auto child = static_cast<pid_t>(run.process);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(run.time_limit_seconds);
  int wait_status = 0;
  // Polls every millisecond until the deadline. A child killed by a signal reports 128 plus the
  // signal, for example 139 for signal 11.
  bool finished = waitpid(child, &wait_status, WNOHANG) == child;
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    usleep(1000);
    finished = waitpid(child, &wait_status, WNOHANG) == child;
  }
  RunResult result;
  if (finished) {
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                           : 128 + WTERMSIG(wait_status);
  } else {
    // Killing and then reaping the child leaves no zombie; status keeps its default.
    kill(child, SIGKILL);
    waitpid(child, &wait_status, 0);
    ADD_FAILURE() << "did not finish in " << run.time_limit_seconds << " s";
  }
  result.out = ReadBytes(run.out_path, CaptureLimit);
  result.err = ReadBytes(run.err_path, CaptureLimit);
  return result;
}

#endif

}  // namespace pelkaforge::testing
