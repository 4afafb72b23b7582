// The game's version text, which names the build, its content checksum and its saves.
#pragma once

constexpr const char* kGameVersion = "1.0.3";
