// The set of outputs one program wrote into a folder and the run they came from
// (run_identity.h), recorded beside them in FOLDER/PROGRAM.run:
//
//   run IDENTITY
//   settings TEXT        (only where the program records its own settings)
//   file NAME            (one line per file of the set, a name in the folder)
//
// A program that writes a new set records it after its files are in place, and
// first removes what the earlier set of the same program leaves that the new one
// does not replace, so that a folder never holds the outputs of two runs of one
// program side by side.
#pragma once

#include <string>
#include <vector>

namespace runoff {

struct OutputSet {
  std::string identity;
  std::string settings;
  std::vector<std::string> files;  // names in the folder
};

// What of the earlier set goes.
enum class SetReplacement {
  OtherRun,  // its files when they came from another run; the same run's stay in the set
  Earlier,   // every file of it that the new set does not write
  Whole,     // every file in the folder that the new set does not write (a folder of ours)
};

std::string OutputSetPath(const std::string& folder, const std::string& program);

// False when there is no record or it cannot be read.
bool ReadOutputSet(const std::string& path, OutputSet& set);

// Removes what replacement says of the earlier record of program in folder and
// writes the new one; stops when the record cannot be written.
void RecordOutputSet(const std::string& folder, const std::string& program, const OutputSet& written,
                     SetReplacement replacement);

// The same for files given by their paths: one record in each of their folders.
void RecordOutputFiles(const std::string& program, const std::string& identity,
                       const std::vector<std::string>& paths, SetReplacement replacement);

}  // namespace runoff
