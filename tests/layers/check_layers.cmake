# Configures the fixture once per case and checks the layer check's verdict:
# the clean tree configures, a core library that reaches Qt Widgets through
# another library fails naming the chain, a core source that includes a
# widget header fails naming the file.
# -DFIXTURE=<fixture folder> -DWORK=<scratch folder> -DCMAKE_DIR=<cmake/>
foreach(case clean link include)
  set(source "${WORK}/${case}")
  file(REMOVE_RECURSE "${source}" "${WORK}/${case}-build")
  file(COPY "${FIXTURE}/" DESTINATION "${source}")
  if(case STREQUAL "include")
    file(RENAME "${source}/media/boxes.cpp.in" "${source}/media/boxes.cpp")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${WORK}/${case}-build"
            -DLAYERS_CASE=${case} -DLORIMEL_CMAKE_DIR=${CMAKE_DIR}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  set(text "${out}${err}")
  if(case STREQUAL "clean")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the clean tree was refused:\n${text}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "case ${case}: a core library using widgets was let through")
  elseif(case STREQUAL "link" AND NOT text MATCHES "media/: fixture_media -> fixture_helper -> fixture_toolkit -> Qt6::Widgets")
    message(FATAL_ERROR "case link: the chain is not named:\n${text}")
  elseif(case STREQUAL "include" AND NOT text MATCHES "media/boxes.cpp: #include <QMessageBox>")
    message(FATAL_ERROR "case include: the file is not named:\n${text}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
