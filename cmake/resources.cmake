# pelno_add_resources(TARGET SCRIPT [INCLUDES folders...] [DEPENDS files...]):
# compiles the resource script SCRIPT into TARGET, with UNICODE defined as
# for the programs, finding #include files and the data files it names (such
# as icons) in INCLUDES and the script's own folder, compiled again whenever
# SCRIPT or one of DEPENDS (the headers and data files it reads) changes.
#
# The resource compiler runs its preprocessor through the shell, pasting the
# script's name and the include folders into the command text (it escapes
# only spaces and parentheses): a clone in a folder named with "$(...)",
# backticks, "&" or a quote would have that shell run part of the name. So
# it is given only paths relative to the build folder it works in: with the
# build folder inside the clone they name nothing above the clone, and the
# shell sees no folder name at all. A build folder elsewhere is reached
# through the names between the two, which must then hold nothing that the
# shell reads but letters, digits, spaces (which windres escapes) and
# "_./+-"; anything else is refused here, named. (Its --use-temp-file, which
# avoids the shell, splits the command at every space instead, and leaves an
# empty file in the temporary folder each time.)
function(pelno_add_resources target script)
  cmake_parse_arguments(arg "" "" "INCLUDES;DEPENDS" ${ARGN})
  get_filename_component(script ${script} ABSOLUTE)
  set(paths ${script} ${arg_INCLUDES})
  set(relative)
  foreach(path ${paths})
    get_filename_component(path ${path} ABSOLUTE)
    file(RELATIVE_PATH path ${CMAKE_CURRENT_BINARY_DIR} ${path})
    string(REGEX MATCHALL "[][!\"#$%&'()*,:;<=>?@\\^`{|}~\t\r\n]" odd "${path}")
    if(odd)
      list(REMOVE_DUPLICATES odd)
      list(JOIN odd " " odd)
      message(FATAL_ERROR "the resource compiler would reach ${script} through the folder names "
                          "'${path}', which hold the characters ${odd} that its shell reads: "
                          "make the build folder inside the clone")
    endif()
    list(APPEND relative ${path})
  endforeach()
  list(POP_FRONT relative script_path)
  list(TRANSFORM relative PREPEND -I)
  set(object ${target}_resources.obj)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${object}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -DUNICODE -D_UNICODE ${relative} ${script_path} ${object}
    DEPENDS ${script} ${arg_DEPENDS}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${object})
endfunction()

# The icon's images and its directory, split out of res/pelno.ico into
# PELNO_ICON_DIR for the resource scripts that read res/pelno.rc, which
# stores each image once for both icon groups: as many images as the script
# names. A target that compiles such a script depends on icon_parts.
set(PELNO_ICON_DIR ${CMAKE_BINARY_DIR}/icon)
set(icon_images 8)
set(PELNO_ICON_PARTS ${PELNO_ICON_DIR}/icon_group.bin)
foreach(image RANGE 1 ${icon_images})
  list(APPEND PELNO_ICON_PARTS ${PELNO_ICON_DIR}/icon_image_${image}.bin)
endforeach()
add_custom_command(OUTPUT ${PELNO_ICON_PARTS}
  COMMAND bash ${PROJECT_SOURCE_DIR}/res/split_icon.sh ${PROJECT_SOURCE_DIR}/res/pelno.ico ${icon_images} icon
  DEPENDS ${PROJECT_SOURCE_DIR}/res/pelno.ico ${PROJECT_SOURCE_DIR}/res/split_icon.sh
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Splitting the icon's images out of pelno.ico"
  VERBATIM)
add_custom_target(icon_parts DEPENDS ${PELNO_ICON_PARTS})
