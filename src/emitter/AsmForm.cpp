#include "emitter/AsmForm.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace pelkaforge {

Failure CheckAsmPath(const char* source_path) {
  for (const char* c = source_path; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte < ' ' || byte == '"' || byte == '\\' || byte == 0x7F) {
      return Failed("write", source_path,
                    "its path cannot stand in the assembler's .incbin: "
                    "write it with '/' (or use --form string)");
    }
  }
  return {};
}

void WriteAsmArray(OutputFile& output, const ImageNames& names,
                   std::int64_t length, const Sha256Digest& digest) {
  const Sha256Text sha256 = Sha256TextOf(digest);
  const char* const name = names.array.data();
  const auto bytes = static_cast<long long>(length);
  WriteFormatted(output,
                 "// The image lies beside this file, in the file of its "
                 "name followed by\n"
                 "// \"%s\": %lld bytes of SHA-256\n"
                 "// %s,\n"
                 "// which the assembler places with .incbin (GCC or Clang; "
                 "ELF or COFF).\n"
                 "#if !defined(__GNUC__)\n"
                 "#error \"%s: the asm form needs GCC or Clang (GNU assembler "
                 "directives)\"\n"
                 "#endif\n",
                 AsmImageSuffix, bytes, sha256.data(), name);
  // __USER_LABEL_PREFIX__, the '_' before C's names on 32-bit Windows, is
  // an identifier: it becomes a string through two macros.
  WriteFormatted(output,
                 "#define PELKAFORGE_%s_STR_(x) #x\n"
                 "#define PELKAFORGE_%s_STR(x) PELKAFORGE_%s_STR_(x)\n"
                 "#define PELKAFORGE_%s_SYM "
                 "PELKAFORGE_%s_STR(__USER_LABEL_PREFIX__) \"%s\"\n"
                 "\n",
                 name, name, name, name, name, name);
  // The statement's lines each form knows; the ELF and COFF sections
  // around them.
  std::array<char, 512> placed{};
  std::snprintf(placed.data(), placed.size(),
                "    \"\\t.balign 16\\n\"\n"
                "    PELKAFORGE_%s_SYM \":\\n\"\n"
                "    \"\\t.incbin \\\"\" __FILE__ \"%s\\\"\\n\"\n"
                "    \"\\t/* %lld bytes, SHA-256 %s */\\n\"\n",
                name, AsmImageSuffix, bytes, sha256.data());
  // ELF: the section -fdata-sections gives the list form's array, which
  // linker scripts place; the section the compiler was in is restored.
  WriteFormatted(
      output,
      "#if defined(__ELF__)\n"
      "__asm__(\"\\t.pushsection .rodata.%s,\\\"a\\\",%%progbits\\n\"\n"
      "    \"\\t.globl \" PELKAFORGE_%s_SYM \"\\n\"\n"
      "    \"\\t.type \" PELKAFORGE_%s_SYM \", %%object\\n\"\n"
      "    \"\\t.size \" PELKAFORGE_%s_SYM \", %lld\\n\"\n"
      "%s"
      "    \"\\t.popsection\\n\");\n",
      name, name, name, name, bytes, placed.data());
  // COFF has no .pushsection: the compiler is left in .text, where it was.
  WriteFormatted(output,
                 "#elif defined(_WIN32) || defined(__CYGWIN__)\n"
                 "__asm__(\"\\t.section .rdata$%s,\\\"dr\\\"\\n\"\n"
                 "    \"\\t.globl \" PELKAFORGE_%s_SYM \"\\n\"\n"
                 "%s"
                 "    \"\\t.text\\n\");\n"
                 "#else\n"
                 "#error \"%s: the asm form places the image in ELF or COFF "
                 "objects alone\"\n"
                 "#endif\n",
                 name, name, placed.data(), name);
}

}  // namespace pelkaforge
