#pragma once
// The console converter's arguments, read into options before anything is done: switches (in
// any letter case), their values and the inputs (files, folders, patterns, "-" for standard
// input). A wrong call throws Error with the German reason, nothing having been touched.

#include <string>
#include <vector>

#include "base/error.h"
#include "convert/converter.h"

namespace fakturon {

enum class CliAction {
  Run,     // convert, check or extract the inputs
  Help,    // print the usage
  Version, // print the version
};

struct TCliOptions {
  CliAction Action = CliAction::Run;
  TConvertOptions Convert;         // the built-in defaults unless a switch changes them
  int Jobs = 0;                    // -j; 0: the number of cores
  bool SideCar = false;            // -xml
  bool CheckOnly = false;          // -pruefen
  bool Json = false;               // -json
  bool Extract = false;            // -extrahieren
  bool ToStdout = false;           // -o -
  std::vector<std::string> Inputs; // as given
};

// Thrown for a switch the program does not know: the usage follows its message.
class UnknownSwitchError : public Error {
public:
  using Error::Error;
};

// Reads the arguments (without the program's name). Throws Error (or UnknownSwitchError) for a
// call that cannot be carried out.
TCliOptions ParseCliArguments(const std::vector<std::string>& args);

} // namespace fakturon
