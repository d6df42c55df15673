# Writes SITE/service_worker.js from TEMPLATE with the build's name: the
# hash of every other file of the site, so that a new build is a new
# worker (and a new cache) and the same build keeps its worker.
#   cmake -DSITE=folder -DTEMPLATE=web/service_worker.js -P make_service_worker.cmake
file(GLOB_RECURSE site_files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM site_files service_worker.js)
list(SORT site_files)
set(hashes "")
foreach(name IN LISTS site_files)
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND hashes "${name} ${hash}\n")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING ${build} 0 16 LOOPCHASE_WEB_BUILD)
configure_file(${TEMPLATE} ${SITE}/service_worker.js @ONLY)
