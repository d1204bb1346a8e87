# picconv's JPEG and EXIF header parsers (LibRaw itself runs only inside kvdcraw's child process).
kv_fuzzer(fuzz_photoinfo ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_photoinfo.cpp kvraw)
