#include "emitter/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"

namespace pelkaforge {

namespace {

// Names tried for a temporary file before giving up: others may be taken
// by runs going on now, or left by runs that were killed.
constexpr int TemporaryNamesTried = 1000;

// Hands the pending text to the file, or to the comparer; after a failure,
// to nothing.
void WritePending(OutputFile& output) {
  const std::string_view text(output.text.data(), output.pending);
  output.pending = 0;
  if (output.failure) return;
  if (output.kind == OutputKind::kChecked) {
    Compare(output.comparer, text);
  } else if (std::fwrite(text.data(), 1, text.size(), output.file) !=
             text.size()) {
    output.failure = SystemFailure("write", output.path, errno);
  }
}

// Creates a file of a name of its own beside path, "<path>.<n>.tmp", and
// the folders it needs, naming it in temporary; returns nullptr, with errno
// set, when none can be.
std::FILE* CreateTemporaryBeside(
    const char* path, FileMode mode,
    std::array<char, TemporaryPathCapacity>& name) {
  if (std::strlen(path) > MaxPathLength) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  for (int attempt = 0; attempt < TemporaryNamesTried; ++attempt) {
    std::snprintf(name.data(), name.size(), "%s.%d.tmp", path, attempt);
    std::FILE* file = CreateNewFile(name.data(), mode);
    if (file == nullptr && errno == ENOENT) {
      const int folder_failure = CreateParentFolders(name.data());
      file = CreateNewFile(name.data(), mode);
      // Why a folder could not be made says more than that it is missing.
      if (file == nullptr && errno == ENOENT && folder_failure != 0) {
        errno = folder_failure;
      }
    }
    if (file != nullptr || errno != EEXIST) return file;
  }
  return nullptr;  // errno is EEXIST
}

// Flushes and closes the output's file; a checked one's comparison ends.
Failure Close(OutputFile& output) {
  WritePending(output);
  if (output.kind == OutputKind::kChecked) {
    const Failure failure = FinishComparison(output.comparer);
    return output.failure ? output.failure : failure;
  }
  // The end of the file may still sit in stdio's buffer: the close writes
  // it.
  const bool closed = std::fclose(output.file) == 0;
  output.file = nullptr;
  if (!closed && !output.failure) {
    output.failure = SystemFailure("write", output.path, errno);
  }
  return output.failure;
}

void RemoveTemporary(OutputFile& output) {
  if (output.temporary[0] == '\0') return;
  std::remove(output.temporary.data());
  output.temporary[0] = '\0';
}

}  // namespace

Failure OpenOutput(Outputs& outputs, const char* path, OutputKind kind,
                   OutputFile*& output, FileMode mode) {
  if (outputs.count == outputs.files.size()) {
    return Failed("open", path, "more outputs than a run writes");
  }
  OutputFile& opened = outputs.files[outputs.count];
  opened.path = path;
  opened.kind = kind;
  opened.temporary[0] = '\0';
  opened.failure = {};
  opened.pending = 0;
  switch (kind) {
    case OutputKind::kInPlace:
      opened.file = std::fopen(path, mode == FileMode::kText ? "w" : "wb");
      break;
    case OutputKind::kReplacement:
      opened.file = CreateTemporaryBeside(path, mode, opened.temporary);
      break;
    case OutputKind::kChecked:
      if (Failure failure = OpenComparer(path, mode, opened.comparer)) {
        return failure;
      }
      break;
  }
  if (kind != OutputKind::kChecked && opened.file == nullptr) {
    opened.temporary[0] = '\0';
    return SystemFailure("open", path, errno);
  }
  ++outputs.count;
  output = &opened;
  return {};
}

bool WillReplace(const OutputFile& replacement, const char* path) {
  // A file yet to be made has no identity to compare, but its temporary
  // has: path with the temporary's suffix names that very file when path
  // and the replacement's are one.
  if (replacement.temporary[0] == '\0') return false;
  const char* suffix =
      replacement.temporary.data() + std::strlen(replacement.path);
  std::array<char, TemporaryPathCapacity> beside{};
  const int length =
      std::snprintf(beside.data(), beside.size(), "%s%s", path, suffix);
  return length > 0 && static_cast<std::size_t>(length) < beside.size() &&
         SameFile(replacement.temporary.data(), beside.data());
}

char* ReserveText(OutputFile& output, std::size_t size) {
  if (output.text.size() - output.pending < size) WritePending(output);
  return output.text.data() + output.pending;
}

void CommitText(OutputFile& output, std::size_t size) {
  output.pending += size;
}

void WriteText(OutputFile& output, std::string_view text) {
  while (!text.empty()) {
    const std::size_t piece = std::min(text.size(), output.text.size());
    std::memcpy(ReserveText(output, piece), text.data(), piece);
    CommitText(output, piece);
    text.remove_prefix(piece);
  }
}

void WriteFormatted(OutputFile& output, const char* format, ...) {
  // Formatted into the room left, or, should it not fit, into the whole
  // buffer once the pending text is written.
  for (bool retried = false;; retried = true) {
    const std::size_t room = output.text.size() - output.pending;
    std::va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(output.text.data() + output.pending, room,
                                      format, arguments);
    va_end(arguments);
    if (length >= 0 && static_cast<std::size_t>(length) < room) {
      CommitText(output, static_cast<std::size_t>(length));
      return;
    }
    if (length < 0) {
      if (!output.failure)
        output.failure = SystemFailure("write", output.path, errno);
      return;
    }
    if (retried) {
      if (!output.failure) {
        output.failure =
            Failed("write", output.path,
                   "a formatted text of %d characters, more than %lu", length,
                   static_cast<unsigned long>(room - 1));
      }
      return;
    }
    WritePending(output);
  }
}

Failure CloseOutputs(Outputs& outputs) {
  Failure first;
  for (std::size_t i = 0; i < outputs.count; ++i) {
    const Failure failure = Close(outputs.files[i]);
    if (failure && !first) first = failure;
  }
  const std::size_t count = outputs.count;
  // Closed: nothing is left to abandon, whatever happens next.
  outputs.count = 0;
  if (first) {
    for (std::size_t i = 0; i < count; ++i) RemoveTemporary(outputs.files[i]);
    return first;
  }
  // The paths placed so far, which go again should a later one fail.
  std::array<const char*, MaxOutputs> placed{};
  std::size_t placed_count = 0;
  for (std::size_t left = count; left > 0; --left) {
    OutputFile& output = outputs.files[left - 1];
    if (output.temporary[0] == '\0') continue;
    if (!MoveIntoPlace(output.temporary.data(), output.path)) {
      const Failure failure = SystemFailure("write", output.path, errno);
      for (std::size_t i = 0; i < placed_count; ++i) std::remove(placed[i]);
      for (std::size_t i = 0; i < left; ++i) {
        RemoveTemporary(outputs.files[i]);
      }
      return failure;
    }
    output.temporary[0] = '\0';
    placed[placed_count++] = output.path;
  }
  return {};
}

void AbandonOutputs(Outputs& outputs) {
  for (std::size_t i = 0; i < outputs.count; ++i) {
    OutputFile& output = outputs.files[i];
    // Errors are moot: the run has failed.
    if (output.kind == OutputKind::kChecked) {
      FinishComparison(output.comparer);
      continue;
    }
    if (output.kind == OutputKind::kInPlace) WritePending(output);
    if (output.file != nullptr) std::fclose(output.file);
    output.file = nullptr;
    RemoveTemporary(output);
  }
  outputs.count = 0;
}

}  // namespace pelkaforge
