# Unity builds: several sources compiled as one, so the heavy headers they share (the standard
# library, JSON, formatting, GoogleTest, GTK) are read and instantiated once a batch instead of
# once a file. A full build then costs well under half the compiler time.
#
# Sources of one folder share a namespace, and their file-local helpers often share names too
# (the log target, small drawing helpers). So a batch takes at most one source from each folder
# (its linux/ and win32/ folders counted with it), and file-local names never meet. Generated
# sources (large tables and embedded data) stay apart.
option(QV_UNITY "Compile the sources in batches (unity build)" OFF)
set(QV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of the unity build")

function(qv_unity target)
  if(NOT QV_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(count 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^${CMAKE_BINARY_DIR}/")
      continue()
    endif()
    get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_filename_component(folder ${absolute} DIRECTORY)
    # A folder's linux/ and win32/ sources live in the folder's own namespace.
    string(REGEX REPLACE "/(linux|win32)$" "" folder "${folder}")
    string(MD5 key "${folder}")
    # The first batch with room and no source of this folder yet.
    set(batch 0)
    while(batch LESS count)
      list(LENGTH qv_batch_${batch} size)
      if(size LESS QV_UNITY_BATCH_SIZE AND NOT key IN_LIST qv_keys_${batch})
        break()
      endif()
      math(EXPR batch "${batch} + 1")
    endwhile()
    if(batch EQUAL count)
      math(EXPR count "${count} + 1")
      set(qv_batch_${batch})
      set(qv_keys_${batch})
    endif()
    list(APPEND qv_batch_${batch} ${absolute})
    list(APPEND qv_keys_${batch} ${key})
  endforeach()
  # The batch sources are our own, not CMake's unity files: theirs include each source by its
  # absolute path, which differs from clone to clone, so no compiler cache would ever find a
  # batch again. These include by a path relative to the batch, and build from inside the clone.
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
  set(batch 0)
  while(batch LESS count)
    set(content "/* Sources of ${target} compiled as one (cmake/unity.cmake). */\n")
    foreach(source IN LISTS qv_batch_${batch})
      file(RELATIVE_PATH relative ${unity_dir} ${source})
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT ${unity_dir}/batch_${batch}.cpp CONTENT "${content}")
    set_source_files_properties(${qv_batch_${batch}} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${unity_dir}/batch_${batch}.cpp)
    math(EXPR batch "${batch} + 1")
  endwhile()
endfunction()
