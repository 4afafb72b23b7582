// What the build compiled in about itself: the revision records of its source trees and the checksum of the game
// data it ships.
#pragma once

#include <string>
#include <vector>

struct SBuildRevision;

// The records of "game", "marrun", "kestrom" and "external_libs", in that order, appended to the list.
void GetGameCodeRevisions(std::vector<SBuildRevision>& revisions);
// The data checksum (32 hexadecimal digits) that the shipped game data gives a normal start, or a debug start, whose
// checksum also covers its debug marker.
const char* GetExpectedDataChecksum(bool debugStart);
