// Whole runs of the built tool in private directories: what it prints, its
// status, and what it leaves on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/Version.h"
#include "image/Sha256.h"
#include "support/ExpectedSource.h"
#include "support/ToolRun.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace pelkaforge::testing {
namespace {

namespace fs = std::filesystem;

const std::string Usage = "usage: Pelkaforge <.bin filename> [ IO | EX ]\n";
const std::string Warning = PaddingWarning;
const std::string StepUsage =
    "usage: pelkaforge-image [options] [--] <image file> <output file>\n";
const std::string OldOutput = "the output of an earlier run\n";

enum class Output {
  kAbsent,     // none before the run, none after
  kOld,        // an earlier run's output, left as it was
  kConverted,  // an earlier run's output, replaced by the input's conversion
  kRemoved,    // an earlier run's output, removed
  kIsInput,    // the input under another name, left as it was
  kUnchecked,  // not a file the run could change
};

enum class Needs { kNothing, kPosix, kNobody, kStrace };

struct RunCase {
  std::string name;
  std::size_t input_size;  // of "fw.bin", made before the run
  std::vector<std::string> arguments;
  std::string err;
  int status;
  Output output;
  std::size_t pad = 0;  // 0xFF bytes the run must append to fw.bin
  Needs needs = Needs::kNothing;
  std::function<void(const fs::path& work)> setup = nullptr;
  RunOptions options = {};
  fs::path input_name = "fw.bin";  // where the image is made
  // The image's bytes, when not input_size sample bytes.
  std::string content = {};
  // The header "SecondaryMicroImage.h", and the name the output and header
  // are converted with (Pelkaforge's names when empty).
  Output header = Output::kAbsent;
  std::string image_name = {};
  // The form the output is written in (the list form when empty), and the
  // asm form's image file "SecondaryMicroImage.c.bin".
  std::string form = {};
  Output image_file = Output::kAbsent;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RunCase& run, std::ostream* out) { *out << run.name; }

std::string Refused(const std::string& path, const std::string& reason) {
  return "Unable to convert file " + path + " (" + reason + ")\n";
}
const std::string IsOutput = "it is the output file SecondaryMicroImage.c";

// "fw.bin" behind enough "./" to make a path of length characters, from 6 up.
std::string LongPathToImage(std::size_t length) {
  std::string path;
  while (path.size() + 2 + 6 <= length) path += "./";
  return path + std::string(length - path.size() - 6, '/') + "fw.bin";
}

// Only POSIX rows make one; the Windows build skips them before setup.
void MakeFifo([[maybe_unused]] const fs::path& work) {
#ifndef _WIN32
  ASSERT_EQ(mkfifo((work / "pipe.bin").c_str(), 0644), 0);
#endif
}

void MakeImageReadOnly(const fs::path& work) {
  fs::permissions(work / "fw.bin", fs::perms::owner_read |
                                       fs::perms::group_read |
                                       fs::perms::others_read);
}

// Every write to the output then fails with ENOSPC.
void OutputToFullDevice(const fs::path& work) {
  fs::create_symlink("/dev/full", work / "SecondaryMicroImage.c");
}
const std::string DiskFull =
    "Unable to write file SecondaryMicroImage.c (No space left on device)\n";

// The row run with pelkaforge-image, the build step, instead.
RunCase Step(RunCase run) {
  run.options.image_step = true;
  return run;
}

// The row with an earlier header "SecondaryMicroImage.h" that must end so.
RunCase WithHeader(RunCase run, Output header) {
  run.header = header;
  return run;
}

// A build step row that gives the image this name, which is refused.
RunCase NameRefused(std::string row, const std::string& name,
                    const std::string& reason) {
  return Step({.name = std::move(row),
               .input_size = 1000,
               .arguments = {"--name", name, "fw.bin", "SecondaryMicroImage.c"},
               .err = "Unable to use name \"" + name + "\" (" + reason + ")\n",
               .status = 1,
               .output = Output::kOld});
}
const std::string Reserved = "reserved: ";

// The build step's arguments that also ask for the header.
const std::vector<std::string> StepWithHeader = {
    "--header", "SecondaryMicroImage.h", "fw.bin", "SecondaryMicroImage.c"};

// A build step row that asks for the header, in which a system call fails
// under strace: the message names the file, the output stays as it was, and
// the header as the row says.
RunCase StepFault(std::string row, const std::string& file,
                  const std::string& reason, std::vector<std::string> strace,
                  Output header = Output::kOld);

// strace options that fail the run's n-th rename.
std::vector<std::string> FailedRename(int n) {
  return {
      "-e", "trace=rename,renameat,renameat2", "-e",
      "inject=rename,renameat,renameat2:error=EIO:when=" + std::to_string(n)};
}

// Options that let the tool write files of this size at the most.
RunOptions FileSizeLimit(long bytes) {
  RunOptions options;
  options.file_size_limit = bytes;
  return options;
}

// Stands in an strace option for the run's folder: strace matches a file
// that does not exist yet by its absolute path alone.
const std::string WorkFolder = "{work}";

// Options that run the tool under strace with these options. (The leak
// checker of a sanitized build cannot work under strace.)
RunOptions Traced(std::vector<std::string> strace) {
  RunOptions options;
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  options.strace = std::move(strace);
  return options;
}

RunCase StepFault(std::string row, const std::string& file,
                  const std::string& reason, std::vector<std::string> strace,
                  Output header) {
  return WithHeader(
      Step({.name = std::move(row),
            .input_size = 1024,
            .arguments = StepWithHeader,
            .err = "Unable to write file " + file + " (" + reason + ")\n",
            .status = 1,
            .output = Output::kOld,
            .needs = Needs::kStrace,
            .options = Traced(std::move(strace))}),
      header);
}

// Where the file system cannot lock (some network mounts: taking the lock
// fails with this error), a run pads as when alone.
RunCase PadsWithoutLock(std::string name, const std::string& error) {
  return {std::move(name),
          1000,
          {"fw.bin"},
          Warning,
          0,
          Output::kConverted,
          24,
          Needs::kStrace,
          nullptr,
          Traced({"-e", "trace=flock", "-e", "inject=flock:error=" + error})};
}

// A setup that leaves in the output the text a run on the 1024 sample
// bytes writes, with these line ends.
std::function<void(const fs::path&)> ConvertedWith(std::string line_end) {
  return [line_end](const fs::path& work) {
    WriteBytes(work / "SecondaryMicroImage.c",
               ExpectedSource(SampleBytes(1024), line_end));
  };
}

// The SHA-256 of the bytes, as sha256sum prints it.
std::string Sha256Text(const std::string& image) {
  Sha256State state;
  Sha256Update(state, reinterpret_cast<const std::uint8_t*>(image.data()),
               image.size());
  std::string text;
  char digits[3];
  for (const std::uint8_t byte : Sha256Finish(state)) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

// An Intel HEX file's first lines and an ELF file's identification.
const std::string HexText =
    ":020000040800F2\n:0400000012345678E8\n:00000001FF\n";
const std::string ElfStart = std::string(
                                 "\x7f"
                                 "ELF\x01\x01\x01",
                                 7) +
                             std::string(993, '\0');

RunCase Checked(std::string row, std::vector<std::string> arguments,
                std::string err, Output output,
                std::function<void(const fs::path&)> setup = nullptr,
                Output header = Output::kAbsent) {
  arguments.insert(arguments.begin(), "--check");
  const int status = err.empty() ? 0 : 1;
  RunCase run{.name = std::move(row),
              .input_size = 1024,
              .arguments = std::move(arguments),
              .err = std::move(err),
              .status = status,
              .output = output,
              .setup = std::move(setup)};
  run.header = header;
  return Step(run);
}

const std::string CheckFailed = "Check failed: SecondaryMicroImage.";

// A usage error of pelkaforge-image, as it prints it.
std::string UsageError(const std::string& what) {
  return "pelkaforge-image: " + what +
         "\nTry 'pelkaforge-image --help' for more information.\n";
}

// Pelkaforge: it converts, pads the image in place, and refuses what it cannot
// convert before it changes anything.
const std::vector<RunCase> ConverterRuns = {
    {.name = "NoArgument",
     .input_size = 1024,
     .arguments = {},
     .err = Usage,
     .status = 1,
     .output = Output::kOld},
    {.name = "WholeBlocks",
     .input_size = 1024,
     .arguments = {"fw.bin"},
     .err = "",
     .status = 0,
     .output = Output::kConverted},
    {.name = "OneBlock",
     .input_size = 512,
     .arguments = {"fw.bin"},
     .err = "",
     .status = 0,
     .output = Output::kConverted},
    {.name = "ThreeBlocks",
     .input_size = 1536,
     .arguments = {"fw.bin"},
     .err = "",
     .status = 0,
     .output = Output::kConverted},
    {.name = "EmptyImage",
     .input_size = 0,
     .arguments = {"fw.bin"},
     .err = "",
     .status = 0,
     .output = Output::kConverted},
    {.name = "IOIgnored",
     .input_size = 1024,
     .arguments = {"fw.bin", "IO"},
     .err = "",
     .status = 0,
     .output = Output::kConverted},
    {.name = "EXIgnored",
     .input_size = 1024,
     .arguments = {"fw.bin", "EX"},
     .err = "",
     .status = 0,
     .output = Output::kConverted},
    {.name = "AnyWordsIgnored",
     .input_size = 1024,
     .arguments = {"fw.bin", "-h", "x"},
     .err = "",
     .status = 0,
     .output = Output::kConverted},
    {.name = "Pads1000",
     .input_size = 1000,
     .arguments = {"fw.bin"},
     .err = Warning,
     .status = 0,
     .output = Output::kConverted,
     .pad = 24},
    {.name = "Pads511",
     .input_size = 511,
     .arguments = {"fw.bin"},
     .err = Warning,
     .status = 0,
     .output = Output::kConverted,
     .pad = 1},
    {.name = "Pads513",
     .input_size = 513,
     .arguments = {"fw.bin"},
     .err = Warning,
     .status = 0,
     .output = Output::kConverted,
     .pad = 511},
    {.name = "Pads1",
     .input_size = 1,
     .arguments = {"fw.bin"},
     .err = Warning,
     .status = 0,
     .output = Output::kConverted,
     .pad = 511},
    {.name = "MissingInput",
     .input_size = 1000,
     .arguments = {"missing.bin"},
     .err = "Unable to stat file missing.bin (No such file or directory)\n",
     .status = 1,
     .output = Output::kOld},
    {.name = "Directory",
     .input_size = 1000,
     .arguments = {"dir.bin"},
     .err = Refused("dir.bin", "not a regular file"),
     .status = 1,
     .output = Output::kOld,
     .setup =
         [](const fs::path& work) { fs::create_directory(work / "dir.bin"); }},
    {.name = "TooLarge",
     .input_size = 1000,
     .arguments = {"big.bin"},
     .err = Refused("big.bin", "larger than 2147483647 bytes"),
     .status = 1,
     .output = Output::kOld,
     .setup =
         [](const fs::path& work) {
           WriteBytes(work / "big.bin", "");
           fs::resize_file(work / "big.bin", std::uintmax_t{1} << 31);
         }},
    {.name = "TooLargeAndPartial",
     .input_size = 1000,
     .arguments = {"big.bin"},
     .err = Refused("big.bin", "larger than 2147483647 bytes"),
     .status = 1,
     .output = Output::kOld,
     .setup =
         [](const fs::path& work) {
           WriteBytes(work / "big.bin", "");
           fs::resize_file(work / "big.bin", (std::uintmax_t{1} << 32) + 1000);
         }},
    {.name = "InputIsOutputByName",
     .input_size = 1000,
     .arguments = {"SecondaryMicroImage.c"},
     .err = Refused("SecondaryMicroImage.c", IsOutput),
     .status = 1,
     .output = Output::kIsInput,
     .setup =
         [](const fs::path& work) {
           fs::copy_file(work / "fw.bin", work / "SecondaryMicroImage.c");
         }},
    {.name = "InputIsOutputByDotPath",
     .input_size = 1000,
     .arguments = {"./SecondaryMicroImage.c"},
     .err = Refused("./SecondaryMicroImage.c", IsOutput),
     .status = 1,
     .output = Output::kIsInput,
     .setup =
         [](const fs::path& work) {
           fs::copy_file(work / "fw.bin", work / "SecondaryMicroImage.c");
         }},
    {.name = "InputIsOutputByHardLink",
     .input_size = 1000,
     .arguments = {"fw.bin"},
     .err = Refused("fw.bin", IsOutput),
     .status = 1,
     .output = Output::kIsInput,
     .needs = Needs::kPosix,
     .setup =
         [](const fs::path& work) {
           fs::create_hard_link(work / "fw.bin",
                                work / "SecondaryMicroImage.c");
         }},
    {.name = "OutputIsLinkToInput",
     .input_size = 1000,
     .arguments = {"fw.bin"},
     .err = Refused("fw.bin", IsOutput),
     .status = 1,
     .output = Output::kIsInput,
     .needs = Needs::kPosix,
     .setup =
         [](const fs::path& work) {
           fs::create_symlink("fw.bin", work / "SecondaryMicroImage.c");
         }},
    {.name = "InputIsLinkToOutput",
     .input_size = 1000,
     .arguments = {"link.bin"},
     .err = Refused("link.bin", IsOutput),
     .status = 1,
     .output = Output::kIsInput,
     .needs = Needs::kPosix,
     .setup =
         [](const fs::path& work) {
           fs::copy_file(work / "fw.bin", work / "SecondaryMicroImage.c");
           fs::create_symlink("SecondaryMicroImage.c", work / "link.bin");
         }},
    // A file of the output's name in another folder is another file.
    {.name = "InputNamedAsOutputElsewhere",
     .input_size = 1024,
     .arguments = {"sub/SecondaryMicroImage.c"},
     .err = "",
     .status = 0,
     .output = Output::kConverted,
     .input_name = "sub/SecondaryMicroImage.c"},
    {.name = "SpacesInPath",
     .input_size = 1000,
     .arguments = {"my image.bin"},
     .err = Warning,
     .status = 0,
     .output = Output::kConverted,
     .pad = 24,
     .input_name = u8"my image.bin"},
    {.name = "NonAsciiPath",
     .input_size = 1024,
     .arguments = {"pr\xc3\xbc"
                   "fung.bin"},
     .err = "",
     .status = 0,
     .output = Output::kConverted,
     .input_name = u8"pr\u00fcfung.bin"},
    {.name = "NonAsciiPathMissing",
     .input_size = 1000,
     .arguments = {"pr\xc3\xbc"
                   "fung-1.bin"},
     .err = "Unable to stat file pr\xc3\xbc"
            "fung-1.bin (No such file or directory)\n",
     .status = 1,
     .output = Output::kOld},
    // Started without standard streams: the run still converts and pads,
    // and the warning goes nowhere. (That no message can reach the output
    // is checked by the read failures below.)
    {.name = "StandardStreamsClosed",
     .input_size = 1000,
     .arguments = {"fw.bin"},
     .err = "",
     .status = 0,
     .output = Output::kConverted,
     .pad = 24,
     .options = RunOptions{.as_nobody = false,
                           .closed_streams = {0, 1, 2},
                           .file_size_limit = 0,
                           .environment = {},
                           .image_step = false,
                           .strace = {}}},
    // The longest path a POSIX system resolves (4095 characters and the end
    // of string) works; one more is refused before anything is touched.
    {.name = "PathOf4095Characters",
     .input_size = 1000,
     .arguments = {LongPathToImage(4095)},
     .err = Warning,
     .status = 0,
     .output = Output::kConverted,
     .pad = 24,
     .needs = Needs::kPosix},
    {.name = "PathOf4096Characters",
     .input_size = 1000,
     .arguments = {LongPathToImage(4096)},
     .err = "Unable to stat file " + LongPathToImage(4096) +
            " (File name too long)\n",
     .status = 1,
     .output = Output::kOld,
     .needs = Needs::kPosix},
    // Names are bytes there: one that is not UTF-8 is used and echoed as is.
    {.name = "PathNotUtf8",
     .input_size = 1000,
     .arguments = {"\xff\xfe-image.bin"},
     .err = Warning,
     .status = 0,
     .output = Output::kConverted,
     .pad = 24,
     .needs = Needs::kPosix,
     .input_name = "\xff\xfe-image.bin"},
    {.name = "PathNotUtf8Missing",
     .input_size = 1000,
     .arguments = {"\xff\xfe-missing.bin"},
     .err = "Unable to stat file \xff\xfe-missing.bin (No such file or "
            "directory)\n",
     .status = 1,
     .output = Output::kOld,
     .needs = Needs::kPosix},
    {.name = "Fifo",
     .input_size = 1000,
     .arguments = {"pipe.bin"},
     .err = Refused("pipe.bin", "not a regular file"),
     .status = 1,
     .output = Output::kOld,
     .needs = Needs::kPosix,
     .setup = MakeFifo},
    {.name = "Device",
     .input_size = 1000,
     .arguments = {"/dev/zero"},
     .err = Refused("/dev/zero", "not a regular file"),
     .status = 1,
     .output = Output::kOld,
     .needs = Needs::kPosix},
    {.name = "ReadOnlyInputToPad",
     .input_size = 1000,
     .arguments = {"fw.bin"},
     .err = Warning + "Unable to open file fw.bin (Permission denied)\n",
     .status = 1,
     .output = Output::kOld,
     .needs = Needs::kNobody,
     .setup = MakeImageReadOnly},
    {.name = "UnreadableInput",
     .input_size = 1024,
     .arguments = {"fw.bin"},
     .err = "Unable to open file fw.bin (Permission denied)\n",
     .status = 1,
     .output = Output::kOld,
     .needs = Needs::kNobody,
     .setup =
         [](const fs::path& work) {
           fs::permissions(work / "fw.bin", fs::perms::owner_write);
         }},
    {.name = "OutputNotCreatable",
     .input_size = 1024,
     .arguments = {"fw.bin"},
     .err = "Unable to open file SecondaryMicroImage.c (Permission denied)\n",
     .status = 1,
     .output = Output::kAbsent,
     .needs = Needs::kNobody,
     .setup =
         [](const fs::path& work) {
           fs::permissions(work, fs::perms::all & ~fs::perms::others_write);
         }},
    {.name = "OutputDiskFull",
     .input_size = 1024,
     .arguments = {"fw.bin"},
     .err = DiskFull,
     .status = 1,
     .output = Output::kUnchecked,
     .needs = Needs::kPosix,
     .setup = OutputToFullDevice},
    // The whole text still sits in the stream's buffer: only the final
    // close can find the full disk.
    {.name = "OutputDiskFullAtClose",
     .input_size = 0,
     .arguments = {"fw.bin"},
     .err = DiskFull,
     .status = 1,
     .output = Output::kUnchecked,
     .needs = Needs::kPosix,
     .setup = OutputToFullDevice},
    {.name = "PadWriteFails",
     .input_size = 1000,
     .arguments = {"fw.bin"},
     .err = Warning + "Unable to write file fw.bin (File too large)\n",
     .status = 1,
     .output = Output::kOld,
     .needs = Needs::kPosix,
     .options = FileSizeLimit(1000)},
    // The padding is flushed under the lock, but a network file system may
    // report a failed write only at the close.
    {.name = "PadCloseFails",
     .input_size = 1000,
     .arguments = {"fw.bin"},
     .err = Warning + "Unable to write file fw.bin (Input/output error)\n",
     .status = 1,
     .output = Output::kOld,
     .pad = 24,
     .needs = Needs::kStrace,
     .options = Traced({"-P", "fw.bin", "-e", "trace=close", "-e",
                        "inject=close:error=EIO"})},
    PadsWithoutLock("PadsWithoutLock", "ENOLCK"),
    PadsWithoutLock("PadsWithoutLockSupport", "EOPNOTSUPP"),
    // A firmware build's HEX or ELF file is never padded, nor taken for
    // the bytes of its text.
    [] {
      RunCase run{.name = "HexNotPadded",
                  .input_size = 0,
                  .arguments = {"fw.bin"},
                  .err = Refused("fw.bin",
                                 "it looks like Intel HEX: "
                                 "pelkaforge-image --format ihex reads it"),
                  .status = 1,
                  .output = Output::kOld};
      run.content = HexText;
      return run;
    }(),
    [] {
      RunCase run{.name = "ElfNotPadded",
                  .input_size = 0,
                  .arguments = {"fw.bin"},
                  .err = Refused("fw.bin",
                                 "it looks like ELF: pelkaforge-image "
                                 "--format elf reads it"),
                  .status = 1,
                  .output = Output::kOld};
      run.content = ElfStart;
      return run;
    }(),
    {.name = "TiTxtNotPadded",
     .input_size = 0,
     .arguments = {"fw.bin"},
     .err = Refused("fw.bin",
                    "it looks like TI-TXT: pelkaforge-image --format titxt "
                    "reads it"),
     .status = 1,
     .output = Output::kOld,
     .content = "@1000\n01 02\nq\n"},
    {.name = "CoffNotPadded",
     .input_size = 0,
     .arguments = {"fw.bin"},
     .err = Refused("fw.bin",
                    "it is Microchip COFF, which pelkaforge-image does not "
                    "read: convert the Intel HEX file MPLAB writes beside it, "
                    "or write one with mp2hex fw.bin"),
     .status = 1,
     .output = Output::kOld,
     .content = std::string("\x40\x12\x27\0\0\0\0\0\0\0\0\0\0\0\0\0\x12\0"
                            "\x02\0\0\0",
                            22) +
                std::string(978, '\0')}};

// pelkaforge-image never changes the image: its output is that of the image
// padded, and only a complete file replaces an earlier one.
const std::vector<RunCase> StepRuns = {
    Step({.name = "StepPads1000",
          .input_size = 1000,
          .arguments = {"fw.bin", "SecondaryMicroImage.c"},
          .err = Warning + "\n",
          .status = 0,
          .output = Output::kConverted}),
    Step({.name = "StepReadOnlyImage",
          .input_size = 1,
          .arguments = {"fw.bin", "SecondaryMicroImage.c"},
          .err = Warning + "\n",
          .status = 0,
          .output = Output::kConverted,
          .needs = Needs::kNobody,
          .setup = MakeImageReadOnly}),
    Step({.name = "StepOutputIsImage",
          .input_size = 1000,
          .arguments = {"fw.bin", "./fw.bin"},
          .err = Refused("fw.bin", "it is the output file ./fw.bin"),
          .status = 1,
          .output = Output::kOld}),
    // Output folders can be shared: a name taken, even by a link to the
    // image, is passed over.
    Step({.name = "StepTemporaryNameTaken",
          .input_size = 1024,
          .arguments = {"fw.bin", "SecondaryMicroImage.c"},
          .err = "",
          .status = 0,
          .output = Output::kConverted,
          .needs = Needs::kPosix,
          .setup =
              [](const fs::path& work) {
                fs::create_symlink("fw.bin",
                                   work / "SecondaryMicroImage.c.0.tmp");
              }}),
    Step({.name = "StepOutputNotCreatable",
          .input_size = 1024,
          .arguments = {"fw.bin", "SecondaryMicroImage.c"},
          .err =
              "Unable to open file SecondaryMicroImage.c (Permission denied)\n",
          .status = 1,
          .output = Output::kOld,
          .needs = Needs::kNobody,
          .setup =
              [](const fs::path& work) {
                fs::permissions(work,
                                fs::perms::all & ~fs::perms::others_write);
              }}),
    Step({.name = "StepWriteFails",
          .input_size = 1000,
          .arguments = {"fw.bin", "SecondaryMicroImage.c"},
          .err = Warning +
                 "\nUnable to write file SecondaryMicroImage.c (File too "
                 "large)\n",
          .status = 1,
          .output = Output::kOld,
          .needs = Needs::kPosix,
          .options = FileSizeLimit(2000)}),
    // The end of the file reaches the disk at the close: a close that fails
    // (the last flush on a full disk) must never put a truncated file in
    // place, where a build and its cache would take it as made.
    Step({.name = "StepCloseFails",
          .input_size = 1000,
          .arguments = {"fw.bin", "SecondaryMicroImage.c"},
          .err = Warning + "\nUnable to write file SecondaryMicroImage.c "
                           "(Input/output error)\n",
          .status = 1,
          .output = Output::kOld,
          .needs = Needs::kStrace,
          .options =
              Traced({"-P", WorkFolder + "/SecondaryMicroImage.c.0.tmp", "-e",
                      "trace=close", "-e", "inject=close:error=EIO"})}),
    // An empty image makes an array C does not allow; in a build it means
    // the step that made the image failed.
    Step({.name = "StepEmptyImage",
          .input_size = 0,
          .arguments = {"fw.bin", "SecondaryMicroImage.c"},
          .err = "Unable to convert file fw.bin (empty)\n",
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "StepEndOfOptions",
          .input_size = 1024,
          .arguments = {"--", "-x.bin", "SecondaryMicroImage.c"},
          .err = "",
          .status = 0,
          .output = Output::kConverted,
          .input_name = "-x.bin"}),
    // Options after the paths are taken, as GNU tools take them.
    [] {
      RunCase run = WithHeader(
          Step({.name = "StepOptionAfterPaths",
                .input_size = 1000,
                .arguments = {"fw.bin", "SecondaryMicroImage.c", "--header",
                              "SecondaryMicroImage.h", "--name", "radio2"},
                .err = Warning + "\n",
                .status = 0,
                .output = Output::kConverted}),
          Output::kConverted);
      run.image_name = "radio2";
      return run;
    }(),
    [] {
      RunCase run = WithHeader(
          Step({.name = "NameAfterEquals",
                .input_size = 1000,
                .arguments = {"--header=SecondaryMicroImage.h", "--name=radio2",
                              "fw.bin", "SecondaryMicroImage.c"},
                .err = Warning + "\n",
                .status = 0,
                .output = Output::kConverted}),
          Output::kConverted);
      run.image_name = "radio2";
      return run;
    }(),
    Step({.name = "StepHeaderIsOutput",
          .input_size = 1024,
          .arguments = {"--header", "SecondaryMicroImage.c", "fw.bin",
                        "SecondaryMicroImage.c"},
          .err = "Unable to write file SecondaryMicroImage.c (it is both the "
                 "output "
                 "file and the header)\n",
          .status = 1,
          .output = Output::kOld}),
    // Neither exists yet, nor the folder the header's path goes through: no
    // file identity to compare before the run.
    Step({.name = "StepHeaderIsNewOutputSpeltOtherwise",
          .input_size = 1024,
          .arguments = {"--header", "new/../SecondaryMicroImage.c", "fw.bin",
                        "SecondaryMicroImage.c"},
          .err = "Unable to write file SecondaryMicroImage.c (it is both the "
                 "output "
                 "file and the header)\n",
          .status = 1,
          .output = Output::kAbsent}),
    // Through a folder that does not exist yet, which the run makes.
    Step({.name = "StepOutputIsImageThroughNewFolder",
          .input_size = 1024,
          .arguments = {"fw.bin", "new/../fw.bin"},
          .err = Refused("fw.bin", "it is the output file new/../fw.bin"),
          .status = 1,
          .output = Output::kAbsent}),
    Step({.name = "StepHeaderIsImage",
          .input_size = 1024,
          .arguments = {"--header", "./fw.bin", "fw.bin",
                        "SecondaryMicroImage.c"},
          .err = Refused("fw.bin", "it is the output file ./fw.bin"),
          .status = 1,
          .output = Output::kOld}),
    // A link where an output goes would be replaced by the file, not
    // written through: refused, the link and what it leads to kept.
    Step({.name = "OutputIsLink",
          .input_size = 1024,
          .arguments = {"fw.bin", "link.c"},
          .err = "Unable to write file link.c (not a regular file)\n",
          .status = 1,
          .output = Output::kOld,
          .needs = Needs::kPosix,
          .setup =
              [](const fs::path& work) {
                fs::create_symlink("SecondaryMicroImage.c", work / "link.c");
              }}),
    // A folder where an output goes is refused before anything is written:
    // the header stays as it was.
    WithHeader(Step({.name = "OutputIsFolder",
                     .input_size = 1024,
                     .arguments = {"--header", "SecondaryMicroImage.h",
                                   "fw.bin", "out.c"},
                     .err = "Unable to write file out.c (not a regular file)\n",
                     .status = 1,
                     .output = Output::kOld,
                     .setup =
                         [](const fs::path& work) {
                           fs::create_directory(work / "out.c");
                         }}),
               Output::kOld),
    // A folder by its spelling, whether or not it exists.
    Step({.name = "OutputNamesFolder",
          .input_size = 1024,
          .arguments = {"fw.bin", "new/"},
          .err = "Unable to write file new/ (not a regular file)\n",
          .status = 1,
          .output = Output::kAbsent}),
    // 127 blocks, 254 units of 256 bytes: the most a tUBYTE holds.
    Step({.name = "StepCount254",
          .input_size = 127 * 512,
          .arguments = {"fw.bin", "SecondaryMicroImage.c"},
          .err = "",
          .status = 0,
          .output = Output::kConverted}),
    // 128 blocks: 256 units, the first count a tUBYTE cannot hold.
    Step({.name = "StepCount256",
          .input_size = 128 * 512,
          .arguments = {"fw.bin", "SecondaryMicroImage.c"},
          .err = "NumSecondaryMicroImageBlocks is 256, more than a tUBYTE "
                 "holds: --header declares SecondaryMicroImage with its exact "
                 "length (65536 bytes)\n",
          .status = 0,
          .output = Output::kConverted}),
    Step({.name = "StepCountAbove255",
          .input_size = 70000,
          .arguments = {"fw.bin", "SecondaryMicroImage.c"},
          .err = Warning +
                 "\nNumSecondaryMicroImageBlocks is 274, more than a tUBYTE "
                 "holds: --header declares SecondaryMicroImage with its exact "
                 "length (70144 bytes)\n",
          .status = 0,
          .output = Output::kConverted}),
    WithHeader(Step({.name = "StepCountAbove255WithHeader",
                     .input_size = 70000,
                     .arguments = StepWithHeader,
                     .err = Warning +
                            "\nNumSecondaryMicroImageBlocks is 274, more than "
                            "a tUBYTE holds: sizeof SecondaryMicroImage, "
                            "declared in SecondaryMicroImage.h, is the exact "
                            "length (70144 bytes)\n",
                     .status = 0,
                     .output = Output::kConverted}),
               Output::kConverted),
    [] {
      RunCase run = WithHeader(
          Step({.name = "StepNamedWithHeader",
                .input_size = 1000,
                .arguments = {"--header", "SecondaryMicroImage.h", "--name",
                              "radio2", "fw.bin", "SecondaryMicroImage.c"},
                .err = Warning + "\n",
                .status = 0,
                .output = Output::kConverted}),
          Output::kConverted);
      run.image_name = "radio2";
      return run;
    }(),
    // Two outputs, one promise: whichever fails, neither name holds a new
    // file without the other, and no temporary file is left.
    StepFault("StepHeaderWriteFails", "SecondaryMicroImage.h",
              "No space left on device",
              {"-P", WorkFolder + "/SecondaryMicroImage.h.0.tmp", "-e",
               "trace=write", "-e", "inject=write:error=ENOSPC"}),
    StepFault("StepHeaderCloseFails", "SecondaryMicroImage.h",
              "Input/output error",
              {"-P", WorkFolder + "/SecondaryMicroImage.h.0.tmp", "-e",
               "trace=close", "-e", "inject=close:error=EIO"}),
    // The header is put in place first (the first rename), the source
    // second: once the source fails to follow, the new header goes, since
    // it would declare an array the old source does not hold.
    StepFault("StepHeaderPlacingFails", "SecondaryMicroImage.h",
              "Input/output error", FailedRename(1)),
    StepFault("StepSourcePlacingFails", "SecondaryMicroImage.c",
              "Input/output error", FailedRename(2), Output::kRemoved),
    // The image pinned by its SHA-256.
    Step({.name = "PinMatches",
          .input_size = 1024,
          .arguments = {"--expect-sha256", Sha256Text(SampleBytes(1024)),
                        "fw.bin", "SecondaryMicroImage.c"},
          .err = "",
          .status = 0,
          .output = Output::kConverted}),
    Step({.name = "PinDiffers",
          .input_size = 1024,
          .arguments = {"--expect-sha256", std::string(64, 'A'), "fw.bin",
                        "SecondaryMicroImage.c"},
          .err = Refused("fw.bin",
                         "its SHA-256 is " + Sha256Text(SampleBytes(1024)) +
                             ", not the " + std::string(64, 'A') + " expected"),
          .status = 1,
          .output = Output::kOld})};

// pelkaforge-image's command line: each mistake said in its own words, with
// nothing read or written.
const std::vector<RunCase> UsageRuns = {
    // The build step never changes the image: its output is that of the
    // image padded, and only a complete file replaces an earlier one.
    Step({.name = "StepNoArgument",
          .input_size = 1000,
          .arguments = {},
          .err = UsageError("missing the image file and the output file"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "StepOnePath",
          .input_size = 1024,
          .arguments = {"fw.bin"},
          .err = UsageError("missing the output file after \"fw.bin\""),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "StepThreeArguments",
          .input_size = 1000,
          .arguments = {"fw.bin", "SecondaryMicroImage.c", "EX"},
          .err =
              UsageError("unexpected argument \"EX\" after the image file and "
                         "the output file"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "StepUnknownOption",
          .input_size = 1000,
          .arguments = {"--output", "SecondaryMicroImage.c"},
          .err = UsageError("unknown option \"--output\""),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "StepShortOption",
          .input_size = 1024,
          .arguments = {"-x", "fw.bin", "SecondaryMicroImage.c"},
          .err = UsageError("unknown option \"-x\""),
          .status = 1,
          .output = Output::kOld}),
    // The step reads and writes named files only: not a file called "-".
    Step({.name = "StepLoneDash",
          .input_size = 1024,
          .arguments = {"fw.bin", "-"},
          .err = UsageError("unknown option \"-\""),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "StepOptionTwice",
          .input_size = 1024,
          .arguments = {"--name", "a", "--name", "b", "fw.bin",
                        "SecondaryMicroImage.c"},
          .err = UsageError("option --name given twice"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "StepOptionWithoutValue",
          .input_size = 1024,
          .arguments = {"--header"},
          .err = UsageError("option --header needs a value"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "StepFlagWithValue",
          .input_size = 1024,
          .arguments = {"--check=yes", "fw.bin", "SecondaryMicroImage.c"},
          .err = UsageError("option --check takes no value"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "StepVersionWithValue",
          .input_size = 1024,
          .arguments = {"--version=2", "fw.bin", "SecondaryMicroImage.c"},
          .err = UsageError("option --version takes no value"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "EmptyOutputPath",
          .input_size = 1024,
          .arguments = {"fw.bin", ""},
          .err = UsageError("an empty output file path"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "HeaderOnStandardOutput",
          .input_size = 1024,
          .arguments = {"--header", "-", "fw.bin", "SecondaryMicroImage.c"},
          .err = UsageError(
              "--header - names no file: the step writes named files only"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "EmptyHeaderPath",
          .input_size = 1024,
          .arguments = {"--header", "", "fw.bin", "SecondaryMicroImage.c"},
          .err = UsageError("an empty --header path"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "UnknownFormat",
          .input_size = 1024,
          .arguments = {"--format", "hexx", "fw.bin", "SecondaryMicroImage.c"},
          .err = UsageError(
              "unknown format \"hexx\" (bin, ihex, srec, elf, titxt, uf2)"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "WindowNotTwoAddresses",
          .input_size = 1024,
          .arguments = {"--window", "0x8000", "fw.hex", "x.c"},
          .err = UsageError("--window \"0x8000\" is not two addresses "
                            "FIRST-LAST, such as 0x08000000-0x0807FFFF"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "WindowBackwards",
          .input_size = 1024,
          .arguments = {"--window", "0x9000-0x8000", "fw.hex", "x.c"},
          .err = UsageError("--window \"0x9000-0x8000\" ends before it begins"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "WindowOfRawImage",
          .input_size = 1024,
          .arguments = {"--window", "0-9", "fw.bin", "x.c"},
          .err = UsageError(
              "--window needs an image read by address, not raw bytes"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "Uf2FamilyNotAnId",
          .input_size = 1024,
          .arguments = {"--uf2-family", "rp2040", "fw.uf2", "x.c"},
          .err = UsageError("--uf2-family \"rp2040\" is not a family ID, such "
                            "as 0xE48BFF59"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "Uf2FamilyOfHex",
          .input_size = 1024,
          .arguments = {"--uf2-family", "0xE48BFF59", "fw.hex", "x.c"},
          .err = UsageError("--uf2-family needs a UF2 image"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "PinNotSha256",
          .input_size = 1024,
          .arguments = {"--expect-sha256", "abc", "fw.bin",
                        "SecondaryMicroImage.c"},
          .err = UsageError("--expect-sha256 \"abc\" is not 64 hex digits"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "Crc32WithoutHeader",
          .input_size = 1024,
          .arguments = {"--crc32", "fw.bin", "SecondaryMicroImage.c"},
          .err = UsageError("--crc32 needs --header, which declares its value"),
          .status = 1,
          .output = Output::kOld}),
    NameRefused("NameLeadingDigit", "2nd_image", "not a C identifier"),
    NameRefused("NameWithDash", "app-image", "not a C identifier"),
    NameRefused("NameCKeyword", "register", "a keyword of C or C++"),
    NameRefused("NameCppKeyword", "class", "a keyword of C or C++"),
    NameRefused("NameLeadingUnderscore", "_image",
                Reserved + "it begins with an underscore"),
    NameRefused("NameDoubleUnderscore", "app__image",
                Reserved + "it holds two underscores together"),
    NameRefused("NameTrailingUnderscore", "image_",
                Reserved + "it ends with an underscore, and its _blocks and "
                           "_version would hold two together"),
    NameRefused("Name24Characters", std::string(24, 'a'),
                "longer than 23 characters"),
    NameRefused("NameEmpty", "", "not a C identifier"),
    NameRefused("NameOfTheType", "tUBYTE",
                "the name of the type the files use"),
    NameRefused("NameLibraryMacro", "NULL", "reserved by C's standard library"),
    NameRefused("NameLibraryFunction", "memcpy",
                "reserved by C's standard library"),
    NameRefused("NameMathVariant", "sqrtf", "reserved by C's standard library"),
    NameRefused("NameFormatMacro", "PRIu8", "reserved by C's standard library"),
    NameRefused("NameLimitMacro", "UINT_LEAST8_MAX",
                "reserved by C's standard library"),
    NameRefused(
        "NameGuard", "PELKAFORGE_radio_H",
        Reserved + "the generated headers' guards begin with PELKAFORGE_"),
    Step({.name = "AttributesDigraph",
          .input_size = 1024,
          .arguments = {"--attributes", "x %> int y", "fw.bin",
                        "SecondaryMicroImage.c"},
          .err = "Unable to use attributes \"x %> int y\" ('%>' could end the "
                 "declaration)\n",
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "AttributesDigraphHash",
          .input_size = 1024,
          .arguments = {"--attributes", "x %: int y", "fw.bin",
                        "SecondaryMicroImage.c"},
          .err = "Unable to use attributes \"x %: int y\" ('%:' could end "
                 "the declaration)\n",
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "AttributesTrigraph",
          .input_size = 1024,
          .arguments = {"--attributes",
                        "x ?"
                        "?> int y",
                        "fw.bin", "SecondaryMicroImage.c"},
          .err = "Unable to use attributes \"x ?"
                 "?> int y\" ('?"
                 "?' could "
                 "end the declaration)\n",
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "AttributesEndingTheDeclaration",
          .input_size = 1024,
          .arguments = {"--attributes", "x; int y", "fw.bin",
                        "SecondaryMicroImage.c"},
          .err = "Unable to use attributes \"x; int y\" (';' could end the "
                 "declaration)\n",
          .status = 1,
          .output = Output::kOld})};

// pelkaforge-image --check: nothing is written either way, and CR LF line ends
// are as good as LF.
const std::vector<RunCase> CheckRuns = {
    // Committed outputs checked: nothing is written either way, and CR LF
    // line ends are as good as LF.
    Checked("CheckSame", {"fw.bin", "SecondaryMicroImage.c"}, "",
            Output::kConverted, ConvertedWith(TextLineEnd())),
    // The other system's line ends: LF on Windows, CR LF elsewhere.
    Checked("CheckSameWithOtherLineEnds", {"fw.bin", "SecondaryMicroImage.c"},
            "", Output::kUnchecked,
            ConvertedWith(TextLineEnd() == "\n" ? "\r\n" : "\n")),
    Checked("CheckDiffers", {"fw.bin", "SecondaryMicroImage.c"},
            CheckFailed + "c differs from what this run writes, from line 1\n",
            Output::kOld),
    Checked("CheckDiffersLater", {"fw.bin", "SecondaryMicroImage.c"},
            CheckFailed + "c differs from what this run writes, from line 20\n",
            Output::kUnchecked,
            [](const fs::path& work) {
              std::string text = ExpectedSource(SampleBytes(1024), "\n");
              std::size_t at = 0;
              for (int line = 1; line < 20; ++line)
                at = text.find('\n', at) + 1;
              text[at + 6] = text[at + 6] == '0' ? '1' : '0';
              WriteBytes(work / "SecondaryMicroImage.c", text);
            }),
    Checked("CheckLonger", {"fw.bin", "SecondaryMicroImage.c"},
            CheckFailed + "c differs from what this run writes, from line 83\n",
            Output::kUnchecked,
            [](const fs::path& work) {
              WriteBytes(work / "SecondaryMicroImage.c",
                         ExpectedSource(SampleBytes(1024), "\n") + "\n");
            }),
    Checked("CheckMissing", {"fw.bin", "SecondaryMicroImage.c"},
            CheckFailed + "c is missing\n", Output::kAbsent),
    Checked("CheckHeaderMissing", StepWithHeader,
            CheckFailed + "h is missing\n", Output::kConverted,
            ConvertedWith(TextLineEnd())),
    // A check prints its verdict alone: no warning of padding.
    Step({.name = "CheckPaddedSilently",
          .input_size = 1000,
          .arguments = {"--check", "fw.bin", "SecondaryMicroImage.c"},
          .err = "",
          .status = 0,
          .output = Output::kUnchecked,
          .setup = [](const fs::path& work) {
            WriteBytes(
                work / "SecondaryMicroImage.c",
                ExpectedSource(SampleBytes(1000) + std::string(24, '\xff')));
          }})};

// The arguments that convert fw.bin to SecondaryMicroImage.c in the form,
// named radio2 and with its header.
std::vector<std::string> InForm(const std::string& form) {
  return {"--form",   form,
          "--name",   "radio2",
          "--header", "SecondaryMicroImage.h",
          "fw.bin",   "SecondaryMicroImage.c"};
}

// The sample image with a line break, which a CR LF must not stand for.
const std::string ImageWithLineBreak = "line\n" + SampleBytes(1024).substr(5);

// A setup that leaves in the folder what the asm form's run writes for the
// image, its image file then changed as change says.
std::function<void(const fs::path&)> AsmWritten(
    const std::string& image, std::function<void(std::string&)> change) {
  return [image, change](const fs::path& work) {
    const TempDir other;
    WriteBytes(other.work() / "fw.bin", image);
    RunOptions step;
    step.image_step = true;
    RunTool(other, {"--form", "asm", "fw.bin", "SecondaryMicroImage.c"}, step);
    fs::copy_file(other.work() / "SecondaryMicroImage.c",
                  work / "SecondaryMicroImage.c");
    std::string image_file =
        ReadBytes(other.work() / "SecondaryMicroImage.c.bin");
    change(image_file);
    WriteBytes(work / "SecondaryMicroImage.c.bin", image_file);
  };
}

// An asm row of --check on the sample image, its image file changed so.
RunCase AsmChecked(std::string row, std::string err,
                   std::function<void(std::string&)> change,
                   const std::string& image = SampleBytes(1024)) {
  RunCase run = Checked(
      std::move(row), {"--form", "asm", "fw.bin", "SecondaryMicroImage.c"},
      std::move(err), Output::kUnchecked, AsmWritten(image, std::move(change)));
  run.content = image;
  run.image_file = Output::kUnchecked;
  return run;
}

const std::string AsmCheckFailed = "Check failed: SecondaryMicroImage.c.bin ";

// The string and asm forms: what each writes, what each refuses, what a
// failed run leaves of the asm form's third output, and how it is checked.
const std::vector<RunCase> FormRuns = {
    // Named, with its header, past MSVC's longest string.
    Step({.name = "FormString",
          .input_size = 70000,
          .arguments = InForm("string"),
          .err = Warning + "\n",
          .status = 0,
          .output = Output::kConverted,
          .header = Output::kConverted,
          .image_name = "radio2",
          .form = "string"}),
    // The image file's bytes as they are, on Windows too; an empty
    // --attributes, as a helper passes an unset value, is none.
    Step({.name = "FormAsm",
          .input_size = 1000,
          .arguments = {"--attributes", "", "--form", "asm", "--name", "radio2",
                        "--header", "SecondaryMicroImage.h", "fw.bin",
                        "SecondaryMicroImage.c"},
          .err = Warning + "\n",
          .status = 0,
          .output = Output::kConverted,
          .content = ImageWithLineBreak.substr(0, 1000),
          .header = Output::kConverted,
          .image_name = "radio2",
          .form = "asm",
          .image_file = Output::kConverted}),
    Step({.name = "FormUnknown",
          .input_size = 1024,
          .arguments = {"--form", "hex", "fw.bin", "SecondaryMicroImage.c"},
          .err = UsageError("unknown form \"hex\" (list, string, asm)"),
          .status = 1,
          .output = Output::kOld}),
    Step({.name = "FormAsmWithAttributes",
          .input_size = 1024,
          .arguments = {"--attributes", "__attribute__((aligned(4)))", "--form",
                        "asm", "fw.bin", "SecondaryMicroImage.c"},
          .err = UsageError(
              "--attributes cannot place the asm form's array, which the "
              "assembler puts in its own section, .rodata.IDENT: place that "
              "in the linker script, or give the attributes to --form "
              "string"),
          .status = 1,
          .output = Output::kOld}),
    // Its image file would replace the image.
    Step({.name = "FormAsmImageIsItsFile",
          .input_size = 1024,
          .arguments = {"--form", "asm", "SecondaryMicroImage.c.bin",
                        "SecondaryMicroImage.c"},
          .err = Refused("SecondaryMicroImage.c.bin",
                         "it is the output file SecondaryMicroImage.c.bin"),
          .status = 1,
          .output = Output::kOld,
          .input_name = "SecondaryMicroImage.c.bin",
          .image_file = Output::kIsInput}),
    // The assembler would read the quote as the end of the file's name.
    Step({.name = "FormAsmPathWithQuote",
          .input_size = 1024,
          .arguments = {"--form", "asm", "fw.bin", "radio\".c"},
          .err = "Unable to write file radio\".c (its path cannot stand in "
                 "the assembler's .incbin: write it with '/' (or use --form "
                 "string))\n",
          .status = 1,
          .output = Output::kOld}),
    // The image file lands first: when it cannot, nothing has changed.
    Step({.name = "FormAsmImageFileFailsToLand",
          .input_size = 1024,
          .arguments = InForm("asm"),
          .err = "Unable to write file SecondaryMicroImage.c.bin "
                 "(Input/output error)\n",
          .status = 1,
          .output = Output::kOld,
          .needs = Needs::kStrace,
          .options = Traced(FailedRename(1)),
          .header = Output::kOld,
          .image_file = Output::kOld}),
    // The source lands last: when it cannot, the header and image file that
    // landed before it go again, rather than stand beside an older source.
    Step({.name = "FormAsmSourceFailsToLand",
          .input_size = 1024,
          .arguments = InForm("asm"),
          .err = "Unable to write file SecondaryMicroImage.c "
                 "(Input/output error)\n",
          .status = 1,
          .output = Output::kOld,
          .needs = Needs::kStrace,
          .options = Traced(FailedRename(3)),
          .header = Output::kRemoved,
          .image_file = Output::kRemoved}),
    AsmChecked("CheckAsm", "", [](std::string&) {}),
    AsmChecked("CheckAsmImageFileDiffers",
               AsmCheckFailed + "differs from what this run writes, from "
                                "byte 101\n",
               [](std::string& bytes) { bytes[100] = ~bytes[100]; }),
    // A CR LF stands for a line break in text, never in bytes.
    AsmChecked(
        "CheckAsmImageFileWithCrLf",
        AsmCheckFailed + "differs from what this run writes, from "
                         "byte 5\n",
        [](std::string& bytes) {
          bytes = bytes.substr(0, 4) + "\r" + bytes.substr(4, 1023 - 4);
        },
        ImageWithLineBreak)};

// The temporary files in the folder, as the build step names them.
std::vector<fs::path> TemporaryFiles(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".tmp") found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// What the form's source must hold of the padded image: the string form's
// declaration and pieces (and, past 64 KiB, its guard against MSVC), the
// asm form's length and digest in its statement; then the figures, as in
// the list form's text. (Compilers check the rest: check-toolchains.)
void ExpectForm(const std::string& text, const std::string& form,
                const std::string& padded, const std::string& list) {
  const std::string end = TextLineEnd();
  std::string held = std::to_string(padded.size());
  if (form == "string") {
    held = "[" + held + "] =";
    for (std::size_t at = 0; at < padded.size(); at += 512) {
      held += end + "    // block " + std::to_string(at / 512) + end +
              "    \"" + ExpectedStringPiece(padded.substr(at, 512)) + "\"";
    }
    EXPECT_EQ(text.find("_MSC_VER") != std::string::npos,
              padded.size() > 65535);
  } else {
    held = "/* " + held + " bytes, SHA-256 " + Sha256Text(padded) + " */";
  }
  EXPECT_NE(text.find(held), std::string::npos) << held.substr(0, 200);
  const std::string figures = list.substr(list.find("  };") + 4 + end.size());
  EXPECT_TRUE(text.ends_with(figures)) << figures;
}

class RunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunTest, PrintsExitsAndLeavesFilesAsExpected) {
  const RunCase& run = GetParam();
#ifdef _WIN32
  if (run.needs != Needs::kNothing) {
    GTEST_SKIP() << "needs a POSIX system: links, FIFOs, devices, permission "
                    "bits, file size limits, strace or paths as raw bytes";
  }
#endif
  if (run.needs == Needs::kNobody && !CanRunAsNobody()) {
    GTEST_SKIP() << "needs root and setpriv to run as an unprivileged user";
  }
  if (run.needs == Needs::kStrace && !CanTrace()) {
    GTEST_SKIP() << "needs strace and a natively built tool";
  }
  TempDir directory;
  const fs::path work = directory.work();
  const std::string image =
      run.content.empty() ? SampleBytes(run.input_size) : run.content;
  const fs::path input = work / run.input_name;
  fs::create_directories(input.parent_path());
  WriteBytes(input, image);
  const fs::path output = work / "SecondaryMicroImage.c";
  const fs::path header = work / "SecondaryMicroImage.h";
  const fs::path image_file = work / "SecondaryMicroImage.c.bin";
  const std::pair<fs::path, Output> outputs[] = {
      {output, run.output}, {header, run.header}, {image_file, run.image_file}};
  for (const auto& [path, state] : outputs) {
    if (state == Output::kOld || state == Output::kConverted ||
        state == Output::kRemoved) {
      WriteBytes(path, OldOutput + std::string(9000, 'x'));
    }
  }
  if (run.setup) run.setup(work);
  RunOptions options = run.options;
  options.as_nobody = run.needs == Needs::kNobody;
  for (std::string& word : options.strace) {
    if (word.starts_with(WorkFolder)) {
      word.replace(0, WorkFolder.size(), work.string());
    }
  }
  const std::vector<fs::path> temporary_files = TemporaryFiles(work);

  const RunResult result = RunTool(directory, run.arguments, options);

  EXPECT_EQ(result.err, run.err);
  EXPECT_EQ(result.status, run.status);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(FileHolds(input, image + std::string(run.pad, '\xff')));
  // Padded to whole blocks on disk or, by the build step, as it is read.
  const std::string padded =
      image + std::string((512 - image.size() % 512) % 512, '\xff');
  for (const auto& [path, state] : outputs) {
    switch (state) {
      case Output::kAbsent:
      case Output::kRemoved:
        EXPECT_FALSE(fs::exists(path)) << path;
        break;
      case Output::kOld:
        EXPECT_TRUE(FileHolds(path, OldOutput + std::string(9000, 'x')));
        break;
      case Output::kConverted:
        // The header's declarations are checked against the source by a
        // compiler (compile_test.cpp); here, that it declares this image.
        if (path == header) {
          const std::string name =
              run.image_name.empty() ? "SecondaryMicroImage" : run.image_name;
          EXPECT_NE(ReadBytes(path).find("extern const tUBYTE " + name + "[" +
                                         std::to_string(padded.size()) + "];"),
                    std::string::npos);
        } else if (path == image_file) {
          EXPECT_TRUE(FileHolds(path, padded));
        } else {
          // The named source includes its header.
          const std::string list =
              run.image_name.empty()
                  ? ExpectedSource(padded)
                  : ExpectedSource(padded, TextLineEnd(), run.image_name,
                                   "SecondaryMicroImage.h");
          if (run.form.empty()) {
            EXPECT_TRUE(FileHolds(path, list));
          } else {
            ExpectForm(ReadBytes(path), run.form, padded, list);
          }
        }
        break;
      case Output::kIsInput:
        EXPECT_TRUE(FileHolds(path, image));
        break;
      case Output::kUnchecked:
        break;
    }
  }
  // Whatever the outcome, no run leaves a temporary file behind.
  EXPECT_EQ(TemporaryFiles(work), temporary_files);
}

std::string RowName(const ::testing::TestParamInfo<RunCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Runs, RunTest, ::testing::ValuesIn(ConverterRuns),
                         RowName);
INSTANTIATE_TEST_SUITE_P(StepRuns, RunTest, ::testing::ValuesIn(StepRuns),
                         RowName);
INSTANTIATE_TEST_SUITE_P(UsageRuns, RunTest, ::testing::ValuesIn(UsageRuns),
                         RowName);
INSTANTIATE_TEST_SUITE_P(CheckRuns, RunTest, ::testing::ValuesIn(CheckRuns),
                         RowName);
INSTANTIATE_TEST_SUITE_P(FormRuns, RunTest, ::testing::ValuesIn(FormRuns),
                         RowName);

// Answers on standard output, whatever follows, and converts nothing.
TEST(StepOptionsTest, HelpAndVersionAnswerOnStandardOutput) {
  RunOptions options;
  options.image_step = true;
  for (const auto& [option, answer] :
       {std::pair<std::string, std::string>{"--help", StepUsage + "\n"},
        {"--version", "pelkaforge-image " + std::string(VersionLine)}}) {
    TempDir directory;
    RunResult result = RunTool(directory, {option, "fw.bin", "x"}, options);
    std::erase(result.out, '\r');  // Windows's text mode
    EXPECT_EQ(result.out.substr(0, answer.size()), answer) << option;
    EXPECT_EQ(result.err, "") << option;
    EXPECT_EQ(result.status, 0) << option;
    EXPECT_TRUE(fs::is_empty(directory.work())) << option;
  }
}

TEST(RunTwiceTest, SecondRunFindsWholeBlocksAndWritesTheSameFile) {
  TempDir directory;
  WriteBytes(directory.work() / "fw.bin", SampleBytes(1000));
  const RunResult first = RunTool(directory, {"fw.bin"});
  const std::string first_output =
      ReadBytes(directory.work() / "SecondaryMicroImage.c");
  const RunResult second = RunTool(directory, {"fw.bin"});

  EXPECT_EQ(first.err, Warning);
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(fs::file_size(directory.work() / "fw.bin"), 1024U);
  EXPECT_TRUE(
      FileHolds(directory.work() / "SecondaryMicroImage.c", first_output));
}

// Two runs started together on one image that needs padding, each in a
// folder of its own, as a parallel build starts them: whether the image ends
// padded once and both outputs are exact.
bool PairPadsOnce(const RunOptions& options) {
  const std::string image = SampleBytes(1000);
  const std::string padded = image + std::string(24, '\xff');
  const TempDir shared;
  const TempDir first;
  const TempDir second;
  const std::string path = (shared.work() / "fw.bin").string();
  WriteBytes(path, image);
  const StartedRun first_run = StartTool(first, {path}, options);
  const StartedRun second_run = StartTool(second, {path}, options);
  const RunResult results[] = {FinishTool(first_run), FinishTool(second_run)};
  bool right = FileHolds(path, padded);
  for (const RunResult& result : results) {
    // A run that measured the image after the other padded it has nothing
    // to warn about.
    right = right && result.status == 0 &&
            (result.err == Warning || result.err.empty());
  }
  const std::string expected = ExpectedSource(padded);
  for (const TempDir* run_directory : {&first, &second}) {
    right = right && FileHolds(run_directory->work() / "SecondaryMicroImage.c",
                               expected);
  }
  return right;
}

// Without the padding lock about half of such pairs both pad, leaving the
// image 24 bytes too long and both outputs wrong: so many pairs cannot all
// pass by chance.
TEST(ConcurrentRunsTest, PadTheirSharedImageOnce) {
  constexpr int Pairs = 100;
  int wrong_pairs = 0;
  for (int pair = 0; pair < Pairs; ++pair)
    wrong_pairs += PairPadsOnce({}) ? 0 : 1;
  EXPECT_EQ(wrong_pairs, 0) << "of " << Pairs << " pairs";
}

// With every size query and every write of both runs slowed by 200 ms, the
// runs overlap between measuring the image and padding it every time, not
// by chance: without the lock both pad, and should the padding reach the
// file only after the lock is released, the second measures too early.
TEST(ConcurrentRunsTest, PadOnceWhenEveryStepIsSlow) {
  if (!CanTrace()) GTEST_SKIP() << "needs strace and a natively built tool";
  EXPECT_TRUE(PairPadsOnce(Traced({"-e", "trace=fstat,newfstatat,write", "-e",
                                   "inject=fstat,newfstatat:delay_exit=200000",
                                   "-e", "inject=write:delay_enter=200000"})));
}

// The LD_PRELOAD library that makes a chosen fread fail, built with glibc
// only.
#ifdef PELKAFORGE_FAIL_FREAD_SHIM
const char* const FailFreadShim = PELKAFORGE_FAIL_FREAD_SHIM;
#else
const char* const FailFreadShim = nullptr;
#endif

struct ReadFailure {
  int blocks_read;  // before the read that fails
  std::vector<int> closed_streams;
  std::string err;
};

void PrintTo(const ReadFailure& failure, std::ostream* out) {
  *out << failure.blocks_read << " blocks read, "
       << failure.closed_streams.size() << " streams closed";
}

// A read that fails part way: the message names no file, and the output
// keeps the banner, the head and every block read before the failure. Run
// without standard input and error, the image and the output would take
// their descriptors, and the message would land in the output, were they
// not reopened first.
class ReadFailureTest : public ::testing::TestWithParam<ReadFailure> {};

TEST_P(ReadFailureTest, KeepsEveryBlockReadBeforeTheFailure) {
  if (FailFreadShim == nullptr) {
    GTEST_SKIP() << "needs an LD_PRELOAD shim over glibc to fail a read";
  }
  const int blocks_read = GetParam().blocks_read;
  TempDir directory;
  const std::string image = SampleBytes(200 * 512);
  WriteBytes(directory.work() / "fw.bin", image);
  const RunOptions options{
      .as_nobody = false,
      .closed_streams = GetParam().closed_streams,
      .file_size_limit = 0,
      .environment = {std::string("LD_PRELOAD=") + FailFreadShim,
                      // The first read looks at the start of the image.
                      "PELKAFORGE_FAIL_FREAD=" +
                          std::to_string(blocks_read + 2),
                      "ASAN_OPTIONS=verify_asan_link_order=0"},
      .image_step = false,
      .strace = {}};

  const RunResult result = RunTool(directory, {"fw.bin"}, options);

  EXPECT_EQ(result.err, GetParam().err);
  EXPECT_EQ(result.status, 1);
  const std::string complete = ExpectedSource(
      image.substr(0, static_cast<std::size_t>(blocks_read) * 512));
  EXPECT_TRUE(FileHolds(directory.work() / "SecondaryMicroImage.c",
                        complete.substr(0, complete.find("  };"))));
  EXPECT_TRUE(FileHolds(directory.work() / "fw.bin", image));
}

const std::string ReadError = "Unable to read file (Input/output error)\n";

INSTANTIATE_TEST_SUITE_P(BlocksRead, ReadFailureTest,
                         ::testing::Values(ReadFailure{0, {}, ReadError},
                                           ReadFailure{1, {}, ReadError},
                                           ReadFailure{50, {}, ReadError},
                                           ReadFailure{199, {}, ReadError},
                                           ReadFailure{50, {0, 2}, ""},
                                           ReadFailure{50, {0, 1, 2}, ""}));

}  // namespace
}  // namespace pelkaforge::testing
