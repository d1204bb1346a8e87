# The FAT plug-in core's parsers of on-medium data: boot sectors, directory entries, and the whole
# directory walk over a volume whose FAT and directory clusters the fuzzer writes. The core's sources are
# compiled in (the walk reads through an in-memory source, so blockrw is not linked).
set(kv_fat_fuzz_core
  ${CMAKE_SOURCE_DIR}/plugin/common/disk_source.cpp
  ${CMAKE_SOURCE_DIR}/plugin/common/fat_format.cpp
  ${CMAKE_SOURCE_DIR}/plugin/common/fat_records.cpp
  ${CMAKE_SOURCE_DIR}/plugin/common/fat_volume.cpp
  ${CMAKE_SOURCE_DIR}/plugin/common/fat_walk.cpp)
foreach(name fat_bootsector fat_direntry fat_walk)
  kv_fuzzer(fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${name}.cpp kvplatform)
  if(TARGET fuzz_${name})
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/plugin ${CMAKE_SOURCE_DIR}/platform/include)
  endif()
endforeach()
if(TARGET fuzz_fat_walk)
  target_sources(fuzz_fat_bootsector PRIVATE ${CMAKE_SOURCE_DIR}/plugin/common/fat_format.cpp)
  target_sources(fuzz_fat_direntry PRIVATE ${CMAKE_SOURCE_DIR}/plugin/common/fat_format.cpp)
  target_sources(fuzz_fat_walk PRIVATE ${kv_fat_fuzz_core})
endif()
