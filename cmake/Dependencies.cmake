find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(PkgConfig REQUIRED)

# Each becomes the target PkgConfig::<name>.
foreach(package
    fmt spdlog icu-uc icu-i18n re2 libpcre2-8 libcrypto zlib libzip
    libcurl libnghttp2 libpsl md4c pugixml
    libavcodec libavformat libavutil libswscale libswresample libpng
    sqlite3 prometheus-cpp-core yajl)
  pkg_check_modules(${package} REQUIRED QUIET IMPORTED_TARGET ${package})
  # Some add -pthread, which glibc no longer needs and which the precompiled header was not built with.
  list(REMOVE_ITEM ${package}_CFLAGS_OTHER -pthread)
  set_property(TARGET PkgConfig::${package} PROPERTY INTERFACE_COMPILE_OPTIONS ${${package}_CFLAGS_OTHER})
endforeach()

if(QUOVIX_TESTS)
  find_package(GTest REQUIRED)
endif()
