servalo_add_gtest(masterdata_PreispflegeTest
                  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PreispflegeTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_masterdata)
target_include_directories(masterdata_PreispflegeTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
