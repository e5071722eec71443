# Emscripten's file packager names the page's data package by a random UUID, with which a page
# that caches the package in IndexedDB would tell one package from another: this page caches
# none. The name is made the data's own sum instead, so that one data set gives one page.
# cmake -DJS=demo.js -DDATA=demo.data -P package_uuid.cmake
file(READ ${JS} script)
file(SHA256 ${DATA} sum)
string(REGEX REPLACE "^(........)(....)(....)(....)(............).*$" "\\1-\\2-\\3-\\4-\\5" uuid ${sum})
string(REGEX MATCHALL "\"package_uuid\":\"[0-9a-f-]+\"" found "${script}")
list(LENGTH found count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${JS} names its data package ${count} times, not once")
endif()
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]+\"" "\"package_uuid\":\"${uuid}\"" script "${script}")
file(WRITE ${JS} "${script}")
