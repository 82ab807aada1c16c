# Deployment settings of the client core: server hosts of the editions, the log
# collector, the update server, the registration web hosts and two built-in keys.
# They go into the generated header zubcore_deploy.h. Every host defaults to
# 127.0.0.1 so that a fresh build talks to the local simulated service; ports and
# paths are fixed by the service and live in the code.

set(ZUB_HOST_INTERNAL "127.0.0.1" CACHE STRING
    "Server host of the internal editions 510000, 210206, -999, 100000, 410000, 300000 and of the default record")
set(ZUB_LOG_HOST "127.0.0.1" CACHE STRING "Host of the log collector (port 5745, path /log)")
set(ZUB_UPDATE_HOST "127.0.0.1" CACHE STRING "Host of the update server (port 3000)")
set(ZUB_QOUTE_AUTH_KEY "E3C7B2F84A1D9E06C5B83F27" CACHE STRING "Access key of the quote server (auth parameter)")
set(ZUB_ASE_KEY ",:{}|?456&*()_bwprvex" CACHE STRING "Key text handed out by ZubCommon::getASEKey")

# Editions with a server host of their own.
set(zubcore_own_host_editions
    250000 310000 400000 518000 330000 900000 341000 900001 900002 200000
    410001 550000 900003 900004 900005 900006)
# Editions whose registration pages live on a web host of the edition.
set(zubcore_web_host_editions 310000 518000 900000 341000 900001 900002 200000 410001 550000 900003)
# Editions whose update path carries a suffix of their own.
set(zubcore_suffix_editions
    250000 310000 400000 518000 330000 900000 341000 900001 200000 410001
    550000 900003 900004 900005 900006)

function(zubcore_check_host var)
    if(NOT "${${var}}" MATCHES "^[A-Za-z0-9._:-]+$|^\\[[0-9A-Fa-f:.]+\\]$")
        message(FATAL_ERROR "${var} is not a host name or address: '${${var}}'")
    endif()
endfunction()

function(zubcore_key_bytes text out)
    string(HEX "${text}" hex)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${hex}")
    set(${out} "${bytes}0x00" PARENT_SCOPE)
endfunction()

foreach(v ZUB_HOST_INTERNAL ZUB_LOG_HOST ZUB_UPDATE_HOST)
    zubcore_check_host(${v})
endforeach()

set(ZUBCORE_EDITION_ENTRIES_CONT "")
set(zubcore_all_editions ${zubcore_own_host_editions} ${zubcore_web_host_editions} ${zubcore_suffix_editions})
list(REMOVE_DUPLICATES zubcore_all_editions)
foreach(id ${zubcore_all_editions})
    set(host "")
    set(web "")
    set(suffix "")
    if(id IN_LIST zubcore_own_host_editions)
        set(ZUB_HOST_${id} "127.0.0.1" CACHE STRING "Server host of edition ${id}")
        zubcore_check_host(ZUB_HOST_${id})
        set(host "${ZUB_HOST_${id}}")
    endif()
    if(id IN_LIST zubcore_web_host_editions)
        set(ZUB_WEB_HOST_${id} "127.0.0.1" CACHE STRING "Registration web host of edition ${id} (port 8866)")
        zubcore_check_host(ZUB_WEB_HOST_${id})
        set(web "${ZUB_WEB_HOST_${id}}")
    endif()
    if(id IN_LIST zubcore_suffix_editions)
        # A neutral default made of capital letters: each digit of the id as a letter.
        string(REGEX REPLACE "0" "A" def "${id}")
        foreach(d 1 2 3 4 5 6 7 8 9)
            string(SUBSTRING "ABCDEFGHIJ" ${d} 1 letter)
            string(REPLACE "${d}" "${letter}" def "${def}")
        endforeach()
        set(ZUB_UPDATE_SUFFIX_${id} "${def}" CACHE STRING "Update path suffix of edition ${id} (capital letters)")
        if(NOT "${ZUB_UPDATE_SUFFIX_${id}}" MATCHES "^[A-Z]*$")
            message(FATAL_ERROR "ZUB_UPDATE_SUFFIX_${id} must be capital letters: '${ZUB_UPDATE_SUFFIX_${id}}'")
        endif()
        set(suffix "${ZUB_UPDATE_SUFFIX_${id}}")
    endif()
    string(APPEND ZUBCORE_EDITION_ENTRIES_CONT "    {${id}, \"${host}\", \"${web}\", \"${suffix}\"}, \\\n")
endforeach()

zubcore_key_bytes("${ZUB_QOUTE_AUTH_KEY}" ZUBCORE_QOUTE_AUTH_KEY_BYTES)
zubcore_key_bytes("${ZUB_ASE_KEY}" ZUBCORE_ASE_KEY_BYTES)

configure_file(${CMAKE_CURRENT_LIST_DIR}/zubcore_deploy.h.in ${CMAKE_CURRENT_BINARY_DIR}/zubcore_deploy.h @ONLY)
