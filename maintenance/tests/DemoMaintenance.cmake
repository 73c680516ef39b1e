servalo_add_gtest(maintenance_DemoMaintenanceTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/DemoMaintenanceTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance)
target_compile_definitions(maintenance_DemoMaintenanceTest PRIVATE MKDATAROOT_PROGRAM="$<TARGET_FILE:mkdataroot>")
add_dependencies(maintenance_DemoMaintenanceTest mkdataroot)
