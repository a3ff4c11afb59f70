# pelkaforge.mk: GNU make rules that turn firmware images into C files and
# headers with pelkaforge-image, as the CMake package's pelkaforge_add_image
# does.
#
#   include /usr/share/pelkaforge/pelkaforge.mk
#
#   PELKAFORGE_ATTRIBUTES_radio := __attribute__((section(".radio")))
#   radio_image := $(call pelkaforge_image,radio,firmware/radio.hex,radio_image)
#
#   app: main.c $(radio_image)
#   	$(CC) -Iinclude -I$(PELKAFORGE_BUILD_DIR)/radio -o $@ main.c $(radio_image)
#
# $(call pelkaforge_image,NAME,IMAGE[,IDENT]) defines the rule that makes
# $(PELKAFORGE_BUILD_DIR)/NAME/IDENT.c and the header IDENT.h beside it from
# IMAGE, and expands to the C file's path, its spaces escaped for make (and
# so for a POSIX shell); with .c replaced by .h ($(radio_image:.c=.h)), it
# is the header's.
# IDENT names the array, count and version (IDENT, IDENT_blocks and
# IDENT_version); without it they are Pelkaforge's own, in
# SecondaryMicroImage.c and SecondaryMicroImage.h. Each NAME is given once,
# and the images of one Makefile have names of their own: a second call
# with the same NAME or IDENT (two calls without one included), or an IDENT
# that another image's header declares (IDENT_blocks beside IDENT), stops
# make at the call, naming both images. The call leaves the Makefile's
# default goal as it was. Link each C file into the program as it is (never
# through an archive, where the linker takes an object only for a name
# still undefined, and so leaves a second image of the same names out
# without a word). pelkaforge-image only reads the image, whatever its
# mode, makes the folder and replaces the files only with complete ones, so
# make -j is safe and a failed run leaves nothing that looks up to date.
# The files are made again when the image or the program changes, and when
# the command that made them would be another: each image's command is kept
# in IDENT.command beside its files, written once the program has made them.
#
# Per image, set before its call (a comma cannot be written in a $(call)
# argument, so these are variables named after the call's NAME), each
# passed to pelkaforge-image as it is, which judges it:
#   PELKAFORGE_FORMAT_NAME        --format: bin, ihex, srec, elf, titxt or
#                                 uf2 (by default the image's extension
#                                 decides: .hex is Intel HEX, .uf2 UF2, ...)
#   PELKAFORGE_WINDOW_NAME        --window: FIRST-LAST, the addresses whose
#                                 data the image keeps
#   PELKAFORGE_UF2_FAMILY_NAME    --uf2-family: the family read of a UF2
#                                 file that holds several
#   PELKAFORGE_FORM_NAME          --form: list (the default), string or asm,
#                                 how the C file holds the image; asm also
#                                 makes IDENT.c.bin, the image, which the
#                                 assembler places from beside the C file
#   PELKAFORGE_ATTRIBUTES_NAME    --attributes: text written before the
#                                 array's type in the C file and the header,
#                                 e.g. __attribute__((section(".radio")))
#   PELKAFORGE_SHA256_NAME        --expect-sha256: the image file's SHA-256;
#                                 the build stops when the image's differs
#   PELKAFORGE_CHECK_VALUES_NAME  crc32, sha256 or both (--crc32, --sha256):
#                                 the header also gives IDENT_crc32,
#                                 IDENT_sha256
# One defined but empty stops make at the call; one whose NAME no call has
# stops the build when a generated file is made, rather than being ignored.
#
# Set before the include or on the command line:
#   PELKAFORGE_BUILD_DIR      where the generated files go (build/pelkaforge)
#   PELKAFORGE_IMAGE_PROGRAM  the build step (pelkaforge-image installed
#                             beside this file; a name without a folder is
#                             looked up on the PATH)
# A program that cannot be found, or whose --version is not 1.2.0 or later,
# stops the build with a message naming it. The rules need GNU make 4.2 or
# later.
#
# The recipes run the program alone, its arguments in double quotes (their
# own " \ $ and ` escaped with a backslash, as a POSIX shell reads them),
# and paths may hold spaces as far as make allows them; paths that begin
# with '-' are passed after '--'.

