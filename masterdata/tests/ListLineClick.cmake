# The browse lists of the material, services and stock windows clicked where their lines are.
servalo_add_gtest(masterdata_ListLineClickTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ListLineClickTest.cpp ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata Qt6::Test TIMEOUT 120)
