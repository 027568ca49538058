# Renders the SVG logo, on the build machine, into the images a build
# without the toolkit's SVG support needs: PNG images at the common icon
# sizes and, for Windows, an icon file holding them.
#
# kesto_render_logo(<svg> <output folder>) sets, in the caller's scope,
# KESTO_LOGO_PNGS (the PNG files, smallest first, named
# kesto-orvelle-<size>.png) and, when building for Windows, KESTO_LOGO_ICO
# (the icon file). Both are outputs of build rules: list them as sources of
# a target to have them made.

set(KESTO_LOGO_SIZES 16 24 32 48 64 128 256)

find_program(KESTO_RSVG_CONVERT rsvg-convert)
find_program(KESTO_ICOTOOL icotool)
# Not "convert": on Windows that name belongs to a file-system tool.
find_program(KESTO_MAGICK magick)
if(NOT KESTO_MAGICK AND NOT CMAKE_HOST_WIN32)
    find_program(KESTO_MAGICK convert)
endif()

function(kesto_render_logo svg out_dir)
    if(NOT KESTO_RSVG_CONVERT AND NOT KESTO_MAGICK)
        message(FATAL_ERROR "Rendering the logo needs rsvg-convert (librsvg) or ImageMagick")
    endif()
    if(WIN32 AND NOT KESTO_ICOTOOL AND NOT KESTO_MAGICK)
        message(FATAL_ERROR "Making the Windows icon needs icotool (icoutils) or ImageMagick")
    endif()

    set(pngs)
    foreach(size IN LISTS KESTO_LOGO_SIZES)
        set(png ${out_dir}/kesto-orvelle-${size}.png)
        if(KESTO_RSVG_CONVERT)
            set(render ${KESTO_RSVG_CONVERT} --width=${size} --height=${size}
                --keep-aspect-ratio --output=${png} ${svg})
        else()
            set(render ${KESTO_MAGICK} -background none -density 1200 ${svg}
                -resize ${size}x${size} ${png})
        endif()
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
            COMMAND ${render}
            DEPENDS ${svg}
            COMMENT "Rendering the logo at ${size} pixels"
            VERBATIM)
        list(APPEND pngs ${png})
    endforeach()

    set(KESTO_LOGO_PNGS ${pngs} PARENT_SCOPE)
    if(NOT WIN32)
        return()
    endif()

    # The largest image is kept as PNG inside the icon, as Windows expects
    # from 256 pixels up; the small ones as bitmaps, which every version
    # of Windows reads.
    set(ico ${out_dir}/kesto-orvelle.ico)
    list(POP_BACK pngs largest)
    if(KESTO_ICOTOOL)
        set(pack ${KESTO_ICOTOOL} --create --output=${ico} ${pngs} --raw=${largest})
    else()
        set(pack ${KESTO_MAGICK} ${pngs} ${largest} ${ico})
    endif()
    add_custom_command(OUTPUT ${ico}
        COMMAND ${pack}
        DEPENDS ${pngs} ${largest}
        COMMENT "Making the Windows icon"
        VERBATIM)
    set(KESTO_LOGO_ICO ${ico} PARENT_SCOPE)
endfunction()
