servalo_add_gtest(masterdata_PreispflegeTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/PreispflegeTest.cpp
                  LIBS servalo_masterdata)
