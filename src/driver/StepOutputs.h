#ifndef PELKAFORGE_DRIVER_STEPOUTPUTS_H_
#define PELKAFORGE_DRIVER_STEPOUTPUTS_H_

#include <array>

#include "driver/StepArguments.h"
#include "emitter/IncludePath.h"
#include "emitter/OutputFile.h"
#include "platform/Failure.h"
#include "platform/Platform.h"

namespace pelkaforge {

// The files pelkaforge-image writes, or compares with --check.
struct StepOutputs {
  Outputs outputs;
  OutputFile* source = nullptr;
  OutputFile* header = nullptr;      // with --header
  OutputFile* image_file = nullptr;  // with --form asm: the padded image
  std::array<char, TemporaryPathCapacity> image_file_path{};
  // The named source includes its header, so that a compiler checks that
  // the two agree: by the path between their folders.
  IncludeText include{};
};

// Opens the outputs the arguments name, as replacements or checked, once
// their paths are known to be safe: no output is the image (known by its
// facts), which it would replace, no header the source or the asm form's
// image file, and none a folder, device or link. Some of that shows only once
// the outputs' folders exist and their temporary files are made
// ("new/../fw.bin"): the paths are looked at again then.
Failure OpenStepOutputs(const StepArguments& arguments, const FileFacts& image,
                        StepOutputs& files);

}  // namespace pelkaforge

#endif  // PELKAFORGE_DRIVER_STEPOUTPUTS_H_
