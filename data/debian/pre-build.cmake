# Run by CPack on the staged files before it packs them: drops the compiler's notes from the
# programs, as Debian's own packaging does when it strips them.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program ${programs})
    execute_process(COMMAND objcopy --remove-section=.comment ${program} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "objcopy could not drop .comment from ${program}")
    endif()
endforeach()
