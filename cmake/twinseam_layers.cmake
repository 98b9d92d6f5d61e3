# One target per folder of src/, each exposing only its own headers.
#
# Sources include headers as "folder/file.h". Were src/ itself on the include path, every
# target would see every folder. Instead each target's public include directory is a folder
# of the build holding links to its own headers only, so that a target sees another folder's
# headers only by linking that folder's target.

# twinseam_expose_headers(TARGET FOLDER [PRIVATE NAME...]): FOLDER's headers (src/FOLDER/*.h,
# not those of its subfolders) become TARGET's public headers, included as "FOLDER/name.h".
# Those named after PRIVATE stay the folder's own, which its sources include as "name.h".
function(twinseam_expose_headers target folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PRIVATE")
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${headers})
        get_filename_component(name ${header} NAME)
        if(name IN_LIST arg_PRIVATE)
            continue()
        endif()
        file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()

# twinseam_dialog_library(FOLDER LIBS...): the dialogs of src/FOLDER as the target
# twinseam_FOLDER, which links LIBS, the platform and the resources (whole, as the templates
# register themselves).
function(twinseam_dialog_library folder)
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    list(FILTER sources EXCLUDE REGEX ".*/app_main\\.cpp$")
    add_library(twinseam_${folder} STATIC ${sources})
    twinseam_expose_headers(twinseam_${folder} ${folder})
    target_link_libraries(twinseam_${folder} PUBLIC ${ARGN} twinseam_platform
                          "$<LINK_LIBRARY:WHOLE_ARCHIVE,twinseam_res>" PRIVATE twinseam_warnings)
endfunction()
