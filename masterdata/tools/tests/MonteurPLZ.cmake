servalo_add_gtest(masterdata_MonteurPLZTest
                  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MonteurPLZTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_masterdata)
target_include_directories(masterdata_MonteurPLZTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
