# What the program runs beside itself, one name a line, in
# <build>/update-package-files.txt: the page reader, the archive and sound
# modules, the sound and pictures. An update carries every one
# (scripts/make-update.sh), so the version it installs runs with its own
# reader and modules, never with those of the version before.
set(quorvane_beside_program
  $<TARGET_FILE_NAME:quorvane>
  $<TARGET_FILE_NAME:quorvane-page-reader>
  $<TARGET_FILE_NAME:quorvane_archive>
  $<TARGET_FILE_NAME:quorvane_sound>)
foreach(resource IN LISTS QUORVANE_RESOURCE_FILES)
  get_filename_component(name ${resource} NAME)
  list(APPEND quorvane_beside_program ${name})
endforeach()
list(JOIN quorvane_beside_program "\n" quorvane_beside_program_lines)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/update-package-files.txt CONTENT "${quorvane_beside_program_lines}\n")
