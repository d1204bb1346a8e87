# Signature carving: the KVHeaders.dat reader, the match of one sector (database and built-in tests in both
# orders), every validator of ValidatorTable chosen by a selector byte, the TIFF walk over hostile chains and
# the compound-document walk over hostile allocation tables.
kv_fuzzer(fuzz_carve_signature_db ${CMAKE_CURRENT_LIST_DIR}/fuzz_carve_signature_db.cpp kvcarve)
kv_fuzzer(fuzz_carve_sector_match ${CMAKE_CURRENT_LIST_DIR}/fuzz_carve_sector_match.cpp kvcarve)
kv_fuzzer(fuzz_carve_validators ${CMAKE_CURRENT_LIST_DIR}/fuzz_carve_validators.cpp kvcarve)
kv_fuzzer(fuzz_carve_tiff ${CMAKE_CURRENT_LIST_DIR}/fuzz_carve_tiff.cpp kvcarve)
kv_fuzzer(fuzz_carve_compound ${CMAKE_CURRENT_LIST_DIR}/fuzz_carve_compound.cpp kvcarve)
