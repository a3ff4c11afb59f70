#include "driver/ImageConverter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "driver/ReportFailure.h"
#include "emitter/ImageNames.h"
#include "emitter/ImageSource.h"
#include "emitter/OutputFile.h"
#include "emitter/SourceEmitter.h"
#include "image/Image.h"
#include "image/ImageFormat.h"
#include "image/ImagePadder.h"
#include "image/ImageReader.h"
#include "platform/Platform.h"

namespace pelkaforge {

namespace {

// A firmware build's HEX, ELF or other file would be padded, and converted
// as the bytes of its text or headers: it is left as it is.
void RefuseDisguisedImage(const char* path) {
  Content content = Content::kUnknown;
  if (Failure failure = SniffContent(path, content)) ReportFailure(failure);
  if (Failure failure = UnreadFormatRefusal(content, path))
    ReportFailure(failure);
  if (const std::optional<ImageFormat> format = FormatOf(content)) {
    ReportFailure(
        "Unable to convert file %s (it looks like %s: pelkaforge-image "
        "--format %s reads it)\n",
        path, FormatTitle(*format), FormatOption(*format));
  }
}

}  // namespace

int RunImageConverter(int argc, char* argv[]) {
  // Should a closed standard stream stay closed, a file opened later could
  // take its descriptor and receive messages: the run stops instead.
  if (!PrepareStandardStreams()) {
    ReportFailure("Unable to open file %s (%s)\n", "/dev/null",
                  std::strerror(errno));
  }
  // The usage line names the tool by this name, whatever it was started as.
  // Arguments after the input path are accepted and never looked at.
  if (argc < 2)
    ReportFailure("usage: Pelkaforge <.bin filename> [ IO | EX ]\n");
  const char* input_path = argv[1];

  ImageLayout layout{};
  if (Failure failure = MeasureImage(input_path, layout)) {
    ReportFailure(failure);
  }
  // Writing the output would destroy the image.
  if (SameFile(input_path, OutputFileName)) {
    ReportFailure("Unable to convert file %s (it is the output file %s)\n",
                  input_path, OutputFileName);
  }
  RefuseDisguisedImage(input_path);
  if (layout.remainder != 0) {
    if (Failure failure = PadImage(input_path, layout)) ReportFailure(failure);
  }

  // The input is opened first, so that a missing input never creates or
  // truncates an output file.
  Image image;
  image.block_count = layout.block_count;
  if (Failure failure = OpenImage(input_path, image.buffer, image.file)) {
    ReportFailure(failure);
  }
  Outputs outputs;
  OutputFile* output = nullptr;
  if (Failure failure =
          OpenOutput(outputs, OutputFileName, OutputKind::kInPlace, output)) {
    ReportFailure(failure);
  }
  const WrittenImage written =
      WriteImageSource(*output, image, DefaultNames(), {});
  // The output keeps the banner, the head and every block read so far; the
  // message names no file.
  if (written.read_failed) {
    AbandonOutputs(outputs);
    CloseImage(image);
    ReportFailure("Unable to read file (%s)\n",
                  std::strerror(image.read_error));
  }
  if (Failure failure = CloseOutputs(outputs)) ReportFailure(failure);
  CloseImage(image);
  return 0;
}

}  // namespace pelkaforge
