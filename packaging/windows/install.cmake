# What the Windows installer puts beside Orvane.exe (in bin/): the Qt plugins the
# program loads, Qt's Chinese translations, the mark of an installed copy, and
# every DLL that the program and the plugins need (Qt, libzip, pugixml, zlib and
# the compiler's runtime), found by following their imports.

# Plugins, in the folders Qt looks for beside the executable.
set(_qt_plugins ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
set(_plugins
  platforms/qwindows.dll
  styles/qwindowsvistastyle.dll
  imageformats/qgif.dll
  imageformats/qico.dll
  imageformats/qjpeg.dll)
set(_plugin_files)
foreach(plugin ${_plugins})
  if(NOT EXISTS ${_qt_plugins}/${plugin})
    message(FATAL_ERROR "Qt plugin ${_qt_plugins}/${plugin} not found")
  endif()
  get_filename_component(_dir ${plugin} DIRECTORY)
  install(FILES ${_qt_plugins}/${plugin} DESTINATION ${CMAKE_INSTALL_BINDIR}/${_dir})
  list(APPEND _plugin_files ${_qt_plugins}/${plugin})
endforeach()

# Qt's own texts in Chinese (the program embeds qtbase_zh_CN.qm as well).
install(FILES ${_qm} DESTINATION ${CMAKE_INSTALL_BINDIR}/translations)

# An installed copy keeps no data in its own folder (src/host/ResourceDir.h).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/Orvane.installed DESTINATION ${CMAKE_INSTALL_BINDIR})

# The folders the DLLs come from: Qt's, the libraries' and the compiler's.
set(_dll_dirs ${QT6_INSTALL_PREFIX}/bin)
# pugixml's CMake package is in <prefix>/lib/cmake/pugixml, its DLL in <prefix>/bin.
get_filename_component(_pugixml_prefix ${pugixml_DIR}/../../.. ABSOLUTE)
list(APPEND _dll_dirs ${_pugixml_prefix}/bin)
get_filename_component(_libdir ${ZLIB_LIBRARY} DIRECTORY)
list(APPEND _dll_dirs ${_libdir} ${_libdir}/../bin)
foreach(_libdir ${LIBZIP_LIBRARY_DIRS})
  list(APPEND _dll_dirs ${_libdir} ${_libdir}/../bin)
endforeach()
if(NOT MSVC)
  foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
      OUTPUT_VARIABLE _found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${_found}")
      get_filename_component(_found ${_found} DIRECTORY)
      list(APPEND _dll_dirs ${_found})
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES _dll_dirs)
# The search takes DLL names in lower case, as Windows does not tell case apart;
# here the file system does, so it searches a folder of lower-case links, and
# the files they lead to are installed under their own names.
set(_dll_names ${CMAKE_BINARY_DIR}/dll-names)
file(REMOVE_RECURSE ${_dll_names})
file(MAKE_DIRECTORY ${_dll_names})
foreach(_dir ${_dll_dirs})
  file(GLOB _dlls ${_dir}/*.dll)
  foreach(_dll ${_dlls})
    get_filename_component(_name ${_dll} NAME)
    string(TOLOWER ${_name} _name)
    if(NOT EXISTS ${_dll_names}/${_name})
      file(CREATE_LINK ${_dll} ${_dll_names}/${_name} SYMBOLIC)
    endif()
  endforeach()
endforeach()

# install(RUNTIME_DEPENDENCIES) is refused when cross-compiling; the same search
# runs at install time with MinGW's objdump reading the imports.
install(CODE "
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
  set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${CMAKE_OBJDUMP}\")
  file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES \"$<TARGET_FILE:orvane>\"
    LIBRARIES ${_plugin_files}
    DIRECTORIES ${_dll_names}
    RESOLVED_DEPENDENCIES_VAR _resolved
    UNRESOLVED_DEPENDENCIES_VAR _unresolved
    PRE_EXCLUDE_REGEXES \"^api-ms-\" \"^ext-ms-\"
    POST_EXCLUDE_REGEXES \"[Ss]ystem32\")
  foreach(_dll \${_resolved})
    file(REAL_PATH \"\${_dll}\" _dll)
    file(INSTALL \"\${_dll}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  endforeach()
  # What is left unresolved is the system's own (kernel32.dll, user32.dll, ...).
  foreach(_dll \${_unresolved})
    string(TOLOWER \"\${_dll}\" _lower)
    if(_lower MATCHES \"^(qt6|lib|zlib|pugixml)\")
      message(FATAL_ERROR \"\${_dll}: needed by the program, not found in ${_dll_dirs}\")
    endif()
  endforeach()
")
