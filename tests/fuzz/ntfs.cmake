# The NTFS plug-in's parsers of on-medium data: the boot sector and the FILE record with its attributes.
if(TARGET kvntfsformat)
  kv_fuzzer(fuzz_ntfs_bootsector ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_bootsector.cpp kvntfsformat)
  kv_fuzzer(fuzz_ntfs_record ${CMAKE_CURRENT_LIST_DIR}/fuzz_ntfs_record.cpp kvntfsformat)
endif()
