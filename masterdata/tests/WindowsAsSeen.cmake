# The master-data windows as a user meets them: opened into an MDI area, commands found by their
# text on screen, clicked where they are drawn, looked at at the windows' smallest sizes.
servalo_add_gtest(masterdata_WindowsAsSeenTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowsAsSeenTest.cpp ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata servalo_os_testing Qt6::Test TIMEOUT 300)
