# Every third-party library of the core, behind one interface target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo pangocairo pango fontconfig)
pkg_check_modules(DLIB REQUIRED IMPORTED_TARGET dlib-1)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)

add_library(lumivane_deps INTERFACE)
target_link_libraries(lumivane_deps INTERFACE
  PkgConfig::FFMPEG PkgConfig::TESSERACT PkgConfig::HUNSPELL PkgConfig::CAIRO PkgConfig::DLIB
  ICU::uc ICU::i18n nlohmann_json::nlohmann_json OpenSSL::Crypto CURL::libcurl Threads::Threads)

# dlib's pkg-config file names BLAS and LAPACK as bare file paths, which end up before
# the objects on the link line; name them again as libraries so they are linked.
find_package(BLAS REQUIRED)
find_package(LAPACK REQUIRED)
target_link_libraries(lumivane_deps INTERFACE ${LAPACK_LIBRARIES} ${BLAS_LIBRARIES})
