servalo_add_gtest(maintenance_ContractBillingTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ContractBillingLogicTest.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/tests/ContractBillingRunTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance TIMEOUT 180)
target_include_directories(maintenance_ContractBillingTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
servalo_add_gtest(maintenance_VertragsabrechnungTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/VertragsabrechnungTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance Qt6::Test)
target_include_directories(maintenance_VertragsabrechnungTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
