#ifndef PELKAFORGE_EMITTER_IMAGESOURCE_H_
#define PELKAFORGE_EMITTER_IMAGESOURCE_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "emitter/ImageNames.h"
#include "emitter/OutputFile.h"
#include "emitter/SourceEmitter.h"
#include "image/Image.h"
#include "image/Sha256.h"

namespace pelkaforge {

// How the source holds the image: a list of elements (Pelkaforge's), one
// string literal, or an assembler statement that places the image's own
// file.
enum class SourceForm { kList, kString, kAsm };

// The form --form names (list, string, asm), if any.
std::optional<SourceForm> SourceFormNamed(std::string_view name);

// How the source is written, beyond the image and its names.
struct SourceOptions {
  std::string_view include = DatatypeHeader;  // the file it includes
  std::string_view attributes;  // before the array's type, when not empty
  bool crc32 = false;           // compute the image's CRC-32
  bool sha256 = false;  // compute the image's SHA-256 and define its array
  SourceForm form = SourceForm::kList;
  OutputFile* image_file = nullptr;  // the asm form's, which the bytes go to
};

// What writing the source learns of the image it wrote.
struct WrittenImage {
  std::int32_t block_count = 0;  // the blocks read and written
  std::uint32_t crc32 = 0;
  Sha256Digest sha256{};
  bool read_failed = false;  // a read failed part way: image.read_error
};

// Writes the whole generated source to output: the banner, the array in
// the form asked for, its blocks as the image gives them, and the image's
// block count and the last byte as the version, then what options ask
// for. Both programs convert so. A read that fails part way stops the text
// where it is.
WrittenImage WriteImageSource(OutputFile& output, Image& image,
                              const ImageNames& names,
                              const SourceOptions& options);

}  // namespace pelkaforge

#endif  // PELKAFORGE_EMITTER_IMAGESOURCE_H_
