# The window's parser of on-medium data: the boot-sector details of the drive page.
kv_fuzzer(fuzz_volume_details ${CMAKE_CURRENT_LIST_DIR}/fuzz_volume_details.cpp kvformscore)
