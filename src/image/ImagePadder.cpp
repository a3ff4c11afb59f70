#include "image/ImagePadder.h"

#include <cerrno>
#include <cstdio>

#include "platform/Platform.h"

namespace pelkaforge {

void WarnOfPadding() {
  // A warning only: should the error stream fail, the run still goes on.
  std::fputs(
      "Invalid file size (not divisible by 512)\n Will padd with FF to 512 "
      "boundry",
      stderr);
}

Failure PadImage(const char* path, ImageLayout& layout) {
  WarnOfPadding();

  std::FILE* append = std::fopen(path, "ab");
  if (append == nullptr) return SystemFailure("open", path, errno);
  // Another run may be padding the same image right now. Under the lock the
  // size is taken again, and only what completes the last block of that size
  // is appended: nothing, when the other run has padded it already.
  AcquireFileLock(append);
  std::int64_t size = 0;
  bool written = OpenFileSize(append, size);
  const char* action = written ? "write" : "stat";
  for (std::uint64_t pad = PadCount(size); written && pad > 0; --pad) {
    written = std::fputc(PadByte, append) != EOF;
  }
  // The bytes reach the file at this flush (a full disk shows here), while
  // the lock is held, so that a run waiting for it finds them all there.
  written = written && std::fflush(append) == 0;
  const int error = errno;
  ReleaseFileLock(append);
  // A network file system may report a failed write only at the close.
  if (std::fclose(append) != 0 && written) {
    return SystemFailure("write", path, errno);
  }
  if (!written) return SystemFailure(action, path, error);
  layout.block_count += 1;
  return {};
}

}  // namespace pelkaforge
