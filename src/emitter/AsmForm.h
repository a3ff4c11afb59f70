#ifndef PELKAFORGE_EMITTER_ASMFORM_H_
#define PELKAFORGE_EMITTER_ASMFORM_H_

#include <cstdint>

#include "emitter/ImageNames.h"
#include "emitter/OutputFile.h"
#include "image/Sha256.h"
#include "platform/Failure.h"

// The asm form: the padded image written as a file of its own beside the
// source, "<source>.bin", which the source has the assembler place with
// .incbin, so that the compiler never parses the bytes. GCC and Clang, ELF
// and COFF objects.
namespace pelkaforge {

// What the asm form's file name is the source's with.
constexpr const char* AsmImageSuffix = ".bin";

// Refuses a source path that cannot stand in the assembler's .incbin
// string, which reads a backslash as an escape and a quote as its end: the
// compiler's __FILE__, from which the source finds its image, is the path
// it is given, which is most often the one the tool is given.
Failure CheckAsmPath(const char* source_path);

// The text after the banner: the array defined in an assembler statement
// that places the image's file, which holds length bytes of this digest.
// The digest stands in the statement itself, so that a cache of
// preprocessed text or objects never takes an object of another image for
// this one.
void WriteAsmArray(OutputFile& output, const ImageNames& names,
                   std::int64_t length, const Sha256Digest& digest);

}  // namespace pelkaforge

#endif  // PELKAFORGE_EMITTER_ASMFORM_H_
