# The layers of the libraries, checked as a test: run with -DSOURCE_DIR=<the source tree>.
#
# The libraries stand lowest first as platform, core, assets, world, sim, net, game,
# editor; the race server stands on platform, core and net alone. A file of one folder
# may include headers of its own folder and of those below it, and a folder's
# CMakeLists.txt may name only lower libraries (in DEPENDS or anywhere else). A
# program's main.cpp is not part of its folder's library (varnak's stands at the top of
# the tree, the race server's in server/ and may read a track's digest), so it is left out. Every breach is listed, and any breach fails the test.
set(order platform core assets world sim net game editor)
set(below_server platform core net)

set(breaches "")
foreach(folder ${order} server)
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
        continue()
    endif()
    if(folder STREQUAL "server")
        set(allowed server ${below_server})
    else()
        list(FIND order ${folder} rank)
        math(EXPR count "${rank} + 1")
        list(SUBLIST order 0 ${count} allowed)
    endif()
    set(forbidden ${order} server)
    list(REMOVE_ITEM forbidden ${allowed})
    if(NOT forbidden)
        continue()
    endif()
    list(JOIN forbidden "|" pattern)

    file(GLOB sources ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    foreach(source ${sources})
        file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](\\.\\./)*(${pattern})/")
        foreach(line ${lines})
            string(STRIP "${line}" line)
            file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
            list(APPEND breaches "${name}: ${line}")
        endforeach()
    endforeach()

    # Any lower library's name outside a comment: DEPENDS, or a link added beside it.
    if(EXISTS ${SOURCE_DIR}/${folder}/CMakeLists.txt)
        file(STRINGS ${SOURCE_DIR}/${folder}/CMakeLists.txt lines REGEX "vk_(${pattern})([^a-z_]|$)")
        foreach(line ${lines})
            string(REGEX REPLACE "#.*" "" code "${line}")
            if(code MATCHES "vk_(${pattern})([^a-z_]|$)")
                string(STRIP "${code}" code)
                list(APPEND breaches "${folder}/CMakeLists.txt: ${code}")
            endif()
        endforeach()
    endif()
endforeach()

if(breaches)
    list(JOIN breaches "\n  " listed)
    message(FATAL_ERROR "Lower layers reach up:\n  ${listed}")
endif()
message(STATUS "Every library stands on lower ones only")
