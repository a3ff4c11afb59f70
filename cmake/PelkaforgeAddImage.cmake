# pelkaforge_add_image(<target> <image> [NAME <ident>] [FORMAT <format>]
#                      [WINDOW <first>-<last>] [UF2_FAMILY <id>]
#                      [FORM list|string|asm] [ATTRIBUTES <text>]
#                      [SHA256 <hex>] [CHECK_VALUES crc32|sha256...]
#                      [DEPENDS <targets>...])
#
# Adds the firmware image <image> to <target>, which may be defined in any
# folder of the project: pelkaforge-image writes <ident>.c and the header
# <ident>.h into a folder of the build tree of <target>'s own, reading the
# image and never changing it, whatever its mode. #include "<ident>.h" then
# works in <target>'s sources and in every target that links it. NAME gives
# the array, count and version the names <ident>, <ident>_blocks and
# <ident>_version; without it they are Pelkaforge's own
# (SecondaryMicroImage, NumSecondaryMicroImageBlocks and
# SecondaryMircoVersion) and the file is Pelkaforge's byte for byte. A
# target holds any number of images, none of whose names is another's or
# one another's header declares (<ident>_blocks, ..._sha256).
#
# A relative <image> is found as CMake finds a target's relative source: in
# the calling folder's build tree when a custom command of that folder makes
# it (or it is marked GENERATED), else in the calling source folder.
# FORMAT, WINDOW, UF2_FAMILY, FORM, ATTRIBUTES and SHA256 pass their value
# to pelkaforge-image's --format, --window, --uf2-family, --form,
# --attributes and --expect-sha256 as written, and CHECK_VALUES crc32 and
# sha256 its --crc32 and --sha256: the program judges them, and stops the
# build with its own message on one it refuses. FORM asm also has the step
# write <ident>.c.bin, the padded image, which the object's compile reads.
# A keyword given an empty value (an unset variable) stops the configure.
# The files are generated again whenever the image, the program or a value
# of the call changes. When the image is made in the same build (a custom
# command in another folder, or a project added with ExternalProject_Add),
# DEPENDS names the targets that make it: the step waits for them. The
# generated file includes "Datatype.h", which <target> supplies, and is
# compiled as C.
#
# Two images of one name in one program must never build: one would be
# left out without a word. So the image is compiled into no archive: an
# executable or shared library holds it, and one that links a static or
# object library that holds it links the image's object itself. The linker
# then stops on the second image of a name, and CMake stops earlier still
# where it can see both in what a target links. Between the binaries of one
# process on ELF, where the first definition of a name found at run time
# would serve every reference to it, the image's symbols are the holder's
# own: protected in a shared library or module (its dependents may read
# them, its own code always reads its own), hidden in anything else.

# The functions keep these policies whatever the calling project's: an
# empty value stays a value (CMP0174), which the call then refuses.
cmake_policy(VERSION 3.18...4.3)

