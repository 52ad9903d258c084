#pragma once

struct CommandLine;

// The runs that need no window: --export and --import ... --export. Each
// returns the process's exit code: 0 done, 1 the output could not be written
// (or the folder not read), 2 the input is not a usable export.
namespace HeadlessRun {

int Export(const CommandLine& commandLine);
int Convert(const CommandLine& commandLine);

} // namespace HeadlessRun
