servalo_add_gtest(maintenance_DueTransferTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/DueTransferTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance)
target_include_directories(maintenance_DueTransferTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
