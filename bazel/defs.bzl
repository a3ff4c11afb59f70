"""Firmware images into C files and headers, with pelkaforge-image.

    load("@pelkaforge//bazel:defs.bzl", "pelkaforge_cc_library")

    cc_library(name = "datatype", hdrs = ["Datatype.h"])

    pelkaforge_cc_library(
        name = "radio_image",
        image = "radio.hex",  # Intel HEX, by its extension
        identifier = "radio_image",
        deps = [":datatype"],
    )

    cc_binary(name = "app", srcs = ["main.c"], deps = [":radio_image"])

main.c then says #include "radio_image.h".
"""

load("@rules_cc//cc:defs.bzl", "cc_library")

# The name of an image without an identifier: its array's, and the stem of
# its files' names.
_DEFAULT_IDENTIFIER = "SecondaryMicroImage"

# The program this file's options need: 1.1.0 takes no --form and would
# read a .uf2 file as raw bytes. A prebuilt program must report this
# release or a later one; the one built here is of this release.
_NEEDED_VERSION = "1.2.0"

# The attributes every rule takes that a Starlark rule takes too:
# pelkaforge_cc_library passes those it is given to both targets it makes,
# so that both follow the team's testonly, visibility, platform constraints
# and the rest alike. The others, licenses and distribs among them (native
# rules alone take those), go to the cc_library alone.
_SHARED_ATTRIBUTES = [
    "applicable_licenses",
    "compatible_with",
    "deprecation",
    "exec_compatible_with",
    "exec_properties",
    "features",
    "restricted_to",
    "tags",
    "target_compatible_with",
    "testonly",
    "toolchains",
    "visibility",
]

def _pelkaforge_image_impl(ctx):
    image = ctx.file.image
    name = ctx.attr.identifier or _DEFAULT_IDENTIFIER
    source = ctx.actions.declare_file(ctx.label.name + "/" + name + ".c")
    header = ctx.actions.declare_file(ctx.label.name + "/" + name + ".h")
    outputs = [source, header]
    if ctx.attr.form == "asm":
        # The image beside the C file, which the assembler places: the
        # compile needs it among its inputs.
        outputs.append(ctx.actions.declare_file(source.basename + ".bin", sibling = source))

    # Paths relative to the execution root, and no shell: the action's
    # result depends on its inputs alone, so a remote cache shares it and
    # any executor can run it. The paths come after "--", so that one may
    # begin with "-".
    arguments = ctx.actions.args()

    # A prebuilt program (the label flag names another target) runs through
    # //bazel:run_program, which stops unless its --version reports the
    # release these options need.
    program = ctx.executable._program
    if ctx.attr._program.label == Label("//:pelkaforge-image"):
        executable, tools = program, []
    else:
        executable = ctx.executable._run_program

        # With its runfiles, should the flag name a program that has some.
        tools = [ctx.attr._program[DefaultInfo].files_to_run]
        arguments.add("--needs", _NEEDED_VERSION)
        arguments.add(program)

    # Each value one argument, as given, for the program to judge: it names
    # a format, a digest or a check value it does not take. An empty one is
    # unset, as an attribute left out is.
    for option, value in [
        ("--name", ctx.attr.identifier),
        ("--format", ctx.attr.format),
        ("--window", ctx.attr.window),
        ("--uf2-family", ctx.attr.uf2_family),
        ("--form", ctx.attr.form),
        ("--attributes", ctx.attr.attributes),
        ("--expect-sha256", ctx.attr.sha256),
    ]:
        if value:
            arguments.add(option, value)
    for value in ctx.attr.check_values:
        if value:
            arguments.add("--" + value)
    arguments.add("--header", header)
    arguments.add("--")
    arguments.add(image)
    arguments.add(source)
    ctx.actions.run(
        executable = executable,
        tools = tools,
        arguments = [arguments],
        inputs = [image],
        outputs = outputs,
        mnemonic = "PelkaforgeImage",
        progress_message = "Converting %s into %s" % (image.short_path, source.short_path),
    )

    # As runfiles too, so that a test that lists the target in data (one
    # that compares the files with copies kept in the tree) finds them. The
    # image's names, for pelkaforge_cc_library's //bazel:image_names.c: an
    # image given no identifier has Pelkaforge's count and version.
    if ctx.attr.identifier:
        blocks, version = name + "_blocks", name + "_version"
    else:
        blocks, version = "NumSecondaryMicroImageBlocks", "SecondaryMircoVersion"
    return [
        DefaultInfo(
            files = depset(outputs),
            runfiles = ctx.runfiles(files = outputs),
        ),
        platform_common.TemplateVariableInfo({
            "PELKAFORGE_IMAGE_NAME": name,
            "PELKAFORGE_IMAGE_BLOCKS": blocks,
            "PELKAFORGE_IMAGE_VERSION": version,
        }),
    ]

