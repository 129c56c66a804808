#pragma once
// What the game's strict OBJ reader would refuse or silently drop, found before a model ships:
// tabs, blanks that make empty fields or hide a line, fields that are no number, too few
// numbers, keywords in the wrong case, faces of fewer than three corners and corner indices
// that are not positive or select nothing. Lines end in "\n" ("\r\n" is read the same).
#include <string>

// "" for a model the reader takes as written, else "line <n>: <what>" for the first fault.
std::string ObjLint_Check(const std::string& text);
