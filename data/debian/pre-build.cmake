# Run by CPack on the staged files before it packs them: drops the compiler's notes from the
# programs, as Debian's own packaging does when it strips them. Each component is staged in a
# folder of its own.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/bin/[^/]+$")
if(NOT staged)
    message(FATAL_ERROR "no programs staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program ${staged})
    execute_process(COMMAND objcopy --remove-section=.comment ${program} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "objcopy could not drop .comment from ${program}")
    endif()
endforeach()
