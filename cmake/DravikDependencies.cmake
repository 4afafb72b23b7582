# Debian packages the engine calls into; scripts/install_deps.sh installs them.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
