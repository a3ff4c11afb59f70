#ifndef PELKAFORGE_EMITTER_RESERVEDNAMES_H_
#define PELKAFORGE_EMITTER_RESERVEDNAMES_H_

#include <string_view>

namespace pelkaforge {

// Whether name is a keyword of C (to C23) or of C++ (to C++23), alternative
// operator spellings included: it cannot be declared in either.
bool IsKeyword(std::string_view name);

// Whether C's standard library (to C23) reserves name: a macro, type,
// object or function of its headers, such as NULL, EOF, stdin, size_t or
// memcpy, or one of the float and long double forms of its mathematical
// functions (sqrtf, sqrtl). Declared as an image's array, it fails to
// compile wherever the header that defines it is included first.
bool IsLibraryName(std::string_view name);

}  // namespace pelkaforge

#endif  // PELKAFORGE_EMITTER_RESERVEDNAMES_H_
