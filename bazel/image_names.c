/* Compiled into each pelkaforge_cc_library with PELKAFORGE_IMAGE_NAME set
   to its image's name: a symbol for that name and for each the image's
   files derive from it (NAME_blocks, NAME_version, NAME_address,
   NAME_crc32, NAME_sha256). Two images of one name in a program, or one
   named like another's derived name, then stop its link on "multiple
   definition of `pelkaforge_one_image_per_name_...'", even where the two
   would share no symbol of their own (NAME_address and NAME_crc32 are
   macros). */

#define PELKAFORGE_JOIN(first, second) first##second
#define PELKAFORGE_JOINED(first, second) PELKAFORGE_JOIN(first, second)
#define PELKAFORGE_DEFINE(symbol) \
  extern const char symbol;       \
  const char symbol = 0;
#define PELKAFORGE_CLAIM(name) \
  PELKAFORGE_DEFINE(PELKAFORGE_JOINED(pelkaforge_one_image_per_name_, name))

PELKAFORGE_CLAIM(PELKAFORGE_IMAGE_NAME)
PELKAFORGE_CLAIM(PELKAFORGE_JOINED(PELKAFORGE_IMAGE_NAME, _blocks))
PELKAFORGE_CLAIM(PELKAFORGE_JOINED(PELKAFORGE_IMAGE_NAME, _version))
PELKAFORGE_CLAIM(PELKAFORGE_JOINED(PELKAFORGE_IMAGE_NAME, _address))
PELKAFORGE_CLAIM(PELKAFORGE_JOINED(PELKAFORGE_IMAGE_NAME, _crc32))
PELKAFORGE_CLAIM(PELKAFORGE_JOINED(PELKAFORGE_IMAGE_NAME, _sha256))
