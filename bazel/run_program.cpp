// Runs a prebuilt pelkaforge-image for the pelkaforge_image rule, once its
// --version reports the release the rule's options need or a later one (an
// older program cannot say what it lacks):
//
//   run_program --needs 1.2.0 PROGRAM ARGUMENTS...
//
// A program rather than a shell script, so that the action needs no shell
// on any executor. PROGRAM is a path, never looked up on the PATH; its
// arguments reach it unchanged, and its status is this one's.

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

#ifdef _WIN32
// The C library joins the arguments with spaces, for the program to split
// again: each is quoted the way it splits them.
std::string Quoted(const char* argument) {
  if (*argument != '\0' && std::strpbrk(argument, " \t\n\v\"") == nullptr) {
    return argument;
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char* at = argument; *at != '\0'; ++at) {
    if (*at == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(*at == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += *at;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + '"';
}

intptr_t Start(char* const* arguments) {
  std::vector<std::string> quoted;
  for (char* const* at = arguments; *at != nullptr; ++at) {
    quoted.push_back(Quoted(*at));
  }
  std::vector<const char*> line;
  for (const std::string& argument : quoted) line.push_back(argument.c_str());
  line.push_back(nullptr);
  return _spawnv(_P_NOWAIT, arguments[0], line.data());
}

int Finish(intptr_t process) {
  int status = -1;
  return _cwait(&status, process, 0) == -1 ? -1 : status;
}

int OpenPipe(int ends[2]) {
  return _pipe(ends, 4096, _O_BINARY | _O_NOINHERIT);
}
#else
intptr_t Start(char* const* arguments) {
  pid_t process = 0;
  errno =
      posix_spawn(&process, arguments[0], nullptr, nullptr, arguments, environ);
  return errno == 0 ? process : -1;
}

int Finish(intptr_t process) {
  int status = 0;
  if (waitpid(static_cast<pid_t>(process), &status, 0) == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int OpenPipe(int ends[2]) { return pipe(ends); }
#endif

// Runs PROGRAM --version with both its streams into a pipe, and returns
// what it printed (a program that fails says nothing of its own) and
// whether it succeeded. The pipe is read to its end before the wait, so
// that a program that says much never waits on a full pipe.
bool AskVersion(const char* program, std::string& said) {
  char* arguments[] = {const_cast<char*>(program),
                       const_cast<char*>("--version"), nullptr};
  int ends[2];
  if (OpenPipe(ends) != 0) return false;
  const int saved[] = {dup(1), dup(2)};
  dup2(ends[1], 1);
  dup2(ends[1], 2);
  const intptr_t process = Start(arguments);
  const int error = errno;
  for (int stream = 1; stream <= 2; ++stream) {
    dup2(saved[stream - 1], stream);
    close(saved[stream - 1]);
  }
  close(ends[1]);
  char buffer[256];
  for (auto got = read(ends[0], buffer, sizeof buffer); got > 0;
       got = read(ends[0], buffer, sizeof buffer)) {
    if (said.size() < 200) said.append(buffer, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  if (process == -1) said = std::strerror(error);
  return process != -1 && Finish(process) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::array<long, 3> needed{};
  if (argc < 4 || std::strcmp(argv[1], "--needs") != 0 ||
      std::sscanf(argv[2], "%ld.%ld.%ld", &needed[0], &needed[1], &needed[2]) !=
          3) {
    std::fputs("usage: run_program --needs VERSION PROGRAM [ARGUMENTS...]\n",
               stderr);
    return 1;
  }
  const char* program = argv[3];
  std::string said;
  const bool succeeded = AskVersion(program, said);
  // Its first line is "pelkaforge-image X.Y.Z", X.Y.Z at least the release
  // needed.
  const std::string line = said.substr(0, said.find_first_of("\r\n"));
  std::array<long, 3> found{};
  int length = 0;
  if (!succeeded ||
      std::sscanf(line.c_str(), "pelkaforge-image %ld.%ld.%ld%n", &found[0],
                  &found[1], &found[2], &length) != 3 ||
      static_cast<std::size_t>(length) != line.size() || found < needed) {
    // In the words the other helpers use, with what it printed to the
    // eighth word.
    std::istringstream words(said);
    std::string word;
    std::string first;
    for (int count = 0; count < 8 && words >> word; ++count) {
      first += (count == 0 ? "" : " ") + word;
    }
    std::fprintf(stderr,
                 "pelkaforge-image %s or later needed: %s --version printed "
                 "\"%s\"%s. Install Pelkaforge %s or later, or name the "
                 "program: --@pelkaforge//bazel:image_program=<label>\n",
                 argv[2], program, first.c_str(),
                 succeeded ? "" : " and failed", argv[2]);
    return 1;
  }
  const intptr_t process = Start(argv + 3);
  if (process == -1) {
    std::fprintf(stderr, "Unable to run %s (%s)\n", program,
                 std::strerror(errno));
    return 1;
  }
  return Finish(process);
}
