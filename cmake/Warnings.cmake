# Our own targets build with every warning; third-party headers come in as SYSTEM. The dev
# and ci presets make warnings errors (VELLOMARK_WERROR). A plain build of any type does
# not, so a compiler's false alarm inside its own library (GCC 12's -Wrestrict in
# std::string at -O3) never stops someone building a release.
option(VELLOMARK_WERROR "Treat warnings as errors" OFF)
function(vellomark_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(VELLOMARK_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
