servalo_add_gtest(masterdata_PreispflegeTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/PreispflegeTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_masterdata)