pelkaforge_mk_dir := $(dir $(lastword $(MAKEFILE_LIST)))
PELKAFORGE_BUILD_DIR ?= build/pelkaforge
PELKAFORGE_IMAGE_PROGRAM ?= $(pelkaforge_mk_dir)../../bin/pelkaforge-image

pelkaforge_empty :=
pelkaforge_space := $(pelkaforge_empty) $(pelkaforge_empty)
pelkaforge_escape = $(subst $(pelkaforge_space),\$(pelkaforge_space),$1)
pelkaforge_path_separator := $(if $(filter Windows_NT,$(OS)),;,:)

# The program as a path, so that the rule can depend on it: a name without
# a folder is looked up on the PATH, and Windows programs end in .exe.
pelkaforge_find = $(firstword $(wildcard $1.exe $1) $1)
pelkaforge_on_path = $(firstword $(foreach folder,$(subst $(pelkaforge_path_separator), ,$(PATH)),$(wildcard $(folder)/$1.exe $(folder)/$1)) $1)
pelkaforge_step = $(abspath $(if $(findstring /,$(PELKAFORGE_IMAGE_PROGRAM)),$(call pelkaforge_find,$(PELKAFORGE_IMAGE_PROGRAM)),$(call pelkaforge_on_path,$(PELKAFORGE_IMAGE_PROGRAM))))

# Each image's command is kept in a file beside its outputs, and read back
# when the Makefile is: $(file <...) came with make 4.2.
$(if $(filter 3.% 4.0 4.0.% 4.1 4.1.%,$(MAKE_VERSION)),\
  $(error pelkaforge.mk needs GNU make 4.2 or later, and this is $(MAKE_VERSION)))

# Both files come from one run: a grouped target where make has them (4.3
# on); before, each is a target of the same recipe, which may then run twice
# at once, safely, since each run replaces the files whole.
pelkaforge_grouped := $(if $(filter grouped-target,$(.FEATURES)),&)

# The recipes run pelkaforge-image alone, checking first what only make can
# (the program's version, variables of no call). The messages come from
# make itself: no shell command is needed.
pelkaforge_before = $(pelkaforge_check_version)$(pelkaforge_check_settings)

# $1 the image, $2 the generated file, $3 its header, $4 the variable that
# holds the command, $6 the asm form's image file, escaped, or nothing.
# When the command is the one that made the files, the image and the
# program alone decide whether to run it again.
define pelkaforge_rule
$(call pelkaforge_escape,$2) $(call pelkaforge_escape,$3) $6 $(pelkaforge_grouped): $(call pelkaforge_escape,$1) $(call pelkaforge_escape,$(pelkaforge_step))
	@$$(pelkaforge_before)$$(info Generating $2 and $(notdir $(lastword $3)) from $1)
	@$$($4)
endef

# The same when the command is another (a value changed) or unknown: the
# header's rule runs it whatever the times say, then the source's, whose
# recipe is expanded only once the program has made the folder and the
# files, keeps it in the file $5 (not for make -n, which runs nothing).
# Should the program fail, the file keeps the command before, which
# differs: the next make runs it again.
define pelkaforge_changed_rule
$(call pelkaforge_escape,$3): $(call pelkaforge_escape,$1) $(call pelkaforge_escape,$(pelkaforge_step)) .pelkaforge_changed
	@$$(pelkaforge_before)$$(info Generating $2 and $(notdir $(lastword $3)) from $1)
	@$$($4)
$(call pelkaforge_escape,$2): $(call pelkaforge_escape,$3)
	@$$(if $$(findstring n,$$(firstword -$$(MAKEFLAGS))),,$$(file >$5,$$($4)))
$(if $6,$6: $(call pelkaforge_escape,$3) ;)
endef

# A prerequisite that is always remade: its name, begun with a dot, is
# never taken for the default goal.
.PHONY: .pelkaforge_changed
.pelkaforge_changed:

