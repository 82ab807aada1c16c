# Deployment settings of the login screens: the registration web hosts that the red
# edition's login dialog opens for editions 310000 and 518000 (port 8866) and the maker's
# home page. They go into the generated header zublogin_deploy.h; hosts default to the
# local host.

set(ZUB_LOGIN_REG_HOST_310000 "127.0.0.1" CACHE STRING
    "Registration web host of edition 310000 opened by the red login dialog (port 8866)")
set(ZUB_LOGIN_REG_HOST_518000 "127.0.0.1" CACHE STRING
    "Registration web host of edition 518000 opened by the red login dialog (port 8866)")

set(ZUB_LOGIN_MAKER_HOME "http://127.0.0.1/" CACHE STRING
    "Home page of the maker (the login dialogs' unused registration and password slots open it)")
if(NOT "${ZUB_LOGIN_MAKER_HOME}" MATCHES "^https?://[A-Za-z0-9._:/-]*$")
    message(FATAL_ERROR "ZUB_LOGIN_MAKER_HOME is not an http(s) address: '${ZUB_LOGIN_MAKER_HOME}'")
endif()

foreach(v ZUB_LOGIN_REG_HOST_310000 ZUB_LOGIN_REG_HOST_518000)
    if(NOT "${${v}}" MATCHES "^[A-Za-z0-9._-]+$|^\\[[0-9A-Fa-f:.]+\\]$")
        message(FATAL_ERROR "${v} is not a host name or address: '${${v}}'")
    endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/zublogin_deploy.h.in ${CMAKE_CURRENT_BINARY_DIR}/zublogin_deploy.h @ONLY)
