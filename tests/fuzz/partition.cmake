# The partition parsers: the MBR/EBR walk and the lost-partition search's boot-sector records.
kv_fuzzer(fuzz_partition_table ${CMAKE_CURRENT_LIST_DIR}/fuzz_partition_table.cpp kvpartitiontable)
target_sources(fuzz_partition_table PRIVATE ${CMAKE_SOURCE_DIR}/engine/partition/lost_partition_record.cpp
                                            ${CMAKE_SOURCE_DIR}/engine/boot_sector.cpp)
target_include_directories(fuzz_partition_table PRIVATE ${CMAKE_SOURCE_DIR}/engine
                                                        ${CMAKE_SOURCE_DIR}/platform/include)
