# Fonts of the host: standard Type 1 metrics (standard_metrics.inc, made by
# gen_standard_metrics.py from the URW base 35 AFM files) and system fonts from fontconfig.
pkg_check_modules(QB_FONTS REQUIRED IMPORTED_TARGET fontconfig freetype2)
target_link_libraries(qbpdfhost PUBLIC PkgConfig::QB_FONTS)
