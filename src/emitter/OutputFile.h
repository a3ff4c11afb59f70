#ifndef PELKAFORGE_EMITTER_OUTPUTFILE_H_
#define PELKAFORGE_EMITTER_OUTPUTFILE_H_

#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "emitter/FileComparer.h"
#include "platform/Failure.h"
#include "platform/Platform.h"

// The files a run writes, from their opening to their close. The driver
// owns them in one Outputs record and hands each to the emitter to write;
// a failed write is remembered and reported once, at the close, which also
// decides whether the files land.
namespace pelkaforge {

// Text is gathered here and handed to stdio in large writes, which it passes
// to the system without copying them again: few writes, and a buffer that
// stays in the processor's cache.
constexpr std::size_t OutputBufferSize = std::size_t{64} * 1024;

// Room for a temporary file's name: the output's path and a suffix.
constexpr std::size_t MaxPathLength = 4096;
constexpr std::size_t TemporaryPathCapacity = MaxPathLength + 16;

// How an output reaches its path.
enum class OutputKind {
  // Created or truncated and written there, as Pelkaforge's is: a failed
  // run leaves what was written.
  kInPlace,
  // Written to a new temporary file beside the path, which replaces the
  // path's file at once when every output is complete; a failed run
  // removes it, and the earlier file stays as it was.
  kReplacement,
  // Compared with the file at the path; nothing is written.
  kChecked,
};

struct OutputFile {
  std::FILE* file = nullptr;
  const char* path = nullptr;
  OutputKind kind = OutputKind::kInPlace;
  std::array<char, TemporaryPathCapacity> temporary{};  // a replacement's
  FileComparer comparer;                                // a checked output's
  Failure failure;          // the first write that failed: nothing more is
  std::size_t pending = 0;  // characters of text not yet written
  std::array<char, OutputBufferSize> text;
};

// A run writes the source, its header, and the image itself for the
// assembler form.
constexpr std::size_t MaxOutputs = 3;

struct Outputs {
  std::array<OutputFile, MaxOutputs> files;
  std::size_t count = 0;
};

// Opens the next output of outputs for path, as kind says, into output, for
// text unless mode says bytes. A replacement's temporary file,
// "<path>.<n>.tmp", is always a new one, never a file or link that exists
// already, and the folders it needs are made.
Failure OpenOutput(Outputs& outputs, const char* path, OutputKind kind,
                   OutputFile*& output, FileMode mode = FileMode::kText);

// Whether path names the file that replacement will become, under another
// spelling ("./y.c" for "y.c", a folder through a link or a ".."): false for
// an output that is not a replacement.
bool WillReplace(const OutputFile& replacement, const char* path);

// Room for size characters of text (at most OutputBufferSize) after the
// pending ones, which CommitText then counts as written.
char* ReserveText(OutputFile& output, std::size_t size);
void CommitText(OutputFile& output, std::size_t size);

void WriteText(OutputFile& output, std::string_view text);

// Writes the printf-style text. Text longer than the buffer fails the
// output, as a failed write does: it is never cut short.
[[gnu::format(printf, 2, 3)]] void WriteFormatted(OutputFile& output,
                                                  const char* format, ...);

// Flushes and closes every output, so that a failed write is never a
// success, then puts the replacements in place, the last opened first: the
// first, the main output, lands last, so that until it does a build sees no
// finished run. Should one fail to land, those placed before it are removed,
// so that no name holds a file that does not belong with the others. Returns
// the first failure; a checked output's verdict is then in its comparer.
Failure CloseOutputs(Outputs& outputs);

// Ends a run that failed with outputs open: a file written in place keeps
// everything formatted so far, as stdio would have; a replacement's
// temporary file is removed, so that the earlier output stays as it was.
void AbandonOutputs(Outputs& outputs);

}  // namespace pelkaforge

#endif  // PELKAFORGE_EMITTER_OUTPUTFILE_H_
