/*
 * Tells whether a name is a C or C++ keyword or an identifier that the standard C headers declare
 * or define, by matching it against fixed tables and a few name patterns. IsKeyword checks only
 * the keyword table. IsLibraryName tries the plain library names, the math functions, and then the
 * families too large to list (the PRI and SCN macros, the INT and UINT limits and constant macros,
 * and the stdc_ bit functions); last, it drops one trailing f or l and looks the rest up among the
 * math functions. All tables are constexpr and searched linearly, so the functions hold no state
 * and may be called in any order.
 */
#include "emitter/ReservedNames.h"

#include <algorithm>
#include <iterator>

namespace pelkaforge {

namespace {

// Keywords that begin with an underscore are refused as reserved anyway.
// clang-format off
constexpr std::string_view Keywords[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor",
    "bool", "break", "case", "catch", "char", "char8_t", "char16_t", "char32_t",
    "class", "co_await", "co_return", "co_yield", "compl", "concept", "const",
    "const_cast", "consteval", "constexpr", "constinit", "continue", "decltype",
    "default", "delete", "do", "double", "dynamic_cast", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept",
    "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private",
    "protected", "public", "register", "reinterpret_cast", "requires",
    "restrict", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this",
    "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "typeof", "typeof_unqual", "union", "unsigned", "using", "virtual", "void",
    "volatile", "wchar_t", "while", "xor", "xor_eq"
};

// The library's mathematical functions, which also come with an f and an l
// after their names (<math.h>, <complex.h>, <tgmath.h>).
constexpr std::string_view MathFunctions[] = {
    "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "cabs",
    "cacos", "cacosh", "carg", "casin", "casinh", "catan", "catanh", "cbrt",
    "ccos", "ccosh", "ceil", "cexp", "cimag", "clog", "conj", "copysign",
    "cos", "cosh", "cpow", "cproj", "creal", "csin", "csinh", "csqrt", "ctan",
    "ctanh", "erf", "erfc", "exp", "exp2", "expm1", "fabs", "fdim", "floor",
    "fma", "fmax", "fmin", "fmod", "frexp", "hypot", "ilogb", "ldexp",
    "lgamma", "llrint", "llround", "log", "log10", "log1p", "log2", "logb",
    "lrint", "lround", "modf", "nan", "nearbyint", "nextafter", "nexttoward",
    "pow", "remainder", "remquo", "rint", "round", "scalbln", "scalbn", "sin",
    "sinh", "sqrt", "tan", "tanh", "tgamma", "trunc",
    // C23's
    "acospi", "asinpi", "atan2pi", "atanpi", "canonicalize", "compoundn",
    "cospi", "dadd", "ddiv", "dfma", "dmul", "dsqrt", "dsub", "exp10",
    "exp10m1", "exp2m1", "fadd", "fdiv", "ffma", "fmaximum", "fmaximum_mag",
    "fmaximum_mag_num", "fmaximum_num", "fminimum", "fminimum_mag",
    "fminimum_mag_num", "fminimum_num", "fmul", "fromfp", "fromfpx", "fsqrt",
    "fsub", "getpayload", "llogb", "log10p1", "log2p1", "logp1", "nextdown",
    "nextup", "pown", "powr", "rootn", "roundeven", "rsqrt", "setpayload",
    "setpayloadsig", "sinpi", "tanpi", "totalorder", "totalordermag",
    "ufromfp", "ufromfpx"
};

// <stdbit.h>'s functions, each also with _uc, _us, _ui, _ul and _ull, after
// stdc_.
constexpr std::string_view BitFunctions[] = {
    "leading_zeros", "leading_ones", "trailing_zeros", "trailing_ones",
    "first_leading_zero", "first_leading_one", "first_trailing_zero",
    "first_trailing_one", "count_zeros", "count_ones", "has_single_bit",
    "bit_width", "bit_floor", "bit_ceil"
};

// Every other identifier of the standard headers, by header.
constexpr std::string_view LibraryNames[] = {
    // <assert.h> <stdalign.h> <stdbool.h> <stdnoreturn.h> <iso646.h>
    "assert", "noreturn",
    // <ctype.h> <wctype.h>
    "isalnum", "isalpha", "isblank", "iscntrl", "isdigit", "isgraph",
    "islower", "isprint", "ispunct", "isspace", "isupper", "isxdigit",
    "tolower", "toupper", "iswalnum", "iswalpha", "iswblank", "iswcntrl",
    "iswctype", "iswdigit", "iswgraph", "iswlower", "iswprint", "iswpunct",
    "iswspace", "iswupper", "iswxdigit", "towctrans", "towlower", "towupper",
    "wctrans", "wctrans_t", "wctype", "wctype_t", "wint_t", "WEOF",
    // <errno.h>
    "errno", "EDOM", "EILSEQ", "ERANGE",
    // <fenv.h>
    "fenv_t", "fexcept_t", "feclearexcept", "fegetexceptflag",
    "feraiseexcept", "fesetexceptflag", "fetestexcept", "fegetround",
    "fesetround", "fegetenv", "feholdexcept", "fesetenv", "feupdateenv",
    "FE_DIVBYZERO", "FE_INEXACT", "FE_INVALID", "FE_OVERFLOW", "FE_UNDERFLOW",
    "FE_ALL_EXCEPT", "FE_DOWNWARD", "FE_TONEAREST", "FE_TOWARDZERO",
    "FE_UPWARD", "FE_DFL_ENV",
    // <float.h>
    "FLT_RADIX", "FLT_ROUNDS", "FLT_EVAL_METHOD", "DECIMAL_DIG", "FLT_DIG",
    "DBL_DIG", "LDBL_DIG", "FLT_EPSILON", "DBL_EPSILON", "LDBL_EPSILON",
    "FLT_MANT_DIG", "DBL_MANT_DIG", "LDBL_MANT_DIG", "FLT_MAX", "DBL_MAX",
    "LDBL_MAX", "FLT_MIN", "DBL_MIN", "LDBL_MIN", "FLT_MAX_EXP",
    "DBL_MAX_EXP", "LDBL_MAX_EXP", "FLT_MIN_EXP", "DBL_MIN_EXP",
    "LDBL_MIN_EXP", "FLT_MAX_10_EXP", "DBL_MAX_10_EXP", "LDBL_MAX_10_EXP",
    "FLT_MIN_10_EXP", "DBL_MIN_10_EXP", "LDBL_MIN_10_EXP", "FLT_TRUE_MIN",
    "DBL_TRUE_MIN", "LDBL_TRUE_MIN", "FLT_DECIMAL_DIG", "DBL_DECIMAL_DIG",
    "LDBL_DECIMAL_DIG", "FLT_HAS_SUBNORM", "DBL_HAS_SUBNORM",
    "LDBL_HAS_SUBNORM", "FLT_SNAN", "DBL_SNAN", "LDBL_SNAN", "FLT_NORM_MAX",
    "DBL_NORM_MAX", "LDBL_NORM_MAX", "FLT_IS_IEC_60559", "DBL_IS_IEC_60559",
    "LDBL_IS_IEC_60559", "DEC_EVAL_METHOD",
    // <inttypes.h> <stdint.h>
    "imaxabs", "imaxdiv", "imaxdiv_t", "strtoimax", "strtoumax", "wcstoimax",
    "wcstoumax", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t",
    "uint16_t", "uint32_t", "uint64_t", "int_least8_t", "int_least16_t",
    "int_least32_t", "int_least64_t", "uint_least8_t", "uint_least16_t",
    "uint_least32_t", "uint_least64_t", "int_fast8_t", "int_fast16_t",
    "int_fast32_t", "int_fast64_t", "uint_fast8_t", "uint_fast16_t",
    "uint_fast32_t", "uint_fast64_t", "intptr_t", "uintptr_t", "intmax_t",
    "uintmax_t", "INTMAX_MAX", "INTMAX_MIN", "UINTMAX_MAX", "INTPTR_MAX",
    "INTPTR_MIN", "UINTPTR_MAX", "PTRDIFF_MAX", "PTRDIFF_MIN", "SIZE_MAX",
    "SIG_ATOMIC_MAX", "SIG_ATOMIC_MIN", "WCHAR_MAX", "WCHAR_MIN", "WINT_MAX",
    "WINT_MIN", "INT8_MAX", "INT16_MAX", "INT32_MAX", "INT64_MAX",
    "INT8_MIN", "INT16_MIN", "INT32_MIN", "INT64_MIN", "UINT8_MAX",
    "UINT16_MAX", "UINT32_MAX", "UINT64_MAX", "INT8_C", "INT16_C", "INT32_C",
    "INT64_C", "UINT8_C", "UINT16_C", "UINT32_C", "UINT64_C", "INTMAX_C",
    "UINTMAX_C",
    // <limits.h>
    "CHAR_BIT", "CHAR_MAX", "CHAR_MIN", "SCHAR_MAX", "SCHAR_MIN", "UCHAR_MAX",
    "SHRT_MAX", "SHRT_MIN", "USHRT_MAX", "INT_MAX", "INT_MIN", "UINT_MAX",
    "LONG_MAX", "LONG_MIN", "ULONG_MAX", "LLONG_MAX", "LLONG_MIN",
    "ULLONG_MAX", "MB_LEN_MAX", "BOOL_WIDTH", "CHAR_WIDTH", "SCHAR_WIDTH",
    "UCHAR_WIDTH", "SHRT_WIDTH", "INT_WIDTH", "UINT_WIDTH", "USHRT_WIDTH",
    "LONG_WIDTH", "ULONG_WIDTH", "LLONG_WIDTH", "ULLONG_WIDTH",
    "BITINT_MAXWIDTH", "PTRDIFF_WIDTH", "SIZE_WIDTH", "WCHAR_WIDTH",
    "WINT_WIDTH", "SIG_ATOMIC_WIDTH",
    // <locale.h>
    "setlocale", "localeconv", "lconv", "LC_ALL", "LC_COLLATE", "LC_CTYPE",
    "LC_MONETARY", "LC_NUMERIC", "LC_TIME",
    // <math.h> besides the functions above
    "fpclassify", "isfinite", "isinf", "isnan", "isnormal", "signbit",
    "isgreater", "isgreaterequal", "isless", "islessequal", "islessgreater",
    "isunordered", "float_t", "double_t", "HUGE_VAL", "HUGE_VALF",
    "HUGE_VALL", "INFINITY", "NAN", "FP_INFINITE", "FP_NAN", "FP_NORMAL",
    "FP_SUBNORMAL", "FP_ZERO", "FP_FAST_FMA", "FP_FAST_FMAF", "FP_FAST_FMAL",
    "FP_ILOGB0", "FP_ILOGBNAN", "MATH_ERRNO", "MATH_ERREXCEPT",
    "math_errhandling", "complex", "imaginary", "I", "CMPLX", "CMPLXF",
    "CMPLXL", "iszero", "issignaling", "iscanonical", "issubnormal",
    "iseqsig", "FP_INT_UPWARD", "FP_INT_DOWNWARD", "FP_INT_TOWARDZERO",
    "FP_INT_TONEARESTFROMZERO", "FP_INT_TONEAREST",
    // <setjmp.h> <signal.h>
    "setjmp", "longjmp", "jmp_buf", "signal", "raise", "sig_atomic_t",
    "SIG_DFL", "SIG_ERR", "SIG_IGN", "SIGABRT", "SIGFPE", "SIGILL", "SIGINT",
    "SIGSEGV", "SIGTERM",
    // <stdarg.h> <stddef.h>
    "va_list", "va_start", "va_arg", "va_end", "va_copy", "ptrdiff_t",
    "size_t", "max_align_t", "nullptr_t", "NULL", "offsetof", "unreachable",
    // <stdckdint.h>
    "ckd_add", "ckd_sub", "ckd_mul",
    // <stdatomic.h>
    "atomic_flag", "atomic_bool", "atomic_char", "atomic_int", "atomic_long",
    "atomic_uint", "atomic_ulong", "atomic_size_t", "atomic_intptr_t",
    "atomic_uintptr_t", "memory_order", "memory_order_relaxed",
    "memory_order_consume", "memory_order_acquire", "memory_order_release",
    "memory_order_acq_rel", "memory_order_seq_cst", "atomic_init",
    "atomic_load", "atomic_store", "atomic_exchange", "atomic_fetch_add",
    "atomic_fetch_sub", "atomic_fetch_or", "atomic_fetch_and",
    "atomic_fetch_xor", "atomic_thread_fence", "atomic_signal_fence",
    "atomic_is_lock_free", "kill_dependency", "ATOMIC_VAR_INIT",
    "ATOMIC_FLAG_INIT", "ATOMIC_BOOL_LOCK_FREE", "ATOMIC_CHAR_LOCK_FREE",
    "ATOMIC_CHAR8_T_LOCK_FREE", "ATOMIC_CHAR16_T_LOCK_FREE",
    "ATOMIC_CHAR32_T_LOCK_FREE", "ATOMIC_WCHAR_T_LOCK_FREE",
    "ATOMIC_SHORT_LOCK_FREE", "ATOMIC_INT_LOCK_FREE", "ATOMIC_LONG_LOCK_FREE",
    "ATOMIC_LLONG_LOCK_FREE", "ATOMIC_POINTER_LOCK_FREE",
    // <stdio.h>
    "FILE", "fpos_t", "EOF", "BUFSIZ", "FILENAME_MAX", "FOPEN_MAX",
    "L_tmpnam", "TMP_MAX", "SEEK_CUR", "SEEK_END", "SEEK_SET", "stdin",
    "stdout", "stderr", "remove", "rename", "tmpfile", "tmpnam", "fclose",
    "fflush", "fopen", "freopen", "setbuf", "setvbuf", "fprintf", "fscanf",
    "printf", "scanf", "snprintf", "sprintf", "sscanf", "vfprintf",
    "vfscanf", "vprintf", "vscanf", "vsnprintf", "vsprintf", "vsscanf",
    "fgetc", "fgets", "fputc", "fputs", "getc", "getchar", "gets", "putc",
    "putchar", "puts", "ungetc", "fread", "fwrite", "fgetpos", "fseek",
    "fsetpos", "ftell", "rewind", "clearerr", "feof", "ferror", "perror",
    // <stdlib.h>
    "div_t", "ldiv_t", "lldiv_t", "EXIT_FAILURE", "EXIT_SUCCESS", "RAND_MAX",
    "MB_CUR_MAX", "atof", "atoi", "atol", "atoll", "strtod", "strtof",
    "strtold", "strtol", "strtoll", "strtoul", "strtoull", "rand", "srand",
    "aligned_alloc", "calloc", "free", "free_sized", "malloc", "realloc",
    "abort", "atexit", "at_quick_exit", "exit", "_Exit", "getenv",
    "quick_exit", "system", "bsearch", "qsort", "abs", "labs", "llabs", "div",
    "ldiv", "lldiv", "mblen", "mbtowc", "wctomb", "mbstowcs", "wcstombs",
    "memalignment", "strfromd", "strfromf", "strfroml",
    // <string.h>
    "memcpy", "memccpy", "memmove", "memset", "memset_explicit", "strcpy",
    "strncpy", "strdup", "strndup", "strcat", "strncat", "memcmp", "strcmp",
    "strcoll", "strncmp", "strxfrm", "memchr", "strchr", "strcspn",
    "strpbrk", "strrchr", "strspn", "strstr", "strtok", "strerror",
    "strlen",
    // <threads.h>
    "call_once", "cnd_broadcast", "cnd_destroy", "cnd_init", "cnd_signal",
    "cnd_timedwait", "cnd_wait", "cnd_t", "mtx_destroy", "mtx_init",
    "mtx_lock", "mtx_timedlock", "mtx_trylock", "mtx_unlock", "mtx_t",
    "mtx_plain", "mtx_recursive", "mtx_timed", "once_flag", "ONCE_FLAG_INIT",
    "thrd_create", "thrd_current", "thrd_detach", "thrd_equal", "thrd_exit",
    "thrd_join", "thrd_sleep", "thrd_yield", "thrd_t", "thrd_start_t",
    "thrd_success", "thrd_busy", "thrd_error", "thrd_nomem",
    "thrd_timedout", "tss_create", "tss_delete", "tss_get", "tss_set",
    "tss_t", "tss_dtor_t", "TSS_DTOR_ITERATIONS",
    // <time.h>
    "clock", "difftime", "mktime", "time", "timespec_get", "timespec_getres",
    "timegm", "asctime", "ctime", "gmtime", "gmtime_r", "localtime",
    "localtime_r", "strftime", "clock_t", "time_t", "tm", "timespec",
    "CLOCKS_PER_SEC", "TIME_UTC",
    // <uchar.h> <wchar.h>
    "mbrtoc8", "c8rtomb", "mbrtoc16", "c16rtomb", "mbrtoc32", "c32rtomb",
    "mbstate_t", "fwprintf", "fwscanf", "swprintf", "swscanf", "vfwprintf",
    "vfwscanf", "vswprintf", "vswscanf", "vwprintf", "vwscanf", "wprintf",
    "wscanf", "fgetwc", "fgetws", "fputwc", "fputws", "fwide", "getwc",
    "getwchar", "putwc", "putwchar", "ungetwc", "wcstod", "wcstof",
    "wcstold", "wcstol", "wcstoll", "wcstoul", "wcstoull", "wcscpy",
    "wcsncpy", "wmemcpy", "wmemmove", "wcscat", "wcsncat", "wcscmp",
    "wcscoll", "wcsncmp", "wcsxfrm", "wmemcmp", "wcschr", "wcscspn",
    "wcspbrk", "wcsrchr", "wcsspn", "wcsstr", "wcstok", "wmemchr", "wcslen",
    "wmemset", "wcsftime", "btowc", "wctob", "mbsinit", "mbrlen", "mbrtowc",
    "wcrtomb", "mbsrtowcs", "wcsrtombs"
};
// clang-format on

bool Listed(const std::string_view* begin, const std::string_view* end,
            std::string_view name) {
  // A linear, case-sensitive search of the half-open range [begin, end), comparing by content; the
  // tables are small enough that sorting or hashing them would not pay.
  return std::find(begin, end, name) != end;
}

// Takes from the front of rest a width as <stdint.h>'s names give it: 8,
// 16, 32, 64, MAX or PTR, or unless exact_only _LEAST or _FAST and a number.
// Returns it ("LEAST" for either of those), or nothing.
std::string_view TakeWidth(std::string_view& rest, bool exact_only) {
  // Only the wider INT and UINT names may carry _LEAST or _FAST; the PRI and SCN forms spell LEAST
  // and FAST without the underscore and strip them themselves, so they pass exact_only.
  const bool least_or_fast =
      !exact_only && (rest.starts_with("_LEAST") || rest.starts_with("_FAST"));
  // The second character is 'L' for "_LEAST", 6 characters, and 'F' for "_FAST", 5, so exactly the
  // matched prefix goes; starts_with has already shown rest to be long enough to index.
  if (least_or_fast) rest.remove_prefix(rest[1] == 'L' ? 6 : 5);
  // No width in this list is a prefix of another, so the first match is the only one and the order
  // affects nothing but the break below.
  for (const std::string_view width : {"8", "16", "32", "64", "MAX", "PTR"}) {
    // After _LEAST or _FAST only the numeric widths are allowed; MAX is followed only by PTR, so
    // stopping here rules out both ("INT_LEASTMAX" yields nothing).
    if (least_or_fast && width == "MAX") break;
    if (rest.starts_with(width)) {
      rest.remove_prefix(width.size());
      // Both least and fast widths return "LEAST", so that the caller can treat them alike:
      // "INT_FAST16_MAX" has rest "_FAST16_MAX" after INT, loses "_FAST", matches "16", leaves
      // rest "_MAX", and returns "LEAST".
      return least_or_fast ? "LEAST" : width;
    }
  }
  // rest may already have lost a _LEAST or _FAST prefix by now; the caller gives up on an empty
  // width, so that partial consumption is never looked at.
  return {};
}

// The families of macros and functions the headers define, too many to
// list: <inttypes.h>'s PRId8 to SCNxPTR, <stdint.h>'s INT8_MAX to
// UINT_FAST64_WIDTH, <stdbit.h>'s stdc_ functions with their _uc to _ull
// forms. C also reserves wider patterns for future use (E and an upper
// case letter, INT and _MAX, is and a lower case letter, ...), which take in
// names such as EEPROM, INTERRUPT_MAX and isr_table that builds use: only
// what a header declares or defines is refused.
bool IsLibraryFamily(std::string_view name) {
  // rest is eaten from the front as each part of the pattern matches, while name itself stays
  // whole.
  std::string_view rest = name;
  if (rest.starts_with("PRI") || rest.starts_with("SCN")) {
    const bool print = rest.starts_with("PRI");
    rest.remove_prefix(3);
    // The printf macros take X and B as conversions, while the scanf ones take neither, so
    // "SCNX32" is not a library name but "PRIX32" is.
    const std::string_view conversions = print ? "diouxXbB" : "diouxb";
    // A bare "PRI" or "SCN", or one followed by a letter that is no conversion, belongs to no
    // family.
    if (rest.empty() ||
        conversions.find(rest.front()) == std::string_view::npos) {
      return false;
    }
    rest.remove_prefix(1);
    // "PRIdLEAST8" has rest "LEAST8" here: "LEAST" is 5 characters and "FAST" is 4, and what
    // follows must be one of the four numeric widths with nothing after it.
    if (rest.starts_with("LEAST") || rest.starts_with("FAST")) {
      rest.remove_prefix(rest.front() == 'L' ? 5 : 4);
      return rest == "8" || rest == "16" || rest == "32" || rest == "64";
    }
    // The exact forms also take MAX and PTR ("PRIdMAX", "SCNxPTR"), and nothing may follow the
    // width, so "PRId32x" is refused.
    const std::string_view width = TakeWidth(rest, true);
    return !width.empty() && rest.empty();
  }
  // "UINT" does not begin with "INT", so the two tests never both hold, and the first letter tells
  // which one matched.
  if (rest.starts_with("UINT") || rest.starts_with("INT")) {
    const bool is_unsigned = rest.front() == 'U';
    rest.remove_prefix(is_unsigned ? 4 : 3);
    // Here _LEAST and _FAST are allowed. "INTMAX_MAX" leaves "MAX_MAX", which gives the width MAX
    // and rest "_MAX". "INTERRUPT_MAX" leaves "ERRUPT_MAX", which has no width, so it is not
    // refused. INT_MAX itself fails here and is caught by the LibraryNames table instead.
    const std::string_view width = TakeWidth(rest, false);
    if (width.empty()) return false;
    // _MAX and _WIDTH suit every width, _MIN only the signed ones (so "UINT8_MIN" passes), and _C
    // only the exact numeric widths and MAX: "INT8_C" and "UINTMAX_C" are refused, "INT_LEAST8_C"
    // and "INTPTR_C" are not.
    return rest == "_MAX" || rest == "_WIDTH" ||
           (!is_unsigned && rest == "_MIN") ||
           (rest == "_C" && width != "LEAST" && width != "PTR");
  }
  // "stdc_count_ones_ull" becomes "count_ones_ull" here.
  if (rest.starts_with("stdc_")) {
    rest.remove_prefix(5);
    // At most one type suffix is removed. "_ul" cannot wrongly match a name ending in "_ull",
    // whose last three characters are "ull", and a name with no suffix is kept as is, so the
    // generic "stdc_bit_width" is matched as well.
    for (const std::string_view type : {"_uc", "_us", "_ui", "_ul", "_ull"}) {
      if (rest.ends_with(type)) {
        rest.remove_suffix(type.size());
        break;
      }
    }
    // What remains must be exactly one of the bit function names, so an unknown stem such as
    // "stdc_foo_ui" is not refused.
    return Listed(std::begin(BitFunctions), std::end(BitFunctions), rest);
  }
  // A name with none of the family prefixes is judged by the tables alone.
  return false;
}

}  // namespace

// An exact, case-sensitive match, so "Auto" or "AUTO" is not a keyword; names that begin with an
// underscore are left for the caller to refuse as reserved.
bool IsKeyword(std::string_view name) {
  return Listed(std::begin(Keywords), std::end(Keywords), name);
}

bool IsLibraryName(std::string_view name) {
  // The lists and the patterns come first; a name they match needs no suffix test, and this also
  // catches names that end in f or l themselves, such as "ceil" or "modf".
  if (Listed(std::begin(LibraryNames), std::end(LibraryNames), name) ||
      Listed(std::begin(MathFunctions), std::end(MathFunctions), name) ||
      IsLibraryFamily(name)) {
    return true;
  }
  // A one-character name has no stem left once a suffix is dropped, and only f and l mark the
  // float and long double forms.
  if (name.size() < 2 || (name.back() != 'f' && name.back() != 'l')) {
    return false;
  }
  // "sinf" and "sinl" both become "sin", and "cbrtl" becomes "cbrt". Only one letter goes, so
  // "sinff" becomes "sinf", which is not in the table.
  name.remove_suffix(1);
  // Only the math functions have these suffixed forms, so "strlenl" is not a library name even
  // though "strlen" is.
  return Listed(std::begin(MathFunctions), std::end(MathFunctions), name);
}

}  // namespace pelkaforge
