/* Compiled into each pelkaforge_cc_library with PELKAFORGE_IMAGE_NAME set
   to its image's name, PELKAFORGE_IMAGE_BLOCKS and PELKAFORGE_IMAGE_VERSION
   to its count's and version's (NAME_blocks and NAME_version, or
   Pelkaforge's own for an image given no name): a symbol for each name the
   image's files use (those, NAME_address, NAME_crc32, NAME_sha256). Two
   images of one name in a program, or one named like another's derived
   name, then stop its link on "multiple definition of
   `pelkaforge_one_image_per_name_...'", even where the two would share no
   symbol of their own (NAME_address and NAME_crc32 are macros). */

#define PELKAFORGE_JOIN(first, second) first##second
#define PELKAFORGE_JOINED(first, second) PELKAFORGE_JOIN(first, second)
#define PELKAFORGE_DEFINE(symbol) \
  extern const char symbol;       \
  const char symbol = 0;
#define PELKAFORGE_CLAIM(name) \
  PELKAFORGE_DEFINE(PELKAFORGE_JOINED(pelkaforge_one_image_per_name_, name))

PELKAFORGE_CLAIM(PELKAFORGE_IMAGE_NAME)
PELKAFORGE_CLAIM(PELKAFORGE_IMAGE_BLOCKS)
PELKAFORGE_CLAIM(PELKAFORGE_IMAGE_VERSION)
PELKAFORGE_CLAIM(PELKAFORGE_JOINED(PELKAFORGE_IMAGE_NAME, _address))
PELKAFORGE_CLAIM(PELKAFORGE_JOINED(PELKAFORGE_IMAGE_NAME, _crc32))
PELKAFORGE_CLAIM(PELKAFORGE_JOINED(PELKAFORGE_IMAGE_NAME, _sha256))
