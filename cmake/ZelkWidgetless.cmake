# The core stays free of widgets: a command-line tool or a core test that
# picks up Qt Widgets through some convenience dependency fails the configure
# step instead of going unnoticed.

# Adds targets to the list that zelk_check_widgetless() checks.
function(zelk_widgetless)
  set_property(GLOBAL APPEND PROPERTY ZELK_WIDGETLESS_TARGETS ${ARGN})
endfunction()

# Collects into out_var the Qt Widgets dependency path of target, empty when
# there is none; follows every library target it links, directly or through
# the libraries' link interfaces.
function(_zelk_widgets_path target chain out_var)
  get_property(seen GLOBAL PROPERTY _ZELK_WIDGETS_SEEN)
  if(target IN_LIST seen)
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _ZELK_WIDGETS_SEEN ${target})

  set(deps "")
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND deps ${direct})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND deps ${interface})
  endif()

  foreach(dep IN LISTS deps)
    # A static library's private dependencies appear as $<LINK_ONLY:dep>.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
    if(dep STREQUAL "Qt5::Widgets")
      set(${out_var} "${chain} -> Qt5::Widgets" PARENT_SCOPE)
      return()
    endif()
    if(TARGET ${dep} AND NOT dep MATCHES "^\\$<")
      _zelk_widgets_path(${dep} "${chain} -> ${dep}" found)
      if(found)
        set(${out_var} "${found}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out_var} "" PARENT_SCOPE)
endfunction()

# Call once every target is defined.
function(zelk_check_widgetless)
  get_property(targets GLOBAL PROPERTY ZELK_WIDGETLESS_TARGETS)
  foreach(target IN LISTS targets)
    set_property(GLOBAL PROPERTY _ZELK_WIDGETS_SEEN "")
    _zelk_widgets_path(${target} ${target} path)
    if(path)
      message(FATAL_ERROR "${target} must not link Qt Widgets: ${path}")
    endif()
  endforeach()
endfunction()
