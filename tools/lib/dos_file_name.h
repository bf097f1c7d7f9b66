// DOS file names: at most 8 characters before the dot, upper case, from the
// few characters DOS allows, and never a device's name. The names of the
// pictures picexe makes are made so from the names of their sources.
#pragma once

#include <set>
#include <string>

// `stem` (UTF-8) as a DOS file name: letters with accents become their
// plain letter (Ü U, ß SS, Æ AE), any other character DOS does not take
// one '_', then the first 8 characters, with '_' after a device name.
// `changed` when it differs beyond the case, and then `why` says why.
std::string dosFileStem(const std::string& stem, bool& changed, std::string* why = nullptr);

// `stem` with the first free ~2, ~3, ... in place of its end, within 8
// characters; `used` holds the stems taken, in upper case.
std::string numberedDosStem(const std::string& stem, const std::set<std::string>& used);

// `text` with a..z in upper case.
std::string upperAscii(std::string text);
