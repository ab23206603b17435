# cmake -DOUT=<file> -DPARTS=<a;b;c> -P ConcatFiles.cmake
file(WRITE ${OUT}.tmp "")
foreach(part IN LISTS PARTS)
  get_filename_component(name ${part} NAME)
  file(READ ${part} content)
  file(APPEND ${OUT}.tmp "/* ---- ${name} ---- */\n${content}\n")
endforeach()
file(RENAME ${OUT}.tmp ${OUT})
