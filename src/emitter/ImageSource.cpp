#include "emitter/ImageSource.h"

#include "emitter/AsmForm.h"
#include "emitter/StringForm.h"
#include "image/Crc32.h"

namespace pelkaforge {

namespace {

// What comes before the first block: the asm form's text holds the image's
// digest, so it is all written after the image.
void WriteHead(OutputFile& output, const ImageNames& names,
               const SourceOptions& options, std::int64_t length) {
  if (options.form == SourceForm::kAsm) return;
  WriteBanner(output, options.include);
  if (options.form == SourceForm::kList) {
    WriteArrayHead(output, names, options.attributes);
  } else {
    WriteStringArrayHead(output, names, options.attributes, length);
  }
}

void WriteFormBlock(OutputFile& output, const SourceOptions& options,
                    std::int32_t index, const Block& block) {
  switch (options.form) {
    case SourceForm::kList:
      WriteBlock(output, index, block);
      break;
    case SourceForm::kString:
      WriteStringBlock(output, index, block);
      break;
    case SourceForm::kAsm:
      WriteText(*options.image_file,
                {reinterpret_cast<const char*>(block.data()), block.size()});
      break;
  }
}

// The end of the array, or the whole asm form, and the figures.
void WriteEnd(OutputFile& output, const ImageNames& names,
              const SourceOptions& options, const Image& image,
              const WrittenImage& written, int version) {
  switch (options.form) {
    case SourceForm::kList:
      WriteArrayTail(output, names, image.block_count, version);
      return;
    case SourceForm::kString:
      WriteStringArrayEnd(output);
      break;
    case SourceForm::kAsm:
      WriteBanner(output, options.include);
      WriteAsmArray(output, names,
                    static_cast<std::int64_t>(image.block_count) * BlockSize,
                    written.sha256);
      break;
  }
  WriteFigures(output, names, image.block_count, version);
}

}  // namespace

std::optional<SourceForm> SourceFormNamed(std::string_view name) {
  if (name == "list") return SourceForm::kList;
  if (name == "string") return SourceForm::kString;
  if (name == "asm") return SourceForm::kAsm;
  return std::nullopt;
}

WrittenImage WriteImageSource(OutputFile& output, Image& image,
                              const ImageNames& names,
                              const SourceOptions& options) {
  // The array's length, which the string form declares before its blocks.
  WriteHead(output, names, options,
            static_cast<std::int64_t>(image.block_count) * BlockSize);
  const bool sha256 = options.sha256 || options.form == SourceForm::kAsm;
  WrittenImage written;
  std::uint32_t crc = Crc32Start;
  Sha256State sha;
  // Zero-filled, so that an empty image, of which no block is read, has
  // version 0. It outlives the loop: the version is its last byte.
  Block block{};
  for (;;) {
    const BlockRead read = NextBlock(image, block);
    if (read == BlockRead::kFailed) {
      written.read_failed = true;
      return written;
    }
    if (read == BlockRead::kEnd) break;
    WriteFormBlock(output, options, written.block_count++, block);
    if (options.crc32) crc = Crc32Update(crc, block.data(), block.size());
    if (sha256) Sha256Update(sha, block.data(), block.size());
  }
  written.crc32 = crc;
  if (sha256) written.sha256 = Sha256Finish(sha);
  // The image's count, not the number of blocks read: the two differ only
  // when the file changes under the tool.
  WriteEnd(output, names, options, image, written, VersionByte(block));
  if (options.sha256) WriteSha256Array(output, names, written.sha256);
  return written;
}

}  // namespace pelkaforge