pelkaforge_image = rule(
    implementation = _pelkaforge_image_impl,
    doc = """Converts a firmware image into `<name>/<identifier>.c` and `.h`.

The C file is what Pelkaforge writes for the image once padded with 0xFF to
whole 512-byte blocks, under the names the identifier gives; the image
itself is only read. The header declares it, the array with its exact
length; they need "Datatype.h", from a dep. Every value is passed to
pelkaforge-image as given, which judges it: a format, a digest or a check
value it does not take fails the action with its message. An empty value
is unset (pelkaforge_cc_library refuses one). Use the rule through
pelkaforge_cc_library, which compiles the files into a library linked
whole and statically into every program and test, with a symbol for each
of the image's names. A cc_library of your own that lists the target in
srcs and hdrs needs `alwayslink = True` and `linkstatic = True`: without
them a second image of the same names is left out of a program (from an
archive) or of a test (from a shared library, where the first one found
is read) without a word, where linked whole it stops the link.""",
    attrs = {
        "attributes": attr.string(
            doc = "Written before the array's type, in its definition and " +
                  "its declaration: `__attribute__((section(\".radio\")))` " +
                  "puts it in a flash section of its own.",
        ),
        "check_values": attr.string_list(
            doc = "\"crc32\" has the header define identifier_crc32, the " +
                  "CRC-32 of the padded image; \"sha256\" adds " +
                  "identifier_sha256, its SHA-256, defined in the C file.",
        ),
        "form": attr.string(
            doc = "How the C file holds the image: list (empty: the " +
                  "default), string or asm. asm also makes " +
                  "`<identifier>.c.bin`, the image, which the C file has " +
                  "the assembler place: list the target in the textual_hdrs " +
                  "of the cc_library that compiles it, so that the file " +
                  "reaches the compile, and give that library -fno-lto " +
                  "(an LTO link's sandbox lacks the file).",
        ),
        "format": attr.string(
            doc = "How to read the image: bin, ihex, srec, elf, titxt or " +
                  "uf2. Empty, the image's extension decides (.hex is " +
                  "Intel HEX, .uf2 UF2, ..., others raw: see " +
                  "doc/formats.md); an address format also has the " +
                  "header define identifier_address.",
        ),
        "identifier": attr.string(
            doc = "Names the array, its count and its version: identifier, " +
                  "identifier_blocks and identifier_version. Empty, they are " +
                  "Pelkaforge's own (SecondaryMicroImage, " +
                  "NumSecondaryMicroImageBlocks, SecondaryMircoVersion).",
        ),
        "image": attr.label(
            doc = "The image: a source file or another rule's one output.",
            mandatory = True,
            allow_single_file = True,
        ),
        "sha256": attr.string(
            doc = "The image file's SHA-256 (what sha256sum prints): the " +
                  "step stops unless the image is that one.",
        ),
        "uf2_family": attr.string(
            doc = "The family whose blocks alone are read of a UF2 file " +
                  "that holds several, such as \"0xE48BFF59\".",
        ),
        "window": attr.string(
            doc = "FIRST-LAST: the addresses whose data an image read by " +
                  "address keeps, such as \"0x08000000-0x0807FFFF\".",
        ),
        # A prebuilt program is a file, not a rule's output.
        "_program": attr.label(
            default = Label("//bazel:image_program"),
            allow_files = True,
            executable = True,
            cfg = "exec",
        ),
        "_run_program": attr.label(
            default = Label("//bazel:run_program"),
            executable = True,
            cfg = "exec",
        ),
    },
)

