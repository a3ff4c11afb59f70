/*
 * Checks a name given for an image against C's identifier rules, keywords, library names and
 * reserved spellings, and builds the identifiers the generated files define, from that name or
 * from Pelkaforge's defaults. NameRefusal returns the first reason it finds, and NamesFor expects
 * a name it has taken. AttributesRefusal reports, in a short buffer, what in attribute text could
 * end a declaration. Each identifier is formatted into a fixed array.
 */
#include "emitter/ImageNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "emitter/ReservedNames.h"

namespace pelkaforge {

namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The front check keeps a digit from leading: "9x" is refused, "x9" taken.
bool IsIdentifier(std::string_view name) {
  return !name.empty() && IsLetter(name.front()) &&
         std::ranges::all_of(name, [](char c) {
           return IsLetter(c) || (c >= '0' && c <= '9');
         });
}

}  // namespace

const char* NameRefusal(std::string_view name) {
  if (!IsIdentifier(name)) return "not a C identifier";
  if (IsKeyword(name)) return "a keyword of C or C++";
  if (IsLibraryName(name)) return "reserved by C's standard library";
  // The files use the one and define the other's name as an array.
  if (name == "tUBYTE") return "the name of the type the files use";
  if (name == "main") return "the name of a program's entry point";
  if (name.front() == '_') return "reserved: it begins with an underscore";
  if (name.find("__") != std::string_view::npos) {
    return "reserved: it holds two underscores together";
  }
  // "radio_" would give "radio__blocks", which holds two underscores together.
  if (name.back() == '_') {
    return "reserved: it ends with an underscore, and its _blocks and "
           "_version would hold two together";
  }
  // The headers' guards are PELKAFORGE_<name>_H: such a name would be
  // another image's guard.
  if (name.starts_with("PELKAFORGE_")) {
    return "reserved: the generated headers' guards begin with PELKAFORGE_";
  }
  static_assert(MaxNameLength == 23, "the message states the length");
  // At 23 characters, "_version" makes 31, and Identifier holds 23 + 9 = 32 bytes, so Joined never
  // cuts short an accepted name.
  if (name.size() > MaxNameLength) return "longer than 23 characters";
  return nullptr;
}

namespace {

// snprintf cuts a longer result at the array's size and always ends it with a null.
Identifier Joined(const char* name, const char* suffix) {
  Identifier joined{};
  std::snprintf(joined.data(), joined.size(), "%s%s", name, suffix);
  return joined;
}

}  // namespace

ImageNames DefaultNames() {
  const char* name = "SecondaryMicroImage";
  // The count and version keep Pelkaforge's own spellings, not the name and a suffix.
  return {Joined(name, ""),
          Joined("NumSecondaryMicroImageBlocks", ""),
          Joined("SecondaryMircoVersion", ""),
          Joined(name, "_address"),
          Joined(name, "_crc32"),
          Joined(name, "_sha256"),
          "tUBYTE",
          "tUBYTE",
          false};
}

ImageNames NamesFor(const char* name) {
  return {Joined(name, ""),
          Joined(name, "_blocks"),
          Joined(name, "_version"),
          Joined(name, "_address"),
          Joined(name, "_crc32"),
          Joined(name, "_sha256"),
          "const unsigned long",
          "const tUBYTE",
          true};
}

bool AttributesRefusal(std::string_view attributes, AttributesText& what) {
  what[0] = '\0';
  // The first kind found wins: "a;//" reports a comment, since comments are looked for before the
  // characters.
  if (attributes.find_first_of("\r\n") != std::string_view::npos) {
    std::snprintf(what.data(), what.size(), "a line break");
  } else if (attributes.find("/*") != std::string_view::npos ||
             attributes.find("//") != std::string_view::npos) {
    std::snprintf(what.data(), what.size(), "a comment");
  } else if (const std::size_t at = attributes.find_first_of(";{}=#");
             at != std::string_view::npos) {
    std::snprintf(what.data(), what.size(), "'%c'", attributes[at]);
  } else {
    // The other spellings of '{', '}' and '#': digraphs, and trigraphs,
    // which all begin with "??".
    for (const char* spelling : {"<%", "%>", "%:", "??"}) {
      if (attributes.find(spelling) != std::string_view::npos) {
        std::snprintf(what.data(), what.size(), "'%s'", spelling);
        break;
      }
    }
  }
  // what is cleared first, so an empty one means nothing was found.
  return what[0] != '\0';
}

}  // namespace pelkaforge
