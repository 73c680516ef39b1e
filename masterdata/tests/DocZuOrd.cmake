servalo_add_gtest(masterdata_DocZuOrdTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/DocZuOrdTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_masterdata Qt6::Test)
