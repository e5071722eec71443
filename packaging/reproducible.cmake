# The same sources give the same bytes wherever the tree lies: the paths the compiler writes
# into the objects (debug information, which the linker's build ID is a sum of) are relative
# to the source folder, as Debian's own builds make them.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
