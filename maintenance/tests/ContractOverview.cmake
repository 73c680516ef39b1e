servalo_add_gtest(maintenance_ContractOverviewLogicTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ContractOverviewLogicTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance)
target_include_directories(maintenance_ContractOverviewLogicTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
servalo_add_gtest(maintenance_WartVerwaltungTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/WartVerwaltungTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance Qt6::Test)
target_include_directories(maintenance_WartVerwaltungTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
