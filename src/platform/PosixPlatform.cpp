/*
 * Implements the platform functions for POSIX systems directly on their system calls. Files are
 * identified by stat's device and inode pair and locked with flock. New files are created with
 * O_EXCL and then wrapped in a stream by fdopen. Paths are made absolute by running realpath on
 * their folder, falling back to getcwd.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/Platform.h"

namespace pelkaforge {

bool StatFile(const char* path, FileFacts& facts) {
  struct stat status {};
  // stat follows links, so the facts describe the file a link leads to; IsLink uses lstat to look
  // at the link itself.
  if (stat(path, &status) != 0) return false;
  facts.size = status.st_size;
  facts.is_regular = S_ISREG(status.st_mode);
  facts.id = {static_cast<std::uint64_t>(status.st_dev),
              static_cast<std::uint64_t>(status.st_ino)};
  return true;
}

// Only '/' counts as a separator, and only the part after the last one is tested: "out/", "out/."
// and ".." all name folders.
bool NamesFolder(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const std::string_view last = slash == nullptr ? path : slash + 1;
  return last.empty() || last == "." || last == "..";
}

bool IsLink(const char* path) {
  struct stat status {};
  return lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

bool OpenFileSize(std::FILE* file, std::int64_t& size) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) return false;
  size = status.st_size;
  return true;
}

bool IsFile(const FileFacts& known, const char* path) {
  FileFacts facts;
  // Only device and inode are compared, not size or type.
  return StatFile(path, facts) && facts.id.device == known.id.device &&
         facts.id.number == known.id.number;
}

bool SameFile(const char* first, const char* second) {
  FileFacts facts;
  return StatFile(first, facts) && IsFile(facts, second);
}

void AcquireFileLock(std::FILE* file) {
  // Any failure but an interruption means no locking here (ENOLCK,
  // EOPNOTSUPP and the like).
  while (flock(fileno(file), LOCK_EX) != 0 && errno == EINTR) {
  }
}

void ReleaseFileLock(std::FILE* file) { flock(fileno(file), LOCK_UN); }

// Text and bytes are written alike here.
std::FILE* CreateNewFile(const char* path, FileMode /*mode*/) {
  // O_EXCL refuses any existing name, a symbolic link included.
  const int descriptor =
      open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor == -1) return nullptr;
  std::FILE* file = fdopen(descriptor, "w");
  // When fdopen fails, the file just created is closed and removed so that no empty file is left.
  // errno is then restored, because close and unlink may change it.
  if (file == nullptr) {
    const int reason = errno;
    close(descriptor);
    unlink(path);
    errno = reason;
  }
  return file;
}

int CreateParentFolders(char* path) {
  int failure = 0;
  // The search starts at path + 1 so that the leading '/' of an absolute path never leaves an
  // empty name; "a/b/c.bin" makes "a" and then "a/b".
  for (char* separator = std::strchr(path + 1, '/'); separator != nullptr;
       separator = std::strchr(separator + 1, '/')) {
    *separator = '\0';
    // Folders that already exist are passed over, and after a failure the remaining folders are
    // still tried, keeping only the first errno.
    if (mkdir(path, 0777) != 0 && errno != EEXIST && failure == 0) {
      failure = errno;
    }
    *separator = '/';
  }
  return failure;
}

bool AbsolutePath(const char* path, char* out, std::size_t size) {
  // The folder as the system resolves it, when it exists.
  const char* slash = std::strrchr(path, '/');
  const std::size_t folder_length =
      slash == nullptr ? 0 : static_cast<std::size_t>(slash - path);
  // realpath writes up to PATH_MAX bytes into out, so the resolved form is tried only when size
  // allows that.
  if (folder_length < PATH_MAX && size >= PATH_MAX) {
    char folder[PATH_MAX];
    std::memcpy(folder, path, folder_length);
    folder[folder_length] = '\0';
    const char* resolve = slash == nullptr ? "." : folder;
    // In a path like "/x" the slash comes first, so its folder is the root.
    if (slash == path) resolve = "/";
    const char* name = slash == nullptr ? path : slash + 1;
    if (realpath(resolve, out) != nullptr) {
      const std::size_t length = std::strlen(out);
      // No separator is added after a result of "/", which gives "/x" rather than "//x".
      const char* between = length > 1 ? "/" : "";
      if (length + 1 + std::strlen(name) < size) {
        std::snprintf(out + length, size - length, "%s%s", between, name);
        return true;
      }
    }
  }
  // Fallback when the folder cannot be resolved: a relative path is placed as it is after the
  // current folder's path and a '/', with any "." or ".." left in.
  std::size_t used = 0;
  if (path[0] != '/') {
    if (getcwd(out, size) == nullptr) return false;
    used = std::strlen(out);
    out[used++] = '/';
  }
  const std::size_t length = std::strlen(path);
  if (used + length >= size) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(out + used, path, length + 1);
  return true;
}

bool MoveIntoPlace(const char* from, const char* to) {
  // On POSIX, rename replaces an existing file at the target name in one step.
  return std::rename(from, to) == 0;
}

bool PrepareStandardStreams() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    // F_GETFD fails on a descriptor that is not open, which is the case this loop fills.
    if (fcntl(descriptor, F_GETFD) != -1) continue;
    // open returns the lowest free descriptor, which is this one.
    if (open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY) == -1) {
      return false;
    }
  }
  return true;
}

}  // namespace pelkaforge