# Without a rule of its own, a missing program would leave make to say only
# "No rule to make target". Defined once, and only when it is missing: the
# message comes when a generated file is wanted.
define pelkaforge_missing_program_rule
$(call pelkaforge_escape,$(pelkaforge_step)):
	$$(error pelkaforge-image not found: PELKAFORGE_IMAGE_PROGRAM is $(PELKAFORGE_IMAGE_PROGRAM), and there is no such program$(if $(findstring /,$(PELKAFORGE_IMAGE_PROGRAM)),, on the PATH). Install Pelkaforge, or name the program: make PELKAFORGE_IMAGE_PROGRAM=/path/to/pelkaforge-image)
endef
pelkaforge_check_program = $(if $(wildcard $(pelkaforge_step))$(pelkaforge_missing_program_defined),,\
  $(eval $(pelkaforge_missing_program_rule))$(eval pelkaforge_missing_program_defined := 1))

# The release pelkaforge-image must be, or a later one: 1.2.0 adds --form,
# --window and --uf2-family, and reads .txt and .uf2 files, which an older
# one would take as raw bytes. Asked once, when the first file is made, so
# that make clean needs no program.
pelkaforge_needed := 1.2.0
pelkaforge_digits := 0 1 2 3 4 5 6 7 8 9
# $1 with a space after each character of the list $2 it holds.
pelkaforge_spread = $(if $2,$(call pelkaforge_spread,$(subst $(firstword $2),$(firstword $2) ,$1),$(wordlist 2,$(words $2),$2)),$1)
# Non-empty when $1 is a run of the characters of the list $2.
pelkaforge_made_of = $(and $1,$(if $(filter-out $2,$(call pelkaforge_spread,$1,$2)),,1))
# The version $1 with its numbers zero-padded to three digits, so that
# sort orders versions as numbers: 1.2.0 is 001.002.000.
pelkaforge_pad = $(if $(filter 1,$(words $(call pelkaforge_spread,$1,$(pelkaforge_digits)))),00$1,$(if $(filter 2,$(words $(call pelkaforge_spread,$1,$(pelkaforge_digits)))),0$1,$1))
pelkaforge_padded = $(subst $(pelkaforge_space),.,$(foreach number,$(subst ., ,$1),$(call pelkaforge_pad,$(number))))
# Non-empty when $1, X.Y.Z, is pelkaforge_needed or later.
pelkaforge_version_ok = $(and $(filter 3,$(words $(subst ., ,$1))),\
  $(call pelkaforge_made_of,$(subst .,,$1),$(pelkaforge_digits)),\
  $(filter $(call pelkaforge_padded,$(pelkaforge_needed)),$(firstword $(sort $(call pelkaforge_padded,$(pelkaforge_needed)) $(call pelkaforge_padded,$1)))))
pelkaforge_check_version = $(if $(pelkaforge_version_checked),,\
  $(eval pelkaforge_version_checked := 1)\
  $(eval pelkaforge_version_said := $$(shell "$(pelkaforge_step)" --version 2>&1))\
  $(eval pelkaforge_version_failed := $(filter-out 0,$(or $(.SHELLSTATUS),0)))\
  $(if $(and $(if $(pelkaforge_version_failed),,1),\
             $(filter pelkaforge-image,$(word 1,$(pelkaforge_version_said))),\
             $(filter 2,$(words $(pelkaforge_version_said))),\
             $(call pelkaforge_version_ok,$(word 2,$(pelkaforge_version_said)))),,\
    $(error pelkaforge-image $(pelkaforge_needed) or later needed: $(pelkaforge_step) --version printed "$(wordlist 1,8,$(pelkaforge_version_said))$(if $(word 9,$(pelkaforge_version_said)), ...)"$(if $(pelkaforge_version_failed), and failed). Install Pelkaforge $(pelkaforge_needed) or later, or name the program: make PELKAFORGE_IMAGE_PROGRAM=/path/to/pelkaforge-image)))

# The per-image variables that pass one value to pelkaforge-image, each
# with its option; then all of them, and the NAMEs of the calls made so far.
pelkaforge_passed := FORMAT:--format WINDOW:--window UF2_FAMILY:--uf2-family \
  FORM:--form ATTRIBUTES:--attributes SHA256:--expect-sha256
