"""SCons tool for Pelkaforge: firmware images into C files and headers.

    env = Environment(CPPPATH=['include', 'build'])  # Datatype.h, headers
    env.Tool('pelkaforge', toolpath=['/usr/share/pelkaforge/scons'])
    radio = env.PelkaforgeImage(
        'build/radio_image.c', 'firmware/radio.hex', name='radio_image',
        attributes='__attribute__((section(".radio"), aligned(4)))')
    env.Program('build/app', ['main.c', radio])

env.PelkaforgeImage(target, image, name=None, format=None, window=None,
uf2_family=None, form=None, attributes=None, sha256=None, check_values=())
runs pelkaforge-image, which reads the image (never changing it, whatever
its mode) and writes the file Pelkaforge writes for it once padded, and a
header that declares it. target is the generated file (a name ending in
.c), or a folder that gets <name>.c. name gives the array, count and
version the names name, name_blocks and name_version; without it they are
Pelkaforge's own, and the file is SecondaryMicroImage.c in a folder. The
header, <name>.h (or SecondaryMicroImage.h), is made beside the file: add
its folder to CPPPATH. It returns the generated file's node, made again
when the image, the program or an argument changes.

format (--format), window (--window), uf2_family (--uf2-family), form
(--form), attributes (--attributes), sha256 (--expect-sha256) and
check_values ('crc32', 'sha256' or a list: --crc32, --sha256) reach the
program as they are, each one argument, and the program judges them. An
empty one stops SCons at the call, naming the image and the argument.
form='asm' also makes the file's name followed by .bin, the image, which
the assembler places from beside the C file; the C file holds the image's
SHA-256, so that its object is made again whenever the image changes.

The images written into one folder must have names of their own, none
another's plus _blocks, _version, _address, _crc32 or _sha256 (the names
its files define): a call that breaks this stops SCons, naming both
images. List the node among a program's sources: the link then stops on
two images of the same names from two folders. This method cannot keep
the node out of a library's sources, and in a static library's archive
the linker takes an object only for a name still undefined: a second
image of the same names may be left out without a word.

PELKAFORGE_IMAGE_PROGRAM in the environment names the program: by
default the pelkaforge-image installed beside this file, else the one on the
PATH. A program that cannot be found, or older than NEEDED_VERSION, stops
the build with a message naming it.
"""

import hashlib
import json
import os
import re
import subprocess

import SCons.Action
import SCons.Builder
import SCons.Errors
import SCons.Node.FS
import SCons.Util

DEFAULT_NAME = 'SecondaryMicroImage'
# Each argument that holds a value, and the option that passes it on.
OPTIONS = (('name', '--name'), ('format', '--format'),
           ('window', '--window'), ('uf2_family', '--uf2-family'),
           ('form', '--form'), ('attributes', '--attributes'),
           ('sha256', '--expect-sha256'))
# The names an image's files define besides its own: <name><suffix>, and
# for an image given no name Pelkaforge's count and version.
SUFFIXES = ('_blocks', '_version', '_address', '_crc32', '_sha256')
DEFAULT_DECLARED = ('NumSecondaryMicroImageBlocks', 'SecondaryMircoVersion')


def _declared(name):
    """The names the files of the image given that name (None: no name)
    define besides the array's."""
    if name is None:
        return DEFAULT_DECLARED + tuple(DEFAULT_NAME + suffix
                                        for suffix in SUFFIXES[2:])
    return tuple(name + suffix for suffix in SUFFIXES)
# 1.1.0 knows neither --form nor --window, and reads a .uf2 file as raw bytes.
NEEDED_VERSION = '1.2.0'
# What each program's --version said, by its path: asked once a run.
_versions = {}


def _installed_program(env):
    """pelkaforge-image in the bin folder of the prefix this file is in."""
    prefix = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          os.pardir, os.pardir, os.pardir)
    for name in ('pelkaforge-image', 'pelkaforge-image.exe'):
        path = os.path.normpath(os.path.join(prefix, 'bin', name))
        if os.path.isfile(path):
            return path
    return env.WhereIs('pelkaforge-image')


def _check_version(program):
    """Stops the build unless program says it is NEEDED_VERSION or later."""
    if program not in _versions:
        try:
            run = subprocess.run([program, '--version'], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT,
                                 universal_newlines=True, check=False)
            _versions[program] = (run.returncode, run.stdout.strip())
        except OSError as error:
            _versions[program] = (None, str(error))
    status, said = _versions[program]
    version = re.fullmatch(r'pelkaforge-image (\d+)\.(\d+)\.(\d+)', said)
    needed = tuple(int(number) for number in NEEDED_VERSION.split('.'))
    if status != 0 or not version or tuple(
            int(number) for number in version.groups()) < needed:
        raise SCons.Errors.UserError(
            'pelkaforge-image %(needed)s or later needed: %(program)s '
            '--version printed "%(said)s"%(failed)s. Install Pelkaforge '
            '%(needed)s or later, or name the program: '
            'env[\'PELKAFORGE_IMAGE_PROGRAM\'] = \'/path/to/pelkaforge-image\''
            % {'needed': NEEDED_VERSION, 'program': program,
               'said': ' '.join(said.split()[:8]),
               'failed': '' if status == 0 else ' and failed'})


