# Unity (jumbo) builds: each target's sources are compiled in batches of
# NORVALE_UNITY_BATCH files, which saves parsing the same Qt and Boost
# headers once per file. A source that includes the X11 or libvncserver
# headers stays on its own: their macros (None, Bool, Status, …) break the Qt
# headers of the files batched after it. So does a source that pulls the
# namespace `application` into the global one: its `application::service`
# then hides the service layer's `service` in the files after it.
option(NORVALE_UNITY "Compile each target's sources in batches (unity build)" ON)
set(NORVALE_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")

if(NORVALE_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${NORVALE_UNITY_BATCH})
endif()

set(_norvale_unity_alone_regex
  "^([ \t]*#[ \t]*include[ \t]*[<\"](X11/|rfb/|xcb/|XRegionReference\\.h)|using namespace application;)")

# Marks, in every target below `dir`, the sources that cannot share a batch.
function(norvale_unity_exclusions dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(srcs ${t} SOURCES)
    get_target_property(sdir ${t} SOURCE_DIR)
    foreach(s IN LISTS srcs)
      if(NOT s MATCHES "\\.(cpp|cc|cxx)$" OR s MATCHES "^\\$<")
        continue()
      endif()
      if(IS_ABSOLUTE "${s}")
        set(path "${s}")
      else()
        set(path "${sdir}/${s}")
      endif()
      if(NOT EXISTS "${path}")
        continue()
      endif()
      get_source_file_property(alone "${path}" TARGET_DIRECTORY ${t} SKIP_UNITY_BUILD_INCLUSION)
      if(alone)
        continue()
      endif()
      file(STRINGS "${path}" hits REGEX "${_norvale_unity_alone_regex}" LIMIT_COUNT 1)
      if(hits)
        set_source_files_properties("${path}" TARGET_DIRECTORY ${t}
          PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    norvale_unity_exclusions("${d}")
  endforeach()
endfunction()
