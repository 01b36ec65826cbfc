# The editor's assets, made at build time: the nine bitmap fonts, rasterised by zelfont from
# the DejaVu faces (Debian fonts-dejavu-core and fonts-dejavu-extra) with the metrics the text
# layout expects, and image sets drawn by zelimageset from their descriptions.
include_guard(GLOBAL)

set(ZEL_DEJAVU_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Folder of the DejaVu TrueType faces")

# name|face|FontAscent|FontDescent|third metric|FontHeight[|zelfont option], in the order of the
# product's table. The numbers of scales and knob labels use compact-small: its hyphen is a minus.
set(ZEL_FONTS
  "base_b|DejaVuSans-Bold.ttf|14.5|3.25|3.0|10.5"
  "base|DejaVuSans.ttf|14.5|3.25|3.0|10.5"
  "compact|DejaVuSansCondensed.ttf|13.75|3.375|2.375|10.5"
  "compact-small|DejaVuSansCondensed.ttf|9.875|2.375|1.75|7.5|--numeric-minus"
  "micro|DejaVuSansCondensed.ttf|15.5|2.25|2.5|11.5"
  "micro-sm2|DejaVuSansCondensed.ttf|10.375|2.125|1.625|8.0"
  "micro-sm|DejaVuSansCondensed.ttf|12.375|3.625|2.0|9.0"
  "small|DejaVuSans.ttf|9.875|2.375|1.75|7.5"
  "title|DejaVuSans-Bold.ttf|16.625|4.75|3.5|12.5")

# zel_build_fonts(<out-var>)
# Adds the commands that write the nine fonts into ${CMAKE_CURRENT_BINARY_DIR}/Fonts and sets
# <out-var> to the resource list "../../../Gfx/Fonts/<name>.fnt" <file> ... for
# zel_resource_table.
function(zel_build_fonts out_var)
  set(resources "")
  foreach(entry IN LISTS ZEL_FONTS)
    string(REPLACE "|" ";" font "${entry}")
    list(GET font 0 name)
    list(GET font 1 face)
    list(SUBLIST font 2 4 metrics)
    set(options "")
    list(LENGTH font fields)
    if(fields GREATER 6)
      list(GET font 6 options)
    endif()
    set(face_file "${ZEL_DEJAVU_DIR}/${face}")
    if(NOT EXISTS "${face_file}")
      message(FATAL_ERROR "Font face ${face_file} not found: install fonts-dejavu-core and fonts-dejavu-extra")
    endif()
    set(output "${CMAKE_CURRENT_BINARY_DIR}/Fonts/${name}.fnt")
    add_custom_command(OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/Fonts"
      COMMAND zelfont --face "${face_file}" --output "${output}" --metrics ${metrics} ${options}
      DEPENDS zelfont "${face_file}"
      COMMENT "Rasterising font ${name}"
      VERBATIM)
    list(APPEND resources "../../../Gfx/Fonts/${name}.fnt" "${output}")
  endforeach()
  set(${out_var} "${resources}" PARENT_SCOPE)
endfunction()

# zel_draw_image_set(<out-var> <description>)
# Adds the command that draws the description into
# ${CMAKE_CURRENT_BINARY_DIR}/Imagesets/<description's name>.is and sets <out-var> to that file.
function(zel_draw_image_set out_var description)
  get_filename_component(description "${description}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(stem "${description}" NAME_WE)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/Imagesets/${stem}.is")
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/Imagesets"
    COMMAND zelimageset --output "${output}" "${description}"
    DEPENDS zelimageset "${description}"
    COMMENT "Drawing image set ${stem}"
    VERBATIM)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# The product's image sets, in the order of its resource table.
set(ZEL_PRODUCT_IMAGE_SETS button buttonab checkbox colorpicker csurface editbox framedecor framesimple2 framex1
  framex2 groupcaption knob3 knoblabels levelmetersimple multichange popup2 popup scroller shadow shadowhard
  statusbar texture texturealt zelmora)

# zel_draw_product_image_sets(<out-var>)
# Draws every set of ZEL_PRODUCT_IMAGE_SETS from its description product/Imagesets/<name>.isd
# and sets <out-var> to the resource list "../../../Gfx/Imagesets/<name>.is" <file> ... in
# table order.
function(zel_draw_product_image_sets out_var)
  set(resources "")
  foreach(name IN LISTS ZEL_PRODUCT_IMAGE_SETS)
    zel_draw_image_set(drawn "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../product/Imagesets/${name}.isd")
    list(APPEND resources "../../../Gfx/Imagesets/${name}.is" "${drawn}")
  endforeach()
  set(${out_var} "${resources}" PARENT_SCOPE)
endfunction()
