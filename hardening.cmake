# The hardening that Debian builds its packages with, for every target of an
# optimised build: dpkg-buildflags' flags with all hardening features
# (fortified functions, strong stack protector, format checks, relro and
# bindnow), or the same flags written out where dpkg-buildflags is missing.
# The build type keeps the say over optimisation and debug information, so
# dpkg-buildflags' -g and -O2 are left out; so is -Wdate-time, because the
# build line shows the build's date and time on purpose (SOURCE_DATE_EPOCH
# fixes them for a reproducible build).
find_program(VANDREL_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(VANDREL_DPKG_BUILDFLAGS)

function(vandrel_debian_flags kind out)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                "DEB_${kind}_MAINT_STRIP=-g -O2 -Wdate-time" ${VANDREL_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

if(VANDREL_DPKG_BUILDFLAGS)
    vandrel_debian_flags(CPPFLAGS cppflags)
    vandrel_debian_flags(CFLAGS cflags)
    vandrel_debian_flags(CXXFLAGS cxxflags)
    vandrel_debian_flags(LDFLAGS ldflags)
else()
    set(cppflags -D_FORTIFY_SOURCE=2)
    set(cflags -fstack-protector-strong -Wformat -Werror=format-security)
    set(cxxflags ${cflags})
    set(ldflags -Wl,-z,relro -Wl,-z,now)
endif()

# The fortified functions need the optimiser; without it the C library warns.
set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
add_compile_options("$<${optimised}:${cppflags}>" "$<$<COMPILE_LANGUAGE:C>:${cflags}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${cxxflags}>")
add_link_options(${ldflags})
string(JOIN " " shown ${cppflags} ${cxxflags} ${ldflags})
message(STATUS "Hardening: ${shown}")
