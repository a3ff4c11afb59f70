#include "driver/StepOutputs.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace pelkaforge {

namespace {

// Refuses an output that is the image, which it would replace, and a
// header that is the source, which would replace it. Before the outputs
// are opened (source null), the paths of files that exist are known; once
// they are, and the folders they need made, so is a path through a folder
// that did not exist, and the source's temporary file tells a new output
// spelt otherwise.
Failure RefuseOneFile(const StepArguments& arguments, const FileFacts& image,
                      const OutputFile* source) {
  // File identity, not names: an output that does not exist yet is no
  // image.
  const char* const outputs[] = {arguments.output_path, arguments.header_path};
  const auto* const image_output =
      std::ranges::find_if(outputs, [&image](const char* path) {
        return path != nullptr && IsFile(image, path);
      });
  if (image_output != std::end(outputs)) {
    return Refusal(arguments.image_path, "it is the output file %s",
                   *image_output);
  }
  const char* header = arguments.header_path;
  if (header != nullptr &&
      (std::strcmp(arguments.output_path, header) == 0 ||
       SameFile(arguments.output_path, header) ||
       (source != nullptr && WillReplace(*source, header)))) {
    return Failed("write", arguments.output_path,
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

}  // namespace

Failure OpenStepOutputs(const StepArguments& arguments, const FileFacts& image,
                        StepOutputs& files) {
  if (Failure failure = RefuseOneFile(arguments, image, nullptr)) {
    return failure;
  }
  if (Failure failure = RefuseIrregularOutput(arguments.output_path)) {
    return failure;
  }
  if (Failure failure = RefuseIrregularOutput(arguments.header_path)) {
    return failure;
  }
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
  if (Failure failure = RefuseOneFile(arguments, image, files.source)) {
    return failure;
  }
  if (arguments.name == nullptr || arguments.header_path == nullptr) return {};
  return IncludePath(arguments.output_path, arguments.header_path,
                     files.include);
}

}  // namespace pelkaforge
