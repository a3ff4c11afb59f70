#include "driver/StepArguments.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "driver/ReportFailure.h"
#include "driver/Version.h"
#include "emitter/ImageNames.h"

namespace pelkaforge {

namespace {

constexpr const char* Usage =
    "usage: pelkaforge-image [options] [--] <image file> <output file>\n";

constexpr const char* Help =
    "\n"
    "Writes to <output file> the C source of the image: its bytes in\n"
    "512-byte blocks, padded with 0xFF to whole blocks as they are read (the\n"
    "image itself is never changed). The outputs are replaced only by\n"
    "complete files, and the folders they need are created.\n"
    "\n"
    "  --name IDENT       name the array IDENT, its count IDENT_blocks and "
    "its\n"
    "                     version IDENT_version: a C identifier of at most 23\n"
    "                     characters, neither a keyword nor reserved\n"
    "  --header FILE      also write FILE, a header for C and C++ that\n"
    "                     declares them, the array with its exact length\n"
    "  --format FORMAT    read the image as bin (raw bytes), or by address,\n"
    "                     gaps filled with 0xFF, as ihex (Intel HEX), srec\n"
    "                     (S-record), elf, titxt (TI-TXT) or uf2; by default\n"
    "                     .hex .ihx .ihex are ihex, .srec .s19 .s28 .s37 .mot\n"
    "                     .sx srec, .elf .axf .out .abs elf, .txt titxt, .uf2\n"
    "                     uf2, any other file bin\n"
    "  --window FIRST-LAST\n"
    "                     keep only the data from address FIRST to LAST of\n"
    "                     an image read by address (0x08000000-0x0807FFFF)\n"
    "  --uf2-family ID    read only the blocks of this family of a UF2 file\n"
    "  --form FORM        how the source holds the image: list, a list of\n"
    "                     bytes (the default); string, one string literal,\n"
    "                     compiled many times faster (C alone: GCC, Clang,\n"
    "                     SDCC); asm, the padded image in <output file>.bin,\n"
    "                     beside the source, placed by the assembler (GCC and\n"
    "                     Clang, ELF and COFF), which takes no --attributes\n"
    "  --attributes TEXT  write TEXT before the array's type, in the source\n"
    "                     and the header (a section, an alignment, progmem)\n"
    "  --crc32            declare IDENT_crc32 in the header: the CRC-32 of "
    "the\n"
    "                     padded image (zlib's); needs --header\n"
    "  --sha256           define IDENT_sha256, the SHA-256 of the padded\n"
    "                     image, and declare it in the header; needs --header\n"
    "  --expect-sha256 HEX\n"
    "                     stop unless the SHA-256 of the image file is HEX\n"
    "  --check            write nothing: succeed when the outputs hold what\n"
    "                     this run would write\n"
    "  --                 end of options: the paths after it may begin with "
    "'-'\n"
    "  --help             print this text and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "An option's value may also follow it after '=': --name=radio. Options\n"
    "may come before or after the paths.\n";

// Whatever follows the option is not looked at. A build log or a script
// reads the answer, so a failed write of it is a failed run.
[[noreturn]] void Answer(const char* first, const char* second) {
  if (std::fputs(first, stdout) < 0 || std::fputs(second, stdout) < 0 ||
      std::fflush(stdout) != 0) {
    ReportFailure("Unable to write file %s (%s)\n", "standard output",
                  std::strerror(errno));
  }
  std::exit(EXIT_SUCCESS);
}

// Says what is wrong with the command line, as GNU tools do, and where to
// read how it goes.
[[noreturn, gnu::format(printf, 1, 2)]] void RefuseUsage(const char* format,
                                                         ...) {
  std::fputs("pelkaforge-image: ", stderr);
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  ReportFailure("\nTry 'pelkaforge-image --help' for more information.\n");
}

// An option and where it goes: a value for the options that take one, a
// flag for the others.
struct Option {
  std::string_view name;
  const char* StepArguments::*value;
  bool StepArguments::*flag;
};

constexpr Option Options[] = {
    {"--name", &StepArguments::name, nullptr},
    {"--header", &StepArguments::header_path, nullptr},
    {"--format", nullptr, nullptr},  // resolved at once
    {"--form", &StepArguments::form_text, nullptr},
    {"--attributes", &StepArguments::attributes, nullptr},
    {"--expect-sha256", &StepArguments::expected_sha256, nullptr},
    {"--window", &StepArguments::window_text, nullptr},
    {"--uf2-family", &StepArguments::uf2_family_text, nullptr},
    {"--crc32", nullptr, &StepArguments::crc32},
    {"--sha256", nullptr, &StepArguments::sha256},
    {"--check", nullptr, &StepArguments::check},
};

// What the command line gives, before it is checked as a whole.
struct Given {
  StepArguments arguments;
  const char* format = nullptr;
  const char* paths[2] = {};
  int path_count = 0;
};

const char** ValueOf(Given& given, const Option& option) {
  return option.value != nullptr ? &(given.arguments.*option.value)
                                 : &given.format;
}

// Takes the option at argv[next], and its value; returns the index of the
// next argument.
int TakeOption(int argc, char* argv[], int next, Given& given) {
  const std::string_view word = argv[next];
  if (word == "--help") Answer(Usage, Help);
  if (word == "--version") Answer("pelkaforge-image ", VersionLine);
  const std::size_t equals = word.find('=');
  const std::string_view name(word.data(), std::min(equals, word.size()));
  const int length = static_cast<int>(name.size());
  if (name == "--help" || name == "--version") {
    RefuseUsage("option %.*s takes no value", length, name.data());
  }
  const auto* option = std::ranges::find(Options, name, &Option::name);
  if (option == std::end(Options) || !word.starts_with("--")) {
    RefuseUsage("unknown option \"%s\"", argv[next]);
  }
  if (option->flag != nullptr) {
    if (equals != std::string_view::npos) {
      RefuseUsage("option %.*s takes no value", length, name.data());
    }
    if (given.arguments.*option->flag) {
      RefuseUsage("option %.*s given twice", length, name.data());
    }
    given.arguments.*option->flag = true;
    return next + 1;
  }
  const char** value = ValueOf(given, *option);
  if (*value != nullptr) {
    RefuseUsage("option %.*s given twice", length, name.data());
  }
  if (equals != std::string_view::npos) {
    *value = argv[next] + equals + 1;
    return next + 1;
  }
  if (next + 1 == argc) {
    RefuseUsage("option %.*s needs a value", length, name.data());
  }
  *value = argv[next + 1];
  return next + 2;
}

// An address or an ID as C writes it: 0x and up to 8 hex digits, or
// decimal digits, up to 0xFFFFFFFF.
std::optional<std::uint32_t> ReadNumber(std::string_view text) {
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  if (hex) text.remove_prefix(2);
  const std::uint64_t base = hex ? 16 : 10;
  std::uint64_t value = 0;
  for (const char c : text) {
    const char* const digit = std::strchr(
        "0123456789abcdef", std::tolower(static_cast<unsigned char>(c)));
    if (c == '\0' || digit == nullptr ||
        static_cast<std::uint64_t>(digit - "0123456789abcdef") >= base) {
      return std::nullopt;
    }
    value =
        value * base + static_cast<std::uint64_t>(digit - "0123456789abcdef");
    if (value > MaxAddress) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

bool IsSha256Text(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, [](char c) {
           return std::strchr("0123456789abcdefABCDEF", c) != nullptr;
         });
}

// The two paths, and the header's: each must name a file.
void CheckPaths(Given& given) {
  StepArguments& arguments = given.arguments;
  if (given.path_count == 0) {
    RefuseUsage("missing the image file and the output file");
  }
  if (given.path_count == 1) {
    RefuseUsage("missing the output file after \"%s\"", given.paths[0]);
  }
  arguments.image_path = given.paths[0];
  arguments.output_path = given.paths[1];
  // An empty path names no file.
  if (*arguments.image_path == '\0') RefuseUsage("an empty image file path");
  if (*arguments.output_path == '\0') {
    RefuseUsage("an empty output file path");
  }
  if (arguments.header_path != nullptr) {
    const std::string_view header = arguments.header_path;
    if (header.empty()) RefuseUsage("an empty --header path");
    // As a lone - among the paths: not standard output, nor a file "-".
    if (header == "-") {
      RefuseUsage("--header - names no file: the step writes named files only");
    }
  }
}

// The format, as given or by the image's extension, and what needs one
// read by address.
void ResolveFormat(Given& given) {
  StepArguments& arguments = given.arguments;
  if (given.format != nullptr) {
    const std::optional<ImageFormat> format = FormatNamed(given.format);
    if (!format) {
      RefuseUsage("unknown format \"%s\" (%s)", given.format, FormatOptions());
    }
    arguments.format = *format;
    arguments.format_given = true;
  } else {
    arguments.format = FormatOfPath(arguments.image_path);
  }
  if (arguments.window_text != nullptr) {
    const std::string_view text = arguments.window_text;
    const std::size_t dash = text.find('-');
    const std::optional<std::uint32_t> first =
        ReadNumber(std::string_view(text.data(), std::min(dash, text.size())));
    const std::optional<std::uint32_t> last =
        dash == std::string_view::npos
            ? std::nullopt
            : ReadNumber({text.data() + dash + 1, text.size() - dash - 1});
    if (!first || !last) {
      RefuseUsage(
          "--window \"%s\" is not two addresses FIRST-LAST, such as "
          "0x08000000-0x0807FFFF",
          arguments.window_text);
    }
    if (*first > *last) {
      RefuseUsage("--window \"%s\" ends before it begins",
                  arguments.window_text);
    }
    if (arguments.format == ImageFormat::kBin) {
      RefuseUsage("--window needs an image read by address, not raw bytes");
    }
    arguments.window = {*first, *last};
  }
  if (arguments.uf2_family_text != nullptr) {
    arguments.uf2_family = ReadNumber(arguments.uf2_family_text);
    if (!arguments.uf2_family) {
      RefuseUsage("--uf2-family \"%s\" is not a family ID, such as 0xE48BFF59",
                  arguments.uf2_family_text);
    }
    if (arguments.format != ImageFormat::kUf2) {
      RefuseUsage("--uf2-family needs a UF2 image");
    }
  }
}

// What the generated files are to hold: their form, the array's names and
// attributes, the pin and the check values.
void CheckContents(StepArguments& arguments) {
  if (arguments.form_text != nullptr) {
    const std::optional<SourceForm> form = SourceFormNamed(arguments.form_text);
    if (!form) {
      RefuseUsage("unknown form \"%s\" (list, string, asm)",
                  arguments.form_text);
    }
    arguments.form = *form;
  }
  // Attributes are C; the assembler places the asm form's array. A text of
  // blanks alone, as an unset variable gives, is none in every form.
  if (arguments.form == SourceForm::kAsm && arguments.attributes != nullptr &&
      std::string_view(arguments.attributes).find_first_not_of(" \t") !=
          std::string_view::npos) {
    RefuseUsage(
        "--attributes cannot place the asm form's array, which the "
        "assembler puts in its own section, .rodata.IDENT: place that in "
        "the linker script, or give the attributes to --form string");
  }
  if (arguments.expected_sha256 != nullptr &&
      !IsSha256Text(arguments.expected_sha256)) {
    RefuseUsage("--expect-sha256 \"%s\" is not 64 hex digits",
                arguments.expected_sha256);
  }
  // The check values are declared in the header: without one, they would
  // be computed for nothing.
  if (arguments.header_path == nullptr &&
      (arguments.crc32 || arguments.sha256)) {
    RefuseUsage("%s needs --header, which declares its value",
                arguments.crc32 ? "--crc32" : "--sha256");
  }
  if (arguments.name != nullptr) {
    if (const char* reason = NameRefusal(arguments.name)) {
      ReportFailure("Unable to use name \"%s\" (%s)\n", arguments.name, reason);
    }
  }
  AttributesText what{};
  if (arguments.attributes != nullptr &&
      AttributesRefusal(arguments.attributes, what)) {
    ReportFailure(
        "Unable to use attributes \"%s\" (%s could end the declaration)\n",
        arguments.attributes, what.data());
  }
}

}  // namespace

StepArguments ReadStepArguments(int argc, char* argv[]) {
  Given given;
  bool options_ended = false;
  for (int next = 1; next < argc;) {
    const std::string_view word = argv[next];
    if (!options_ended && word == "--") {
      options_ended = true;
      ++next;
    } else if (!options_ended && word.starts_with('-')) {
      // A lone - too: the step reads and writes named files only, and
      // would otherwise write a file called "-".
      next = TakeOption(argc, argv, next, given);
    } else if (given.path_count == 2) {
      RefuseUsage(
          "unexpected argument \"%s\" after the image file and the "
          "output file",
          argv[next]);
    } else {
      given.paths[given.path_count++] = argv[next++];
    }
  }
  // Checked in the order the usage line reads: paths, image, outputs.
  CheckPaths(given);
  ResolveFormat(given);
  CheckContents(given.arguments);
  return given.arguments;
}

}  // namespace pelkaforge
