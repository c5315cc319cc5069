# The layers the build enforces: the libraries of the folders below the
# windows link no Qt Widgets, directly or through another library, and their
# sources include no widget header. A library that breaks this fails the
# configuration with the chain that brings Widgets in.
include_guard(GLOBAL)

# The folders whose libraries are logic only.
set(LORIMEL_CORE_FOLDERS media support playlist cddb musicbrainz verify cdaccess network encoders
    CACHE INTERNAL "")

# Headers of Qt Widgets by their module folder or by the classes a window
# is made of.
set(_lorimel_widget_include
    "#[ \t]*include[ \t]*[<\"](QtWidgets/[^>\"]*|Q(Widget|Dialog|MessageBox|Application|MainWindow|Label|PushButton|AbstractButton|ToolButton|LineEdit|TextEdit|PlainTextEdit|ComboBox|CheckBox|RadioButton|ListWidget|ListView|TreeWidget|TreeView|TableWidget|TableView|Menu|MenuBar|FileDialog|InputDialog|ProgressBar|Slider|SpinBox|Frame|ScrollArea|BoxLayout|HBoxLayout|VBoxLayout|GridLayout|FormLayout|StyleOption|Style|SystemTrayIcon|Splitter|TabWidget|GroupBox|StackedWidget|Desktop)|QtWidgets)[>\"]")

# The chain of libraries by which `target` reaches Qt6::Widgets; empty when
# it does not.
function(_lorimel_widgets_chain target out visited)
  set(${out} "" PARENT_SCOPE)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  if(target STREQUAL "Qt6::Widgets" OR target STREQUAL "Qt::Widgets")
    set(${out} "Qt6::Widgets" PARENT_SCOPE)
    return()
  endif()
  list(FIND ${visited} ${target} seen)
  if(NOT seen EQUAL -1)
    return()
  endif()
  list(APPEND ${visited} ${target})
  set(${visited} "${${visited}}" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND links ${interface})
  endif()
  foreach(link IN LISTS links)
    # $<LINK_ONLY:x> and other wrappers: the name inside.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(link MATCHES "^\\$<" OR NOT TARGET ${link})
      continue()
    endif()
    _lorimel_widgets_chain(${link} chain ${visited})
    set(${visited} "${${visited}}" PARENT_SCOPE)
    if(chain)
      set(${out} "${target} -> ${chain}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Checks every library declared in the core folders under `root` (the
# source folder whose sub-folders they are).
function(lorimel_check_layers root)
  set(faults "")
  foreach(folder IN LISTS LORIMEL_CORE_FOLDERS)
    if(NOT EXISTS "${root}/${folder}/CMakeLists.txt")
      continue()
    endif()
    get_property(targets DIRECTORY "${root}/${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      # Only the libraries: a program of a core folder (a checking tool)
      # is its own top.
      if(NOT type MATCHES "LIBRARY$")
        continue()
      endif()
      set(visited "")
      _lorimel_widgets_chain(${target} chain visited)
      if(chain)
        list(APPEND faults "${folder}/: ${chain}")
      endif()
    endforeach()
    file(GLOB_RECURSE sources LIST_DIRECTORIES false
         "${root}/${folder}/*.cpp" "${root}/${folder}/*.h" "${root}/${folder}/*.c")
    foreach(source IN LISTS sources)
      file(STRINGS "${source}" hits REGEX "${_lorimel_widget_include}")
      if(hits)
        file(RELATIVE_PATH name "${root}" "${source}")
        list(GET hits 0 first)
        string(STRIP "${first}" first)
        list(APPEND faults "${name}: ${first}")
      endif()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR
      "Libraries below the windows must not use Qt Widgets:\n  ${text}\n"
      "Move the window code up (a window's folder), or report the cause to the caller.")
  endif()
endfunction()