function(pelkaforge_add_image target image)
  # The keywords that pass one value to pelkaforge-image, each beside its
  # option. The program judges every value, and says what is wrong with one
  # when the build runs it.
  set(passed_keywords FORMAT WINDOW UF2_FAMILY FORM ATTRIBUTES SHA256)
  set(passed_options --format --window --uf2-family --form --attributes
      --expect-sha256)
  set(keywords NAME ${passed_keywords} CHECK_VALUES DEPENDS)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "NAME;${passed_keywords}"
                        "CHECK_VALUES;DEPENDS")
  # Every mistake in the call is reported, then the configure stops before
  # generating anything.
  set(failed FALSE)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "pelkaforge_add_image: no target named ${target}")
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|(STATIC|SHARED|MODULE|OBJECT)_LIBRARY)$")
    message(FATAL_ERROR
      "pelkaforge_add_image: ${target} is an ${type}, which builds nothing "
      "to hold the image: add it to an executable or a static, shared, "
      "module or object library")
  endif()
  if("${image}" STREQUAL "")
    _pelkaforge_refuse(
      "the image of ${target} is empty (an unset variable?): name the image "
      "file")
  endif()
  # An empty value, as an unset variable gives, is refused for every
  # keyword: taken as unset, it would drop a pin or a name without a word.
  set(empty "")
  set(keyword "")
  set(values 0)
  math(EXPR last "${ARGC} - 1")
  if(ARGC GREATER 2)
    foreach(index RANGE 2 ${last})
      if("${ARGV${index}}" IN_LIST keywords)
        if(keyword AND values EQUAL 0)
          list(APPEND empty ${keyword})
        endif()
        set(keyword "${ARGV${index}}")
        set(values 0)
      elseif("${ARGV${index}}" STREQUAL "")
        list(APPEND empty "${keyword}")
      else()
        math(EXPR values "${values} + 1")
      endif()
    endforeach()
  endif()
  if(keyword AND values EQUAL 0)
    list(APPEND empty ${keyword})
  endif()
  list(REMOVE_DUPLICATES empty)
  foreach(keyword IN LISTS empty)
    if(keyword)
      _pelkaforge_refuse(
        "${keyword} is given an empty value for ${target}'s image ${image} "
        "(an unset variable?): give it a value, or leave ${keyword} out")
      unset(arg_${keyword})  # said once: no other message of its value
    else()
      _pelkaforge_refuse(
        "an empty argument follows ${target}'s image ${image}, before any "
        "keyword (an unset variable?)")
    endif()
  endforeach()
  if(arg_UNPARSED_ARGUMENTS)
    list(JOIN arg_UNPARSED_ARGUMENTS " " unexpected)
    _pelkaforge_refuse(
      "unexpected arguments ${unexpected}: after the target and "
      "the image only NAME <ident>, FORMAT <format>, WINDOW <first>-<last>, "
      "UF2_FAMILY <id>, FORM <form>, ATTRIBUTES <text>, SHA256 <hex>, "
      "CHECK_VALUES crc32|sha256... and DEPENDS <targets>... may follow")
  endif()

  set(name SecondaryMicroImage)
  set(declared NumSecondaryMicroImageBlocks SecondaryMircoVersion)
  set(options "")
  if(DEFINED arg_NAME)
    # The name names the files and the image's object library too: a
    # character that no C identifier holds would not even make those.
    # pelkaforge-image judges the rest.
    if(NOT arg_NAME MATCHES "^[A-Za-z0-9_]+$")
      _pelkaforge_refuse(
        "NAME ${arg_NAME} of ${target}'s image ${image} is not a C "
        "identifier, and cannot name its files")
    endif()
    set(name ${arg_NAME})
    set(declared ${name}_blocks ${name}_version)
    list(APPEND options --name ${name})
  endif()
  # The names the header declares beside the array's.
  list(APPEND declared ${name}_address ${name}_crc32 ${name}_sha256)
  # A value reaches the program as one argument, as written. A semicolon
  # would split it into two, so it is passed as $<SEMICOLON>. Only what the
  # build tool cannot carry is refused: a line break would end its command
  # (make and Ninja both stop on their build files), and a $ would be read
  # as a generator expression or one of make's variables.
  foreach(keyword option IN ZIP_LISTS passed_keywords passed_options)
    if(NOT DEFINED arg_${keyword})
      continue()
    endif()
    if(arg_${keyword} MATCHES "[\n\r]")
      _pelkaforge_refuse(
        "${keyword} of ${target}'s image ${image} holds a line break, which "
        "the build tool's command cannot: write it on one line")
    elseif(arg_${keyword} MATCHES "[$]")
      _pelkaforge_refuse(
        "${keyword} of ${target}'s image ${image} holds a $, which the build "
        "tool would read as one of its own variables")
    endif()
    string(REPLACE ";" "$<SEMICOLON>" value "${arg_${keyword}}")
    list(APPEND options ${option} "${value}")
  endforeach()
  if(arg_CHECK_VALUES)
    list(REMOVE_DUPLICATES arg_CHECK_VALUES)
    foreach(value IN LISTS arg_CHECK_VALUES)
      list(APPEND options --${value})
    endforeach()
  endif()

  # Without C the generated file would be left out of the build, and only
  # the link would fail, on its version's name.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  list(FIND languages C c_index)
  if(c_index EQUAL -1)
    message(FATAL_ERROR
      "pelkaforge_add_image: the generated ${name}.c is C, and this project "
      "has not enabled the C language. Enable it: project(<name> C CXX), or "
      "enable_language(C).")
  endif()

  # On ELF the first definition of a name found at run time serves every
  # reference to it that is not bound at link time. Hidden keeps an image
  # out of the dynamic symbols altogether; a shared library's or module's
  # image stays exported for its dependents but protected, so that the
  # library's own code reads its own.
  set(visibility "")
  if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    set(visibility hidden)
    if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      set(visibility protected)
      if(NOT CMAKE_C_COMPILE_OPTIONS_VISIBILITY)
        _pelkaforge_refuse(
          "${target} is a shared library or module, and CMake knows no "
          "symbol visibility option for the C compiler "
          "(${CMAKE_C_COMPILER_ID}): another image named ${name} in the "
          "process that loads it could take the place of its own. Add the "
          "image to the program, or to a static library the program links, "
          "instead")
      endif()
    endif()
  endif()

  # A relative path names what a target's relative source would: a file a
  # custom command of this folder makes, or one marked GENERATED, is the
  # build tree's.
  set(made_here FALSE)
  if(NOT IS_ABSOLUTE "${image}")
    _pelkaforge_made_here("${image}" made_here)
  endif()
  if(made_here)
    get_filename_component(image_path "${image}" ABSOLUTE
                           BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  else()
    get_filename_component(image_path "${image}" ABSOLUTE
                           BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    # As for a source: a file the configure made in the build tree
    # (configure_file, file(GENERATE)) where the source folder has none.
    if(NOT IS_ABSOLUTE "${image}" AND NOT EXISTS "${image_path}" AND
       EXISTS "${CMAKE_CURRENT_BINARY_DIR}/${image}")
      get_filename_component(image_path "${image}" ABSOLUTE
                             BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    endif()
    # CMake finds a custom command's output whatever the order it sees
    # them in; a command added after this call would leave an older file of
    # the source folder (or none) in its place. The end of the folder tells
    # (CMake 3.19 and later).
    if(NOT IS_ABSOLUTE "${image}" AND NOT CMAKE_VERSION VERSION_LESS 3.19)
      cmake_language(EVAL CODE "
        cmake_language(DEFER CALL _pelkaforge_check_made_later
                       [==[${target}]==] [==[${image}]==])")
    endif()
  endif()

  # One target's images are compiled into one program: no name of one may
  # be a name of another, the image's own or one its header declares.
  get_target_property(names ${target} PELKAFORGE_IMAGE_NAMES)
  get_target_property(images ${target} PELKAFORGE_IMAGE_FILES)
  set(rename
      "rename one of them (no NAME of a target may be another's with "
      "_blocks, _version, _address, _crc32 or _sha256 added).")
  if(names AND NOT "NAME" IN_LIST empty)
    foreach(other other_image IN ZIP_LISTS names images)
      get_target_property(theirs ${target} PELKAFORGE_IMAGE_DECLARED_${other})
      if(other STREQUAL name)
        _pelkaforge_refuse(
          "target ${target} already holds an image named ${name} "
          "(${other_image}), so it cannot also hold ${image_path} under "
          "that name: give each image of a target a NAME of its own.")
      elseif(name IN_LIST theirs)
        _pelkaforge_refuse(
          "target ${target} holds the image ${other} (${other_image}), "
          "whose header also declares ${name}, so it cannot also hold "
          "${image_path} under the NAME ${name}: " ${rename})
      elseif(other IN_LIST declared)
        _pelkaforge_refuse(
          "target ${target} holds the image ${other} (${other_image}), so "
          "it cannot also hold ${image_path} under the NAME ${name}, whose "
          "header would also declare ${other}: " ${rename})
      endif()
    endforeach()
  endif()
  if(failed)
    return()
  endif()
  set_property(TARGET ${target} APPEND PROPERTY PELKAFORGE_IMAGE_NAMES ${name})
  set_property(TARGET ${target} APPEND PROPERTY
               PELKAFORGE_IMAGE_FILES "${image_path}")
  set_property(TARGET ${target} PROPERTY
               PELKAFORGE_IMAGE_DECLARED_${name} ${declared})

  set(folder "${CMAKE_CURRENT_BINARY_DIR}/pelkaforge/${target}")
  set(source "${folder}/${name}.c")
  set(header "${folder}/${name}.h")
  # The asm form's image lies beside the source, in a file the compiler's
  # dependency file never names (the assembler reads it): its compile
  # depends on it here. The source holds the image's digest too, so that
  # it changes whenever the image does.
  set(outputs "${source}" "${header}")
  if("${arg_FORM}" STREQUAL "asm")
    list(APPEND outputs "${source}.bin")
    set_source_files_properties("${source}" PROPERTIES
                                OBJECT_DEPENDS "${source}.bin")
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND Pelkaforge::pelkaforge-image ${options} --header "${header}"
            -- "${image_path}" "${source}"
    DEPENDS "${image_path}" "$<TARGET_FILE:Pelkaforge::pelkaforge-image>"
            ${arg_DEPENDS}
    COMMENT "Generating ${name}.c and ${name}.h for ${target} from ${image}"
    VERBATIM)

  # The image's object, compiled as <target>'s own sources are: with its
  # include directories (which bring "Datatype.h"), definitions and options.
  # Its name is one no other pair of target and image gives: an image's
  # name holds no dot. It is built when <target> is (which depends on it),
  # and only then.
  set(objects pelkaforge.${target}.${name})
  add_library(${objects} OBJECT EXCLUDE_FROM_ALL "${source}" "${header}")
  target_include_directories(${objects} PRIVATE
    "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  target_compile_definitions(${objects} PRIVATE
    "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  target_compile_options(${objects} PRIVATE
    "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>")
  # After <target>'s options, so that its own visibility does not undo it.
  if(visibility AND CMAKE_C_COMPILE_OPTIONS_VISIBILITY)
    target_compile_options(${objects} PRIVATE
      "${CMAKE_C_COMPILE_OPTIONS_VISIBILITY}${visibility}")
  endif()
  if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    if(NOT type STREQUAL "EXECUTABLE")
      set_property(TARGET ${objects} PROPERTY POSITION_INDEPENDENT_CODE ON)
    endif()
    target_sources(${target} PRIVATE "$<TARGET_OBJECTS:${objects}>")
  else()
    set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES
                 "$<TARGET_OBJECTS:${objects}>")
    # Another target that takes an object library's objects themselves,
    # $<TARGET_OBJECTS>, would take them without the image, whose object
    # is not one of them: the end of the configure looks (CMake 3.19 on).
    if(type STREQUAL "OBJECT_LIBRARY" AND
       NOT CMAKE_VERSION VERSION_LESS 3.19)
      get_property(watched GLOBAL PROPERTY PELKAFORGE_OBJECT_HOLDERS)
      if(NOT watched)
        cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}"
                       CALL _pelkaforge_check_object_holders)
      endif()
      set_property(GLOBAL APPEND PROPERTY PELKAFORGE_OBJECT_HOLDERS ${target})
    endif()
    # A library that holds images alone has no object to archive: CMake
    # could tell no language to make it with.
    get_target_property(linker_language ${target} LINKER_LANGUAGE)
    if(type MATCHES "^(STATIC|OBJECT)_LIBRARY$" AND NOT linker_language)
      set_property(TARGET ${target} PROPERTY LINKER_LANGUAGE C)
    endif()
  endif()
  # The header is among <target>'s sources too, for IDEs, and so that a
  # library that holds images alone has a source: CMake makes none without.
  set_source_files_properties("${header}" TARGET_DIRECTORY ${target}
                              PROPERTIES GENERATED TRUE)
  target_sources(${target} PRIVATE "${header}")
  target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${folder}>")
  add_dependencies(${target} ${objects})
  # A tool built for the build machine in a cross build is a separate
  # project's program, and an image made in the build comes from targets
  # that make does not see through the file: their builds come first.
  if(TARGET pelkaforge_build_machine_tool)
    add_dependencies(${objects} pelkaforge_build_machine_tool)
  endif()
  if(arg_DEPENDS)
    add_dependencies(${objects} ${arg_DEPENDS})
  endif()

  # Every target that holds or links an image of this name says which
  # target that is; CMake stops when two say different ones. CMake's
  # message names the property and the targets, not their values: the
  # property's name carries what to do.
  set(property
      "PELKAFORGE_IMAGE_${name} (one program, two images named ${name}: give each image a NAME of its own)")
  set_property(TARGET ${target} PROPERTY "${property}" ${target})
  set_property(TARGET ${target} PROPERTY "INTERFACE_${property}" ${target})
  set_property(TARGET ${target} APPEND PROPERTY
               COMPATIBLE_INTERFACE_STRING "${property}")
