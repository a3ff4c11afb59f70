#ifndef PELKAFORGE_EMITTER_FILECOMPARER_H_
#define PELKAFORGE_EMITTER_FILECOMPARER_H_

#include <cstdio>
#include <string_view>

#include "platform/Failure.h"
#include "platform/Platform.h"

// What --check does with an output's text instead of writing it: compares
// it, piece by piece, with the file already at the output's path, and
// tells from which line they differ. A CR LF in the file stands for a line
// break of the text, so that a file written on Windows, or checked out with
// its line ends converted, still matches. Bytes written as they are (the
// asm form's image) must match exactly, and tell from which byte they
// differ.
namespace pelkaforge {

struct FileComparer {
  std::FILE* file = nullptr;
  const char* path = nullptr;
  FileMode mode = FileMode::kText;
  bool missing = false;        // there is no file at the path
  long long line = 1;          // the line being compared
  long long compared = 0;      // the bytes that matched so far
  long long differs_from = 0;  // the first line (or byte, from 1) that differs
  bool after_cr = false;       // the file's last byte read was a CR
  int read_error = 0;          // errno of a failed read of the file
};

// Opens the file at path to compare what is written in mode with it. A
// missing file (or one under something that is no folder) is no failure: it
// differs from any text.
Failure OpenComparer(const char* path, FileMode mode, FileComparer& comparer);

// Compares the next piece of text with the file's next bytes, as far as
// they agree.
void Compare(FileComparer& comparer, std::string_view text);

// Compares the end of the text with the file's end, closes the file, and
// returns a failed read, if any. The verdict is then in missing and
// differs_from.
Failure FinishComparison(FileComparer& comparer);

}  // namespace pelkaforge

#endif  // PELKAFORGE_EMITTER_FILECOMPARER_H_
