servalo_add_gtest(maintenance_ContractIntervalTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ContractIntervalTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance)
target_include_directories(maintenance_ContractIntervalTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
