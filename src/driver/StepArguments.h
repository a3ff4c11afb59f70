#ifndef PELKAFORGE_DRIVER_STEPARGUMENTS_H_
#define PELKAFORGE_DRIVER_STEPARGUMENTS_H_

#include <cstdint>
#include <optional>

#include "emitter/ImageSource.h"
#include "image/AddressImage.h"
#include "image/ImageFormat.h"

namespace pelkaforge {

// What pelkaforge-image's command line asks for, every value checked. The
// strings point into argv; each is null when its option is not given.
struct StepArguments {
  const char* image_path = nullptr;
  const char* output_path = nullptr;
  const char* name = nullptr;  // a name NameRefusal takes
  const char* header_path = nullptr;
  ImageFormat format = ImageFormat::kBin;  // as given, or by extension
  bool format_given = false;
  const char* form_text = nullptr;  // --form as given
  SourceForm form = SourceForm::kList;
  const char* attributes = nullptr;  // that cannot end a declaration; no asm
  const char* expected_sha256 = nullptr;  // 64 hex digits
  const char* window_text = nullptr;      // --window as given
  AddressWindow window;                   // what it keeps
  const char* uf2_family_text = nullptr;  // --uf2-family as given
  std::optional<std::uint32_t> uf2_family;
  bool crc32 = false;   // with a header
  bool sha256 = false;  // with a header
  bool check = false;
};

// Reads the command line as GNU tools do: options, each at most once, in
// any order and anywhere before "--", which ends them so that a path may
// begin with '-'; a value as the next argument or after '=' (--name=radio);
// and exactly two paths. --help and --version answer on standard output
// and end the run. Any other misuse ends it with status 1 and one line that
// says what is wrong, then one that points at --help; a name or attributes
// that cannot be used, with their own messages.
StepArguments ReadStepArguments(int argc, char* argv[]);

}  // namespace pelkaforge

#endif  // PELKAFORGE_DRIVER_STEPARGUMENTS_H_
