# The program folder of an installation, PREFIX/lib/kelvane, and every name it may hold.
#
# One list serves two ends: the install rules below ship what this build makes, and setupcheck removes
# exactly these names (and nothing else) when it cleans an earlier installation before a new one is
# copied (installer/installation_names.h.in). A file the program folder gains joins the list here.

set(KV_INSTALL_FOLDER lib/kelvane)

# Built by this project: <file name>=<target>.
set(KV_INSTALLATION_TARGETS
  kelvane=kelvane
  libkvplatform.so=kvplatform
  libsalvor.so=salvor
  blockrw.so=blockrw
  fsfat32.so=fsfat32
  fsfat16.so=fsfat16
  fsfat12.so=fsfat12
  fsntfs.so=fsntfs
  picconv.so=picconv
  kvdcraw=kvdcraw
  shredmenu.so=shredmenu
  kvshred=kvshred
  libauxutil.so=auxutil
  setupcheck.so=setupcheck
  setupwarn.so=setupwarn
  vise-host=vise-host)

# Data beside the program, shipped when the build has put it in bin/: the file-type list, the signature
# database, the scan-filter settings, the version text, the help and its pictures, the scan animation.
set(KV_INSTALLATION_DATA
  KVData.dat
  KVHeaders.dat
  KVSettings.dat
  kelvane.version
  Kelvane3.chm
  header.png
  logo.png
  about.png
  scanning.gif)

# Written beside the program at run time, never shipped: the backup copies of the signature database
# and the scan-filter settings, the settings file and the uninstall log.
set(KV_INSTALLATION_WRITTEN
  KVHeaders.dat.bak
  KVSettings.dat.bak
  Kelvane.INI
  install.log)

# The help pages (html/) and their pictures (html/images/), shipped when the build has made them.
set(KV_INSTALLATION_HTML
  html/index.html
  html/scan.html
  html/deep-scan.html
  html/save.html
  html/tools.html
  html/secure-delete.html
  html/faq.html
  html/kelvane.css
  html/images/header.png
  html/images/scan.png
  html/images/deep-scan.png
  html/images/save.png
  html/images/tools.png
  html/images/secure-delete.png)

# Every name, in the order setupcheck removes them.
set(KV_INSTALLATION_NAMES)
foreach(entry IN LISTS KV_INSTALLATION_TARGETS)
  string(REGEX REPLACE "=.*" "" name "${entry}")
  list(APPEND KV_INSTALLATION_NAMES ${name})
endforeach()
list(APPEND KV_INSTALLATION_NAMES ${KV_INSTALLATION_DATA} ${KV_INSTALLATION_WRITTEN} ${KV_INSTALLATION_HTML})

# The version text an installer reads from an earlier installation: the project version, one line.
file(CONFIGURE OUTPUT ${KV_BIN_DIR}/kelvane.version CONTENT "@PROJECT_VERSION@\n" @ONLY)

# The install rules; called once every target exists.
function(kv_install_program_folder)
  foreach(entry IN LISTS KV_INSTALLATION_TARGETS)
    string(REGEX REPLACE "=.*" "" name "${entry}")
    string(REGEX REPLACE ".*=" "" target "${entry}")
    if(NOT TARGET ${target})
      continue()  # not part of this build (a build without the window, a library still to come)
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${KV_INSTALL_FOLDER} LIBRARY DESTINATION ${KV_INSTALL_FOLDER})
    # A target whose file drifts from its listed name would ship a file no later installer removes.
    install(CODE "if(NOT \"$<TARGET_FILE_NAME:${target}>\" STREQUAL \"${name}\")
      message(FATAL_ERROR \"${target} makes $<TARGET_FILE_NAME:${target}>, listed as ${name}\")
    endif()")
  endforeach()
  foreach(name IN LISTS KV_INSTALLATION_DATA)
    install(FILES ${KV_BIN_DIR}/${name} DESTINATION ${KV_INSTALL_FOLDER} OPTIONAL)
  endforeach()
  # The help pages by their listed paths only; without html/ in bin/ no empty folders are made.
  set(pages)
  foreach(name IN LISTS KV_INSTALLATION_HTML)
    string(REPLACE "." "\\." name "${name}")
    list(APPEND pages "${name}")
  endforeach()
  list(JOIN pages "|" pages)
  install(DIRECTORY ${KV_BIN_DIR}/html DESTINATION ${KV_INSTALL_FOLDER} OPTIONAL
          FILES_MATCHING REGEX "/(${pages})$")
endfunction()
