# The version and names the client carries, written here only: the top-level build and the
# Windows host's own build (host/win32) both read them. platform/base/build_info.h and the
# executable's version block carry them into the code.
set(TILMO_VERSION 0.5.0)
# The build number the update check and the what's-new notice compare.
set(TILMO_BUILD_NUMBER 250)
# The executable's version block: 0.5.0+5, numerically 0.5.0.5.
set(TILMO_EXECUTABLE_VERSION "${TILMO_VERSION}+5")
string(REPLACE "+" "." TILMO_EXECUTABLE_VERSION_NUMBER "${TILMO_EXECUTABLE_VERSION}")
set(TILMO_COMPANY_NAME "TILMO" CACHE STRING "Company name of the executable (names the store folder)")
set(TILMO_PRODUCT_NAME "tilmo_app" CACHE STRING "Product name of the executable (names the store folder)")
