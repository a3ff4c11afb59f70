#ifndef PELKAFORGE_IMAGE_TITXTREADER_H_
#define PELKAFORGE_IMAGE_TITXTREADER_H_

#include <string_view>

#include "image/AddressImage.h"
#include "platform/Failure.h"

namespace pelkaforge {

// Whether line is a TI-TXT address line: '@' and one to eight hex digits,
// then blanks at most.
bool IsTiTxtAddress(std::string_view line);

// Reads the TI-TXT file (MSP430's usual format) by address: "@ADDR" lines,
// lines of hex byte pairs separated by blanks, which run on from the
// address before them (past 0xFFFF too), and "q" at the end, after which
// only blanks may follow. Refuses, naming the line, data before any
// address, a byte of other than two digits, and the same address twice.
Failure ReadTiTxt(const ImageFile& file, const AddressWindow& window,
                  AddressImage& image);

}  // namespace pelkaforge

#endif  // PELKAFORGE_IMAGE_TITXTREADER_H_
