#include "driver/StepOutputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "emitter/AsmForm.h"

namespace pelkaforge {

namespace {

// Whether path names the output at output_path, which is opened as output
// once output is not null.
bool IsOutput(const char* path, const char* output_path,
              const OutputFile* output) {
  return path != nullptr && output_path != nullptr &&
         (std::strcmp(output_path, path) == 0 || SameFile(output_path, path) ||
          (output != nullptr && WillReplace(*output, path)));
}

// Refuses an output that is the image, which it would replace, and a
// header that is the source, which would replace it. Before the outputs
// are opened (source null), the paths of files that exist are known; once
// they are, and the folders they need made, so is a path through a folder
// that did not exist, and the source's temporary file tells a new output
// spelt otherwise.
Failure RefuseOneFile(const StepArguments& arguments, const FileFacts& image,
                      const StepOutputs& files) {
  const char* const image_file = arguments.form == SourceForm::kAsm
                                     ? files.image_file_path.data()
                                     : nullptr;
  // File identity, not names: an output that does not exist yet is no
  // image.
  const char* const outputs[] = {arguments.output_path, arguments.header_path,
                                 image_file};
  const auto* const image_output =
      std::ranges::find_if(outputs, [&image](const char* path) {
        return path != nullptr && IsFile(image, path);
      });
  if (image_output != std::end(outputs)) {
    return Refusal(arguments.image_path, "it is the output file %s",
                   *image_output);
  }
  const char* header = arguments.header_path;
  if (IsOutput(header, arguments.output_path, files.source)) {
    return Failed("write", arguments.output_path,
                  "it is both the output file and the header");
  }
  if (IsOutput(header, image_file, files.image_file)) {
    return Failed("write", image_file,
                  "it is both the output file and the header");
  }
  return {};
}

// A link would be replaced by the file, not written through (/dev/stdout
// is one); a folder or device cannot be.
Failure RefuseIrregularOutput(const char* path) {
  FileFacts facts;
  if (path != nullptr && (NamesFolder(path) || IsLink(path) ||
                          (StatFile(path, facts) && !facts.is_regular))) {
    return Failed("write", path, "not a regular file");
  }
  return {};
}

// Names the asm form's image file after the source, which finds it so.
Failure NameImageFile(const char* output_path, StepOutputs& files) {
  if (Failure failure = CheckAsmPath(output_path)) return failure;
  std::array<char, TemporaryPathCapacity>& path = files.image_file_path;
  const int length = std::snprintf(path.data(), path.size(), "%s%s",
                                   output_path, AsmImageSuffix);
  if (length < 0 || static_cast<std::size_t>(length) >= path.size()) {
    return SystemFailure("open", output_path, ENAMETOOLONG);
  }
  return {};
}

}  // namespace

Failure OpenStepOutputs(const StepArguments& arguments, const FileFacts& image,
                        StepOutputs& files) {
  const bool asm_form = arguments.form == SourceForm::kAsm;
  if (asm_form) {
    if (Failure failure = NameImageFile(arguments.output_path, files)) {
      return failure;
    }
  }
  if (Failure failure = RefuseOneFile(arguments, image, files)) {
    return failure;
  }
  const char* const image_file =
      asm_form ? files.image_file_path.data() : nullptr;
  if (Failure failure = RefuseIrregularOutput(arguments.output_path)) {
    return failure;
  }
  if (Failure failure = RefuseIrregularOutput(arguments.header_path)) {
    return failure;
  }
  if (Failure failure = RefuseIrregularOutput(image_file)) return failure;
  const OutputKind kind =
      arguments.check ? OutputKind::kChecked : OutputKind::kReplacement;
  if (Failure failure = OpenOutput(files.outputs, arguments.output_path, kind,
                                   files.source)) {
    return failure;
  }
  if (arguments.header_path != nullptr) {
    if (Failure failure = OpenOutput(files.outputs, arguments.header_path, kind,
                                     files.header)) {
      return failure;
    }
  }
  // Bytes, written as they are on every system.
  if (asm_form) {
    if (Failure failure = OpenOutput(files.outputs, image_file, kind,
                                     files.image_file, FileMode::kBinary)) {
      return failure;
    }
  }
  if (Failure failure = RefuseOneFile(arguments, image, files)) {
    return failure;
  }
  if (arguments.name == nullptr || arguments.header_path == nullptr) return {};
  return IncludePath(arguments.output_path, arguments.header_path,
                     files.include);
}

}  // namespace pelkaforge