def pelkaforge_cc_library(
        name,
        image,
        identifier = None,
        format = None,
        window = None,
        uf2_family = None,
        form = None,
        attributes = None,
        sha256 = None,
        check_values = None,
        deps = [],
        **kwargs):
    """A cc_library that holds a firmware image and its header.

    Code that depends on it includes "<identifier>.h" ("SecondaryMicroImage.h"
    without an identifier). The library is linked whole (alwayslink) and
    statically (linkstatic) into every program and test, a cc_test linked
    dynamically among them, with a symbol for each name the image's files
    use: two images of one name in a program, or one named like another's
    derived name (x beside x_blocks, x_version, x_address, x_crc32 or
    x_sha256), stop its link on "multiple definition of
    `pelkaforge_one_image_per_name_<name>'", where from an archive or a
    shared library the second would be left out without a word.

    Args:
      name: the library's name; `<name>_source` makes the C file and the
        header, `<name>_source/<identifier>.c` and `.h`, and is as visible
        as the library, for a team that checks the files in.
      image: the image: a source file or another rule's one output.
      identifier: names the array, count and version.
      format: bin, ihex, srec, elf, titxt or uf2; left out, the image's
        extension decides.
      window: FIRST-LAST, the addresses whose data the image keeps.
      uf2_family: the family read of a UF2 file that holds several.
      form: "list" (left out, the same), "string" or "asm": how the C file
        holds the image. "asm" also makes `<identifier>.c.bin`, which the
        library's compiles take as a textual header, compiled without LTO
        (the assembler reads the file); a string, not a select().
      attributes: written before the array's type, such as
        `__attribute__((section(".radio"), aligned(4)))`.
      sha256: the image file's SHA-256; the step stops for another image.
      check_values: "crc32", "sha256" or both, defined for the image.
      deps: what the generated file needs, the target with "Datatype.h"
        among them.
      **kwargs: passed on to the cc_library; those of the attributes every
        rule takes that a Starlark rule takes too (testonly, tags,
        visibility, target_compatible_with, ...: all but licenses and
        distribs) also to `<name>_source`.
    """
    values = {
        "attributes": attributes,
        "check_values": check_values,
        "form": form,
        "format": format,
        "identifier": identifier,
        "sha256": sha256,
        "uf2_family": uf2_family,
        "window": window,
    }

    # An empty value, as a variable of the BUILD file left empty gives it,
    # would be taken for one left out: a pin that pins nothing. Refused, as
    # every other helper refuses one. A select() is passed on as it is, but
    # for form, which the library's own attributes follow.
    target = "pelkaforge_cc_library //%s:%s" % (native.package_name(), name)
    for attribute, value in values.items():
        if value == "":
            fail("%s: %s is empty: give it a value, or leave it out" % (target, attribute))
    if type(form) == "select":
        fail("%s: form is a select(): give it as a string, which tells the library whether to take the asm form's file" % target)
    if type(check_values) == "list" and "" in check_values:
        fail("%s: check_values holds an empty value: give \"crc32\", \"sha256\" or both, or leave it out" % target)
    given = {key: kwargs[key] for key in _SHARED_ATTRIBUTES if key in kwargs}
    given.update({key: value for key, value in values.items() if value != None})
    pelkaforge_image(
        name = name + "_source",
        image = image,
        **given
    )

    # The image's names, as the rule gives them, for //bazel:image_names.c.
    local_defines = kwargs.pop("local_defines", []) + [
        "PELKAFORGE_IMAGE_NAME=$(PELKAFORGE_IMAGE_NAME)",
        "PELKAFORGE_IMAGE_BLOCKS=$(PELKAFORGE_IMAGE_BLOCKS)",
        "PELKAFORGE_IMAGE_VERSION=$(PELKAFORGE_IMAGE_VERSION)",
    ]
    toolchains = kwargs.pop("toolchains", []) + [":" + name + "_source"]

    # The asm form's C file has the assembler place <identifier>.c.bin from
    # beside it: listed among the textual headers, the file reaches every
    # compile of the library, in its sandbox. With LTO the assembler would
    # run at the program's link, whose sandbox holds no such file: the
    # library is compiled without it.
    textual_hdrs = kwargs.pop("textual_hdrs", [])
    copts = kwargs.pop("copts", [])
    if form == "asm":
        textual_hdrs = textual_hdrs + [":" + name + "_source"]
        copts = copts + ["-fno-lto"]
    cc_library(
        name = name,
        srcs = [":" + name + "_source", Label("//bazel:image_names.c")],
        hdrs = [":" + name + "_source"],
        textual_hdrs = textual_hdrs,
        strip_include_prefix = name + "_source",
        local_defines = local_defines,
        copts = copts,
        toolchains = toolchains,
        deps = deps,
        alwayslink = True,
        linkstatic = True,
        **kwargs
    )
