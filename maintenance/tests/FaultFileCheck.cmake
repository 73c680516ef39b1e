servalo_add_gtest(maintenance_FaultFileCheckTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/FaultFileCheckTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance Qt6::Test)
target_include_directories(maintenance_FaultFileCheckTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
