# The Debian package: `make package` (or `cpack` in the build folder) writes
# fendral_<version>_<arch>.deb into the build folder.
set(FENDRAL_MAINTAINER "Fendral developers <fendral@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fendral)
set(CPACK_PACKAGE_VENDOR "Fendral developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${FENDRAL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen uniform colour field for display checks")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES /\\.git/ /build/ /build-)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FENDRAL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/fendral/fendral")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The controls' captions are drawn in IPA Gothic.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
# Runs natively on a Wayland desktop with the Wayland platform plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Fendral covers the whole screen with one exact, uniform colour so that you
can study how a display renders exactly that level: banding, 6-bit panels
that dither, crushed blacks and whites, uniformity. Every pixel of the field
outside the small controls in the top left corner is exactly the value asked
for. The level (0 to 255) is set with a slider, a typed number or four
presets, on any of the red, green and blue channels.")

include(CPack)
