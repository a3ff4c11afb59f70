#include "emitter/FileComparer.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace pelkaforge {

namespace {

// Where the comparison stands, as the verdict tells it.
long long Position(const FileComparer& comparer) {
  return comparer.mode == FileMode::kText ? comparer.line
                                          : comparer.compared + 1;
}

}  // namespace

Failure OpenComparer(const char* path, FileMode mode, FileComparer& comparer) {
  comparer = {};
  comparer.path = path;
  comparer.mode = mode;
  comparer.file = std::fopen(path, "rb");
  if (comparer.file == nullptr && errno != ENOENT && errno != ENOTDIR) {
    return SystemFailure("open", path, errno);
  }
  comparer.missing = comparer.file == nullptr;
  return {};
}

void Compare(FileComparer& comparer, std::string_view text) {
  if (comparer.file == nullptr) return;
  std::size_t at = 0;
  std::array<char, 4096> chunk;
  while (at < text.size() && comparer.differs_from == 0) {
    // Never more than the text left: each byte of the file stands for one
    // character of it at most.
    const std::size_t got =
        std::fread(chunk.data(), 1, std::min(chunk.size(), text.size() - at),
                   comparer.file);
    if (got == 0) {
      if (std::ferror(comparer.file) != 0) comparer.read_error = errno;
      comparer.differs_from = Position(comparer);  // the file ends early
    }
    for (std::size_t i = 0; i < got && comparer.differs_from == 0; ++i) {
      const char c = chunk[i];
      if (c == '\r' && !comparer.after_cr && text[at] == '\n' &&
          comparer.mode == FileMode::kText) {
        comparer.after_cr = true;
        continue;
      }
      comparer.after_cr = false;
      if (c != text[at]) {
        comparer.differs_from = Position(comparer);
        break;
      }
      if (c == '\n') ++comparer.line;
      ++comparer.compared;
      ++at;
    }
  }
}

Failure FinishComparison(FileComparer& comparer) {
  if (comparer.file == nullptr) return {};
  if (comparer.differs_from == 0 && std::fgetc(comparer.file) != EOF) {
    comparer.differs_from = Position(comparer);  // the file goes on
  }
  if (std::ferror(comparer.file) != 0 && comparer.read_error == 0) {
    comparer.read_error = errno;
  }
  std::fclose(comparer.file);  // Only read from: its close cannot lose data.
  comparer.file = nullptr;
  if (comparer.read_error != 0) {
    return SystemFailure("read", comparer.path, comparer.read_error);
  }
  return {};
}

}  // namespace pelkaforge
