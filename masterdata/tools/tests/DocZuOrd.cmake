servalo_add_gtest(masterdata_DocZuOrdTest
                  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DocZuOrdTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_masterdata Qt6::Test)
target_include_directories(masterdata_DocZuOrdTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