pelkaforge_settings := $(foreach pair,$(pelkaforge_passed),$(firstword $(subst :, ,$(pair)))) CHECK_VALUES
pelkaforge_names :=
# A variable set for a NAME no call has would be ignored: checked when a
# file is made, once every call has been read.
pelkaforge_check_settings = $(foreach setting,$(pelkaforge_settings),\
  $(foreach variable,$(filter-out $(addprefix PELKAFORGE_$(setting)_,$(pelkaforge_names)),$(filter PELKAFORGE_$(setting)_%,$(.VARIABLES))),\
    $(error $(variable) is set, and no pelkaforge_image call has the NAME $(patsubst PELKAFORGE_$(setting)_%,%,$(variable)): give the NAME of the image it is for)))
# One defined but empty, as an unset variable gives it, would pass nothing:
# a pin that pins nothing. Refused at the call, for every variable alike.
pelkaforge_check_empty = $(foreach setting,$(pelkaforge_settings),\
  $(if $(filter undefined,$(origin PELKAFORGE_$(setting)_$1))$(strip $(PELKAFORGE_$(setting)_$1)),,\
    $(error pelkaforge_image: PELKAFORGE_$(setting)_$1 is empty, for the image $1 ($2): give it a value, or leave it undefined)))

# $1 as one argument of the shell: in double quotes, its " \ $ and ` escaped.
pelkaforge_quote = "$(subst $$,\$$,$(subst `,\`,$(subst ",\",$(subst \,\\,$1))))"

# The options of the image NAME $1 of identifier $2, each followed by a
# space, its values as they are: pelkaforge-image judges them.
pelkaforge_options = $(if $2,--name "$2" )$(call pelkaforge_spaced,$(foreach \
  pair,$(call pelkaforge_given,$1),$(lastword $(subst :, ,$(pair))) $(call \
  pelkaforge_quote,$(PELKAFORGE_$(firstword $(subst :, ,$(pair)))_$1))))$(call \
  pelkaforge_spaced,$(foreach value,$(sort $(PELKAFORGE_CHECK_VALUES_$1)),$(call \
  pelkaforge_quote,--$(value))))
# The pairs of pelkaforge_passed whose variable the image NAME $1 sets.
pelkaforge_given = $(foreach pair,$(pelkaforge_passed),$(if \
  $(PELKAFORGE_$(firstword $(subst :, ,$(pair)))_$1),$(pair)))
pelkaforge_spaced = $(if $1,$1 )

# A NAME given twice, or twice spelt otherwise (radio, ./radio, radio/),
# would give one folder two rules: make would keep the second recipe, with
# a warning at most, and the files would not be those of the first image.
pelkaforge_add_name = $(eval pelkaforge_key := $(abspath /$1))$(if $(filter $(pelkaforge_key),$(pelkaforge_keys)),\
  $(error pelkaforge_image: the NAME $(patsubst /%,%,$(pelkaforge_key)) is given twice, for $(pelkaforge_image_of_$(pelkaforge_key)) and for $2: give each image a NAME of its own))\
  $(eval pelkaforge_names += $1)$(eval pelkaforge_keys += $(pelkaforge_key))$(eval pelkaforge_image_of_$(pelkaforge_key) := $2)

