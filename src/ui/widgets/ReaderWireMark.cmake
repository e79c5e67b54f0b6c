# The mark the program and its page reader put on what they write to each
# other. It is a digest of what defines that wire (these sources, and the
# version of Qt whose data stream writes it), so that two builds that speak
# the same wire agree on every configure and on every machine, and a reader
# of another wire (one an update left from the version before, say) is told
# apart. Used by the build, and by its test with `cmake -P` (SOURCE_DIR,
# QT_VERSION in; the mark printed).
set(QUORVANE_READER_WIRE_SOURCES
  src/ui/widgets/PageReaderWire.h
  src/ui/widgets/PageReaderWire.cpp
  src/ui/widgets/PageReading.h
  src/ui/widgets/ReaderLimits.h
  src/ui/widgets/LayoutTrial.h
  src/ui/widgets/PictureBox.h)

function(quorvane_reader_wire_mark source_dir qt_version out_var)
  set(definition "Qt ${qt_version}\n")
  foreach(source IN LISTS QUORVANE_READER_WIRE_SOURCES)
    file(READ ${source_dir}/${source} text)
    string(APPEND definition "${source}\n${text}\n")
  endforeach()
  string(SHA256 digest "${definition}")
  # 15 hex digits: the mark is read as one unsigned 64-bit number.
  string(SUBSTRING ${digest} 0 15 mark)
  set(${out_var} ${mark} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  quorvane_reader_wire_mark(${SOURCE_DIR} ${QT_VERSION} mark)
  message(NOTICE ${mark})
endif()