def _options(call, arguments, check_values):
    """The program's options for the arguments, each value one argument,
    as it is: the program judges them. An empty value is refused, so that
    no argument is dropped or taken as unset without a word."""
    options = []
    for keyword, option in OPTIONS:
        if arguments[keyword] == '':
            raise SCons.Errors.UserError(
                '%s: %s is empty: give it a value, or leave it out' %
                (call, keyword))
        if arguments[keyword] is not None:
            options += [option, arguments[keyword]]
    if isinstance(check_values, str):
        check_values = [check_values]
    for value in check_values or ():
        if value == '':
            raise SCons.Errors.UserError(
                '%s: check_values holds an empty value: give \'crc32\', '
                '\'sha256\' or both, or leave it out' % call)
        options.append('--' + value)
    return options


def _claim(source, name, declared, image):
    """Adds the image to those written into its folder, after checking
    that no other there has its name, its file, or a name one of them
    defines: two such images would stop the link, or be one image."""
    images = source.dir.attributes
    if not hasattr(images, 'pelkaforge_images'):
        images.pelkaforge_images = []
    for (other_name, other_declared, other_source,
         other_image) in images.pelkaforge_images:
        both = '%s from %s and %s from %s' % (
            other_source.path, other_image, source.path, image)
        if name == other_name:
            unnamed = [declared, other_declared].count(_declared(None))
            raise SCons.Errors.UserError(
                'PelkaforgeImage: two images named %s%s in %s, %s: give '
                'each image a name of its own (name=\'...\')' %
                (name, ('', ' (one given no name)',
                        ' (no name given)')[unnamed],
                 source.dir.path, both))
        if source == other_source:
            raise SCons.Errors.UserError(
                'PelkaforgeImage: %s is the file of two images, %s and %s: '
                'give each image a name and a file of its own' %
                (source.path, other_name, name))
        for base, derived, defined in ((other_name, name, other_declared),
                                       (name, other_name, declared)):
            if derived in defined:
                raise SCons.Errors.UserError(
                    'PelkaforgeImage: the images named %s and %s in %s, %s, '
                    'clash: %s\'s files define %s too. Rename one of them' %
                    (other_name, name, source.dir.path, both, base,
                     derived))
    images.pelkaforge_images.append((name, declared, source, image))


def _pelkaforge_image(env, target, image, name=None, format=None,
                      window=None, uf2_family=None, form=None,
                      attributes=None, sha256=None, check_values=()):
    arguments = locals()  # the values OPTIONS passes on, by keyword
    if isinstance(target, SCons.Node.FS.Dir) or (
            isinstance(target, str) and not target.endswith('.c')):
        target = env.Dir(target).File((name or DEFAULT_NAME) + '.c')
    source = env.File(target)
    header = source.dir.File((name or DEFAULT_NAME) + '.h')
    # Named from the top folder, where SCons runs: 'sub/radio.hex', not the
    # 'radio.hex' that sub/SConscript gives.
    image_text = ' '.join(
        env.File(node).path for node in SCons.Util.flatten([image]))
    options = _options('PelkaforgeImage(%s, %s)' % (source.path, image_text),
                       arguments, check_values)
    # A name without a folder is the program on the PATH.
    named = env.subst('$PELKAFORGE_IMAGE_PROGRAM')
    program = named if os.path.dirname(named) else env.WhereIs(named)
    if not program or not os.path.isfile(program):
        raise SCons.Errors.UserError(
            'pelkaforge-image not found: PELKAFORGE_IMAGE_PROGRAM is %s, and '
            'there is no such program%s. Install Pelkaforge, or name the '
            'program: env[\'PELKAFORGE_IMAGE_PROGRAM\'] = '
            '\'/path/to/pelkaforge-image\'' %
            (named, '' if os.path.dirname(named) else ' on the PATH'))
    program = os.path.abspath(program)
    _check_version(program)
    _claim(source, name or DEFAULT_NAME, _declared(name), image_text)
    # The action is signed by a digest of the command's words: SCons would
    # substitute a '$' in the words themselves, and leave out of the
    # signature what stands between '$(' and '$)', so that a change there
    # would make nothing again.
    signature = hashlib.sha256(
        json.dumps([program] + options).encode()).hexdigest()
    # The asm form's image, which the compile reads through the assembler.
    targets = [source, header]
    if form == 'asm':
        targets.append(source.dir.File(source.name + '.bin'))
    nodes = env.PelkaforgeImageBuilder(
        target=targets, source=image, PELKAFORGE_STEP=program,
        PELKAFORGE_OPTIONS=options, PELKAFORGE_SIGNATURE=signature)
    # A new program makes the files again.
    env.Depends(nodes, env.File(program))
    return nodes[0]


def _run(target, source, env):
    """Runs the program without a shell, so that each argument reaches it
    as it is, quotes, '$' and all; the paths come after '--', so that one
    may begin with '-'."""
    command = [env['PELKAFORGE_STEP']]
    command += env['PELKAFORGE_OPTIONS']
    command += ['--header', target[1].abspath, '--', source[0].abspath,
                target[0].abspath]
    return subprocess.call(command, env={
        key: str(value) for key, value in env['ENV'].items()})


def generate(env):
    env.SetDefault(PELKAFORGE_IMAGE_PROGRAM=_installed_program(env) or
                   'pelkaforge-image')
    action = SCons.Action.Action(
        _run, 'Generating $TARGETS from $SOURCE',
        varlist=['PELKAFORGE_SIGNATURE'])
    env['BUILDERS']['PelkaforgeImageBuilder'] = SCons.Builder.Builder(
        action=action, single_source=True)
    env.AddMethod(_pelkaforge_image, 'PelkaforgeImage')


def exists(env):
    return _installed_program(env) is not None
