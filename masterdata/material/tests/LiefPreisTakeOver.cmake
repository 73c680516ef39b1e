# The supplier-price window: a new row typed, saved and taken over as a user does it.
servalo_add_gtest(masterdata_LiefPreisTakeOverTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LiefPreisTakeOverTest.cpp ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata Qt6::Test TIMEOUT 120)
target_include_directories(masterdata_LiefPreisTakeOverTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
