# The NTFS plug-in's parsers of on-medium data: the boot sector, the FILE record with its attributes, and
# the whole deleted-file scan and save over an in-memory volume whose records and data the fuzzer writes.
if(TARGET kvntfsformat)
  kv_fuzzer(fuzz_ntfs_bootsector ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_bootsector.cpp kvntfsformat)
  kv_fuzzer(fuzz_ntfs_record ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_record.cpp kvntfsformat)
endif()
if(TARGET kvntfsvolume)
  kv_fuzzer(fuzz_ntfs_volume ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_volume.cpp kvntfsvolume)
  if(TARGET fuzz_ntfs_volume)
    target_include_directories(fuzz_ntfs_volume PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  endif()
endif()
