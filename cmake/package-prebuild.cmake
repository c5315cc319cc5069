# Runs in cpack once the files are installed into the staging folder and
# before the package is made: a Debian package keeps its manual pages and
# changelog compressed (gzip -9n, so that the bytes do not depend on the
# time of the build) and carries its copyright file.
find_program(LORIMEL_GZIP gzip REQUIRED)
file(GLOB_RECURSE staged_shares LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
list(FILTER staged_shares INCLUDE REGEX "/share/lorimel$")
foreach(shipped IN LISTS staged_shares)
  get_filename_component(share "${shipped}" DIRECTORY)
  file(GLOB manuals "${share}/man/man*/*.[1-9]")
  foreach(page IN LISTS manuals)
    execute_process(COMMAND "${LORIMEL_GZIP}" -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  set(doc "${share}/doc/lorimel")
  file(MAKE_DIRECTORY "${doc}")
  foreach(file IN LISTS LORIMEL_PACKAGE_DOCS)
    get_filename_component(name "${file}" NAME)
    file(COPY_FILE "${file}" "${doc}/${name}")
    file(CHMOD "${doc}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(name STREQUAL "changelog")
      execute_process(COMMAND "${LORIMEL_GZIP}" -9nf "${doc}/${name}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
endforeach()
