# The settings and type-list readers with the scan filter, for the engine, the tests and the fuzz targets.
include(${CMAKE_CURRENT_LIST_DIR}/../names/names.cmake)
if(NOT TARGET kvscansettings)
  add_library(kvscansettings STATIC ${CMAKE_CURRENT_LIST_DIR}/scan_settings.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/scan_filter.cpp)
  kv_target_defaults(kvscansettings)
  target_include_directories(kvscansettings PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/include
                                             ${CMAKE_SOURCE_DIR}/platform/include)
  target_link_libraries(kvscansettings PUBLIC kvnames)
endif()
