"""The image a firmware file holds, as pelkaforge-image reads it and as the
reference tools make it, for scripts/check-corpus and scripts/check-readers.

Each gives the image's address and bytes, or raises Refused
(pelkaforge-image said no) or Disagreement (a tool failed, or gave what it
must not), and works in a folder of the caller's.
"""

import pathlib
import re
import subprocess

BLOCK = 512


class Refused(Exception):
    """pelkaforge-image refused the file: its message is the argument."""


class Disagreement(Exception):
    """A reference tool failed on the file, or pelkaforge-image misbehaved."""


def padded(image):
    """The image padded with 0xFF to whole blocks, as pelkaforge-image pads."""
    return image + b"\xff" * (-len(image) % BLOCK)


def difference(image, expected):
    """How an image differs from the one expected, or None."""
    if image == expected:
        return None
    at = next((i for i, (a, b) in enumerate(zip(image, expected)) if a != b),
              min(len(image), len(expected)))
    return (f"{len(image)} bytes, the reference's {len(expected)}, differing "
            f"from byte 0x{at:X} on")


def run(command):
    """Standard output of a command that must succeed."""
    done = subprocess.run(command, capture_output=True, check=False)
    if done.returncode != 0:
        raise Disagreement(f"{command[0]} failed: "
                           f"{done.stderr.decode(errors='replace').strip()}")
    return done.stdout.decode(errors="replace")


def step_image(step, path, folder):
    """pelkaforge-image's image of path and its address, and what it printed
    on standard error (a warning)."""
    folder = pathlib.Path(folder)
    source, header = folder / "image.c", folder / "image.h"
    source.unlink(missing_ok=True)
    header.unlink(missing_ok=True)
    done = subprocess.run(
        [step, "--name", "image", "--header", header, "--", path, source],
        capture_output=True, check=False)
    said = done.stderr.decode(errors="replace").strip()
    if done.returncode != 0:
        if source.exists() or header.exists():
            raise Disagreement(f"refused, yet wrote an output: {said}")
        raise Refused(said)
    declared = header.read_text()
    address = re.search(r"^#define image_address (0x[0-9A-F]{8})UL$",
                        declared, re.M)
    length = re.search(r"^extern const tUBYTE image\[(\d+)\];$", declared,
                       re.M)
    if not address or not length:
        raise Disagreement("the header declares no address or no length")
    image = array_bytes(source.read_bytes())
    if len(image) != int(length.group(1)):
        raise Disagreement(f"the array holds {len(image)} bytes, the header "
                           f"declares {length.group(1)}")
    source.unlink()
    return int(address.group(1), 16), image, said


def array_bytes(source):
    """The bytes of the list form's array: every 0x.. between its braces.
    (Once --form asm writes the image beside the source, read that.)"""
    body = source[source.index(b"{\n") + 2:source.rindex(b"};")]
    body = re.sub(rb"//[^\n]*", b"", body)
    return bytes.fromhex(body.replace(b"0x", b"").replace(b",", b"").decode())


def lowest_addresses(bfd_input, paths):
    """The lowest load address of each file's loaded sections, by objdump,
    one run for many files: {path: address}."""
    lowest = {}
    if not paths:
        return lowest
    path = None
    lines = run(["objdump", "-h", "-b", bfd_input, *paths]).splitlines()
    for at, line in enumerate(lines):
        if line.endswith(f":     file format {bfd_input}"):
            path = line[:-len(f":     file format {bfd_input}")]
            continue
        # "  3 name size vma lma offset align", the name possibly with
        # blanks; the next line holds its flags.
        fields = line.split()
        if len(fields) < 7 or not fields[0].isdigit():
            continue
        flags = lines[at + 1] if at + 1 < len(lines) else ""
        if all(flag in flags for flag in ("CONTENTS", "ALLOC", "LOAD")):
            lma = int(fields[-3], 16)
            lowest[path] = min(lma, lowest.get(path, lma))
    return lowest


def objcopy_image(bfd_input, path, folder, address=None):
    """objcopy -O binary --gap-fill 0xFF's image of path and its address
    (objdump's, unless given)."""
    out = pathlib.Path(folder) / "objcopy.bin"
    run(["objcopy", "-I", bfd_input, "-O", "binary", "--gap-fill", "0xFF",
         path, out])
    if address is None:
        address = lowest_addresses(bfd_input, [path]).get(str(path))
    if address is None:
        raise Disagreement("objdump found no loaded section")
    image = out.read_bytes()
    out.unlink()
    return address, image


TI_TXT = "-Texas_Instruments_TeXT"


def srec_cat_image(path, folder, address=None):
    """srec_cat's image of a TI-TXT file, gaps filled with 0xFF and moved
    to 0, and its address (srec_info's, unless given)."""
    out = pathlib.Path(folder) / "srec_cat.bin"
    run(["srec_cat", "(", path, TI_TXT, "-fill", "0xFF", "-over", path, TI_TXT,
         ")", "-offset", "-", "-minimum-addr", path, TI_TXT, "-o", out,
         "-binary"])
    if address is None:
        address = srec_info_addresses([path]).get(str(path))
    if address is None:
        raise Disagreement("srec_info found no data")
    image = out.read_bytes()
    out.unlink()
    return address, image


def srec_info_addresses(paths):
    """The first address of each TI-TXT file's data, by srec_info, one run
    for many files: {path: address}."""
    if not paths:
        return {}
    command = ["srec_info"]
    for path in paths:
        command += [path, TI_TXT]
    found = {}
    path = str(paths[0]) if len(paths) == 1 else None  # named when several
    for line in run(command).splitlines():
        if line.endswith(":") and not line.startswith(" "):
            path = line[:-1]
        elif line.startswith("Data:") and path is not None:
            found[path] = int(line.split()[1], 16)
    return found
