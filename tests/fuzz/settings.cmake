# The scan-filter settings archive and the file-type list readers.
include(${CMAKE_SOURCE_DIR}/engine/settings/settings.cmake)
kv_fuzzer(fuzz_settings_archive ${CMAKE_CURRENT_LIST_DIR}/fuzz_settings_archive.cpp kvscansettings)
kv_fuzzer(fuzz_settings_typelist ${CMAKE_CURRENT_LIST_DIR}/fuzz_settings_typelist.cpp kvscansettings)
