# Debian packages the engine calls into; scripts/install_deps.sh installs them.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
# The virtual file system sits on PhysicsFS 3.0 or later.
pkg_check_modules(PHYSFS REQUIRED IMPORTED_TARGET physfs>=3.0)
# HTTP transfers (qel_http).
find_package(CURL REQUIRED)
# Header-only linear algebra; the tests check the engine's own matrix code against it.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
# Windows, input and the OpenGL context (qel_input, kestromlib).
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED)
find_package(GLEW REQUIRED)
find_package(Freetype REQUIRED)
# The window tests read back what the window asked of the X server.
find_package(X11 REQUIRED)
# The content selection file "dlc_load.json" (kestromlib).
pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
