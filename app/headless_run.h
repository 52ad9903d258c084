#pragma once

struct CommandLine;

// The runs that need no window: --export, --import ... --export, --largest,
// --types and --compare. Each
// returns the process's exit code: 0 done, 1 the run failed (the output could
// not be written, the folder not scanned), 2 bad input (the export to convert
// is malformed or missing, or the output would overwrite it).
namespace HeadlessRun {

int Export(const CommandLine& commandLine);
int Convert(const CommandLine& commandLine);
// --largest N and --types: the files below the folder, or in the export of
// --import, on standard output.
int FileReport(const CommandLine& commandLine);
// --compare OLD [FOLDER | --import NEW]: the folders whose size changed, one
// a line (change, old bytes, new bytes, path as bytes, by tabs), largest
// change first, equal changes by path.
int Compare(const CommandLine& commandLine);

} // namespace HeadlessRun
