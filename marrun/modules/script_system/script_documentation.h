// The console command "script_docs" (alias "script_documentation"): writes what the program knows of triggers,
// effects, scope links, scope types, modifiers and on-actions into six files under "logs/" in the user folder.
#pragma once

#include <cstdint>
#include <string>

// The files the command writes, in its order.
constexpr int32_t kScriptDocumentationFileCount = 6;
extern const char* const kScriptDocumentationFiles[kScriptDocumentationFileCount];

// Writes the text as the file in the user folder, replacing it; false, logged, when it cannot be written.
bool WriteScriptDocumentationFile(const char* path, const std::string& text);

// The texts of event_targets.log and event_scopes.log.
std::string WriteEventTargetDocumentation();
std::string WriteEventScopeDocumentation();