# The names the header of the image $1 declares beside the array's ($2
# empty: an image without a name of its own, whose are Pelkaforge's).
pelkaforge_declared = $(if $2,$1_blocks $1_version,NumSecondaryMicroImageBlocks SecondaryMircoVersion) $1_address $1_crc32 $1_sha256
pelkaforge_rename := rename one of them (no image's name may be another's with _blocks, _version, _address, _crc32 or _sha256 added)
# The images of a Makefile are linked into one program, as far as it can
# tell: the image $3 of NAME $1, from $2 ($4 its name as given), may have
# no name of another, neither the image's own nor one its header declares.
pelkaforge_add_ident = $(if $(filter $3,$(pelkaforge_idents)),\
    $(error pelkaforge_image: the NAMEs $(pelkaforge_name_of_$3) and $1 both name their image $3, for $(pelkaforge_file_of_$3) and for $2: give each image a name of its own, the third argument of its call))\
  $(foreach owner,$(pelkaforge_declarer_of_$3),\
    $(error pelkaforge_image: the image $3 of the NAME $1 ($2) clashes with the image $(owner) of the NAME $(pelkaforge_name_of_$(owner)) ($(pelkaforge_file_of_$(owner))), whose header also declares $3: $(pelkaforge_rename)))\
  $(foreach other,$(firstword $(filter $(call pelkaforge_declared,$3,$4),$(pelkaforge_idents))),\
    $(error pelkaforge_image: the image $3 of the NAME $1 ($2), whose header would also declare $(other), clashes with the image $(other) of the NAME $(pelkaforge_name_of_$(other)) ($(pelkaforge_file_of_$(other))): $(pelkaforge_rename)))\
  $(eval pelkaforge_idents += $3)$(eval pelkaforge_name_of_$3 := $1)$(eval pelkaforge_file_of_$3 := $2)\
  $(foreach name,$(call pelkaforge_declared,$3,$4),$(eval pelkaforge_declarer_of_$(name) := $3))

# Non-empty when the texts $1 and $2 are the same.
pelkaforge_same = $(and $(findstring x$1,x$2),$(findstring x$2,x$1))
define pelkaforge_newline


endef
# Non-empty when the file $1 holds the text $2, as $(file >...) writes it
# (make 4.3 does not always take the line break off the end when reading).
pelkaforge_holds = $(call pelkaforge_same_line,$(file <$1),$2)
pelkaforge_same_line = $(or $(call pelkaforge_same,$1,$2),$(call pelkaforge_same,$1,$2$(pelkaforge_newline)))
pelkaforge_hash := \#
# The rule of the image NAME $1 from $2, whose outputs are $3.c and $3.h
# (and $3.c.bin in the asm form), $4 its identifier as given. Its command
# is kept in a variable of its own, $$ and # escaped for the assignment,
# and compared with the one in $3.command, which made the files. The asm
# form's C file holds the image's SHA-256, so that it changes whenever the
# image does: an object made from the C file alone is made again.
pelkaforge_define = $(strip \
  $(eval pelkaforge_command_$(pelkaforge_key) := $(subst $(pelkaforge_hash),\$(pelkaforge_hash),$(subst $$,$$$$,\
    "$(pelkaforge_step)" $(call pelkaforge_options,$1,$4)--header "$3.h" -- "$2" "$3.c")))\
  $(eval $(call $(if $(call pelkaforge_holds,$3.command,$(pelkaforge_command_$(pelkaforge_key))),pelkaforge_rule,pelkaforge_changed_rule),$2,$3.c,$3.h,pelkaforge_command_$(pelkaforge_key),$3.command,$(if $(call \
    pelkaforge_same,$(PELKAFORGE_FORM_$1),asm),$(call pelkaforge_escape,$3.c.bin)))))

# A rule defined here would become the default goal of a Makefile that has
# no rule yet: the goal is kept as it was.
pelkaforge_image = $(strip \
  $(if $(strip $1),,$(error pelkaforge_image: no NAME given for $2)) \
  $(call pelkaforge_add_name,$(strip $1),$(strip $2)) \
  $(call pelkaforge_add_ident,$(strip $1),$(strip $2),$(or $(strip $3),SecondaryMicroImage),$(strip $3)) \
  $(call pelkaforge_check_empty,$(strip $1),$(strip $2)) \
  $(eval pelkaforge_default_goal := $(.DEFAULT_GOAL)) \
  $(pelkaforge_check_program) \
  $(call pelkaforge_define,$(strip $1),$(strip $2),$(call pelkaforge_output,$1,$3),$(strip $3)) \
  $(eval .DEFAULT_GOAL := $(pelkaforge_default_goal)) \
  $(call pelkaforge_escape,$(call pelkaforge_output,$1,$3).c))

# The generated files of $(call pelkaforge_image,$1,...,$2), less .c or .h.
pelkaforge_output = $(PELKAFORGE_BUILD_DIR)/$(strip $1)/$(or $(strip $2),SecondaryMicroImage)
