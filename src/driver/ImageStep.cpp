#include "driver/ImageStep.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driver/ReportFailure.h"
#include "driver/StepArguments.h"
#include "driver/StepOutputs.h"
#include "emitter/HeaderEmitter.h"
#include "emitter/ImageNames.h"
#include "emitter/ImageSource.h"
#include "emitter/OutputFile.h"
#include "image/Image.h"
#include "image/ImagePadder.h"
#include "platform/Platform.h"

namespace pelkaforge {

namespace {

// Ends a failed run: the outputs are put back as they were, the image let
// go of, and the failure told.
[[noreturn]] void Fail(Image& image, Outputs* outputs, const Failure& failure) {
  if (outputs != nullptr) AbandonOutputs(*outputs);
  CloseImage(image);
  ReportFailure(failure);
}

// The warnings a build log shows: a raw image ends in a partial block
// (Pelkaforge's warning, ended so that the log's next line starts on a line
// of its own); an image read by address is mostly the fill between its
// regions (a PIC's configuration words far above its program, say);
// Pelkaforge's count initialises a tUBYTE, which from 128 blocks on no
// longer holds it, while the header's array has the exact length. (The
// named form's count has a type that holds it.)
void Warn(const Image& image, const ImageNames& names,
          const char* header_path) {
  if (image.padded) {
    WarnOfPadding();
    std::fputc('\n', stderr);
  }
  // More fill between the data than data, and more than a few flash pages
  // of it; the last block's padding is no gap.
  constexpr std::uint64_t LargeFill = std::uint64_t{64} * 1024;
  const std::uint64_t data = image.held.data_bytes;
  const std::uint64_t fill = image.held.span - data;
  if (image.held.bytes != nullptr && fill > data && fill > LargeFill) {
    std::fprintf(stderr,
                 "%s is mostly fill: its %llu bytes of data lie at %s, in an "
                 "image of %llu bytes filled with 0xFF between them; "
                 "--window FIRST-LAST keeps the data between two addresses\n",
                 image.path, static_cast<unsigned long long>(data),
                 DescribeRegions(image.held.regions).data(),
                 static_cast<unsigned long long>(image.held.size));
  }
  const std::int32_t count = 2 * image.block_count;
  if (names.named || count <= 255) return;
  const long long length =
      static_cast<long long>(image.block_count) * BlockSize;
  if (header_path != nullptr) {
    std::fprintf(stderr,
                 "%s is %d, more than a tUBYTE holds: sizeof %s, declared in "
                 "%s, is the exact length (%lld bytes)\n",
                 names.blocks.data(), count, names.array.data(), header_path,
                 length);
  } else {
    std::fprintf(stderr,
                 "%s is %d, more than a tUBYTE holds: --header declares %s "
                 "with its exact length (%lld bytes)\n",
                 names.blocks.data(), count, names.array.data(), length);
  }
}

// --check's verdict on the outputs it compared: the first that differs,
// the source before the header, and the header before the asm form's image
// file, whose bytes are told by their offset.
void ReportVerdict(const StepOutputs& files) {
  for (const OutputFile* output :
       {files.source, files.header, files.image_file}) {
    if (output == nullptr) continue;
    const FileComparer& comparer = output->comparer;
    if (comparer.missing) {
      ReportFailure("Check failed: %s is missing\n", comparer.path);
    }
    if (comparer.differs_from == 0) continue;
    if (comparer.mode == FileMode::kText) {
      ReportFailure(
          "Check failed: %s differs from what this run writes, from line "
          "%lld\n",
          comparer.path, comparer.differs_from);
    }
    ReportFailure(
        "Check failed: %s differs from what this run writes, from byte "
        "%lld\n",
        comparer.path, comparer.differs_from);
  }
}

SourceOptions SourceOptionsFor(const StepArguments& arguments,
                               const ImageNames& names,
                               const StepOutputs& files) {
  SourceOptions options;
  // The named source includes its header, where there is one.
  if (names.named && files.header != nullptr) {
    options.include = files.include.data();
  }
  if (arguments.attributes != nullptr) {
    options.attributes = arguments.attributes;
  }
  options.crc32 = arguments.crc32;
  options.sha256 = arguments.sha256;
  options.form = arguments.form;
  options.image_file = files.image_file;
  return options;
}

HeaderFacts HeaderFactsFor(const StepArguments& arguments, const Image& image,
                           const WrittenImage& written) {
  // The length of the array the source holds, whatever the file did.
  HeaderFacts facts{.block_count = written.block_count,
                    .attributes = {},
                    .address = image.address,
                    .crc32 = {},
                    .sha256 = arguments.sha256};
  if (arguments.attributes != nullptr) facts.attributes = arguments.attributes;
  if (arguments.crc32) facts.crc32 = written.crc32;
  return facts;
}

}  // namespace

int RunImageStep(int argc, char* argv[]) {
  // Should a closed standard stream stay closed, a file opened later could
  // take its descriptor and receive messages: the run stops instead.
  if (!PrepareStandardStreams()) {
    ReportFailure("Unable to open file %s (%s)\n", "/dev/null",
                  std::strerror(errno));
  }
  const StepArguments arguments = ReadStepArguments(argc, argv);
  const ImageNames names =
      arguments.name != nullptr ? NamesFor(arguments.name) : DefaultNames();

  Image image;
  const ImageRequest request{arguments.image_path,   arguments.format,
                             arguments.format_given, arguments.expected_sha256,
                             arguments.window,       arguments.uf2_family};
  if (Failure failure = OpenImageFile(request, image)) {
    Fail(image, nullptr, failure);
  }

  StepOutputs files;
  if (Failure failure = OpenStepOutputs(arguments, image.facts, files)) {
    Fail(image, &files.outputs, failure);
  }
  if (!arguments.check) Warn(image, names, arguments.header_path);

  const WrittenImage written = WriteImageSource(
      *files.source, image, names, SourceOptionsFor(arguments, names, files));
  if (written.read_failed) {
    Fail(image, &files.outputs,
         SystemFailure("read", image.path, image.read_error));
  }
  if (files.header != nullptr) {
    WriteHeader(*files.header, names,
                HeaderFactsFor(arguments, image, written));
  }

  if (Failure failure = CloseOutputs(files.outputs)) {
    Fail(image, nullptr, failure);
  }
  CloseImage(image);
  if (arguments.check) ReportVerdict(files);
  return 0;
}

}  // namespace pelkaforge
