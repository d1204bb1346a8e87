# The wildcard matcher and CreatePath as one static library, so the utility library and the tests build
# the engine's own code rather than a copy; the engine links the same library.
if(NOT TARGET kvmatch)
  add_library(kvmatch STATIC ${CMAKE_CURRENT_LIST_DIR}/match.cpp ${CMAKE_CURRENT_LIST_DIR}/create_path.cpp)
  kv_target_defaults(kvmatch)
  target_include_directories(kvmatch PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(kvmatch PUBLIC kvplatform)  # CreatePath walks through the platform's safe path code
endif()

# The settings and type-list readers with the scan filter, for the tests and the fuzz targets.
if(NOT TARGET kvscansettings)
  add_library(kvscansettings STATIC ${CMAKE_CURRENT_LIST_DIR}/scan_settings.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/scan_filter.cpp)
  kv_target_defaults(kvscansettings)
  target_include_directories(kvscansettings PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/include
                                             ${CMAKE_SOURCE_DIR}/platform/include)
  target_link_libraries(kvscansettings PUBLIC kvmatch)
endif()
