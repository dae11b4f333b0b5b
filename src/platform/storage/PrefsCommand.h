#pragma once
// `ravik prefs ...`: the maintainers' view of the prefs store, also used by scenario tests to start from
// a given save.
//
//   dump [--prefs FILE]                         every key as one JSON object on one line, keys sorted:
//                                               {"levelMax":{"type":"int","value":3},...}
//   set KEY int|float|text VALUE [--prefs FILE] writes one key (creates the file when missing)
//   delete KEY [--prefs FILE]                   removes one key (no error when it was absent)
//
// Without --prefs the player's own store (DefaultPrefsPath()) is used. Floats are written so that
// they read back as the same float; the non-finite ones, which JSON cannot hold, as the strings "NaN",
// "Infinity" and "-Infinity" (also accepted by set, in any case). "--" ends the options, for a text
// value that starts with "--".
//
// The command never repairs anything: a missing file for dump/delete, or a damaged file, is an error
// and the file is left as it is (the game moves a damaged file aside when it next starts).
// Returns 0 on success; 2 with one line on `err` for bad arguments or a file that cannot be used.

#include <ostream>
#include <string>
#include <vector>

namespace storage {

// `args` are the words after "prefs".
int RunPrefsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace storage