endfunction()

# Reports a mistake in the call, and lets the function go on to find more.
macro(_pelkaforge_refuse)
  string(CONCAT message ${ARGN})
  message(SEND_ERROR "pelkaforge_add_image: ${message}")
  set(failed TRUE)
endmacro()

# Whether the relative path image names a file of the current folder's
# build tree: one a custom command of the folder makes, or one marked
# GENERATED (which a file of that name in the source folder does not hide).
function(_pelkaforge_made_here image result)
  get_source_file_property(made "${CMAKE_CURRENT_BINARY_DIR}/${image}"
                           GENERATED)
  if(NOT made)
    get_source_file_property(made "${image}" GENERATED)
  endif()
  if(made)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Every build system target of the folder and the folders below it.
function(_pelkaforge_targets_below folder result)
  get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
  foreach(below IN LISTS folders)
    _pelkaforge_targets_below("${below}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

# Run at the end of the configure: stops it where a target takes the
# objects of an object library that holds an image, which come without it.
function(_pelkaforge_check_object_holders)
  get_property(holders GLOBAL PROPERTY PELKAFORGE_OBJECT_HOLDERS)
  _pelkaforge_targets_below("${CMAKE_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(interface ${target} INTERFACE_SOURCES)
    foreach(holder IN LISTS holders)
      string(FIND "${sources};${interface}" "$<TARGET_OBJECTS:${holder}>"
             found)
      if(found GREATER -1)
        message(SEND_ERROR
          "pelkaforge_add_image: ${target} takes $<TARGET_OBJECTS:${holder}>, "
          "the objects of an object library that holds an image, without "
          "its image. Link it instead: target_link_libraries(${target} "
          "PRIVATE ${holder}).")
      endif()
    endforeach()
  endforeach()
endfunction()

# Run at the end of the folder that added <image> to <target> from the
# source folder: stops the configure when a custom command of that folder,
# added later, makes the file after all.
function(_pelkaforge_check_made_later target image)
  _pelkaforge_made_here("${image}" made)
  if(made)
    message(SEND_ERROR
      "pelkaforge_add_image: ${target} took ${image} from "
      "${CMAKE_CURRENT_SOURCE_DIR}, but a custom command of this folder "
      "makes ${CMAKE_CURRENT_BINARY_DIR}/${image}, added after the image. "
      "Add that custom command before pelkaforge_add_image, so that the "
      "image is the file it makes.")
  endif()
endfunction()
