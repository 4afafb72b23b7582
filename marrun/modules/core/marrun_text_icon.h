// The inline icon code of formatted texts: a text formatter shows the icon registered under the name in its place.
#pragma once

#include <string>

// Control character 22 marks the start of an icon name, "!" its end.
constexpr char TEXT_ICON_START = '\x16';
constexpr char TEXT_ICON_END = '!';

// The code that shows the icon of the name inside a text.
std::string MakeTextIcon(const std::string& name);
